/*
 * Turns text into capital initials for sorting. Get walks the bytes and tries the word table first
 * through WordAt; where no word matches, Next decodes one character, which is kept, looked up or
 * dropped.
 */
#include "app/browser/PinyinInitials.h"

#include <cstring>
#include <vector>

#include "app/browser/PinyinTable.h"

namespace {

// Decodes one UTF-8 sequence at `i`; a broken one yields U+FFFD and moves one byte on.
char32_t Next(std::string_view s, size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length, 0 for a byte that cannot start a sequence. For E7 A7 98 the
    // top four bits are 14, so 3 bytes; the mask 0x7F >> 3 keeps 7, and the two following bytes
    // add six bits each to give U+79D8.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t c = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        auto n = static_cast<unsigned char>(s[i + k]);
        if ((n >> 6) != 2) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (n & 0x3F);
    }
    i += len;
    return c;
}

// The longest word reading that starts at byte `at`, or null.
const pinyin_table::WordReading* WordAt(std::string_view s, size_t at) {
    const pinyin_table::WordReading* best = nullptr;
    size_t bestLen = 0;
    for (int k = 0; k < pinyin_table::kWordCount; ++k) {
        const auto& w = pinyin_table::kWords[k];
        if (w.atStart && at != 0) continue;
        size_t len = std::strlen(reinterpret_cast<const char*>(w.word));
        // At equal length the first entry wins. substr cuts at the end of the text, so a longer
        // word just fails to match; `at` must not lie past the end.
        if (len > bestLen && s.substr(at, len) == std::string_view(reinterpret_cast<const char*>(w.word), len)) {
            best = &w;
            bestLen = len;
        }
    }
    return best;
}

}  // namespace

namespace PinyinInitials {

std::string Get(std::string_view s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        if (const pinyin_table::WordReading* w = WordAt(s, i)) {
            out += w->initials;
            i += std::strlen(reinterpret_cast<const char*>(w->word));
            continue;
        }
        char32_t c = Next(s, i);
        if (c < 0x80) {
            char a = static_cast<char>(c);
            if (a >= 'a' && a <= 'z')
                out += static_cast<char>(a - 'a' + 'A');
            else if ((a >= 'A' && a <= 'Z') || (a >= '0' && a <= '9'))
                out += a;
        } else if (c >= pinyin_table::kFirst && c <= pinyin_table::kLast) {
            char initial = pinyin_table::kInitials[c - pinyin_table::kFirst];
            // A space in the table marks a character without an initial.
            if (initial != ' ') out += initial;
        }
    }
    return out;
}

}  // namespace PinyinInitials
