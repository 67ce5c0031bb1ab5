/*
 * Parses color and size tags into plain text with styled spans, then lays the result out in an
 * area. ParseRichText does the tag work for every entry point; its spans become runs that view the
 * plain text, and TextLayout measures or places them. LayoutRichText then drops lines that do not
 * fit and shifts the rest for alignment. The preferred height comes from a full layout without a
 * height limit, the preferred width from measuring the runs alone. FindFont is separate and caches
 * fonts by name in an engine service.
 */
#include "engine/ui/RichText.h"

#include <charconv>
#include <filesystem>
#include <map>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Paths.h"
#include "engine/render/Font.h"

namespace engine {
namespace {

enum class TagKind { None, ColorOpen, ColorClose, SizeOpen, SizeClose, Style };

// The tag that starts at text[i] == '<'; `end` is the index after its '>'.
TagKind ReadTag(std::string_view text, size_t i, size_t& end, Color32& color, int& size) {
    size_t close = text.find('>', i);
    if (close == std::string_view::npos) return TagKind::None;
    std::string_view body = text.substr(i + 1, close - i - 1);
    // Set even when None is returned later, so a caller may use it only for a recognised tag.
    end = close + 1;
    if (body == "/color") return TagKind::ColorClose;
    if (body == "/size") return TagKind::SizeClose;
    if (body == "b" || body == "/b" || body == "i" || body == "/i") return TagKind::Style;
    if (body.rfind("color=", 0) == 0) {
        std::string_view v = body.substr(6);
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        if (auto c = Color::FromHex(v)) {
            color = Color32(*c);
            return TagKind::ColorOpen;
        }
        return TagKind::None;
    }
    if (body.rfind("size=", 0) == 0) {
        std::string_view v = body.substr(5);
        float f = 0;
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), f);
        if (ec == std::errc() && p == v.data() + v.size() && f >= 1.0f) {
            // Rounds to the nearest whole size: 12.5 gives 13. Values below 1 or with trailing
            // characters, such as 12px, are refused and the tag stays visible as text.
            size = int(f + 0.5f);
            return TagKind::SizeOpen;
        }
        return TagKind::None;
    }
    return TagKind::None;
}

}  // namespace

// The runs view into plain, so they are valid only while this object lives and its text is
// unchanged.
void RichText::Runs(std::vector<TextRun>& out) const {
    out.clear();
    for (auto& s : spans) out.push_back({std::string_view(plain).substr(s.offset, s.length), s.fontSize, s.color});
}

RichText ParseRichText(std::string_view text, Color32 baseColor, int baseSize, bool richText) {
    RichText rt;
    rt.plain.reserve(text.size());
    // Colour and size have separate stacks, so their tags may overlap: closing a colour leaves a
    // size opened inside it in force. The base entry is never popped, and a closing tag with
    // nothing open is kept as text.
    std::vector<Color32> colors{baseColor};
    std::vector<int> sizes{baseSize};
    auto append = [&](std::string_view piece) {
        if (piece.empty()) return;
        const Color32 c = colors.back();
        const int s = sizes.back();
        if (!rt.spans.empty() && rt.spans.back().color == c && rt.spans.back().fontSize == s &&
            rt.spans.back().offset + rt.spans.back().length == rt.plain.size()) {
            rt.spans.back().length += piece.size();
        } else {
            rt.spans.push_back({rt.plain.size(), piece.size(), s, c});
        }
        rt.plain.append(piece);
    };
    size_t i = 0;
    while (i < text.size()) {
        if (richText && text[i] == '<') {
            size_t end = 0;
            Color32 c;
            int s = 0;
            bool used = true;
            switch (ReadTag(text, i, end, c, s)) {
                case TagKind::ColorOpen:
                    colors.push_back(c);
                    break;
                case TagKind::SizeOpen:
                    sizes.push_back(s);
                    break;
                case TagKind::ColorClose:
                    if (colors.size() > 1)
                        colors.pop_back();
                    else
                        used = false;
                    break;
                case TagKind::SizeClose:
                    if (sizes.size() > 1)
                        sizes.pop_back();
                    else
                        used = false;
                    break;
                case TagKind::Style:
                    // Bold and italic tags are removed from the text but change neither stack, so
                    // the text around them merges into one span.
                    break;
                case TagKind::None:
                    used = false;
                    break;
            }
            if (used) {
                i = end;
                continue;
            }
        }
        // The search starts after i, so a '<' that is no tag is passed over and the loop moves on.
        // "a<b" is appended as "a" and then "<b", which merge into one span.
        size_t next = richText ? text.find('<', i + 1) : std::string_view::npos;
        if (next == std::string_view::npos) next = text.size();
        append(text.substr(i, next - i));
        i = next;
    }
    return rt;
}

std::string StripRichText(std::string_view text) {
    return ParseRichText(text, Color32(), 1, true).plain;
}

