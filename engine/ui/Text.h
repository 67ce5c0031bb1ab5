#pragma once
// A label: rich text laid out in its rectangle. Its preferred width and height come from the
// same layout that is drawn. Implements the measuring interface that width-fitting code uses.
#include <memory>
#include <string>

#include "engine/core/TextLabel.h"
#include "engine/render/TextLayout.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RichText.h"

namespace engine {

class Font;

class Text : public Graphic, public ILayoutElement, public ITextLabel {
public:
    Text() { color = Color::black(); }
    Text(const Text& o);

    std::string font;  // by name; "" is the default CJK font
    int fontSize = 32;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1.0f;
    bool supportRichText = true;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Overflow;

    // ITextLabel
    void SetText(std::string text) override;
    const std::string& GetText() const override { return _text; }
    float GetPreferredWidth() override { return preferredWidth(); }
    const std::string& text() const { return _text; }

    // The settings this label lays out with, for an area of `extents`.
    TextGenerationSettings GetGenerationSettings(Vector2 extents) const;
    // Another text laid out with this label's settings in a zero-size area: its unwrapped width.
    float GetPreferredWidth(std::string_view other) const;
    // The lines as drawn in the current rectangle.
    const TextLayoutResult& layout();
    int lineCount() { return int(layout().lines.size()); }

    float preferredWidth() const override;
    float preferredHeight() const override;

    std::shared_ptr<Texture> mainTexture() const override;
    bool tintsVertices() const override { return false; }

protected:
    void OnPopulateMesh(VertexHelper& vh, const MeshContext& ctx) override;
    uint64_t ContentKey() const override;

private:
    std::shared_ptr<Font> ResolvedFont() const;
    std::string _text;
    mutable std::shared_ptr<Font> _font;
    mutable std::string _fontName = "\x01";
    TextLayoutResult _layout;
    uint64_t _layoutKey = 0;
    // Layout groups ask for the preferred sizes several times a frame.
    mutable uint64_t _prefWidthKey = 0, _prefHeightKey = 0;
    mutable float _prefWidth = 0, _prefHeight = 0;
    uint32_t _atlasGeneration = 0;
};

}  // namespace engine
