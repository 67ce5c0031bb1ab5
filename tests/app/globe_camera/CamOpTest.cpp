// The globe camera in its scene: the tables and their interpolation, the path position and its
// notice, flights, drags, coasting, pinches and the automatic spin, driven by injected touches.
#include "GlobeCameraFixture.h"
#include "engine/input/Gestures.h"
#include "engine/tween/TweenManager.h"

using namespace globe_camera_test;

TEST(CamOpTables, LookupInterpolatesBetweenWholePathPositions) {
    CamOp op;
    struct Case {
        float p, low, high, drag;
    } cases[] = {
        {0.0f, -60, 60, 0.1f},        {0.5f, -59, 65, 0.1f},          {2.5f, -53.5f, 85, 0.1f},
        {5.5f, -45.5f, 112, 0.0725f}, {8.4f, -36.8f, 137.2f, 0.028f}, {9.0f, -35, 142, 0.025f},
        {12.0f, -35, 142, 0.025f},    {-0.5f, -60, 60, 0.1f},         {-7.0f, -60, 60, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        EXPECT_NEAR(CamOp::GetClampFloatByPath(c.p, op.minXRotates), c.low, 1e-4);
        EXPECT_NEAR(CamOp::GetClampFloatByPath(c.p, op.maxXRotates), c.high, 1e-4);
        EXPECT_NEAR(CamOp::GetClampFloatByPath(c.p, op.MOVEXTHRESHHOLDs), c.drag, 1e-6);
        EXPECT_NEAR(CamOp::GetClampFloatByPath(c.p, op.MOVEYTHRESHHOLDs), c.drag, 1e-6);
    }
}

TEST_F(GlobeCameraTest, CreationTakesTheRigFromTheScene) {
    EXPECT_NE(cam->ctd.get(), nullptr);
    EXPECT_EQ(cam->maxZoomIndex, 10);  // eleven waypoints: path positions 0 to 10
    EXPECT_EQ(Gestures::gestureCount(), 1);
    Zoom(5);
    EXPECT_FLOAT_EQ(cam->ctd->pathPosition, 5.0f);
    EXPECT_FLOAT_EQ(cam->GetLerpF(2, 1), 1.5f);
    Zoom(-1);
    EXPECT_FLOAT_EQ(cam->GetLerpF(2, 1), 2.0f);
    Zoom(10);
    EXPECT_FLOAT_EQ(cam->GetLerpF(2, 1), 1.0f);

    // The camera rides the rig at the zoom and frames the globe.
    Zoom(5);
    tw.Step();
    Transform& camera = tw.world().Find("Main Camera")->transform();
    EXPECT_TRUE(Vector3::ApproxEqual(camera.position(), cam->csp->EvaluatePosition(5), 1e-4f));
    EXPECT_TRUE(Vector3::ApproxEqual(camera.forward(), (-camera.position()).normalized(), 1e-4f));

    tw.world().Destroy(cam->gameObject());
    tw.Step();
    EXPECT_EQ(CamOp::Intance, nullptr);
    EXPECT_EQ(Gestures::gestureCount(), 0);
}

TEST_F(GlobeCameraTest, PathPositionChangesOnlyBeyondTheTolerance) {
    cam->SetPathPos(3);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::make_pair(0.0f, 3.0f));

    cam->SetPathPos(3.0000005f);  // within a millionth
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_FLOAT_EQ(cam->PathPos(), 3.0f);

    cam->SetPathPos(3.000002f);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_FLOAT_EQ(changes[1].first, 3.0f);
    EXPECT_FLOAT_EQ(cam->PathPos(), 3.000002f);

    // The notice comes before the store: a listener still reads the old position.
    float seen = -1;
    cam->onPathChanged.Add([&](float, float) { seen = cam->PathPos(); });
    cam->SetPathPos(7);
    EXPECT_FLOAT_EQ(seen, 3.000002f);
}

