#include "engine/render/GlyphAtlas.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Engine.h"

namespace engine {

namespace {
// Labels on the globe are drawn from glyphs rasterised at their font size and shrink as the
// globe turns away or the camera leaves: mipmap levels keep their strokes whole down to an
// eighth of the size. Each glyph starts on a multiple of kCell and keeps kCell blank pixels
// after it, so on the last level a glyph's texels, and the ones bilinear reads beside them,
// are its own or blank.
constexpr int kMipLevels = 3;
constexpr int kCell = 1 << kMipLevels;
constexpr int CellSpan(int pixels) {
    return (pixels + kCell - 1) / kCell * kCell + kCell;
}
}  // namespace

GlyphAtlas::GlyphAtlas(int size) : _size(size), _shelfX(kCell), _shelfY(kCell) {
    _texture = std::make_shared<Texture>(size, size, TextureFormat::Alpha8);
    _texture->name = "GlyphAtlas";
    _texture->mipmaps = true;
    _texture->maxMipLevel = kMipLevels;
    _texture->filterMode = FilterMode::Trilinear;
    _texture->wrapMode = TextureWrapMode::Clamp;
    _texture->keepPixels = true;
}

namespace {
// The engine's atlas. Its pixels stay on the CPU side, so when the device ends only the GPU
// copy goes, and the next device uploads the same glyphs again.
struct SharedAtlas {
    GlyphAtlas atlas;
    GpuCacheEntry gpu{[this] { ReleaseGpuSlot(GpuKind::Texture, atlas.texture()->gpu); }};
};
}  // namespace

GlyphAtlas& GlyphAtlas::Shared() {
    return Engine::Current().Service<SharedAtlas>().atlas;
}

void GlyphAtlas::Clear() {
    _glyphs.clear();
    _shelfX = _shelfY = kCell;
    _shelfH = 0;
    ++_generation;
    _texture->SetPixels(std::vector<uint8_t>(size_t(_size) * size_t(_size), 0));
}

bool GlyphAtlas::Place(int w, int h, int& x, int& y) {
    // Shelves from the bottom up, in whole cells (see kCell).
    const int cw = CellSpan(w), ch = CellSpan(h);
    if (_shelfX + cw > _size) {
        _shelfY += _shelfH;
        _shelfX = kCell;
        _shelfH = 0;
    }
    if (_shelfY + ch > _size || kCell + cw > _size) return false;
    x = _shelfX;
    y = _shelfY;
    _shelfX += cw;
    _shelfH = std::max(_shelfH, ch);
    return true;
}

const GlyphAtlas::Glyph& GlyphAtlas::Get(Font& font, uint32_t cp, int px) {
    auto slot = _fontSlots.try_emplace(font.id(), uint32_t(_fontSlots.size())).first->second;
    uint64_t key = (uint64_t(slot) << 42) | (uint64_t(std::clamp(px, 1, 512)) << 21) | (cp & 0x1FFFFF);
    if (auto it = _glyphs.find(key); it != _glyphs.end()) return it->second;

    Glyph g;
    GlyphMetrics m;
    if (font.Rasterize(cp, px, _scratch, m) && m.width > 0 && m.height > 0) {
        int x = 0, y = 0;
        if (!Place(m.width, m.height, x, y)) {
            Clear();
            Place(m.width, m.height, x, y);
        }
        // The bitmap comes top row first; the texture is bottom-up.
        _flipped.resize(_scratch.size());
        for (int r = 0; r < m.height; ++r)
            std::memcpy(&_flipped[size_t(r) * size_t(m.width)], &_scratch[size_t(m.height - 1 - r) * size_t(m.width)],
                        size_t(m.width));
        _texture->WriteRegion(x, y, m.width, m.height, _flipped.data(), m.width);
        float s = float(_size);
        g.uv = Rect(float(x) / s, float(y) / s, float(m.width) / s, float(m.height) / s);
        g.width = m.width;
        g.height = m.height;
        g.bearingX = m.bearingX;
        g.bearingY = m.bearingY;
        g.visible = true;
    }
    return _glyphs.emplace(key, g).first->second;
}

}  // namespace engine
