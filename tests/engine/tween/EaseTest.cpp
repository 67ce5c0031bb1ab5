/*
 * Checks the easing curves twice over: directly, by calling EvaluateEase for a table of curves at
 * the ends, in the middle and outside the unit range, and through running tweens that use the
 * default or a custom curve.
 */
#include <gtest/gtest.h>

#include "TweenFixture.h"
#include "engine/tween/Ease.h"

namespace engine {
namespace {

struct EaseCase {
    const char* name;
    Ease ease;
    float half;  // value at t = 0.5, worked out by hand from the curve's formula
};

// In and Out curves mirror each other, so their middle values add up to 1: InCubic gives 0.5 cubed
// = 0.125 and OutCubic 0.875. InOut curves pass through 0.5. Back and Elastic leave the range from
// 0 to 1 on purpose.
const EaseCase kCases[] = {
    {"Linear", Ease::Linear, 0.5f},
    {"InSine", Ease::InSine, 0.29289322f},
    {"OutSine", Ease::OutSine, 0.70710678f},
    {"InOutSine", Ease::InOutSine, 0.5f},
    {"InQuad", Ease::InQuad, 0.25f},
    {"OutQuad", Ease::OutQuad, 0.75f},
    {"InOutQuad", Ease::InOutQuad, 0.5f},
    {"InCubic", Ease::InCubic, 0.125f},
    {"OutCubic", Ease::OutCubic, 0.875f},
    {"InOutCubic", Ease::InOutCubic, 0.5f},
    {"InQuart", Ease::InQuart, 0.0625f},
    {"OutQuart", Ease::OutQuart, 0.9375f},
    {"InOutQuart", Ease::InOutQuart, 0.5f},
    {"InQuint", Ease::InQuint, 0.03125f},
    {"OutQuint", Ease::OutQuint, 0.96875f},
    {"InOutQuint", Ease::InOutQuint, 0.5f},
    {"InExpo", Ease::InExpo, 0.03125f},
    {"OutExpo", Ease::OutExpo, 0.96875f},
    {"InOutExpo", Ease::InOutExpo, 0.5f},
    {"InCirc", Ease::InCirc, 0.1339746f},
    {"OutCirc", Ease::OutCirc, 0.8660254f},
    {"InOutCirc", Ease::InOutCirc, 0.5f},
    {"InBack", Ease::InBack, -0.0876975f},
    {"OutBack", Ease::OutBack, 1.0876975f},
    {"InOutBack", Ease::InOutBack, 0.5f},
    {"InElastic", Ease::InElastic, -0.015625f},
    {"OutElastic", Ease::OutElastic, 1.015625f},
    {"InOutElastic", Ease::InOutElastic, 0.5f},
    {"InBounce", Ease::InBounce, 0.234375f},
    {"OutBounce", Ease::OutBounce, 0.765625f},
    {"InOutBounce", Ease::InOutBounce, 0.5f},
};

TEST(EaseTest, EndsAreExactAndMiddleMatchesTheCurve) {
    for (const EaseCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The ends must match exactly. The plain exponential 2^(10(t - 1)) would leave about 0.001
        // at t = 0 and fail here.
        EXPECT_EQ(EvaluateEase(c.ease, 0.0f), 0.0f);
        EXPECT_EQ(EvaluateEase(c.ease, 1.0f), 1.0f);
        EXPECT_NEAR(EvaluateEase(c.ease, 0.5f), c.half, 1e-5f);
        // Outside the unit range the time is clamped.
        EXPECT_EQ(EvaluateEase(c.ease, -0.5f), 0.0f);
        EXPECT_EQ(EvaluateEase(c.ease, 2.0f), 1.0f);
    }
}

using EaseTweenTest = testing_tween::TweenTestBase;

TEST_F(EaseTweenTest, DefaultIsOutQuadAndACustomCurveReplacesIt) {
    float a = 0.0f, b = 0.0f;
    m.To(&a, 1.0f, 1.0f);
    m.To(&b, 1.0f, 1.0f).SetEase([](float t) { return t * t * t; });
    Frames(30);
    // Thirty frames are half of the one-second tween, so OutQuad gives 1 - 0.5 * 0.5 = 0.75 and
    // the custom cube 0.125.
    EXPECT_NEAR(a, 0.75f, 1e-4f);
    EXPECT_NEAR(b, 0.125f, 1e-4f);
}

}  // namespace
}  // namespace engine
