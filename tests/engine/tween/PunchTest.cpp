/*
 * Checks the punch tween, which pushes a value away from its start and lets it swing back. One
 * test steps single punches frame by frame and records how far they go in either direction; the
 * other repeats a vector punch without end and then kills it with completion.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TweenFixture.h"

namespace engine {
namespace {

class PunchTest : public testing_tween::TweenTestBase {};

struct PunchCase {
    float punch;
    float duration;
    int vibrato;
    float elasticity;
    bool swingsBack;  // goes past the start to the other side
};

TEST_F(PunchTest, OscillatesWithinTheAmplitudeAndEndsExactlyOnTheStart) {
    const PunchCase cases[] = {
        {0.2f, 1.0f, 1, 5.0f, false},  // a single bounce: elasticity is clamped to 1
        {1.0f, 1.0f, 10, 1.0f, true},
        {-3.0f, 0.5f, 10, 0.5f, true},
        {2.0f, 1.0f, 10, 0.0f, false},  // no elasticity: never past the start
    };
    for (const PunchCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "punch " << c.punch << " vibrato " << c.vibrato << " elasticity " << c.elasticity);
        TweenManager local;
        // A start other than zero tells a return to the start from a return to zero.
        const float start = 7.25f;
        float x = start;
        int completes = 0;
        local.Punch([&] { return x; }, [&](float v) { x = v; }, c.punch, c.duration, c.vibrato, c.elasticity)
            .OnComplete([&] { ++completes; });
        float toward = 0.0f, away = 0.0f;  // furthest along and against the punch
        const int frames = static_cast<int>(std::lround(c.duration * 60.0f));
        for (int i = 0; i < frames; ++i) {
            local.Step(kDt, kDt);
            // The sign makes the direction of the punch positive: with a punch of -3, x = 4.25
            // gives +3.
            const float along = (x - start) * (c.punch > 0 ? 1.0f : -1.0f);
            toward = std::max(toward, along);
            away = std::min(away, along);
        }
        EXPECT_EQ(x, start);
        EXPECT_EQ(completes, 1);
        EXPECT_LE(toward, std::fabs(c.punch) + 1e-5f);
        // The value is only seen once a frame, so the peak may fall between two samples; 80
        // percent leaves room for that.
        EXPECT_GT(toward, std::fabs(c.punch) * 0.8f);
        if (c.swingsBack) {
            EXPECT_LT(away, -std::fabs(c.punch) * 0.1f);
        } else {
            EXPECT_GE(away, -1e-6f);
        }
    }
}

TEST_F(PunchTest, EndlessVectorPunchPutsTheTargetBackWhenCompleted) {
    Vector3 pos{1.0f, 2.0f, 3.0f};
    TweenHandle h = m.Punch([&] { return pos; }, [&](Vector3 v) { pos = v; }, Vector3{0.0f, 0.2f, 0.0f}, 1.0f, 1, 5.0f)
                        .SetLoops(-1);
    float highest = 0.0f;
    // These 150 frames are two and a half loops, so the kill below comes in the middle of one.
    for (int i = 0; i < 150; ++i) {
        Frames(1);
        EXPECT_EQ(pos.x, 1.0f);
        EXPECT_EQ(pos.z, 3.0f);
        EXPECT_GE(pos.y, 2.0f);
        highest = std::max(highest, pos.y);
    }
    EXPECT_NEAR(highest, 2.2f, 1e-3f);
    EXPECT_TRUE(h.IsActive());
    // An endless tween has no last loop to finish, yet completing it must put y back on exactly 2.
    h.Kill(true);
    EXPECT_EQ(pos.y, 2.0f);
}

}  // namespace
}  // namespace engine
