#pragma once
// The dynamic glyph atlas: glyphs are rasterised on first use into one 8-bit texture that the
// renderer updates in place, with three mipmap levels for text drawn smaller than its font size. When it fills up it
// starts over (generation() changes), and whoever keeps glyph rectangles lays its text out again.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Font.h"
#include "engine/render/Texture.h"

namespace engine {

class GlyphAtlas {
public:
    struct Glyph {
        Rect uv;  // texture coordinates, 0..1, bottom-up
        int width = 0, height = 0;
        int bearingX = 0, bearingY = 0;
        bool visible = false;  // false for spaces and missing glyphs
    };

    explicit GlyphAtlas(int size = 2048);
    // The current engine's atlas; its GPU copy goes when the render pipeline ends.
    static GlyphAtlas& Shared();

    // Rasterises on first use; never null.
    const Glyph& Get(Font& font, uint32_t codepoint, int pixelSize);
    const std::shared_ptr<Texture>& texture() const { return _texture; }
    uint32_t generation() const { return _generation; }
    int glyphCount() const { return int(_glyphs.size()); }
    void Clear();

private:
    bool Place(int w, int h, int& x, int& y);

    std::shared_ptr<Texture> _texture;
    std::unordered_map<uint64_t, Glyph> _glyphs;
    std::unordered_map<uint32_t, uint32_t> _fontSlots;  // font id -> small index for the key
    int _size;
    int _shelfX, _shelfY, _shelfH = 0;
    uint32_t _generation = 1;
    std::vector<uint8_t> _scratch, _flipped;
};

}  // namespace engine
