// Rich-text tags, measuring and wrapping of labels.
#include <gtest/gtest.h>

#include "engine/core/TextLabel.h"
#include "engine/render/Font.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"
#include "tests/engine/ui/UIFixture.h"

namespace engine::uitest {
namespace {

TEST(RichTextParse, TagsOpenCloseAndRunToTheEndWhenLeftOpen) {
    const Color32 base(10, 20, 30);
    struct Span {
        std::string text;
        int size;
        Color32 color;
    };
    struct Case {
        const char* input;
        std::vector<Span> want;
    };
    const Color32 grey(0xBF, 0xBF, 0xBF), red(255, 0, 0);
    const Case cases[] = {
        // The list titles: the count in grey at a smaller size, both tags left open.
        {"国家列表<size=25><color=#BFBFBF>(12)", {{"国家列表", 32, base}, {"(12)", 25, grey}}},
        {"a<color=#FF0000>b</color>c", {{"a", 32, base}, {"b", 32, red}, {"c", 32, base}}},
        // Nested: closing the size keeps the colour.
        {"<color=#FF0000>x<size=50>y</size>z", {{"x", 32, red}, {"y", 50, red}, {"z", 32, red}}},
        // A closing tag without its opening one is text; so is anything malformed.
        {"a</color>b", {{"a</color>b", 32, base}}},
        {"<size=abc>q<color=#12>r", {{"<size=abc>q<color=#12>r", 32, base}}},
        {"1 < 2 <b>bold</b>", {{"1 < 2 bold", 32, base}}},
        {"", {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.input);
        RichText rt = ParseRichText(c.input, base, 32);
        ASSERT_EQ(rt.spans.size(), c.want.size());
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(rt.plain.substr(rt.spans[i].offset, rt.spans[i].length), c.want[i].text);
            EXPECT_EQ(rt.spans[i].fontSize, c.want[i].size);
            EXPECT_EQ(rt.spans[i].color, c.want[i].color);
        }
    }
    EXPECT_EQ(StripRichText("环游路线<size=32><color=#BFBFBF>(3)"), "环游路线(3)");
    // With rich text off, tags are ordinary characters.
    EXPECT_EQ(ParseRichText("<size=40>x", base, 32, false).plain, "<size=40>x");
}

class TextMeasure : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        if (!Font::Default()) GTEST_SKIP() << "no CJK font installed (fonts-wqy-microhei)";
        label = Make("label", nullptr, {0, 0}, {0, 0}, {960, 540}, {0, 0})->gameObject()->AddComponent<Text>();
        label->fontSize = 40;
    }
    float Width(const std::string& s) { return label->GetPreferredWidth(s); }
    Text* label = nullptr;
};

TEST_F(TextMeasure, PreferredWidthOfMixedChineseAndLatin) {
    const float han = Width("中");
    // A CJK character is one em; Latin letters are narrower.
    EXPECT_NEAR(han, 40, 1.5f);
    EXPECT_LT(Width("a"), 0.75f * han);
    // Mixed text is the sum of its parts, and tags take no room.
    EXPECT_NEAR(Width("地球环游Globe"), Width("地球环游") + Width("Globe"), 0.01f);
    EXPECT_NEAR(Width("中国China"), Width("中国") + Width("China"), 0.01f);
    EXPECT_NEAR(Width("a<color=#FF0000>b</color>c"), Width("abc"), 0.01f);
    // A size tag measures at its own size; an open one runs to the end.
    EXPECT_NEAR(Width("<size=80>中"), 2 * han, 1.5f);
    EXPECT_NEAR(Width("世界<size=20>(5)"), Width("世界") + label->GetPreferredWidth("(5)") * 0.5f, 1.5f);
    // The widest line counts; trailing spaces do not.
    EXPECT_NEAR(Width("短\n更长的一行"), Width("更长的一行"), 0.01f);
    EXPECT_NEAR(Width("abc   "), Width("abc"), 0.01f);
}

TEST_F(TextMeasure, ImplementsTheWidthFittingInterface) {
    ITextLabel& i = *label;
    i.SetText("欢迎 Welcome");
    EXPECT_EQ(i.GetText(), "欢迎 Welcome");
    EXPECT_NEAR(i.GetPreferredWidth(), Width("欢迎 Welcome"), 0.01f);
    EXPECT_NEAR(label->preferredWidth(), i.GetPreferredWidth(), 0.01f);
}

