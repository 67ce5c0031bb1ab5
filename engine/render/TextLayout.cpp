/*
 * Turns runs of styled text into positioned glyphs, line by line. The text is first decoded into
 * one flat character array, so a line may wrap in the middle of a run or span several. A first
 * pass cuts that array into index ranges, a second places each range with a pen moving right and y
 * moving down, and alignment then shifts finished lines. The measuring functions walk the text on
 * their own without storing glyphs, so their rules for tabs, carriage returns and trailing spaces
 * must match the layout's.
 */
#include "engine/render/TextLayout.h"

#include <algorithm>

#include "engine/render/Font.h"

namespace engine {

bool TextLayout::IsCjk(uint32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) ||  // radicals, kana, CJK symbols, unified ideographs
           (c >= 0xAC00 && c <= 0xD7AF) ||  // hangul
           (c >= 0xF900 && c <= 0xFAFF) ||  // compatibility ideographs
           (c >= 0xFF00 && c <= 0xFFEF) ||  // fullwidth forms
           (c >= 0x20000 && c <= 0x3FFFF);  // extension planes
}

// Holds both ASCII and fullwidth marks, because Chinese text may use either. CanBreakBefore asks
// this before IsCjk, since a mark such as 0x3002 would otherwise count as a character that allows
// a break.
bool TextLayout::IsClosingPunctuation(uint32_t c) {
    switch (c) {
        case 0x3001:
        case 0x3002:
        case 0xFF0C:
        case 0xFF0E:
        case 0xFF01:
        case 0xFF1F:
        case 0xFF1A:
        case 0xFF1B:
        case 0xFF09:
        case 0x3009:
        case 0x300B:
        case 0x300D:
        case 0x300F:
        case 0x3011:
        case 0x201D:
        case 0x2019:
        case 0x2026:
        case ',':
        case '.':
        case '!':
        case '?':
        case ';':
        case ':':
        case ')':
            return true;
        default:
            return false;
    }
}

namespace {
struct Char {
    uint32_t cp;
    int size;
    Color32 color;
    float advance;
    int run;
    int byteOffset;
};

// A newline is not a space here: Layout and PreferredWidth handle it on their own before they ask.
bool IsSpace(uint32_t c) {
    return c == ' ' || c == '\t' || c == 0x3000;
}

// Per-thread scratch so that laying out every frame does not allocate.
thread_local std::vector<Char> t_chars;
thread_local std::vector<std::pair<int, int>> t_lines;

// A carriage return is dropped, so "\r\n" gives a single break. A newline stays in the array with
// zero advance, since Layout needs to find it there.
void Decode(Font& font, std::span<const TextRun> runs, std::vector<Char>& chars) {
    chars.clear();
    for (size_t r = 0; r < runs.size(); ++r) {
        std::string_view s = runs[r].text;
        size_t i = 0;
        while (i < s.size()) {
            // NextCodepoint moves i past the character, so its first byte is noted beforehand for
            // byteOffset.
            size_t at = i;
            uint32_t cp = NextCodepoint(s, i);
            if (cp == '\r') continue;
            float adv = 0;
            if (cp == '\t')
                adv = font.Metrics(' ', runs[r].fontSize).advance * 4;
            else if (cp != '\n')
                adv = font.Metrics(cp, runs[r].fontSize).advance;
            chars.push_back({cp, runs[r].fontSize, runs[r].color, adv, int(r), int(at)});
        }
    }
}

// In "ab cd" the one break is before c: a space never starts a line, so it stays at the end of the
// line before. Next to a CJK character either side may break, unless the later character is a
// space or closing punctuation.
bool CanBreakBefore(const std::vector<Char>& c, size_t i) {
    if (i == 0) return false;
    if (TextLayout::IsClosingPunctuation(c[i].cp) || IsSpace(c[i].cp)) return false;
    return TextLayout::IsCjk(c[i].cp) || TextLayout::IsCjk(c[i - 1].cp) || IsSpace(c[i - 1].cp);
}
}  // namespace

