// The camera rig: the smooth path through its waypoints, the virtual camera riding it and
// aiming at its target, and the director that hands the pose to the real camera.
#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/CameraPathRig.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

namespace {

struct CameraPathRigTest : ::testing::Test {
    TestWorld tw;
    SmoothPath* path = nullptr;

    void SetUp() override {
        SceneObject* p = tw.world().CreateObject("path");
        path = p->AddComponent<SmoothPath>();
    }
};

}  // namespace

TEST_F(CameraPathRigTest, CurvePassesThroughEveryWaypointWithoutAKink) {
    path->waypoints = {{0, 0, 0}, {4, 2, 1}, {5, -3, 6}, {0, 1, 9}, {-2, 0, 12}};
    // The path object's own place and turn carry the curve.
    path->transform().localPosition = {10, 0, 0};
    path->transform().localRotation = Quaternion::Euler(0, 90, 0);
    EXPECT_EQ(path->MinPos(), 0.0f);
    EXPECT_EQ(path->MaxPos(), 4.0f);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Vector3::ApproxEqual(path->EvaluatePosition(float(i)),
                                         path->transform().TransformPoint(path->waypoints[size_t(i)]), 1e-4f));
    }
    // Direction and bend run on across inner waypoints.
    for (float at : {1.0f, 2.0f, 3.0f}) {
        SCOPED_TRACE(at);
        const Vector3 before = path->EvaluateTangent(at - 1e-3f), after = path->EvaluateTangent(at + 1e-3f);
        EXPECT_LT((before - after).magnitude(), 0.05f * before.magnitude());
        const Vector3 bendBefore = path->EvaluateTangent(at - 1e-3f) - path->EvaluateTangent(at - 2e-3f);
        const Vector3 bendAfter = path->EvaluateTangent(at + 2e-3f) - path->EvaluateTangent(at + 1e-3f);
        EXPECT_LT((bendBefore - bendAfter).magnitude(), 0.01f + 0.1f * bendBefore.magnitude());
    }
    // Positions outside the path stand at its ends.
    EXPECT_TRUE(Vector3::ApproxEqual(path->EvaluatePosition(-3), path->EvaluatePosition(0)));
    EXPECT_TRUE(Vector3::ApproxEqual(path->EvaluatePosition(99), path->EvaluatePosition(4)));
}

TEST_F(CameraPathRigTest, EvenlySpacedStraightWaypointsGiveAnEvenStraightPath) {
    path->waypoints = {{0, 0, -50}, {0, 0, -40}, {0, 0, -30}, {0, 0, -20}};
    EXPECT_TRUE(Vector3::ApproxEqual(path->EvaluatePosition(1.5f), {0, 0, -35}, 1e-4f));
    EXPECT_TRUE(Vector3::ApproxEqual(path->EvaluatePosition(0.25f), {0, 0, -47.5f}, 1e-4f));

    // Editing the waypoints takes effect at once.
    path->waypoints[3] = {0, 10, -20};
    EXPECT_TRUE(Vector3::ApproxEqual(path->EvaluatePosition(3), {0, 10, -20}, 1e-4f));
    EXPECT_GT(path->EvaluatePosition(2.5f).y, 0.0f);
}

TEST_F(CameraPathRigTest, LoopedPathRunsBackToItsStart) {
    path->waypoints = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}};
    path->looped = true;
    EXPECT_EQ(path->MaxPos(), 4.0f);
    EXPECT_TRUE(Vector3::ApproxEqual(path->EvaluatePosition(4), {1, 0, 0}, 1e-4f));
    EXPECT_TRUE(Vector3::ApproxEqual(path->EvaluatePosition(-0.5f), path->EvaluatePosition(3.5f), 1e-4f));
    // A symmetric loop is smooth where it closes, too.
    const Vector3 a = path->EvaluateTangent(4 - 1e-3f), b = path->EvaluateTangent(1e-3f);
    EXPECT_LT((a - b).magnitude(), 0.05f * a.magnitude());
    // Round the square of points the curve bulges outward like a circle.
    EXPECT_GT(path->EvaluatePosition(0.5f).magnitude(), 0.9f);
}

TEST_F(CameraPathRigTest, DirectorGivesTheCameraTheLiveRigsPose) {
    path->waypoints = {{0, 0, -50}, {0, 5, -30}, {0, 3, -15}};
    SceneObject* globe = tw.world().CreateObject("globe");
    SceneObject* rig = tw.world().CreateObject("rig");
    auto* dolly = rig->AddComponent<PathDolly>();
    dolly->path = path;
    dolly->pathPosition = 1.3f;
    auto* vcam = rig->AddComponent<VirtualCamera>();
    vcam->lookAt = &globe->transform();
    vcam->fieldOfView = 40;
    SceneObject* camera = tw.world().CreateObject("Main Camera");
    auto* director = camera->AddComponent<CameraDirector>();

    tw.Step();
    const Vector3 expected = path->EvaluatePosition(1.3f);
    EXPECT_TRUE(Vector3::ApproxEqual(camera->transform().position(), expected, 1e-4f));
    EXPECT_TRUE(Vector3::ApproxEqual(camera->transform().forward(), (-expected).normalized(), 1e-4f));

    // Switched off, the director leaves the camera where something else puts it.
    director->SetEnabled(false);
    camera->transform().localPosition = {7, 7, 7};
    dolly->pathPosition = 0;
    tw.Step();
    EXPECT_EQ(camera->transform().localPosition, Vector3(7, 7, 7));
    EXPECT_TRUE(Vector3::ApproxEqual(rig->transform().position(), {0, 0, -50}, 1e-4f));
    director->SetEnabled(true);
    tw.Step();
    EXPECT_TRUE(Vector3::ApproxEqual(camera->transform().position(), {0, 0, -50}, 1e-4f));

    // A second virtual camera of higher priority takes over; disabled, it hands back.
    SceneObject* other = tw.world().CreateObject("close-up");
    other->transform().localPosition = {3, 0, 0};
    auto* close = other->AddComponent<VirtualCamera>();
    close->priority = 20;
    tw.Step();
    EXPECT_TRUE(Vector3::ApproxEqual(camera->transform().position(), {3, 0, 0}, 1e-4f));
    close->SetEnabled(false);
    tw.Step();
    EXPECT_TRUE(Vector3::ApproxEqual(camera->transform().position(), {0, 0, -50}, 1e-4f));
    EXPECT_EQ(VirtualCamera::Live(), vcam);
}
