#pragma once
// The generated tables behind the pinyin initials (tools/pinyin/make_pinyin_table.py).

namespace pinyin_table {

struct WordReading {
    const char8_t* word;   // UTF-8
    const char* initials;  // one capital letter per character of the word
    bool atStart;          // a surname's reading: only at the start of a text
};

extern const char32_t kFirst;
extern const char32_t kLast;
extern const char kInitials[];
extern const WordReading kWords[];
extern const int kWordCount;

}  // namespace pinyin_table
