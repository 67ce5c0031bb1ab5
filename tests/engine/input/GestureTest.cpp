// Gestures recognised from injected touches in the test world: taps within and outside their
// limits, pinches and their scale factors, the desktop pinch, hidden touches and ownership.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/input/Gestures.h"
#include "engine/input/TouchDriver.h"
#include "engine/testing/TestWorld.h"

using namespace engine;
using S = GestureRecognizerState;

namespace {

// Every callback of a recognizer, with the values it carried.
struct Recorded {
    S state;
    float scale;
    Vector2 focus;
};

struct GestureTest : ::testing::Test {
    TestWorld tw;
    TouchDriver fingers{tw.world()};
    std::shared_ptr<TapGestureRecognizer> tap = std::make_shared<TapGestureRecognizer>();
    std::shared_ptr<ScaleGestureRecognizer> pinch = std::make_shared<ScaleGestureRecognizer>();
    std::vector<Recorded> taps, pinches;

    void SetUp() override {
        tap->stateUpdated = [this](GestureRecognizer& g) { taps.push_back({g.state(), 1.0f, g.focus()}); };
        pinch->stateUpdated = [this](GestureRecognizer& g) {
            pinches.push_back({g.state(), static_cast<ScaleGestureRecognizer&>(g).scaleMultiplier(), g.focus()});
        };
        Gestures::AddGesture(tap);
        Gestures::AddGesture(pinch);
    }

    int Count(const std::vector<Recorded>& r, S s) const {
        int n = 0;
        for (auto& x : r) n += x.state == s ? 1 : 0;
        return n;
    }
    float ExecutingProduct() const {
        float p = 1.0f;
        for (auto& x : pinches)
            if (x.state == S::Executing) p *= x.scale;
        return p;
    }
};

}  // namespace

TEST_F(GestureTest, TapIsRecognisedOnlyWithinItsLimits) {
    // 96 dpi: the tap may wander 0.35 inch (33.6 px) and last 0.35 s (21 frames from down to up).
    struct Case {
        const char* what;
        int heldFrames;
        Vector2 wander;
        bool recognised;
    } cases[] = {
        {"quick and still", 1, {0, 0}, true}, {"small wobble", 3, {20, 20}, true},
        {"held 18 frames", 18, {0, 0}, true}, {"held 25 frames", 25, {0, 0}, false},
        {"moved 40 px", 2, {40, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        taps.clear();
        const Vector2 start{500, 300};
        fingers.Down(0, start);
        fingers.Hold(c.heldFrames - 1);
        fingers.Move(0, start + c.wander);
        fingers.Up(0);
        fingers.Hold();
        EXPECT_EQ(Count(taps, S::Ended), c.recognised ? 1 : 0);
        EXPECT_EQ(Count(taps, S::Failed), c.recognised ? 0 : 1);
        if (c.recognised) {
            EXPECT_EQ(taps.back().focus, start + c.wander);
        }
    }
}

TEST_F(GestureTest, SecondFingerSpoilsTheTapUntilAllAreUp) {
    fingers.Down(0, {100, 100});
    fingers.Down(1, {300, 100});
    fingers.Up(0);
    fingers.Up(1);
    EXPECT_EQ(Count(taps, S::Ended), 0);
    EXPECT_EQ(Count(taps, S::Failed), 1);

    // A quick tap while another finger rests on the screen is no tap either.
    fingers.Down(1, {300, 100});
    fingers.Tap({200, 200});
    fingers.Up(1);
    EXPECT_EQ(Count(taps, S::Ended), 0);

    // Once every finger is up, taps are recognised again.
    fingers.Tap({200, 200});
    EXPECT_EQ(Count(taps, S::Ended), 1);
}

TEST_F(GestureTest, PinchBeginsPastItsThresholdAndScalesByTheWholeSpread) {
    fingers.Pinch({640, 360}, 100, 200, 10, /*release=*/false);
    ASSERT_FALSE(pinches.empty());
    EXPECT_EQ(pinches.front().state, S::Began);
    EXPECT_EQ(Count(pinches, S::Began), 1);
    EXPECT_NEAR(ExecutingProduct(), 2.0f, 1e-4);
    EXPECT_EQ(pinches.back().focus, Vector2(640, 360));
    EXPECT_EQ(Count(pinches, S::Ended), 0);
    EXPECT_EQ(pinch->state(), S::Executing);

    // One finger up ends the pinch.
    fingers.Up(1);
    EXPECT_EQ(pinches.back().state, S::Ended);
    EXPECT_EQ(pinch->state(), S::Possible);
    EXPECT_EQ(Count(taps, S::Ended), 0);
}

TEST_F(GestureTest, PinchingInGivesFactorsBelowOneAndSmallChangesNothing) {
    fingers.Pinch({640, 360}, 300, 100, 8);
    EXPECT_NEAR(ExecutingProduct(), 1.0f / 3.0f, 1e-4);
    for (auto& r : pinches)
        if (r.state == S::Executing) {
            EXPECT_LT(r.scale, 1.0f);
        }

    pinches.clear();
    fingers.Pinch({640, 360}, 200, 210, 5);  // 10 px: under the 0.15 inch threshold
    EXPECT_TRUE(pinches.empty());
}

TEST_F(GestureTest, DesktopPinchRunsWhileFedAndEndsOnTheFirstFrameWithout) {
    Input::FeedPinch(1.1f);
    tw.Step();
    ASSERT_EQ(pinches.size(), 2u);
    EXPECT_EQ(pinches[0].state, S::Began);
    EXPECT_EQ(pinches[1].state, S::Executing);
    EXPECT_FLOAT_EQ(pinches[1].scale, 1.1f);
    Input::FeedPinch(0.5f);
    tw.Step();
    EXPECT_EQ(pinches.back().state, S::Executing);
    EXPECT_FLOAT_EQ(pinches.back().scale, 0.5f);
    tw.Step();
    EXPECT_EQ(pinches.back().state, S::Ended);
    EXPECT_EQ(pinches.size(), 4u);
}

TEST_F(GestureTest, TouchesThatBeginOnAHidingAreaAreNeverSeen) {
    Gestures::SetTouchFilter([](Vector2 p) { return p.x < 200; });
    fingers.Tap({100, 100});
    EXPECT_TRUE(taps.empty());
    // Dragging out of the area does not make the touch visible.
    fingers.Down(0, {100, 100});
    fingers.Down(1, {400, 100});
    fingers.Move(0, {300, 100});
    fingers.Up(0);
    fingers.Up(1);
    EXPECT_TRUE(pinches.empty());
    taps.clear();
    fingers.Tap({600, 100});
    EXPECT_EQ(Count(taps, S::Ended), 1);
}

TEST_F(GestureTest, SystemForgetsRecognizersTheirOwnersLetGo) {
    EXPECT_EQ(Gestures::gestureCount(), 2);
    tap.reset();
    EXPECT_EQ(Gestures::gestureCount(), 1);
    fingers.Tap({10, 10});  // no callback into the released recognizer
    EXPECT_TRUE(taps.empty());

    pinch->enabled = false;
    fingers.Pinch({640, 360}, 100, 300, 4);
    EXPECT_TRUE(pinches.empty());
}
