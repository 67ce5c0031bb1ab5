// The globe scene as a child uses it, on the packaged content with no content service: a
// finger dragged across the globe turns it that way, two fingers spread or the wheel zoom in,
// and a place named by latitude and longitude is tapped where the globe shows it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AppComponents.h"
#include "app/globe/CamOp.h"
#include "app/globe/EarthClick.h"
#include "app/main/MainManager.h"
#include "app/startup/HostBridge.h"
#include "engine/assets/Assets.h"
#include "engine/core/Transform.h"
#include "engine/input/Gestures.h"
#include "engine/net/Network.h"
#include "engine/net/WebClient.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/testing/TestWorld.h"
#include "player/ScriptRunner.h"
#include "tests/support/Interaction.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class GlobeInteraction : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAppComponents();
        Screen::width = 1280;
        Screen::height = 720;
        scratch = fs::path(GLOBE_TEST_BINARY_DIR) / "globe-interaction-test" /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(scratch);
        Paths::SetWritableDataDir(scratch / "writable");
        Assets::Reset();
        Assets::SetCacheFolder(scratch / "cache");
        Material::ClearCache();
        HostBridge::Install(std::make_shared<RecordingHostBridge>());
        Network::OverrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);

        tw = std::make_unique<TestWorld>();
        InstallWebPump(tw->world());
        ASSERT_TRUE(tw->LoadScene("Earth1.1")) << tw->log().Joined();
        MainManager* mm = MainManager::Instance;
        ASSERT_NE(mm, nullptr);
        // Pictures decode on worker threads: give them a moment between frames.
        ASSERT_TRUE(tw->WaitUntil(
            [&] {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                return mm->loadDone || mm->loadFailed;
            },
            3000));
        ASSERT_TRUE(mm->loadDone) << tw->log().Joined();
        cam = CamOp::Intance;
        ASSERT_NE(cam, nullptr);
        globe = cam->_transEarth;
        ASSERT_NE(globe, nullptr);
        ASSERT_NE(Camera::main(), nullptr);
        centre = Vector2(Camera::main()->WorldToScreenPoint(globe->position()));
    }
    void TearDown() override {
        tw.reset();
        HostBridge::Install(nullptr);
        Network::ClearOverride();
        Assets::Reset();
        Paths::SetWritableDataDir({});
    }

    // The globe's turn about its polar axis, the heading a flight aims for.
    float Heading() const { return globe->eulerAngles().y; }

    std::unique_ptr<TestWorld> tw;
    fs::path scratch;
    CamOp* cam = nullptr;
    Transform* globe = nullptr;
    Vector2 centre;
};

TEST_F(GlobeInteraction, ADragAcrossTheGlobeTurnsItsHeadingThatWay) {
    EXPECT_TRUE(cam->IsModleContinuousRotate) << "the globe turns by itself until the first touch";
    // Degrees per pixel at the zoom the scene starts at.
    const float perPixel = CamOp::GetClampFloatByPath(cam->PathPos(), cam->MOVEXTHRESHHOLDs);
    struct Case {
        const char* name;
        float pixels;  // to the right
    } cases[] = {{"to the right", 300}, {"to the left", -300}, {"a short one to the right", 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float before = Heading();
        ASSERT_TRUE(Succeeded(tw->Drag(centre - Vector2(c.pixels / 2, 0), centre + Vector2(c.pixels / 2, 0), 20)));
        // A drag to the right turns the globe's front to the right: its heading goes down.
        EXPECT_NEAR(Mathf::DeltaAngle(before, Heading()), -c.pixels * perPixel, 0.5f);
        EXPECT_FALSE(cam->IsModleContinuousRotate);
    }
}

TEST_F(GlobeInteraction, SpreadingTwoFingersOrTurningTheWheelAwayZoomsIn) {
    const float start = cam->PathPos();
    ASSERT_TRUE(Succeeded(tw->Pinch(centre, 200, 420, 20)));
    tw->WaitFrames(60);
    const float pinched = cam->PathPos();
    EXPECT_GT(pinched, start + 0.5f);
    ASSERT_TRUE(Succeeded(tw->Scroll(centre, 3)));
    tw->WaitFrames(60);
    EXPECT_GT(cam->PathPos(), pinched);
}

TEST_F(GlobeInteraction, APlaceIsTappedWhereTheGlobeShowsItAndTheFarSideRefuses) {
    cam->IsModleContinuousRotate = false;
    // This case is about where taps land. A picked place would open its card, whose backdrop
    // takes the next tap, so the globe's own tap handler stands aside.
    tw->world().Find("EarthClick")->GetComponent<EarthClick>()->SetEnabled(false);
    auto taps = std::make_shared<TapGestureRecognizer>();
    std::vector<Vector2> tapped;
    taps->stateUpdated = [&](GestureRecognizer& g) {
        if (g.state() == GestureRecognizerState::Ended) tapped.push_back(g.focus());
    };
    Gestures::AddGesture(taps);

    // Where the ray meets the globe model's sphere of radius 10, as latitude and longitude.
    auto placeAt = [&](Vector2 screen) {
        const Ray r = Camera::main()->ScreenPointToRay(screen);
        const Vector3 lo = globe->InverseTransformPoint(r.origin);
        const Vector3 ld = (globe->InverseTransformPoint(r.GetPoint(1)) - lo).normalized();
        const float b = Vector3::Dot(lo, ld), cc = Vector3::Dot(lo, lo) - 100.0f;
        const float t = -b - std::sqrt(std::max(0.0f, b * b - cc));
        const Vector3 p = lo + ld * t;
        return Vector2(Mathf::Atan2(p.z, p.x) * Mathf::Rad2Deg, Mathf::Asin(p.y / p.magnitude()) * Mathf::Rad2Deg);
    };
    const Vector2 facing = placeAt(centre);  // (lng, lat): the place under the globe's centre
    auto lng = [](float degrees) { return Mathf::DeltaAngle(0, degrees); };  // into [-180, 180]

    const ScriptDriver::ScriptHooks hooks = GlobeScriptHooks();
    struct Case {
        float lat, lng;
    } near[] = {{facing.y, lng(facing.x)}, {facing.y + 20, lng(facing.x - 25)}, {facing.y - 15, lng(facing.x + 30)}};
    for (const Case& c : near) {
        SCOPED_TRACE(std::to_string(c.lat) + " " + std::to_string(c.lng));
        const size_t before = tapped.size();
        const std::string line = "tap-world " + std::to_string(c.lat) + " " + std::to_string(c.lng);
        ASSERT_TRUE(Succeeded(tw->RunScript(line, hooks)));
        ASSERT_EQ(tapped.size(), before + 1);
        const Vector2 got = placeAt(tapped.back());
        EXPECT_NEAR(got.y, c.lat, 0.2f);
        EXPECT_NEAR(Mathf::DeltaAngle(c.lng, got.x), 0, 0.2f);
    }
    // The opposite side of the globe is out of sight.
    const ScriptDriver::ScriptOutcome far =
        tw->RunScript("tap-world " + std::to_string(-facing.y) + " " + std::to_string(lng(facing.x + 180)), hooks);
    EXPECT_FALSE(far.ok);
    EXPECT_NE(far.error.find("the far side of the globe"), std::string::npos) << far.Describe();
    EXPECT_EQ(tapped.size(), 3u);
}

}  // namespace
