// The main controller's snapshot, drawn with real GL offscreen on the globe scene: a PNG of the
// asked size in the writable data folder that shows what the camera sees.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/AppComponents.h"
#include "app/globe/CamOp.h"
#include "app/main/MainManager.h"
#include "app/startup/HostBridge.h"
#include "engine/assets/Assets.h"
#include "engine/net/Network.h"
#include "engine/net/WebClient.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Texture.h"
#include "engine/testing/TestWorld.h"
#include "tests/support/FixedSky.h"
#include "tests/support/OffscreenGl.h"
#include "tests/support/SceneLookups.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr int kW = 640, kH = 360;

int Distance(Color32 a, Color32 b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

TEST(CaptureCameraRender, TheSnapshotIsAnRgbPngOfTheRectangleShowingTheCamerasView) {
    GraphicsContext& gl = globe_test::OffscreenGl(kW, kH);
    if (!gl.hasGL()) GTEST_SKIP() << "no GL ES 3 context could be created here";
    gl.MakeCurrent();
    RegisterAppComponents();
    HostBridge::Install(std::make_shared<RecordingHostBridge>());
    {
        TestWorld tw;
        globe_test::RecordSceneLookups lookups;
        Screen::width = kW;
        Screen::height = kH;
        const fs::path scratch = fs::path(GLOBE_TEST_BINARY_DIR) / "capture-camera-render-test";
        fs::remove_all(scratch);
        Paths::SetWritableDataDir(scratch / "writable");
        Assets::SetCacheFolder(scratch / "cache");
        Network::OverrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
        auto pipeline = RenderPipeline::Create(gl);
        ASSERT_TRUE(pipeline->isGL());
        RenderPipeline::Install(tw.world());
        InstallWebPump(tw.world());
        globe_test::FixSky();
        ASSERT_TRUE(tw.LoadScene("Earth1.1")) << tw.log().Joined();
        MainManager* mm = MainManager::Instance;
        ASSERT_NE(mm, nullptr);
        for (int i = 0; i < 3000 && !mm->loadDone && !mm->loadFailed; ++i) {
            tw.Step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(mm->loadDone) << tw.log().Joined();
        CamOp::Intance->IsModleContinuousRotate = false;
        tw.Step(2);

        Camera* cam = Camera::main();
        ASSERT_NE(cam, nullptr);
        // The engine's own snapshot of the same camera at the screen's size: what it sees.
        Image view;
        ASSERT_TRUE(pipeline->CaptureCamera(*cam, view));
        constexpr int w = kW, h = kH;
        std::shared_ptr<Texture> shot = mm->CaptureCamera(*cam, Rect(0, 0, w, h));
        ASSERT_NE(shot, nullptr) << tw.log().Joined();
        EXPECT_EQ(shot->width(), w);
        EXPECT_EQ(shot->height(), h);
        EXPECT_EQ(cam->targetTexture, nullptr) << "the camera draws to the screen again";

        const fs::path file = Paths::Writable("Screenshot.png");
        EXPECT_TRUE(tw.log().Contains("截屏了一张照片: " + file.string()));
        Image png;
        std::string error;
        ASSERT_TRUE(Image::Load(file.string(), png, error)) << error;
        ASSERT_EQ(png.width, w);
        ASSERT_EQ(png.height, h);
        if (const char* keep = std::getenv("GLOBE_RENDER_KEEP")) {
            fs::copy_file(file, keep, fs::copy_options::overwrite_existing);
            view.SavePng(std::string(keep) + ".view.png", error);
        }

        // The file and the texture hold the same picture, the same way up, and it is opaque.
        for (auto [x, y] : {std::pair{w / 2, h / 2}, std::pair{w / 4, h * 3 / 4}, std::pair{w - 1, 0}}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const Color32 a = png.GetPixel(x, y), b = shot->GetPixel(x, y);
            EXPECT_EQ(Distance(a, b), 0) << a << " " << b;
            EXPECT_EQ(a.a, 255);
        }
        // The same view, the same way up: the Moon (upper left, grey), the middle of the globe
        // and a country's flag on it, each where the camera projects it. (At the screen's size:
        // smaller targets frame the globe a little differently from the screen, an engine matter
        // this snapshot does not settle.)
        const Vector3 points[] = {mm->goMoon->transform().position(), mm->earth->transform().position(),
                                  mm->FindCountry("zhongguo")->transform().position()};
        for (const Vector3& p : points) {
            const Vector3 v = cam->WorldToViewportPoint(p);
            SCOPED_TRACE(std::to_string(v.x) + "," + std::to_string(v.y));
            ASSERT_TRUE(v.x > 0 && v.x < 1 && v.y > 0 && v.y < 1);
            const Color32 got = png.GetPixel(int(v.x * w), int(v.y * h));
            const Color32 want = view.GetPixel(int(v.x * view.width), int(v.y * view.height));
            EXPECT_LT(Distance(got, want), 12) << got << " " << want;
        }

        // A second snapshot replaces the first.
        ASSERT_NE(mm->CaptureCamera(*cam, Rect(0, 0, 64, 32)), nullptr);
        ASSERT_TRUE(Image::Load(file.string(), png, error)) << error;
        EXPECT_EQ(png.width, 64);
        EXPECT_EQ(png.height, 32);

        EXPECT_EQ(mm->CaptureCamera(*cam, Rect(0, 0, 0, 10)), nullptr);
        EXPECT_TRUE(tw.log().ContainsError("截屏失败"));
        tw.world().DestroyAllRoots();
    }
    WebClient::Default().CloseIdleConnections();
    HostBridge::Install(nullptr);
}

}  // namespace
