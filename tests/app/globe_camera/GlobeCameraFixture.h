#pragma once
// The globe camera in its scene (tests/app/globe_camera/data/scenes/GlobeCamera.json), run by
// the test world with injected touches.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/globe/CamOp.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/input/TouchDriver.h"
#include "engine/render/CameraPathRig.h"
#include "engine/testing/TestWorld.h"

namespace globe_camera_test {

using namespace engine;

inline std::string DataDir() {
    return std::string(GLOBE_TEST_SOURCE_DIR) + "/tests/app/globe_camera/data";
}

struct GlobeCameraTest : ::testing::Test {
    TestWorld tw{DataDir()};
    TouchDriver fingers{tw.world()};
    CamOp* cam = nullptr;
    Transform* earth = nullptr;
    Transform* pivot = nullptr;
    std::vector<std::pair<float, float>> changes;  // onPathChanged (old, new)

    void SetUp() override {
        RegisterCameraRigComponents();
        ASSERT_TRUE(tw.LoadScene("GlobeCamera"));
        cam = CamOp::Intance;
        ASSERT_NE(cam, nullptr);
        earth = cam->_transEarth;
        ASSERT_NE(earth, nullptr);
        pivot = earth->parent();
        cam->onPathChanged.Add([this](float a, float b) { changes.emplace_back(a, b); });
    }

    // The globe's spin about its own axis, in (-180, 180].
    float Spin() const { return Mathf::DeltaAngle(0, earth->localEulerAngles().y); }
    // Degrees between the pivot's rotation and a pure tilt; tilts past 90 degrees do not read
    // back as an X angle, so they are compared as rotations.
    float TiltError(float expected) const {
        return Quaternion::Angle(pivot->localRotation, Quaternion::Euler(expected, 0, 0));
    }

    // Sets the zoom without going through a flight.
    void Zoom(float p) {
        cam->SetPathPos(p);
        changes.clear();
    }
};

}  // namespace globe_camera_test
