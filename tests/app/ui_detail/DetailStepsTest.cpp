// The detail view's arithmetic on its own: which line is lit and what stands before it, where
// the body scrolls for the lit line, and the previous/next walks with their wrapping.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/audio/Lyric.h"
#include "app/ui/UIMain.h"

namespace {

std::vector<LyricItem> Lines(std::vector<std::string> texts) {
    std::vector<LyricItem> out;
    for (size_t i = 0; i < texts.size(); ++i) {
        LyricItem item;
        item.mText = texts[i];
        item.mTimestamp = int64_t(i) * 1000;
        item.mIndex = int(i);
        out.push_back(item);
    }
    for (size_t i = 0; i + 1 < out.size(); ++i) out[i].mNextTimestamp = out[i + 1].mTimestamp;
    return out;
}

TEST(DetailLyricText, TheLitLineIsWrappedAndOnlyTheLinesAheadOfItCountAsBefore) {
    const auto lines = Lines({"一", "二", "三"});
    struct Case {
        const LyricItem* current;
        std::string all, before;
        int b;
    } cases[] = {
        {nullptr, "一二三", "一二三", 0},
        {&lines[0], "<color=#FF7732>一</color>二三", "", 0},
        {&lines[1], "一<color=#FF7732>二</color>三", "一", 1},
        {&lines[2], "一二<color=#FF7732>三</color>", "一二", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.all);
        const UIMain::LyricText t = UIMain::BuildLyricText(lines, c.current);
        EXPECT_EQ(t.all, c.all);
        EXPECT_EQ(t.before, c.before);
        EXPECT_EQ(t.b, c.b);
    }
    // Two lines with the same text: the lit one is the object, not the first equal text.
    const auto twice = Lines({"同", "同"});
    EXPECT_EQ(UIMain::BuildLyricText(twice, &twice[1]).all, "同<color=#FF7732>同</color>");
    EXPECT_EQ(UIMain::BuildLyricText({}, nullptr).all, "");
}

TEST(DetailLyricScroll, TheBodyFollowsTheLitLineWithItsCorrections) {
    struct Case {
        const char* name;
        float w, W;
        int b, n;
        float y;
    } cases[] = {
        // 17 lines follow line 3: only the early-line correction.
        {"20 lines, line 3", 150, 1000, 3, 20, 1 - (0.15f - 0.025f)},
        // 2 lines follow line 18: no early-line correction, the last-lines one.
        {"20 lines, line 18", 900, 1000, 18, 20, 1 - (0.9f + 0.06f)},
        // Nothing lit: the whole text stands before, and the body sits almost at its end.
        {"before the first line", 1000, 1000, 0, 20, 0.025f},
        {"5 lines follow", 500, 1000, 15, 20, 1 - (0.5f + 0.03f)},
        {"4 lines follow", 500, 1000, 16, 20, 1 - (0.5f + 0.03f)},
        {"6 lines follow", 500, 1000, 14, 20, 1 - 0.5f},
        {"line 9 is still early", 400, 1000, 9, 20, 1 - (0.4f - 0.025f)},
        {"line 10 is not", 400, 1000, 10, 20, 1 - 0.4f},
        {"short lyric, first line", 0, 1000, 0, 3, 1 - (-0.025f + 0.06f)},
        {"never above the top", 0, 1000, 0, 20, 1},
        {"never below the end", 1000, 1000, 19, 20, 0},
        {"an empty text measures nothing", 0, 0, 0, 0, 1 - 0.035f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(UIMain::LyricScrollY(c.w, c.W, c.b, c.n), c.y, 1e-5f);
    }
}

TEST(DetailSteps, PreviousAndNextWrapAtBothEnds) {
    struct Case {
        int pos, count;
        bool next;
        int to;
    } cases[] = {
        {0, 4, true, 1},
        {3, 4, true, 0},
        {0, 4, false, 3},
        {2, 4, false, 1},
        // The current record is not in the list: previous gives the last, next the first.
        {-1, 4, false, 3},
        {-1, 4, true, 0},
        {0, 1, true, 0},
        {0, 1, false, 0},
        {0, 0, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pos) + (c.next ? " next" : " previous") + " of " + std::to_string(c.count));
        EXPECT_EQ(UIMain::StepIndex(c.pos, c.count, c.next), c.to);
    }
}

TEST(DetailSteps, CountriesWalkAcrossTheirGroupsAndWrapFromTheLastGroupToTheFirst) {
    // Three groups as the country list shows them, one of them empty.
    const std::vector<int> sizes = {2, 0, 3};
    using P = std::pair<int, int>;
    struct Case {
        P from;
        bool next;
        P to;
    } cases[] = {
        {{0, 0}, true, {0, 1}},  {{0, 1}, true, {2, 0}},   // out of a group, past the empty one
        {{2, 2}, true, {0, 0}},                            // the last country wraps to the first
        {{2, 0}, false, {0, 1}}, {{0, 0}, false, {2, 2}},  // back across groups and round
        {{2, 1}, false, {2, 0}}, {{-1, -1}, true, {0, 0}}, {{-1, -1}, false, {2, 2}},  // not found: first or last
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.first) + "," + std::to_string(c.from.second) +
                     (c.next ? " next" : " previous"));
        EXPECT_EQ(UIMain::StepGroups(sizes, c.from.first, c.from.second, c.next), c.to);
    }
    EXPECT_EQ(UIMain::StepGroups({0, 0}, 0, 0, true), P(-1, -1));
    EXPECT_EQ(UIMain::StepGroups({1}, 0, 0, true), P(0, 0));
}

}  // namespace
