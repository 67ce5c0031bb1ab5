// Picking through a camera: a ray from a screen point, cast against the colliders, finds what
// the camera shows at that point.
#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

TEST(ScreenRayTest, PointOnScreenPicksTheColliderDrawnThere) {
    TestWorld tw;
    Screen::width = 1280;
    Screen::height = 720;
    SceneObject* camObj = tw.world().CreateObject("Main Camera");
    camObj->tag = "MainCamera";
    camObj->transform().localPosition = {0, 0, -20};
    camObj->AddComponent<Camera>();
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);

    SceneObject* globe = tw.world().CreateObject("Earth");
    globe->AddComponent<SphereCollider>()->radius = 10.0f;
    SceneObject* marker = tw.world().CreateObject("marker");
    marker->transform().localPosition = {6, 4, -9};
    marker->AddComponent<BoxCollider>()->size = {1, 1, 0.02f};

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(cam->ScreenPointToRay({640, 360}), hit));
    EXPECT_EQ(hit.gameObject()->name, "Earth");
    EXPECT_NEAR(hit.distance, 10.0f, 1e-3);

    // Where the marker shows on screen, the marker is hit, in front of the globe.
    const Vector3 onScreen = cam->WorldToScreenPoint(marker->transform().position());
    ASSERT_TRUE(Physics::Raycast(cam->ScreenPointToRay(Vector2(onScreen)), hit));
    EXPECT_EQ(hit.gameObject()->name, "marker");

    // A corner of the screen shows empty space.
    EXPECT_FALSE(Physics::Raycast(cam->ScreenPointToRay({2, 2}), hit));

    // Turning the camera away leaves the middle of the screen empty.
    camObj->transform().localRotation = Quaternion::Euler(0, 180, 0);
    EXPECT_FALSE(Physics::Raycast(cam->ScreenPointToRay({640, 360}), hit));
}
