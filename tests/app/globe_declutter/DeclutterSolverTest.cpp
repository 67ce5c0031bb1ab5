// The declutter's decision on boxes laid out by hand, where each rule shows in a few pixels.
#include <gtest/gtest.h>

#include <vector>

#include "app/globe/MarkerDeclutter.h"

namespace {

constexpr float kBubble = 60;

ScreenBox Box(float x, float y, float w = 30, float h = 30) {
    return {x, y, x + w, y + h};
}

TEST(DeclutterSolver, CrowdedMarkersShareOneBubbleAndNothingShownCoversMoreThanAQuarter) {
    // Three on top of each other, one a little apart, one far away.
    const std::vector<ScreenBox> markers{Box(100, 100), Box(105, 104), Box(110, 98), Box(170, 100), Box(600, 400)};
    DeclutterSolver solver;
    DeclutterPlan plan;
    solver.Solve(markers, {}, kBubble, 1280, 720, plan);
    EXPECT_EQ(plan.owner[0], 0);
    EXPECT_EQ(plan.count[0], 3) << "the first three share the first one's bubble";
    EXPECT_EQ(plan.owner[1], 0);
    EXPECT_EQ(plan.owner[2], 0);
    EXPECT_EQ(plan.owner[4], 4);
    EXPECT_EQ(plan.count[4], 1) << "the far one stands alone";
    // The bubble is a bubble wide, so the fourth, clear of the pictures but not of the bubble,
    // either stands clear of it or is in it.
    const ScreenBox bubble = plan.held[0];
    EXPECT_GE(bubble.Width(), kBubble);
    if (plan.owner[3] == 3) {
        EXPECT_LE(ScreenBox::Overlap(bubble, plan.held[3]), 0.25f * markers[3].Area());
    } else {
        EXPECT_EQ(plan.owner[3], 0);
    }
}

TEST(DeclutterSolver, SeaNamesStayFreeAndAPickedMarkerStandsWhereItIs) {
    struct Case {
        const char* what;
        ScreenBox marker;
        bool moved;  // off the name, up or down
    };
    const ScreenBox name{200, 300, 400, 330};
    for (const Case& c : {Case{"on the name", Box(280, 305), true}, Case{"beside it", Box(500, 305), false}}) {
        SCOPED_TRACE(c.what);
        const std::vector<ScreenBox> markers{c.marker};
        const std::vector<ScreenBox> names{name};
        DeclutterSolver solver;
        DeclutterPlan plan;
        solver.Solve(markers, names, kBubble, 1280, 720, plan);
        ASSERT_EQ(plan.owner[0], 0);
        EXPECT_EQ(plan.shiftY[0] != 0, c.moved);
        EXPECT_EQ(ScreenBox::Overlap(plan.held[0], name), 0.0f);
    }
    // A picked marker stands on the name and on its neighbour; the neighbour gives way.
    const std::vector<ScreenBox> markers{Box(280, 305), Box(285, 308)};
    const std::vector<ScreenBox> names{name};
    DeclutterSolver solver;
    DeclutterPlan plan;
    solver.Solve(markers, names, kBubble, 1280, 720, plan, 1);
    EXPECT_EQ(plan.owner[0], 0);
    EXPECT_EQ(plan.shiftY[0], 0.0f);
    EXPECT_EQ(plan.count[0], 1) << "the picked one leads no bubble";
    if (plan.owner[1] == 1) {
        EXPECT_EQ(ScreenBox::Overlap(plan.held[1], markers[0]), 0.0f);
        EXPECT_EQ(ScreenBox::Overlap(plan.held[1], name), 0.0f);
    } else {
        EXPECT_EQ(plan.owner[1], -1) << "or it waits for a nearer view";
    }
}

}  // namespace
