// The sky on the real globe scene: the sun shines from the Sun's place for the time set and
// turns with the globe when a child drags it; the Moon is lit for its phase as the camera sees it.
#include <gtest/gtest.h>

#include <cmath>

#include "app/globe/CamOp.h"
#include "app/globe/EarthExtention.h"
#include "app/globe/SkyLights.h"
#include "app/globe/SolarPosition.h"
#include "app/main/MainManager.h"
#include "app/main/ViewSettings.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "tests/support/GlobeScene.h"
#include "tests/support/Interaction.h"

using namespace engine;

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

float AngleDeg(Vector3 a, Vector3 b) {
    return std::acos(std::fmin(1.0f, std::fmax(-1.0f, Vector3::Dot(a.normalized(), b.normalized())))) / float(kDeg);
}

TEST(SkyScene, TheSunTurnsWithTheGlobeAndTheMoonShowsItsPhase) {
    globe_test::GlobeScene g;
    g.Prepare("globe-sky-scene");
    // Night in Beijing, a waxing crescent Moon three days old.
    ViewSettings::Current().hasTime = true;
    ViewSettings::Current().time = *ViewSettings::ParseTime("2024-01-14T20:00:00+08:00");
    ASSERT_TRUE(g.Load());
    CamOp::Intance->IsModleContinuousRotate = false;
    g.Frames(2);

    SceneObject* sun = g.tw->world().Find("Lights/SunLight");
    ASSERT_NE(sun, nullptr);
    Light* light = sun->GetComponent<Light>();
    ASSERT_NE(light, nullptr);
    Transform& globe = g.mm->earth->transform();
    const Vector3 expected = SolarPosition::SunDirectionInGlobe(ViewSettings::Current().time);
    auto sunInGlobe = [&] { return globe.InverseTransformDirection(-light->direction()); };
    EXPECT_LT(AngleDeg(sunInGlobe(), expected), 0.1f);
    // Beijing is on the night side, the Atlantic off Brazil (where it is 09:00) on the day side.
    const Vector3 beijing = EarthExtention::Conversion({116.4f, 39.9f});
    const Vector3 atlantic = EarthExtention::Conversion({-35.0f, -5.0f});
    EXPECT_LT(Vector3::Dot(sunInGlobe(), beijing), -3.0f);
    EXPECT_GT(Vector3::Dot(sunInGlobe(), atlantic), 5.0f);

    // A child turns the globe: the light turns with it, the Sun's place on the Earth stays.
    const Vector3 before = light->direction();
    const Vector2 mid(640, 360);
    ASSERT_TRUE(Succeeded(g.tw->Drag(mid - Vector2(200, 0), mid + Vector2(200, 0), 12)));
    g.Frames(30);
    EXPECT_GT(AngleDeg(light->direction(), before), 20.0f) << "the globe turned, and the light with it";
    EXPECT_LT(AngleDeg(sunInGlobe(), expected), 0.1f);
    // The globe's self-spin too.
    CamOp::Intance->IsModleContinuousRotate = true;
    g.Frames(60);
    EXPECT_LT(AngleDeg(sunInGlobe(), expected), 0.1f);
    CamOp::Intance->IsModleContinuousRotate = false;

    // The Moon: lit from the phase angle away from the camera, on the camera's right (waxing).
    const MoonLook phase = SolarPosition::Moon(ViewSettings::Current().time);
    SceneObject* moon = g.tw->world().Find("MoonPlace/moon");
    ASSERT_NE(moon, nullptr);
    auto* moonMat = moon->GetComponent<MeshRenderer>()->sharedMaterial().get();
    const Vector4 s = moonMat->GetVector("_SunDir");
    const Vector3 toSun(s.x, s.y, s.z);
    const Transform& eye = Camera::main()->transform();
    const Vector3 toCam = eye.position() - moon->transform().position();
    EXPECT_NEAR(AngleDeg(toSun, toCam), phase.phaseAngle, 1.0);
    EXPECT_GT(Vector3::Dot(toSun, eye.TransformDirection(Vector3::right())), 0.5f);
    EXPECT_LT(phase.illuminatedFraction, 0.25);

    // The model view puts the globe away: a model keeps the scene's own light, whatever the
    // hour, so its faces read the same every time.
    ASSERT_TRUE(Succeeded(g.tw->Tap("UIMain/btnMenuTopic")));
    ASSERT_TRUE(Succeeded(g.tw->Tap("UIMain/panelTopic/bg/btnLine")));
    g.tw->WaitFrames(30);
    ASSERT_TRUE(Succeeded(g.tw->Tap("UIMain/btnEndAni")));
    g.tw->WaitFrames(30);
    ASSERT_TRUE(Succeeded(g.tw->Tap("UIMain/panelList/bg/panelLine/btn3D")));
    g.tw->WaitFrames(30);
    ASSERT_TRUE(Succeeded(g.tw->TapText("帝国大厦")));
    ASSERT_TRUE(g.StepUntil([&] { return !g.mm->earth->activeInHierarchy(); }));
    g.Frames(2);
    EXPECT_LT(AngleDeg(light->direction(), Quaternion::Euler(10, 72, 0) * Vector3::forward()), 0.1f);
}

}  // namespace
