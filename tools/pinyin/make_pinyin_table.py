#!/usr/bin/env python3
"""Writes the Chinese-to-pinyin tables from Unicode's Unihan readings (Debian `unicode-data`,
/usr/share/unicode/Unihan_Readings.txt.bz2) and the hand-written word readings.

  content/pinyin/hanzi_pinyin.tsv   every ideograph with a kMandarin reading (tone digit)
  app/browser/PinyinTable.cpp       the initials the category browser sorts by

kMandarin gives each character its most frequent reading, which is wrong for some surnames and
place names (秘鲁 is Bìlǔ, 重庆 Chóngqìng, 长沙 Chángshā); content/pinyin/word_readings.tsv
holds those words with their initials, and the converter prefers the longest such word.
Run from anywhere; the same inputs give the same bytes.

  python3 tools/pinyin/make_pinyin_table.py [--unihan PATH]
"""
import argparse
import bz2
import os
import unicodedata

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
UNIHAN = "/usr/share/unicode/Unihan_Readings.txt.bz2"
TONES = {"\u0304": "1", "\u0301": "2", "\u030c": "3", "\u0300": "4"}
# The block the table covers densely; ideographs outside it keep no initial (they are rare in
# names and would make the table sparse).
FIRST, LAST = 0x4E00, 0x9FFF


def numbered(reading):
    """yī -> yi1, lǜ -> lv4, ma -> ma5."""
    tone = "5"
    out = ""
    for ch in unicodedata.normalize("NFD", reading):
        if ch in TONES:
            tone = TONES[ch]
        elif ch == "\u0308":
            out = out[:-1] + "v" if out.endswith("u") else out
        else:
            out += ch
    return out + tone


def readings(path):
    table = {}
    opener = bz2.open if path.endswith(".bz2") else open
    with opener(path, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or "\tkMandarin\t" not in line:
                continue
            code, _, value = line.rstrip("\n").split("\t")
            table[int(code[2:], 16)] = numbered(value.split()[0])
    return table


def word_readings(path):
    words = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = line.split()
            word, initials, where = parts[0], parts[1], parts[2:]
            if len(word) != len(initials) or not initials.isalpha() or where not in ([], ["start"]):
                raise SystemExit("%s: %s needs one initial per character (and maybe \"start\")" % (path, line))
            words.append((word, initials.upper(), bool(where)))
    return sorted(set(words))


def cpp_text(s):
    return '"' + "".join(c if ord(c) < 128 else "\\u%04X" % ord(c) for c in s) + '"'


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--unihan", default=UNIHAN)
    args = ap.parse_args()
    if not os.path.exists(args.unihan):
        raise SystemExit("make_pinyin_table: %s is missing (Debian package unicode-data)" % args.unihan)
    table = readings(args.unihan)
    with open(os.path.join(ROOT, "content", "pinyin", "hanzi_pinyin.tsv"), "w", encoding="utf-8") as f:
        f.write("char\tpinyin\n")
        for code in sorted(table):
            f.write("%s\t%s\n" % (chr(code), table[code]))
    initials = "".join(table[c][0].upper() if c in table else " " for c in range(FIRST, LAST + 1))
    words = word_readings(os.path.join(ROOT, "content", "pinyin", "word_readings.tsv"))
    lines = ["// Written by tools/pinyin/make_pinyin_table.py from Unihan's kMandarin readings and",
             "// content/pinyin/word_readings.tsv; do not edit.",
             '#include "app/browser/PinyinTable.h"', "", "namespace pinyin_table {", "",
             "const char32_t kFirst = 0x%04X;" % FIRST, "const char32_t kLast = 0x%04X;" % LAST, "",
             "// One capital letter per code point from kFirst, a space for none.",
             "const char kInitials[] ="]
    for i in range(0, len(initials), 96):
        lines.append('    "' + initials[i:i + 96] + '"')
    lines[-1] += ";"
    lines += ["", "const WordReading kWords[] = {"]
    lines += ["    {u8%s, %s, %s}," % (cpp_text(w), cpp_text(i), "true" if s else "false") for w, i, s in words]
    lines += ["};", "const int kWordCount = %d;" % len(words), "", "}  // namespace pinyin_table", ""]
    with open(os.path.join(ROOT, "app", "browser", "PinyinTable.cpp"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