namespace {
struct NamedFonts {
    std::map<std::string, std::shared_ptr<Font>> fonts;
};
}  // namespace

std::shared_ptr<Font> FindFont(const std::string& name) {
    if (name.empty() || name == "default") return Font::Default();
    auto& cache = Engine::Current().Service<NamedFonts>().fonts;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    std::shared_ptr<Font> font;
    std::error_code ec;
    // The empty extension comes first so that a name may already carry its own. A file that fails
    // to load lets the next extension be tried.
    for (const char* ext : {"", ".ttf", ".ttc", ".otf"}) {
        auto p = Paths::Packaged("fonts/" + name + ext);
        if (std::filesystem::is_regular_file(p, ec) && (font = Font::Load(p.string()))) break;
    }
    if (!font) {
        Log::Warning("font \"" + name + "\" not found under fonts/: the default font is used");
        font = Font::Default();
    }
    // The fallback is cached too, so a missing font is searched for and warned about once per
    // name.
    cache[name] = font;
    return font;
}

void LayoutRichText(std::string_view text, const TextGenerationSettings& st, TextLayoutResult& out) {
    out.Clear();
    Font* font = st.font ? st.font.get() : Font::Default().get();
    if (!font) return;
    RichText rich = ParseRichText(text, Color32(st.color), st.fontSize, st.richText);
    thread_local std::vector<TextRun> runs;
    rich.Runs(runs);
    // Empty text, or text made only of tags, still gives the layout one run with the base size.
    if (runs.empty()) runs.push_back({std::string_view{}, st.fontSize, Color32(st.color)});

    const float areaW = st.generationExtents.x, areaH = st.generationExtents.y;
    // The anchor value is read as a row of three columns: 5 gives column 2 and row 1,
    // right-aligned and halfway down.
    const int col = int(st.alignment) % 3, row = int(st.alignment) / 3;
    TextLayoutSettings ls;
    ls.maxWidth = areaW > 0 ? areaW : 0;
    ls.wrap = st.horizontalOverflow == HorizontalWrapMode::Wrap;
    ls.alignment = col == 0 ? TextAlignment::Left : (col == 1 ? TextAlignment::Center : TextAlignment::Right);
    ls.lineSpacing = st.lineSpacing;
    TextLayout::Layout(*font, runs, ls, out);
    // Glyphs point into `rich`, which dies here; nothing below reads the text again.

    if (st.verticalOverflow == VerticalWrapMode::Truncate && areaH > 0) {
        size_t keep = 0;
        for (auto& line : out.lines) {
            // Tops run downwards from zero as negative values, so the negated bottom is the depth
            // used. With an area 50 high and lines of 20, the depths are 20, 40 and 60, and the
            // third line goes. The first line stays even if it is too tall.
            if (keep > 0 && -(line.top - line.height) > areaH + 0.01f) break;
            ++keep;
        }
        if (keep < out.lines.size()) {
            // Cuts at the first dropped line's first glyph, so this must come before the lines are
            // resized.
            out.glyphs.resize(size_t(out.lines[keep].firstGlyph));
            out.lines.resize(keep);
            out.height = 0;
            out.width = 0;
            for (auto& line : out.lines) {
                out.height += line.height;
                out.width = std::max(out.width, line.width);
            }
        }
    }
    // A zero-width area centres or right-aligns about its own position, as the pivot does.
    float dx = 0;
    if (areaW <= 0) dx = -out.width * col * 0.5f;
    // Row 1 takes half the spare height and row 2 all of it: an area of 100 with text 40 high
    // moves down by 30 or 60. Taller text gives a positive shift and moves up.
    const float dy = -(areaH - out.height) * row * 0.5f;
    if (dx != 0 || dy != 0) {
        for (auto& line : out.lines) {
            line.x += dx;
            line.top += dy;
            line.baseline += dy;
        }
        for (auto& g : out.glyphs) {
            g.x += dx;
            g.baseline += dy;
        }
    }
}

float RichTextPreferredWidth(std::string_view text, const TextGenerationSettings& st) {
    Font* font = st.font ? st.font.get() : Font::Default().get();
    if (!font) return 0;
    RichText rich = ParseRichText(text, Color32(st.color), st.fontSize, st.richText);
    thread_local std::vector<TextRun> runs;
    rich.Runs(runs);
    // Wrapping and the area's extents play no part here.
    return TextLayout::PreferredWidth(*font, runs);
}

float RichTextPreferredHeight(std::string_view text, const TextGenerationSettings& st, float width) {
    TextGenerationSettings s = st;
    // Zero height and the upper-left anchor keep both alignment shifts at zero; only the width
    // limits the layout.
    s.generationExtents = {width, 0};
    s.verticalOverflow = VerticalWrapMode::Overflow;
    s.alignment = TextAnchor::UpperLeft;
    thread_local TextLayoutResult layout;
    LayoutRichText(text, s, layout);
    return layout.height;
}

}  // namespace engine
