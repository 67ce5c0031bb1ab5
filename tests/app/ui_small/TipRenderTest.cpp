// The tip drawn offscreen over the globe scene: a dark card near the top with light text while
// it shows, and nothing of it once it has gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/AppComponents.h"
#include "app/globe/CamOp.h"
#include "app/main/MainManager.h"
#include "app/startup/HostBridge.h"
#include "app/ui/CanvasTip.h"
#include "engine/assets/Assets.h"
#include "engine/net/Network.h"
#include "engine/net/WebClient.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Texture.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/UIRenderer.h"
#include "tests/support/FixedSky.h"
#include "tests/support/OffscreenGl.h"
#include "tests/support/SceneLookups.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// Loads the globe scene once into an offscreen GL context and judges the tip by single pixels from
// three pictures: before it is shown, while it is up and after it should have gone. The first
// picture is the baseline for the other two, so the scene has to hold still between them. Pixel
// rows count up from the bottom, which puts the top of the screen near kH.
constexpr int kW = 640, kH = 360;

GraphicsContext& Gl() {
    return globe_test::OffscreenGl(kW, kH);
}

TEST(TipRender, ATipIsADarkCardWithLightTextNearTheTopAndLeavesNothingBehind) {
    if (!Gl().hasGL()) GTEST_SKIP() << "no GL ES 3 context could be created here";
    Gl().MakeCurrent();
    RegisterAppComponents();
    HostBridge::Install(std::make_shared<RecordingHostBridge>());
    {
        TestWorld tw;
        globe_test::RecordSceneLookups lookups;
        Screen::width = kW;
        Screen::height = kH;
        Assets::SetCacheFolder(fs::path(GLOBE_TEST_BINARY_DIR) / "tip-render-test-cache");
        Network::OverrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
        ASSERT_TRUE(Assets::Initialize(fs::path(GLOBE_SCENE_CATALOGS) / "globe" / "local" / "catalog.json"));
        auto pipeline = RenderPipeline::Create(Gl());
        ASSERT_TRUE(pipeline->isGL());
        RenderPipeline::Install(tw.world());
        UIRenderer::Install();
        InstallWebPump(tw.world());
        globe_test::FixSky();
        ASSERT_TRUE(tw.LoadScene("Earth1.1")) << tw.log().Joined();
        MainManager* mm = MainManager::Instance;
        ASSERT_NE(mm, nullptr);
        // Sleeps at least 200 microseconds a step, up to 3000 steps, so loading off the main
        // thread can progress. A failed load ends the wait early, and the assertion below then
        // prints the log.
        for (int i = 0; i < 3000 && !mm->loadDone && !mm->loadFailed; ++i) {
            tw.Step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(mm->loadDone) << tw.log().Joined();
        // A globe still turning by itself would change the background and spoil the comparisons
        // with the first picture.
        CamOp::Intance->IsModleContinuousRotate = false;
        ASSERT_NE(CanvasTip::Instance, nullptr);

        // The card's middle row at this size: 112 reference pixels below the top, a third of them.
        const int row = kH - 37;
        // With GLOBE_RENDER_KEEP=out the pictures are kept as out-before.png, out-shown.png and
        // out-gone.png.
        auto read = [&](Image& img, const char* name) {
            ASSERT_TRUE(pipeline->ReadScreen(img));
            if (const char* keep = std::getenv("GLOBE_RENDER_KEEP")) {
                std::string err;
                img.SavePng(std::string(keep) + "-" + name + ".png", err);
            }
        };
        Image before;
        tw.Step(2);
        read(before, "before");

        CanvasTip::Instance->ShowTip("已切换至世界美景");
        tw.Step(30);
        Image shown;
        read(shown, "shown");
        // Left of the words, inside the card: the deep blue of the card.
        const Color32 card = shown.GetPixel(kW / 2 - 125, row);
        EXPECT_LT(card.r, 45) << card;
        EXPECT_LT(card.g, 70) << card;
        EXPECT_GT(card.b, 50) << card;
        // Blue must also lead red clearly: a grey of (40, 40, 52) meets the three limits above but
        // fails here, as 52 is not over 65.
        EXPECT_GT(card.b, card.r + 25) << card;
        // The words: light strokes across the middle of the card.
        int brightest = 0;
        for (int x = kW / 2 - 60; x <= kW / 2 + 60; ++x)
            for (int y = row - 5; y <= row + 5; ++y) {
                const Color32 c = shown.GetPixel(x, y);
                // Scoring a pixel by its weakest channel means only near-white counts: a vivid
                // blue (40, 80, 230) scores 40.
                brightest = std::max(brightest, std::min({int(c.r), int(c.g), int(c.b)}));
            }
        EXPECT_GT(brightest, 200);
        // The outer margin stays as it was.
        const Color32 edge = shown.GetPixel(kW / 2, kH - 4), edgeBefore = before.GetPixel(kW / 2, kH - 4);
        EXPECT_EQ(edge.r, edgeBefore.r);
        EXPECT_EQ(edge.b, edgeBefore.b);

        // With the 30 steps above, the tip has 70 steps in all to appear and vanish.
        tw.Step(40);
        Image gone;
        read(gone, "gone");
        const Color32 after = gone.GetPixel(kW / 2 - 125, row), was = before.GetPixel(kW / 2 - 125, row);
        EXPECT_NEAR(after.r, was.r, 2);
        EXPECT_NEAR(after.g, was.g, 2);
        EXPECT_NEAR(after.b, was.b, 2);
        // The scene's objects go while the pipeline and the lookup recorder, both locals of this
        // block, still exist.
        tw.world().DestroyAllRoots();
    }
    // Comes after the block, so the world is destroyed before the bridge is removed.
    HostBridge::Install(nullptr);
}

}  // namespace
