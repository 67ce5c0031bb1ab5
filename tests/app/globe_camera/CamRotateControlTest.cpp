// The orbit control round a target: pitch limits, drags, pinch steps, programmed moves and the
// automatic spin, with injected touches.
#include <gtest/gtest.h>

#include "app/globe/CamRotateControl.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/input/TouchDriver.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

namespace {

struct CamRotateControlTest : ::testing::Test {
    TestWorld tw;
    TouchDriver fingers{tw.world()};
    SceneObject* target = nullptr;
    CamRotateControl* orbit = nullptr;
    int browserMoves = 0;

    void SetUp() override {
        target = tw.world().CreateObject("model");
        target->transform().localPosition = {1, 2, 3};
        orbit = tw.world().CreateObject("Main Camera")->AddComponent<CamRotateControl>();
        orbit->target = &target->transform();
        orbit->IsModleContinuousRotate = false;
        CamRotateControl::markBrowserMove = [this] { ++browserMoves; };
    }
    void TearDown() override { CamRotateControl::markBrowserMove = nullptr; }

    // Both fingers moved by the same offset in one frame: their spacing stays.
    void MoveBoth(Vector2 by) { fingers.MoveTwo(0, fingers.PositionOf(0) + by, 1, fingers.PositionOf(1) + by); }
    // Each finger moved `each` pixels away from the other (towards it when negative).
    void Spread(float each) {
        fingers.MoveTwo(0, fingers.PositionOf(0) - Vector2(each, 0), 1, fingers.PositionOf(1) + Vector2(each, 0));
    }
};

}  // namespace

TEST_F(CamRotateControlTest, InstanceAndPlacementRoundTheTarget) {
    EXPECT_EQ(CamRotateControl::Instance, orbit);
    orbit->velocityX = 90;
    orbit->velocityY = 0;
    orbit->distance = 5;
    tw.Step();
    Transform& cam = orbit->transform();
    // Yaw 90 puts the camera on the target's -X side, looking along +X at it.
    EXPECT_TRUE(Vector3::ApproxEqual(cam.position(), {-4, 2, 3}, 1e-4f));
    EXPECT_TRUE(Vector3::ApproxEqual(cam.forward(), {1, 0, 0}, 1e-5f));

    orbit->velocityX = 0;
    orbit->velocityY = 30;
    tw.Step();
    EXPECT_TRUE(Vector3::ApproxEqual(cam.position(), target->transform().position() - cam.forward() * 5, 1e-4f));
    EXPECT_GT(cam.position().y, 2.0f);  // pitched down at the target from above

    orbit->target = nullptr;
    orbit->velocityX = 45;
    tw.Step();
    EXPECT_TRUE(Vector3::ApproxEqual(cam.forward(), Quaternion::Euler(30, 0, 0) * Vector3::forward(), 1e-5f));
}

