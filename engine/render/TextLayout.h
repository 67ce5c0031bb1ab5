#pragma once
// Text layout, CPU-side and GPU-free: where each glyph of a text goes, line by line. Used by
// the 3D text renderer and by the UI's labels (which parse their rich-text tags into runs).
//
// Wrapping: Chinese, Japanese and Korean characters may break anywhere (except before closing
// punctuation such as "，" or "。"), Latin text breaks at spaces, and a word longer than the
// line breaks where it must. "\n" always breaks.
//
// Coordinates are font pixels, x to the right, y up; the top of the first line is y = 0, so
// baselines are negative. Lines are aligned inside maxWidth when it is set, else inside the
// widest line.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class Font;

struct TextRun {
    std::string_view text;
    int fontSize = 32;
    Color32 color{255, 255, 255, 255};
};

enum class TextAlignment { Left, Center, Right };

struct TextLayoutSettings {
    float maxWidth = 0;  // 0: no limit
    bool wrap = true;
    TextAlignment alignment = TextAlignment::Left;
    float lineSpacing = 1.0f;  // multiplies the font's line height
};

struct LaidGlyph {
    uint32_t codepoint = 0;
    int fontSize = 0;
    Color32 color;
    float x = 0;         // pen position on the baseline
    float baseline = 0;  // y of the line's baseline
    float advance = 0;
    int line = 0;
    int run = 0;         // index of the run it came from
    int byteOffset = 0;  // offset of its first byte within that run's text
};

struct LaidLine {
    float x = 0;      // left edge after alignment
    float width = 0;  // without trailing spaces
    float top = 0, baseline = 0, height = 0;
    int firstGlyph = 0, glyphCount = 0;
};

struct TextLayoutResult {
    std::vector<LaidGlyph> glyphs;  // every character but line breaks, spaces included
    std::vector<LaidLine> lines;
    float width = 0;   // widest line
    float height = 0;  // all lines
    void Clear() {
        glyphs.clear();
        lines.clear();
        width = height = 0;
    }
};

class TextLayout {
public:
    // `out` is cleared first and its storage reused.
    static void Layout(Font& font, std::span<const TextRun> runs, const TextLayoutSettings& settings,
                       TextLayoutResult& out);
    static void Layout(Font& font, std::string_view text, int fontSize, const TextLayoutSettings& settings,
                       TextLayoutResult& out, Color32 color = {255, 255, 255, 255});
    // The width the text takes unwrapped (its widest line), in font pixels.
    static float PreferredWidth(Font& font, std::span<const TextRun> runs);
    static float PreferredWidth(Font& font, std::string_view text, int fontSize);

    // Characters that may stand alone at a line break (CJK ideographs, kana, hangul, fullwidth forms).
    static bool IsCjk(uint32_t codepoint);
    // Punctuation that must not start a line ("，", "。", "）", ...).
    static bool IsClosingPunctuation(uint32_t codepoint);
};

}  // namespace engine
