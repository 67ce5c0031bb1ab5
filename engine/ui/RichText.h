#pragma once
// The UI's rich text: tags parsed into runs for the renderer's text layout, plus what a label
// needs on top of that layout (vertical alignment, truncation, a font by name). The same layout
// gives the glyphs that are drawn and the preferred width and height, so a measured text is
// exactly the drawn text.
//
// Tags: <color=#RRGGBB> or <color=#RRGGBBAA>, </color>, <size=N>, </size>, and <b>, </b>, <i>,
// </i> (taken out; drawn in the regular face). A tag left open runs to the end of the text; a
// closing tag without its opening one, and anything malformed, stays as plain text.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Renderer.h"  // TextAnchor, shared with the 3D text
#include "engine/render/TextLayout.h"

namespace engine {

class Font;
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

// A stretch of the plain text in one style.
struct RichSpan {
    size_t offset = 0, length = 0;
    int fontSize = 32;
    Color32 color;
};

struct RichText {
    std::string plain;            // the text without its tags
    std::vector<RichSpan> spans;  // cover `plain` in order

    // Views into `plain`: valid while this object lives and is not changed.
    void Runs(std::vector<TextRun>& out) const;
};

RichText ParseRichText(std::string_view text, Color32 baseColor, int baseSize, bool richText = true);
std::string StripRichText(std::string_view text);

// Fonts by the name a label gives: "" is the default CJK font; other names are files under
// the packaged "fonts" folder (with or without their extension). An unknown name falls back to
// the default font with a warning. Null only when no font is installed at all.
std::shared_ptr<Font> FindFont(const std::string& name);

struct TextGenerationSettings {
    std::shared_ptr<Font> font;
    int fontSize = 32;
    Color color = Color::black();
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1.0f;
    bool richText = true;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Overflow;
    // The area the text is laid out in. A zero width never wraps, a zero height never truncates.
    Vector2 generationExtents{0, 0};
};

// Lays the text out in the area: glyph x and baselines are relative to the area's upper-left
// corner (y up, so baselines are negative) with both alignments applied. Without a font the
// result is empty.
void LayoutRichText(std::string_view text, const TextGenerationSettings& settings, TextLayoutResult& out);
// Width of the text on one line per line feed (no wrapping), and the height of its lines when
// wrapped at `width` (0: unwrapped).
float RichTextPreferredWidth(std::string_view text, const TextGenerationSettings& settings);
float RichTextPreferredHeight(std::string_view text, const TextGenerationSettings& settings, float width);

}  // namespace engine
