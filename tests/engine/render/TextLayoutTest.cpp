#include <gtest/gtest.h>

#include "engine/render/Font.h"
#include "engine/render/GlyphAtlas.h"
#include "engine/render/TextLayout.h"

using namespace engine;

namespace {
Font* DefaultFont() {
    static std::shared_ptr<Font> f = Font::Default();
    return f.get();
}

std::string LineText(const TextLayoutResult& r, int line, std::string_view src) {
    std::string s;
    const LaidLine& l = r.lines[size_t(line)];
    for (int i = 0; i < l.glyphCount; ++i) {
        const LaidGlyph& g = r.glyphs[size_t(l.firstGlyph + i)];
        size_t at = size_t(g.byteOffset), end = at;
        NextCodepoint(src, end);
        s += src.substr(at, end - at);
    }
    return s;
}
}  // namespace

#define REQUIRE_FONT()          \
    Font* font = DefaultFont(); \
    if (!font) GTEST_SKIP() << "no CJK font installed (fonts-wqy-microhei)";

TEST(TextLayout, ChineseIsWiderThanLatinAndWidthsAddUp) {
    REQUIRE_FONT();
    const int size = 32;
    float han = TextLayout::PreferredWidth(*font, "中国", size);
    float latin = TextLayout::PreferredWidth(*font, "ab", size);
    // Ideographs are full width (about one em each); Latin letters about half of that.
    EXPECT_NEAR(han, 2.0f * size, 0.15f * size);
    EXPECT_LT(latin, 0.75f * han);
    EXPECT_NEAR(TextLayout::PreferredWidth(*font, "中国ab", size), han + latin, 0.5f);
    // Doubling the size doubles the width (to within hinting).
    EXPECT_NEAR(TextLayout::PreferredWidth(*font, "中国ab", 2 * size), 2.0f * (han + latin), 3.0f);
    // Trailing spaces do not count; the widest line is the preferred width.
    EXPECT_NEAR(TextLayout::PreferredWidth(*font, "ab  ", size), latin, 0.01f);
    EXPECT_NEAR(TextLayout::PreferredWidth(*font, "ab\n中国", size), han, 0.01f);
}

TEST(TextLayout, WrapsChineseAnywhereAndLatinAtSpaces) {
    REQUIRE_FONT();
    const int size = 20;
    TextLayoutSettings st;
    TextLayoutResult r;

    std::string han = "一二三四五六七八九十";
    st.maxWidth = TextLayout::PreferredWidth(*font, "一二三四", size) + 1.0f;
    TextLayout::Layout(*font, han, size, st, r);
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(LineText(r, 0, han), "一二三四");
    EXPECT_EQ(LineText(r, 2, han), "九十");

    std::string latin = "hello big world";
    st.maxWidth = TextLayout::PreferredWidth(*font, "hello big", size) + 1.0f;
    TextLayout::Layout(*font, latin, size, st, r);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(LineText(r, 0, latin), "hello big ");
    EXPECT_EQ(LineText(r, 1, latin), "world");
    EXPECT_FLOAT_EQ(r.glyphs[size_t(r.lines[1].firstGlyph)].x, 0.0f);

    // A word longer than the line breaks where it must.
    st.maxWidth = TextLayout::PreferredWidth(*font, "abc", size) + 1.0f;
    TextLayout::Layout(*font, "abcdefg", size, st, r);
    EXPECT_EQ(r.lines.size(), 3u);

    // Closing punctuation stays with the character before it.
    std::string punct = "一二三，四";
    st.maxWidth = TextLayout::PreferredWidth(*font, "一二三", size) + 1.0f;
    TextLayout::Layout(*font, punct, size, st, r);
    ASSERT_GE(r.lines.size(), 2u);
    EXPECT_EQ(LineText(r, 1, punct).rfind("三，", 0), 0u);
}

TEST(TextLayout, LinesStackDownwardAndAlignInTheBox) {
    REQUIRE_FONT();
    TextLayoutSettings st;
    st.alignment = TextAlignment::Center;
    st.maxWidth = 400;
    TextLayoutResult r;
    std::string text = "地球\n\nGlobe";
    TextLayout::Layout(*font, text, 30, st, r);
    ASSERT_EQ(r.lines.size(), 3u);  // the empty line keeps its height
    EXPECT_LT(r.lines[1].baseline, r.lines[0].baseline);
    EXPECT_NEAR(r.height, 3.0f * font->LineHeight(30), 0.01f);
    for (auto& l : r.lines) EXPECT_NEAR(l.x * 2.0f + l.width, 400.0f, 0.01f);

    // Runs of two sizes on one line: the line is as tall as the larger.
    TextRun runs[] = {{"小", 20, {}}, {"大", 40, {255, 0, 0, 255}}};
    st = TextLayoutSettings();
    TextLayout::Layout(*font, runs, st, r);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_NEAR(r.lines[0].height, font->LineHeight(40), 0.01f);
    EXPECT_EQ(r.glyphs[1].run, 1);
    EXPECT_EQ(r.glyphs[1].color, Color32(255, 0, 0, 255));
}

TEST(GlyphAtlas, RasterisesOnceAndStartsOverWhenFull) {
    REQUIRE_FONT();
    GlyphAtlas atlas(64);
    const auto& a = atlas.Get(*font, U'中', 24);
    ASSERT_TRUE(a.visible);
    EXPECT_GT(a.width, 10);
    EXPECT_EQ(&atlas.Get(*font, U'中', 24), &a);
    EXPECT_FALSE(atlas.Get(*font, ' ', 24).visible);
    // Some coverage landed in the texture where the glyph says.
    int x = int(a.uv.x * 64), y = int(a.uv.y * 64), covered = 0;
    for (int j = 0; j < a.height; ++j)
        for (int i = 0; i < a.width; ++i) covered += atlas.texture()->GetPixel(x + i, y + j).a > 0;
    EXPECT_GT(covered, a.width * a.height / 8);
    uint32_t gen = atlas.generation();
    for (char32_t c = U'一'; c < U'一' + 40; ++c) atlas.Get(*font, uint32_t(c), 24);
    EXPECT_GT(atlas.generation(), gen);
}