void TextLayout::Layout(Font& font, std::span<const TextRun> runs, const TextLayoutSettings& st,
                        TextLayoutResult& out) {
    out.Clear();
    auto& chars = t_chars;
    auto& lines = t_lines;
    Decode(font, runs, chars);
    lines.clear();

    const bool wrapping = st.wrap && st.maxWidth > 0;
    const size_t n = chars.size();
    size_t start = 0, i = 0, breakAt = 0;
    float width = 0;
    while (i < n) {
        const Char& c = chars[i];
        if (c.cp == '\n') {
            // The range excludes the newline itself, so it yields no glyph.
            lines.emplace_back(int(start), int(i));
            start = i + 1;
            i = start;
            width = 0;
            breakAt = start;
            continue;
        }
        if (i > start && CanBreakBefore(chars, i)) breakAt = i;
        // With maxWidth 50 and advances of 10, "aaa bbb" overflows at the second b (50 + 10 > 50)
        // and is cut at breakAt 4, before the first b. Spaces never trigger a wrap, and i > start
        // leaves at least one character on each line, so a glyph wider than maxWidth cannot loop
        // forever.
        if (wrapping && i > start && !IsSpace(c.cp) && width + c.advance > st.maxWidth) {
            size_t at = breakAt > start ? breakAt : i;
            lines.emplace_back(int(start), int(at));
            start = at;
            while (start < n && IsSpace(chars[start].cp)) ++start;  // a wrapped line starts at its word
            // Characters after the cut are measured again from the new line's start, with width
            // back at zero.
            i = start;
            breakAt = start;
            width = 0;
            continue;
        }
        width += c.advance;
        ++i;
    }
    // Added unconditionally: empty text still gives one empty line, and so does a final newline.
    lines.emplace_back(int(start), int(n));

    // Vertical metrics per line: the tallest size on it (an empty line keeps the size before it).
    int lastSize = runs.empty() ? 32 : runs.front().fontSize;
    float y = 0;
    for (auto [a, b] : lines) {
        LaidLine line;
        float ascent = 0, height = 0;
        for (int k = a; k < b; ++k) {
            lastSize = chars[size_t(k)].size;
            ascent = std::max(ascent, font.Ascent(lastSize));
            height = std::max(height, font.LineHeight(lastSize));
        }
        if (b == a) {
            ascent = font.Ascent(lastSize);
            height = font.LineHeight(lastSize);
        }
        line.top = y;
        // The ascent is not scaled by lineSpacing, so extra spacing falls below the baseline. With
        // ascent 30, line height 40 and spacing 1.5, two lines have baselines -30 and -90 and a
        // total height of 120.
        line.baseline = y - ascent;
        line.height = height * st.lineSpacing;
        y -= line.height;
        line.firstGlyph = int(out.glyphs.size());
        float pen = 0, visible = 0;
        for (int k = a; k < b; ++k) {
            const Char& c = chars[size_t(k)];
            out.glyphs.push_back(
                {c.cp, c.size, c.color, pen, line.baseline, c.advance, int(out.lines.size()), c.run, c.byteOffset});
            pen += c.advance;
            // Trailing spaces move the pen but not the visible width, so they do not disturb
            // centring or right alignment.
            if (!IsSpace(c.cp)) visible = pen;
        }
        line.glyphCount = int(out.glyphs.size()) - line.firstGlyph;
        line.width = visible;
        out.width = std::max(out.width, visible);
        out.lines.push_back(line);
    }
    out.height = -y;

    const float box = st.maxWidth > 0 ? st.maxWidth : out.width;
    if (st.alignment != TextAlignment::Left) {
        for (auto& line : out.lines) {
            float shift = box - line.width;
            if (st.alignment == TextAlignment::Center) shift *= 0.5f;
            line.x = shift;
            for (int k = 0; k < line.glyphCount; ++k) out.glyphs[size_t(line.firstGlyph + k)].x += shift;
        }
    }
}

void TextLayout::Layout(Font& font, std::string_view text, int fontSize, const TextLayoutSettings& st,
                        TextLayoutResult& out, Color32 color) {
    // The run only views the caller's text, which is enough for this call: the result stores
    // codepoints and offsets, not views.
    TextRun run{text, fontSize, color};
    Layout(font, std::span<const TextRun>(&run, 1), st, out);
}

float TextLayout::PreferredWidth(Font& font, std::span<const TextRun> runs) {
    // These carry over from run to run, so a line made of several runs is measured as one.
    float best = 0, line = 0, visible = 0;
    for (auto& r : runs) {
        size_t i = 0;
        while (i < r.text.size()) {
            uint32_t cp = NextCodepoint(r.text, i);
            if (cp == '\n') {
                best = std::max(best, visible);
                line = visible = 0;
                continue;
            }
            if (cp == '\r') continue;
            line += cp == '\t' ? font.Metrics(' ', r.fontSize).advance * 4 : font.Metrics(cp, r.fontSize).advance;
            if (!IsSpace(cp)) visible = line;
        }
    }
    // The last line has no newline after it to fold it into best.
    return std::max(best, visible);
}

float TextLayout::PreferredWidth(Font& font, std::string_view text, int fontSize) {
    TextRun run{text, fontSize, {}};
    return PreferredWidth(font, std::span<const TextRun>(&run, 1));
}

}  // namespace engine