TEST_F(CamRotateControlTest, PitchIsHeldInsideTheLimitsOnlyWhenClamping) {
    struct Case {
        float pitch;
        bool clamp;
        float expected;
    } cases[] = {{95, true, 80}, {-30, true, -20}, {50, true, 50}, {95, false, 95}, {-30, false, -30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        orbit->isClamp = c.clamp;
        orbit->velocityY = c.pitch;
        tw.Step();
        EXPECT_FLOAT_EQ(orbit->velocityY, c.expected);
    }
    EXPECT_FLOAT_EQ(CamRotateControl::ClampAngle(-400, -360, 360), -40);
    EXPECT_FLOAT_EQ(CamRotateControl::ClampAngle(400, -360, 360), 40);
    EXPECT_FLOAT_EQ(CamRotateControl::ClampAngle(370, 0, 90), 10);
}

TEST_F(CamRotateControlTest, OneFingerTurnsByMoveOffsetPerPixel) {
    fingers.Down(0, {500, 300});
    fingers.Move(0, {510, 305});
    EXPECT_FLOAT_EQ(orbit->velocityX, 2.0f);
    EXPECT_FLOAT_EQ(orbit->velocityY, -1.0f);
    EXPECT_EQ(browserMoves, 1);
    // A movement of a tenth of a pixel or less still turns but is not a drag for the browser.
    fingers.Move(0, {510.05f, 305});
    EXPECT_NEAR(orbit->velocityX, 2.01f, 1e-4);
    EXPECT_EQ(browserMoves, 1);
    fingers.Up(0);
}

TEST_F(CamRotateControlTest, PinchStepsOneZoomStepPerMovingFrame) {
    const float step = (15 - 0.5f) * 0.05f;
    orbit->distance = 10;
    fingers.Down(0, {400, 300});
    fingers.Down(1, {600, 300});
    orbit->oldPosition1 = {400, 300};
    orbit->oldPosition2 = {600, 300};
    // Keeping the spacing counts as pinching in: out by a step each moving frame, up to the limit.
    MoveBoth({0, 10});
    EXPECT_NEAR(orbit->distance, 10 + step, 1e-4);
    for (int i = 0; i < 7; ++i) MoveBoth({0, 10});
    EXPECT_FLOAT_EQ(orbit->distance, 15.0f);
    EXPECT_GT(browserMoves, 0);

    // Spreading from 0.6 stops at the near limit.
    orbit->distance = 0.6f;
    Spread(20);
    EXPECT_FLOAT_EQ(orbit->distance, 0.5f);
    Spread(20);
    EXPECT_FLOAT_EQ(orbit->distance, 0.5f);
    fingers.Up(0);
    fingers.Up(1);

    // The spacing is compared with the fingers of the previous pinch frame, whenever that was;
    // a fresh control remembers (0, 0) twice, so its first pinch frame always comes nearer.
    orbit->distance = 5;
    orbit->oldPosition1 = orbit->oldPosition2 = Vector2(0, 0);
    fingers.Down(0, {400, 300});
    fingers.Down(1, {600, 300});
    EXPECT_FLOAT_EQ(orbit->distance, 5.0f);  // fingers that only came down do not zoom
    Spread(-5);                              // closer together, yet further apart than (0, 0) and (0, 0)
    EXPECT_NEAR(orbit->distance, 5 - step, 1e-4);
}

TEST_F(CamRotateControlTest, MoveDurationsFollowTheLargerTurn) {
    int completed = 0;
    orbit->velocityX = 350;
    orbit->velocityY = 20;
    orbit->Move(Quaternion::Euler(20, 10, 0), [&] { ++completed; });
    EXPECT_FLOAT_EQ(orbit->moveDuration, 0.8f);
    tw.Step(24);
    // Straight down through the numbers, not across 360.
    EXPECT_GT(orbit->velocityX, 10.0f);
    EXPECT_LT(orbit->velocityX, 350.0f);
    EXPECT_EQ(completed, 0);
    tw.Step(25);
    EXPECT_NEAR(orbit->velocityX, 10.0f, 1e-3);
    EXPECT_NEAR(orbit->velocityY, 20.0f, 1e-3);
    EXPECT_FLOAT_EQ(orbit->distance, orbit->distanceMin);
    EXPECT_EQ(completed, 1);

    orbit->velocityX = 0;
    orbit->Move(Quaternion::Euler(20, 9, 0), [&] { ++completed; });
    EXPECT_NEAR(orbit->moveDuration, 0.2f, 1e-4);
    tw.Step(13);
    EXPECT_EQ(completed, 2);
    EXPECT_NEAR(orbit->velocityX, 9.0f, 1e-3);

    orbit->Move(Quaternion::Euler(30, 100, 0), 30.0f);
    EXPECT_FLOAT_EQ(orbit->moveDuration, 0.8f);
    tw.Step(49);
    EXPECT_NEAR(orbit->distance, 30.0f, 1e-3);
    EXPECT_NEAR(orbit->velocityX, 100.0f, 1e-3);
    EXPECT_EQ(completed, 2);
}

TEST_F(CamRotateControlTest, SpinTurnsSixDegreesASecondUntilTheFirstTouch) {
    orbit->IsModleContinuousRotate = true;
    orbit->velocityX = 180;
    tw.Step(60);
    EXPECT_NEAR(orbit->velocityX, 174.0f, 1e-3);
    fingers.Down(0, {10, 10});
    EXPECT_FALSE(orbit->IsModleContinuousRotate);
    fingers.Hold(30);
    EXPECT_NEAR(orbit->velocityX, 173.9f, 1e-3);
    fingers.Up(0);
}