TEST_F(GlobeCameraTest, MoveHeadingsAndTiltFractions) {
    // Tilt at the end of a plain flight: -36.8 + 174 f at path position 8.4.
    struct Case {
        Vector3 point;
        float heading, tilt;
        const char* logged;
    } cases[] = {
        {{10, 0, 0}, 90, 50.2f, "原始：0.5"},
        {{-10, 0, 0}, 270, 50.2f, "原始：0.5"},
        {{0, 0, 10}, 180, 50.2f, "原始：0.5"},
        {{0, 0, -10}, 0, 50.2f, "原始：0.5"},
        {{0, 10, 0}, 0, -19.4f, "原始：0"},         // the north pole: f 0 raised to 0.1
        {{0, 4, -9.165f}, 0, 32.8f, "原始：0.3"},   // f 0.3 raised to 0.4
        {{0, 2, 9.798f}, 180, 41.5f, "原始：0.4"},  // f 0.4 raised to 0.45
        {{-7.07f, -4, -5.83f}, 309.5f, 85.0f, "原始：0.7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        tw.log().Clear();
        cam->Move(c.point);
        EXPECT_NEAR(cam->newEulerAngleY, c.heading, 0.05);
        EXPECT_NEAR(cam->newEulerAngleX, c.tilt, 1e-3);
        EXPECT_FLOAT_EQ(cam->moveEndPathPos, 8.4f);
        EXPECT_TRUE(tw.log().Contains(c.logged)) << tw.log().Joined();
        cam->StopMove();
    }
}

TEST_F(GlobeCameraTest, FlightTurnsTiltsAndZoomsThenCompletesOnce) {
    int completed = 0;
    cam->Move({10, 0, 0}, [&] { ++completed; });
    EXPECT_FLOAT_EQ(cam->totalMoveTime, 0.45f);  // 90 degrees at 200 a second

    tw.Step(13);
    // u = (0.45 - 13/60) / 0.45 of the way back from the end.
    const float u = (0.45f - 13.0f / 60.0f) / 0.45f;
    EXPECT_NEAR(Spin(), 90 * (1 - u), 0.05);
    EXPECT_NEAR(cam->PathPos(), 8.4f * (1 - u), 1e-3);
    EXPECT_LT(TiltError(50.2f * (1 - u)), 0.05f);
    EXPECT_EQ(completed, 0);

    ASSERT_TRUE(tw.RunUntil([&] { return !cam->_isMove; }, 30));
    EXPECT_EQ(completed, 1);
    EXPECT_FLOAT_EQ(cam->PathPos(), 8.4f);
    EXPECT_FLOAT_EQ(cam->eulerAngleX, 50.2f);
    EXPECT_NEAR(Spin(), 90, 1e-3);
    EXPECT_LT(TiltError(50.2f), 0.05f);
    // The spin alone has brought the point round to face the camera (on -Z).
    EXPECT_TRUE(Vector3::ApproxEqual(earth->localRotation * Vector3(10, 0, 0), {0, 0, -10}, 1e-3f));
    ASSERT_FALSE(changes.empty());
    EXPECT_FLOAT_EQ(changes.back().second, 8.4f);

    tw.Step(5);
    EXPECT_EQ(completed, 1);
}

TEST_F(GlobeCameraTest, FlightWithoutTurnEndsOnTheNextFrame) {
    int completed = 0;
    cam->Move({0, 0, -10}, [&] { ++completed; });
    EXPECT_FLOAT_EQ(cam->totalMoveTime, 0.0f);
    tw.Step();
    EXPECT_FALSE(cam->_isMove);
    EXPECT_EQ(completed, 1);
    EXPECT_FLOAT_EQ(cam->PathPos(), 8.4f);
}

TEST_F(GlobeCameraTest, FiveArgumentMoveChoosesLevelTiltAndShortestTime) {
    int completed = 0;
    cam->Move(
        {-10, 0, 0}, 5, 0.25f, [&] { ++completed; }, 2.0f);
    EXPECT_FLOAT_EQ(cam->totalMoveTime, 2.0f);     // the turn alone would take 1.35 s
    EXPECT_FLOAT_EQ(cam->newEulerAngleX, -8.25f);  // -47 + 155 * 0.25 at path position 5
    EXPECT_TRUE(tw.log().Contains("x：0.25, newEulerAngleX:-8.25")) << tw.log().Joined();
    EXPECT_FALSE(tw.RunUntil([&] { return !cam->_isMove; }, 118));
    ASSERT_TRUE(tw.RunUntil([&] { return !cam->_isMove; }, 5));
    EXPECT_EQ(completed, 1);
    EXPECT_FLOAT_EQ(cam->PathPos(), 5.0f);

    // Without a fraction the tilt follows the latitude, unraised; fractions above 1 are 1.
    cam->Move({10, 0, 0}, 5, 0, nullptr, 0);
    EXPECT_FLOAT_EQ(cam->newEulerAngleX, 30.5f);
    EXPECT_NEAR(cam->totalMoveTime, 180.0f / 200.0f, 1e-4);  // from 270 back to 90
    cam->Move({10, 0, 0}, 5, 3.0f, nullptr, 0);
    EXPECT_FLOAT_EQ(cam->newEulerAngleX, 108.0f);
}

TEST_F(GlobeCameraTest, StopMoveAndReplacedFlights) {
    int first = 0, second = 0;
    cam->Move({10, 0, 0}, [&] { ++first; });
    tw.Step(5);
    cam->StopMove();
    const float stoppedAt = Spin();
    tw.Step(40);
    EXPECT_EQ(first, 0);
    EXPECT_FLOAT_EQ(Spin(), stoppedAt);

    // A second flight replaces the first's completion and starts from where the globe is.
    cam->Move({-10, 0, 0}, [&] { ++first; });
    tw.Step(5);
    cam->Move({0, 0, 10}, [&] { ++second; });
    EXPECT_FLOAT_EQ(cam->eulerAngleY, earth->eulerAngles().y);  // the world angle, tilt and all
    ASSERT_TRUE(tw.RunUntil([&] { return !cam->_isMove; }, 200));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_NEAR(Spin(), 180, 1e-3);

    // A completion may start the next flight; that flight then runs to its own end.
    cam->Move({10, 0, 0}, [&] { cam->Move({-10, 0, 0}, [&] { ++second; }); });
    ASSERT_TRUE(tw.RunUntil([&] { return second == 2; }, 300));
    EXPECT_FALSE(cam->_isMove);
    EXPECT_NEAR(Mathf::DeltaAngle(0, 270), Spin(), 1e-3);
}

TEST_F(GlobeCameraTest, DragTurnsAndTiltsByThePathPositionsFactors) {
    struct Case {
        float path, factor;
    } cases[] = {{0, 0.1f}, {5.5f, 0.0725f}, {9, 0.025f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Zoom(c.path);
        cam->eulerAngleX = 0;
        earth->localRotation = Quaternion::identity();
        pivot->localRotation = Quaternion::identity();
        fingers.Down(0, {500, 300});
        fingers.Move(0, {520, 330});
        EXPECT_NEAR(Spin(), -20 * c.factor, 1e-4);
        EXPECT_NEAR(cam->eulerAngleX, 30 * c.factor, 1e-4);
        EXPECT_LT(TiltError(30 * c.factor), 0.01f);
        fingers.Up(0);
        fingers.Hold();
        EXPECT_NEAR(Spin(), -20 * c.factor, 1e-4);  // a still release does not coast
    }
}

TEST_F(GlobeCameraTest, DragTiltStopsAtTheRangeOfThePathPosition) {
    fingers.Down(0, {500, 100});
    fingers.Move(0, {500, 1100});
    EXPECT_FLOAT_EQ(cam->eulerAngleX, 60.0f);
    fingers.Move(0, {500, -2000});
    EXPECT_FLOAT_EQ(cam->eulerAngleX, -60.0f);
    fingers.Up(0);

    Zoom(9);
    fingers.Down(0, {500, 100});
    fingers.Move(0, {500, 20000});
    EXPECT_FLOAT_EQ(cam->eulerAngleX, 142.0f);
    EXPECT_LT(TiltError(142), 0.05f);
    fingers.Up(0);
}

TEST_F(GlobeCameraTest, OnlyAFlickFasterThanTheThresholdCoasts) {
    struct Case {
        Vector2 lastMove;
        bool coasts;
    } cases[] = {{{0.8f, 0}, false}, {{0, -0.8f}, false}, {{0.81f, 0}, true}, {{0, -0.9f}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lastMove);
        fingers.Down(0, {500, 300});
        fingers.Move(0, {510, 310});  // lastY = lastX = 1 at path position 0
        const float before = Spin();
        fingers.Up(0, fingers.PositionOf(0) + c.lastMove);
        fingers.Hold(2);
        EXPECT_EQ(cam->_underInertia, c.coasts);
        EXPECT_EQ(Spin() != before, c.coasts);
        fingers.Hold(70);  // coasting has ended by now
        EXPECT_FALSE(cam->_underInertia);
    }
}

TEST_F(GlobeCameraTest, CoastingFadesOutOverOneSecondAndANewTouchStopsIt) {
    fingers.Down(0, {500, 300});
    fingers.Move(0, {520, 300});  // lastY = 2
    fingers.Up(0, {530, 300});
    // Each coasting frame repeats the drag frame's turn times (1 - t), t the seconds so far.
    std::vector<float> steps;
    float last = Spin();
    for (int i = 0; i < 70; ++i) {
        fingers.Hold();
        steps.push_back(last - Spin());
        last = Spin();
    }
    EXPECT_NEAR(steps[0], 2 * (1 - 2 / 60.0f), 1e-3);
    for (size_t i = 1; i < 55; ++i) EXPECT_LT(steps[i], steps[i - 1]);
    float total = 0;
    for (float s : steps) total += s;
    // 2 * (1 - k/60) for k = 2..60: the release frame took the first share.
    EXPECT_NEAR(total, 57.03f, 0.1f);
    EXPECT_NEAR(steps.back(), 0, 1e-6);

    fingers.Down(0, {500, 300});
    fingers.Move(0, {520, 300});
    fingers.Up(0, {530, 300});
    fingers.Hold(3);
    fingers.Down(0, {100, 100});
    const float held = Spin();
    fingers.Hold(5);
    EXPECT_FLOAT_EQ(Spin(), held);
    EXPECT_FALSE(cam->_underInertia);
    fingers.Up(0);
}

TEST_F(GlobeCameraTest, AfterAPinchTheLastFingerDoesNotTurnUntilAllWereUp) {
    fingers.Down(0, {400, 300});
    fingers.Down(1, {600, 300});
    fingers.Up(1);
    fingers.Move(0, {450, 300});
    fingers.Move(0, {500, 320});
    EXPECT_FLOAT_EQ(Spin(), 0.0f);
    EXPECT_FLOAT_EQ(cam->eulerAngleX, 0.0f);
    fingers.Up(0);
    fingers.Hold();

    fingers.Down(0, {400, 300});
    fingers.Move(0, {450, 300});
    EXPECT_NEAR(Spin(), -5, 1e-4);
    fingers.Up(0);
}

TEST_F(GlobeCameraTest, PinchZoomStopsExactlyAtTheBoundsAndClampsTheTilt) {
    Zoom(2);
    fingers.Pinch({640, 360}, 50, 400, 10);  // spreading: nearer
    EXPECT_FLOAT_EQ(cam->PathPos(), 10.0f);
    ASSERT_FALSE(changes.empty());
    EXPECT_FLOAT_EQ(changes.back().second, 10.0f);
    fingers.Hold();

    // Tilted far up near the globe, then pinched all the way out: the tilt follows the range.
    Zoom(9);
    fingers.Down(0, {500, 100});
    fingers.Move(0, {500, 20000});
    fingers.Up(0);
    fingers.Hold();
    ASSERT_FLOAT_EQ(cam->eulerAngleX, 142.0f);
    fingers.Pinch({640, 360}, 400, 50, 10);
    EXPECT_FLOAT_EQ(cam->PathPos(), 0.0f);
    EXPECT_FLOAT_EQ(cam->eulerAngleX, 60.0f);
    EXPECT_LT(TiltError(60), 0.05f);
}

TEST_F(GlobeCameraTest, PinchZoomsByFiveTimesTheScaleChange) {
    Zoom(2);
    Input::FeedPinch(1.1f);  // the wheel's step on the desktop
    tw.Step();
    EXPECT_NEAR(cam->PathPos(), 2.5f, 1e-5);
    Input::FeedPinch(1.0f / 1.1f);
    tw.Step();
    EXPECT_NEAR(cam->PathPos(), 2.5f - (1 - 1 / 1.1f) * 5, 1e-5);

    // Two fingers: every update adds (factor - 1) * 5.
    Zoom(2);
    std::vector<float> factors;
    auto probe = std::make_shared<ScaleGestureRecognizer>();
    probe->stateUpdated = [&](GestureRecognizer& g) {
        if (g.state() == GestureRecognizerState::Executing) factors.push_back(probe->scaleMultiplier());
    };
    Gestures::AddGesture(probe);
    fingers.Pinch({640, 360}, 200, 260, 3);
    float expected = 2;
    for (float f : factors) expected += (f - 1) * 5;
    ASSERT_FALSE(factors.empty());
    EXPECT_NEAR(cam->PathPos(), expected, 1e-4);
}

TEST_F(GlobeCameraTest, AutomaticSpinRunsUntilTheFirstTouch) {
    cam->IsModleContinuousRotate = true;
    tw.Step(10);
    EXPECT_NEAR(Spin(), 1.5f, 1e-3);
    fingers.Down(0, {500, 300});  // spins once more in the frame of the touch, then stops
    EXPECT_FALSE(cam->IsModleContinuousRotate);
    fingers.Up(0);
    fingers.Hold(10);
    EXPECT_NEAR(Spin(), 1.65f, 1e-3);

    cam->IsModleContinuousRotate = true;
    Input::FeedMouseButton(0, true);
    tw.Step();
    EXPECT_FALSE(cam->IsModleContinuousRotate);
}

TEST_F(GlobeCameraTest, HeldPanelOr3DModeFreezesTheUserButNotTheSpin) {
    cam->StopEarthOp = true;
    cam->IsModleContinuousRotate = true;
    tw.Step(4);
    fingers.Down(0, {500, 300});
    fingers.Move(0, {600, 400});
    EXPECT_NEAR(Spin(), 5 * 0.15f, 1e-3);  // spun until the touch, never dragged
    EXPECT_FLOAT_EQ(cam->eulerAngleX, 0.0f);
    fingers.Up(0);

    // Coasting waits too.
    cam->_underInertia = true;
    cam->lastY = 3;
    tw.Step(3);
    EXPECT_NEAR(Spin(), 5 * 0.15f, 1e-3);

    cam->StopEarthOp = false;
    cam->_underInertia = false;
    cam->panel3D->SetActive(true);
    fingers.Drag(0, {500, 300}, {600, 400}, 3);
    EXPECT_NEAR(Spin(), 5 * 0.15f, 1e-3);
    cam->panel3D->SetActive(false);
    fingers.Drag(0, {500, 300}, {510, 300}, 1);
    EXPECT_NEAR(Spin(), 5 * 0.15f - 1, 1e-3);
}

TEST_F(GlobeCameraTest, ChangePathPosTweensThroughTheSetter) {
    Zoom(2);
    cam->ChangePathPos(6, 1.0f);
    tw.Step(30);
    // The default ease, out-quad: three quarters of the way at half time.
    EXPECT_NEAR(cam->PathPos(), 5.0f, 0.1f);
    tw.Step(35);
    EXPECT_FLOAT_EQ(cam->PathPos(), 6.0f);
    EXPECT_GT(changes.size(), 30u);
    for (size_t i = 1; i < changes.size(); ++i) EXPECT_FLOAT_EQ(changes[i].first, changes[i - 1].second);
}
