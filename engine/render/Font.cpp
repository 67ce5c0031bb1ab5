/*
 * Loads fonts through FreeType and serves line metrics, glyph metrics and coverage bitmaps, along
 * with a UTF-8 decoder. A Font owns one FreeType library and one face, and that face has a single
 * active pixel size and a single glyph slot, which the measuring and rasterizing methods share.
 * Each of them therefore selects its size before loading a glyph. Results of measuring are cached
 * by size and code point, failures included, while bitmaps are rendered afresh on each call.
 */
#include "engine/render/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Paths.h"

namespace engine {

// The caller must keep i below s.size(), since the first byte is read unchecked. i moves on by at
// least one, so a decoding loop ends.
uint32_t NextCodepoint(const std::string_view& s, size_t& i) {
    auto byte = [&](size_t k) { return uint8_t(s[k]); };
    uint8_t c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // The lead byte's high bits give the length; a stray continuation byte such as 0x80 matches no
    // pattern and gives 0.
    int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + size_t(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the lead byte's payload bits. E4 B8 AD has length 3 and mask 0x0F: 4, then 0x138, then
    // 0x4E2D.
    uint32_t cp = c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        uint8_t cc = byte(i + size_t(k));
        if ((cc & 0xC0) != 0x80) {
            // Steps over the lead byte alone, so a valid character beginning at the offending byte
            // is still decoded.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += size_t(len);
    return cp;
}

namespace {
// Starts at 1 because 0 is the value of a Font that has not been given an id.
uint32_t g_nextFontId = 1;
constexpr int ClampSize(int px) {
    return px < 1 ? 1 : (px > 512 ? 512 : px);
}
}  // namespace

std::shared_ptr<Font> Font::Load(const std::string& path, int faceIndex) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        Log::Error("font engine could not start");
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path.c_str(), faceIndex, &face) != 0) {
        Log::Error("font not readable: " + path);
        // No Font exists yet to own the library, so it is released by hand.
        FT_Done_FreeType(lib);
        return nullptr;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    // The constructor is private, so make_shared cannot reach it. From here the destructor
    // releases the library and the face.
    auto f = std::shared_ptr<Font>(new Font());
    f->_library = lib;
    f->_face = face;
    f->_path = path;
    f->_family = face->family_name ? face->family_name : "";
    f->_id = g_nextFontId++;
    return f;
}

namespace {
struct DefaultFont {
    std::shared_ptr<Font> font;
    bool tried = false;
};
}  // namespace

std::shared_ptr<Font> Font::Default() {
    DefaultFont& d = Engine::Current().Service<DefaultFont>();
    std::shared_ptr<Font>& font = d.font;
    bool& tried = d.tried;
    // A failed search is remembered too, so later calls return null without touching the disk or
    // logging again.
    if (font || tried) return font;
    tried = true;
    std::vector<std::filesystem::path> candidates;
    for (const char* n : {"fonts/default.ttf", "fonts/default.ttc", "fonts/default.otf"})
        candidates.push_back(Paths::Packaged(n));
    // Debian's CJK font packages.
    candidates.emplace_back("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
    candidates.emplace_back("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
    candidates.emplace_back("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc");
    std::error_code ec;
    for (auto& p : candidates) {
        // With an error code, a path that cannot be examined is skipped instead of throwing.
        if (!std::filesystem::exists(p, ec)) continue;
        font = Load(p.string());
        if (font) return font;
    }
    Log::Error("no CJK font found: text will not show (install fonts-wqy-microhei)");
    return nullptr;
}

Font::~Font() {
    // The face goes first: closing the library also destroys its remaining faces, so the reverse
    // order would free this one twice.
    if (_face) FT_Done_Face(static_cast<FT_Face>(_face));
    if (_library) FT_Done_FreeType(static_cast<FT_Library>(_library));
}

bool Font::HasGlyph(uint32_t cp) const {
    return FT_Get_Char_Index(static_cast<FT_Face>(_face), cp) != 0;
}

bool Font::SetSize(int px) {
    if (_currentSize == px) return true;
    if (FT_Set_Pixel_Sizes(static_cast<FT_Face>(_face), 0, FT_UInt(px)) != 0) return false;
    _currentSize = px;
    return true;
}

const Font::SizeInfo& Font::Size(int px) {
    px = ClampSize(px);
    auto it = _sizes.find(px);
    if (it != _sizes.end()) return it->second;
    SizeInfo info;
    if (SetSize(px)) {
        auto* face = static_cast<FT_Face>(_face);
        // FreeType gives these in 1/64 pixel, so 1216 means 19 pixels. Its descender is negative
        // below the baseline, hence the sign change.
        info.ascent = float(face->size->metrics.ascender) / 64.0f;
        info.descent = -float(face->size->metrics.descender) / 64.0f;
        info.lineHeight = float(face->size->metrics.height) / 64.0f;
        if (info.lineHeight <= 0) info.lineHeight = info.ascent + info.descent;
    }
    // If the size could not be set, zeros are cached. References into an unordered_map survive
    // later insertions, so the returned one stays valid.
    return _sizes.emplace(px, info).first->second;
}

float Font::Ascent(int px) {
    return Size(px).ascent;
}
float Font::Descent(int px) {
    return Size(px).descent;
}
float Font::LineHeight(int px) {
    return Size(px).lineHeight;
}

const GlyphMetrics& Font::Metrics(uint32_t cp, int px) {
    px = ClampSize(px);
    // Size in the high half, code point in the low: 'A' at 16 pixels is 0x0000001000000041.
    uint64_t key = (uint64_t(px) << 32) | cp;
    auto it = _metrics.find(key);
    if (it != _metrics.end()) return it->second;
    GlyphMetrics m;
    auto* face = static_cast<FT_Face>(_face);
    FT_UInt index = FT_Get_Char_Index(face, cp);
    if (index != 0 && SetSize(px) && FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0) {
        m.advance = float(face->glyph->advance.x) / 64.0f;
        m.width = int(face->glyph->metrics.width / 64);
        m.height = int(face->glyph->metrics.height / 64);
        m.bearingX = int(face->glyph->metrics.horiBearingX / 64);
        m.bearingY = int(face->glyph->metrics.horiBearingY / 64);
        m.present = true;
    }
    // A missing glyph is stored as well, with present false and zero advance.
    return _metrics.emplace(key, m).first->second;
}

bool Font::Rasterize(uint32_t cp, int px, std::vector<uint8_t>& coverage, GlyphMetrics& m) {
    px = ClampSize(px);
    auto* face = static_cast<FT_Face>(_face);
    m = Metrics(cp, px);  // first: it loads glyphs of its own into the face's slot
    FT_UInt index = FT_Get_Char_Index(face, cp);
    if (index == 0 || !SetSize(px) || FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) return false;
    FT_GlyphSlot g = face->glyph;
    if (g->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
    // The measured box gives way to that of the rendered bitmap; advance and present stay as
    // Metrics gave them.
    m.width = int(g->bitmap.width);
    m.height = int(g->bitmap.rows);
    m.bearingX = g->bitmap_left;
    m.bearingY = g->bitmap_top;
    coverage.resize(size_t(m.width) * size_t(m.height));
    // Copied row by row because FreeType's pitch, the distance between rows, can differ from the
    // width, while the output is packed.
    for (int r = 0; r < m.height; ++r)
        std::memcpy(&coverage[size_t(r) * size_t(m.width)], g->bitmap.buffer + ptrdiff_t(r) * g->bitmap.pitch,
                    size_t(m.width));
    return true;
}

}  // namespace engine