TEST_F(TextMeasure, WrapsChineseAnywhereAndLatinAtSpaces) {
    RectTransform* rt = label->rectTransform();
    auto lines = [&](const std::string& s, float widthInEms) {
        rt->SetSizeDelta({widthInEms * Width("中"), 600});
        label->SetText(s);
        std::vector<std::string> out;
        const TextLayoutResult& lay = label->layout();
        for (auto& l : lay.lines) {
            std::string line;
            for (int g = l.firstGlyph; g < l.firstGlyph + l.glyphCount; ++g) {
                uint32_t cp = lay.glyphs[size_t(g)].codepoint;
                if (cp < 0x80)
                    line.push_back(char(cp));
                else if (cp < 0x800) {
                    line.push_back(char(0xC0 | (cp >> 6)));
                    line.push_back(char(0x80 | (cp & 0x3F)));
                } else {
                    line.push_back(char(0xE0 | (cp >> 12)));
                    line.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
                    line.push_back(char(0x80 | (cp & 0x3F)));
                }
            }
            while (!line.empty() && line.back() == ' ') line.pop_back();
            out.push_back(line);
        }
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(lines("一二三四五六七", 3.5f), (V{"一二三", "四五六", "七"}));
    // A comma never starts a line: the character before it goes down with it.
    EXPECT_EQ(lines("一二三，四五", 3.2f), (V{"一二", "三，四", "五"}));
    const float word = Width("quick") / Width("中");
    EXPECT_EQ(lines("the quick brown fox", word * 2.2f), (V{"the quick", "brown fox"}));
    // Latin inside Chinese breaks at its spaces, Chinese around it anywhere.
    EXPECT_EQ(lines("我爱 Earth 地球", (Width("我爱 Earth") + 1) / Width("中")), (V{"我爱 Earth", "地球"}));
    // A word longer than the line is cut where it must be.
    auto cut = lines("abcdefghijkl", (Width("abcde") + 0.5f) / Width("中"));
    ASSERT_GE(cut.size(), 2u);
    EXPECT_EQ(cut[0], "abcde");
}

TEST_F(TextMeasure, PreferredHeightCountsTheWrappedLines) {
    RectTransform* rt = label->rectTransform();
    rt->SetSizeDelta({3.5f * Width("中"), 0});
    label->SetText("一二三");
    const float one = label->preferredHeight();
    EXPECT_GT(one, 40);
    label->SetText("一二三四五六七");
    EXPECT_NEAR(label->preferredHeight(), 3 * one, 0.01f);
    label->lineSpacing = 1.5f;
    EXPECT_NEAR(label->preferredHeight(), 4.5f * one, 0.01f);
    // Without wrapping the text stays on one line whatever the width.
    label->lineSpacing = 1;
    label->horizontalOverflow = HorizontalWrapMode::Overflow;
    EXPECT_NEAR(label->preferredHeight(), one, 0.01f);
    EXPECT_EQ(label->lineCount(), 1);
}

TEST_F(TextMeasure, AlignmentPlacesLinesInTheRectangle) {
    RectTransform* rt = label->rectTransform();
    rt->SetSizeDelta({400, 300});
    label->SetText("中文");
    const float w = Width("中文");
    label->alignment = TextAnchor::UpperLeft;
    EXPECT_NEAR(label->layout().lines[0].x, 0, 0.01f);
    EXPECT_NEAR(label->layout().lines[0].top, 0, 0.01f);
    label->alignment = TextAnchor::MiddleCenter;
    const LaidLine& mid = label->layout().lines[0];
    EXPECT_NEAR(mid.x, (400 - w) / 2, 0.01f);
    EXPECT_NEAR(mid.top, -(300 - mid.height) / 2, 0.01f);
    label->alignment = TextAnchor::LowerRight;
    const LaidLine& low = label->layout().lines[0];
    EXPECT_NEAR(low.x, 400 - w, 0.01f);
    EXPECT_NEAR(low.top - low.height, -300, 0.01f);
}

}  // namespace
}  // namespace engine::uitest
