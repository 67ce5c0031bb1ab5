// The arithmetic of partial redraws: where a box lands in the window, and how many small
// rectangles fold into a few without losing a pixel.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/DirtyRects.h"

using namespace engine;

namespace {

bool Covers(const std::vector<Rect>& rects, float x, float y) {
    for (const Rect& r : rects)
        if (x >= r.xMin() && x <= r.xMax() && y >= r.yMin() && y <= r.yMax()) return true;
    return false;
}

bool Overlap(const Rect& a, const Rect& b) {
    return a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
}

}  // namespace

TEST(DirtyRects, ABoxLandsWhereTheCameraSeesItAndNowhereBehindIt) {
    // A camera at the origin looking along +Z, 90 degrees tall, on a 200 x 100 window.
    const Matrix4x4 vp = Matrix4x4::Perspective(90, 2, 0.3f, 100);
    const Rect viewport(0, 0, 200, 100);
    struct Case {
        const char* what;
        Bounds box;
        bool shows;
        Rect want;
    };
    const Case cases[] = {
        // A unit across at distance 10: 5 pixels wide and tall about the middle, 2 more each side.
        {"ahead", Bounds({0, 0, 10}, {1, 1, 0}), true, Rect::MinMaxRect(95, 45, 105, 55)},
        {"behind the eye", Bounds({0, 0, -10}, {1, 1, 1}), false, {}},
        {"off to the side", Bounds({100, 0, 10}, {1, 1, 1}), false, {}},
        {"reaching behind the eye", Bounds({0, 0, 0}, {1, 1, 4}), true, viewport},
    };
    for (const Case& c : cases) {
        Rect got;
        ASSERT_EQ(ScreenRectOf(c.box, vp, viewport, 2, got), c.shows) << c.what;
        if (!c.shows) continue;
        EXPECT_NEAR(got.xMin(), c.want.xMin(), 1) << c.what;
        EXPECT_NEAR(got.xMax(), c.want.xMax(), 1) << c.what;
        EXPECT_NEAR(got.yMin(), c.want.yMin(), 1) << c.what;
        EXPECT_NEAR(got.yMax(), c.want.yMax(), 1) << c.what;
    }
}

TEST(DirtyRects, ManyRectanglesFoldIntoAFewThatCoverThemAllWithoutOverlapping) {
    std::vector<Rect> rects;
    std::vector<Vector2> corners;
    // A sprite's old and new rectangles overlap; 30 sprites spread over a wide window.
    for (int i = 0; i < 30; ++i) {
        const float x = float((i * 37) % 1200), y = float((i * 53) % 650);
        rects.push_back(Rect(x, y, 40, 40));
        rects.push_back(Rect(x + 3, y + 1, 40, 40));
        corners.push_back({x, y});
        corners.push_back({x + 43, y + 41});
    }
    MergeRects(rects, 8);
    EXPECT_LE(rects.size(), 8u);
    for (const Vector2& c : corners) EXPECT_TRUE(Covers(rects, c.x, c.y)) << c.x << ", " << c.y;
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j) EXPECT_FALSE(Overlap(rects[i], rects[j]));
    // Two apart stay two; two that overlap become their union.
    std::vector<Rect> two = {Rect(0, 0, 10, 10), Rect(100, 100, 10, 10)};
    MergeRects(two, 8);
    EXPECT_EQ(two.size(), 2u);
    std::vector<Rect> joined = {Rect(0, 0, 10, 10), Rect(5, 5, 10, 10)};
    MergeRects(joined, 8);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].width, 15);
    EXPECT_EQ(joined[0].height, 15);
    EXPECT_FLOAT_EQ(TotalArea(joined), 225);
}

TEST(DirtyRects, TheNarrowedViewKeepsInsideClipSpaceExactlyWhatShowsInTheRectangle) {
    const Rect viewport(0, 0, 200, 100);
    const Matrix4x4 narrow = NarrowToRect(Rect(50, 25, 50, 25), viewport);
    // Window pixel -> clip space of the whole viewport -> narrowed.
    auto clipOf = [&](float px, float py) { return narrow * Vector4(px / 100 - 1, py / 50 - 1, 0, 1); };
    Vector4 lo = clipOf(50, 25), hi = clipOf(100, 50), mid = clipOf(75, 37.5f), out = clipOf(120, 37.5f);
    EXPECT_NEAR(lo.x, -1, 1e-5f);
    EXPECT_NEAR(lo.y, -1, 1e-5f);
    EXPECT_NEAR(hi.x, 1, 1e-5f);
    EXPECT_NEAR(hi.y, 1, 1e-5f);
    EXPECT_NEAR(mid.x, 0, 1e-5f);
    EXPECT_GT(out.x, 1);
}
