#pragma once
// Fonts through FreeType, CPU-side: glyph metrics for layout and coverage bitmaps for the
// glyph atlas. Works without GL, so text can be measured in headless runs.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

struct GlyphMetrics {
    float advance = 0;               // pixels to the next pen position
    int width = 0, height = 0;       // bitmap size, pixels
    int bearingX = 0, bearingY = 0;  // bitmap's left edge and top edge from the pen on the baseline
    bool present = false;            // false: the font has no such glyph (drawn as nothing)
};

class Font {
public:
    // Null with an error line when the file cannot be read as a font.
    static std::shared_ptr<Font> Load(const std::string& path, int faceIndex = 0);
    // The CJK font: data/fonts/default.ttf|.ttc|.otf when packaged, else the system's
    // WenQuanYi Micro Hei or Noto Sans CJK. Null (logged once) when none is installed.
    static std::shared_ptr<Font> Default();

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::string& path() const { return _path; }
    const std::string& familyName() const { return _family; }
    bool HasGlyph(uint32_t codepoint) const;

    // Pixel sizes are clamped to 1..512.
    const GlyphMetrics& Metrics(uint32_t codepoint, int pixelSize);
    float Ascent(int pixelSize);
    float Descent(int pixelSize);  // positive, below the baseline
    float LineHeight(int pixelSize);
    // The coverage bitmap (one byte a pixel, top row first) of a glyph; false when absent.
    bool Rasterize(uint32_t codepoint, int pixelSize, std::vector<uint8_t>& coverage, GlyphMetrics& metrics);

    uint32_t id() const { return _id; }

private:
    Font() = default;
    bool SetSize(int pixelSize);
    struct SizeInfo {
        float ascent = 0, descent = 0, lineHeight = 0;
    };
    const SizeInfo& Size(int pixelSize);

    void* _library = nullptr;  // FT_Library
    void* _face = nullptr;     // FT_Face
    std::string _path, _family;
    int _currentSize = -1;
    uint32_t _id = 0;
    std::unordered_map<uint64_t, GlyphMetrics> _metrics;
    std::unordered_map<int, SizeInfo> _sizes;
};

// UTF-8 decoding shared by the layout and the renderers. Bad bytes read as U+FFFD, one a byte.
uint32_t NextCodepoint(const std::string_view& text, size_t& index);

}  // namespace engine
