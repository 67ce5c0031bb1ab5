// The input state a frame sees, from fed events: touch phases and per-frame movement, the
// mouse that follows the first touch, the desktop pinch, typed text and focus loss.
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

namespace {

// Tests feed events first and then call Frame; the queries afterwards show the state of that
// frame.
struct InputTest : ::testing::Test {
    TestWorld tw;
    void Frame() { tw.Step(); }
};

}  // namespace

TEST_F(InputTest, TrackedTouchReportsEachPhaseWithItsMovement) {
    Input::FeedTouchDown(3, {100, 200});
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    // A new touch has no earlier position to compare with, so its movement is zero and not (100,
    // 200).
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(0, 0));

    // Several moves in one frame add up to one movement.
    Input::FeedTouchMove(3, {105, 200});
    Input::FeedTouchMove(3, {110, 190});
    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    // From (100, 200) by way of (105, 200) to (110, 190): the movement is measured from where the
    // last frame left the finger.
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(10, -10));
    EXPECT_NEAR(Input::GetTouch(0).deltaTime, TestWorld::kFrame, 1e-5);

    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(0, 0));

    // The release carries a position of its own. Going from (110, 190) to (113, 194) gives the
    // movement (3, 4) in the same frame as Ended.
    Input::FeedTouchUp(3, {113, 194});
    Frame();
    // A lifted finger stays in the list for the frame that reports Ended and is gone in the next.
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(3, 4));
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(113, 194));

    Frame();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, PressAndReleaseBetweenTwoFramesStillBeginsThenEnds) {
    Input::FeedTouchDown(0, {10, 10});
    Input::FeedTouchUp(0, {10, 10});
    // Both events are waiting, but one frame reports only one phase of a touch. The release is
    // held over to the next frame, so code that polls once a frame misses neither.
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);

    // A second press of the same finger before its release was reported starts a new touch
    // after the release.
    Input::FeedTouchDown(1, {0, 0});
    // This frame also drops finger 0, which ended above, so index 0 means finger 1 from here on.
    Frame();
    Input::FeedTouchUp(1, {0, 0});
    Input::FeedTouchDown(1, {50, 50});
    // Release and new press are both waiting. This frame shows the end of the old touch, and the
    // new one begins a frame later at (50, 50).
    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(50, 50));
}

TEST_F(InputTest, TouchesKeepTheOrderTheyBeganIn) {
    Input::FeedTouchDown(7, {1, 1});
    Frame();
    Input::FeedTouchDown(2, {2, 2});
    Frame();
    ASSERT_EQ(Input::touchCount(), 2);
    // Index order is the order of pressing, not of finger ids: 7 came first and stays before 2.
    EXPECT_EQ(Input::GetTouch(0).fingerId, 7);
    EXPECT_EQ(Input::GetTouch(1).fingerId, 2);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    // Moves and releases of fingers that are not down are ignored.
    Input::FeedTouchMove(9, {5, 5});
    Input::FeedTouchUp(9, {5, 5});
    Frame();
    EXPECT_EQ(Input::touchCount(), 2);
}

TEST_F(InputTest, FirstTouchDrivesThePrimaryMouseButton) {
    Input::FeedTouchDown(0, {300, 400});
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::mousePosition(), Vector2(300, 400));

    Input::FeedTouchMove(0, {320, 400});
    Frame();
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::mousePosition(), Vector2(320, 400));
    // The finger moved 20 pixels and the axis reads 2, a tenth of a unit per pixel.
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 2.0f);

    Input::FeedTouchUp(0);
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
}

TEST_F(InputTest, RealMousePressIsNotDoubledByItsTouch) {
    // The desktop feed reports the left button both as a button and as a touch.
    Input::FeedMousePosition({50, 60});
    Input::FeedMouseButton(0, true);
    Input::FeedTouchDown(0, {50, 60});
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    Frame();
    // A touch counted as a second press would show up here as another button-down, one frame late.
    // The release below is checked in the same way.
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    Input::FeedMouseButton(0, false);
    Input::FeedTouchUp(0);
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    Frame();
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
}

TEST_F(InputTest, PinchScaleAndTextLastOneFrame) {
    Input::FeedPinch(1.1f);
    Input::FeedPinch(2.0f);
    Input::FeedPinch(0.0f);  // not a scale: ignored
    Input::FeedText("中");
    Input::FeedText("a");
    Frame();
    // Factors fed within one frame multiply: 1.1 times 2 is 2.2. Taking in the zero would have
    // wiped out the product.
    EXPECT_FLOAT_EQ(Input::pinchScale(), 2.2f);
    EXPECT_EQ(Input::inputString(), "中a");
    Frame();
    // The resting value is 1, the factor that changes nothing, so callers can multiply by it in
    // every frame.
    EXPECT_FLOAT_EQ(Input::pinchScale(), 1.0f);
    EXPECT_EQ(Input::inputString(), "");
}

TEST_F(InputTest, FocusLossCancelsTouchesAndReleasesKeys) {
    Input::FeedKey(KeyCode::A, true);
    Input::FeedTouchDown(0, {1, 1});
    Frame();
    // No key-up or touch-up was fed, so without this event both would stay held.
    Input::FeedFocusLost();
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    // Canceled rather than Ended lets a caller tell an interrupted touch from a finger that was
    // lifted. The key, however, is reported as an ordinary release.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::A));
    EXPECT_FALSE(Input::GetKey(KeyCode::A));
    EXPECT_FALSE(Input::GetMouseButton(0));
    Frame();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, ExplicitTouchRecordIsReportedAsGiven) {
    Touch t;
    t.fingerId = 4;
    t.phase = TouchPhase::Moved;
    t.position = {9, 9};
    t.deltaPosition = {1, 2};
    // A record fed whole skips the tracking: finger 4 was never pressed, yet it is reported as
    // Moved with the movement given. Nothing keeps it alive, so it lasts one frame.
    Input::FeedTouch(t);
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(1, 2));
    Frame();
    EXPECT_EQ(Input::touchCount(), 0);
}
