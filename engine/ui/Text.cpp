/*
 * Measures a label and turns it into glyph quads. Changes are found by comparing hashes:
 * ContentKey folds the text, the layout settings and the atlas generation into one number, and the
 * preferred sizes and the layout are worked out again only when their own key differs from the
 * stored one. SetText therefore marks nothing, and the public fields may be written directly.
 * OnPopulateMesh places its quads from the same cached layout and fetches the glyphs from the
 * shared atlas.
 */
#include "engine/ui/Text.h"

#include <cmath>

#include "engine/render/Font.h"
#include "engine/render/GlyphAtlas.h"

namespace engine {

// The cached font, sizes and layout are left out and start at their defaults, so the copy resolves
// and measures for itself on first use.
Text::Text(const Text& o)
    : Graphic(o),
      font(o.font),
      fontSize(o.fontSize),
      alignment(o.alignment),
      lineSpacing(o.lineSpacing),
      supportRichText(o.supportRichText),
      horizontalOverflow(o.horizontalOverflow),
      verticalOverflow(o.verticalOverflow),
      _text(o._text) {}

void Text::SetText(std::string text) {
    if (text == _text) return;
    _text = std::move(text);
}

std::shared_ptr<Font> Text::ResolvedFont() const {
    // _fontName starts as a control character rather than empty, so an unset font is still looked
    // up on the first call. A null result is kept too, until the name changes.
    if (_fontName != font) {
        _font = FindFont(font);
        _fontName = font;
    }
    return _font;
}

TextGenerationSettings Text::GetGenerationSettings(Vector2 extents) const {
    TextGenerationSettings s;
    s.font = ResolvedFont();
    s.fontSize = fontSize;
    // The alpha is applied when drawing, so a fade does not lay the text out again.
    s.color = Color(color.r, color.g, color.b, 1.0f);
    s.alignment = alignment;
    s.lineSpacing = lineSpacing;
    s.richText = supportRichText;
    s.horizontalOverflow = horizontalOverflow;
    s.verticalOverflow = verticalOverflow;
    s.generationExtents = extents;
    return s;
}

float Text::GetPreferredWidth(std::string_view other) const {
    return RichTextPreferredWidth(other, GetGenerationSettings({0, 0}));
}

float Text::preferredWidth() const {
    const uint64_t key = HashMix(ContentKey(), 1);
    if (key != _prefWidthKey) {
        _prefWidth = RichTextPreferredWidth(_text, GetGenerationSettings({0, 0}));
        _prefWidthKey = key;
    }
    return _prefWidth;
}

float Text::preferredHeight() const {
    RectTransform* rt = rectTransform();
    // The width counts only when wrapping. Otherwise it is held at 0, so resizing the rectangle
    // changes neither the key nor the stored height.
    const float width = horizontalOverflow == HorizontalWrapMode::Wrap && rt ? rt->rect().width : 0.0f;
    const uint64_t key = HashFloat(HashMix(ContentKey(), 2), width);
    if (key != _prefHeightKey) {
        _prefHeight = RichTextPreferredHeight(_text, GetGenerationSettings({0, 0}), width);
        _prefHeightKey = key;
    }
    return _prefHeight;
}

uint64_t Text::ContentKey() const {
    uint64_t h = HashBytes(0, _text.data(), _text.size());
    h = HashBytes(h, font.data(), font.size());
    // Each setting gets its own bits: size 32 with rich text on and the others 0 gives 32 +
    // 16777216 = 16777248. This holds for sizes from 0 to 65535.
    h = HashMix(h, uint64_t(fontSize) | (uint64_t(alignment) << 16) | (uint64_t(supportRichText) << 24) |
                       (uint64_t(horizontalOverflow) << 25) | (uint64_t(verticalOverflow) << 26));
    h = HashFloat(h, lineSpacing);
    h = HashFloat(HashFloat(HashFloat(h, color.r), color.g), color.b);
    // When the atlas starts over, its generation changes the key, so sizes and layout are worked
    // out again.
    return HashMix(h, GlyphAtlas::Shared().generation());
}

const TextLayoutResult& Text::layout() {
    RectTransform* rt = rectTransform();
    const Rect r = rt ? rt->rect() : Rect{};
    uint64_t key = HashBytes(ContentKey(), &r, sizeof r);
    if (key != _layoutKey) {
        LayoutRichText(_text, GetGenerationSettings(r.size()), _layout);
        _layoutKey = key;
    }
    return _layout;
}

std::shared_ptr<Texture> Text::mainTexture() const {
    return GlyphAtlas::Shared().texture();
}

void Text::OnPopulateMesh(VertexHelper& vh, const MeshContext& ctx) {
    RectTransform* rt = rectTransform();
    std::shared_ptr<Font> f = ResolvedFont();
    if (!rt || !f) return;
    const Rect r = rt->rect();
    const TextLayoutResult& lay = layout();
    const float scale = ctx.canvasScale > 0 ? ctx.canvasScale : 1.0f;
    vh.snapQuads = true;
    GlyphAtlas& atlas = GlyphAtlas::Shared();
    const uint32_t generation = atlas.generation();
    for (const LaidGlyph& g : lay.glyphs) {
        if (g.codepoint == ' ' || g.codepoint == '\t' || g.codepoint == 0x3000) continue;
        // Drawn at the screen's pixel size; placed by the layout's canvas units.
        const int px = std::max(1, int(std::lround(g.fontSize * scale)));
        const GlyphAtlas::Glyph& gl = atlas.Get(*f, g.codepoint, px);
        if (!gl.visible) continue;
        // At scale 1.5 a size of 32 uses a 48-pixel glyph; dividing by the scale turns a bitmap 30
        // pixels wide into 20 canvas units.
        const float x = r.xMin() + g.x + gl.bearingX / scale;
        const float top = r.yMax() + g.baseline + gl.bearingY / scale;
        vh.AddQuad(Rect(x, top - gl.height / scale, gl.width / scale, gl.height / scale), gl.uv, g.color);
    }
    // Rasterising may have filled the atlas and started it over: what was placed before is gone.
    if (atlas.generation() != generation) SetVerticesDirty();
}

}  // namespace engine
