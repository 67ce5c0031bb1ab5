// The category browser drawn offscreen on its real scene, bundles and files, every screen reached
// by taps: the loading screen, the featured list, the animals with a place highlighted, and the
// countries. Each is probed where its panel's frame is, on a card, on the chosen tab and where
// the globe is left uncovered. GLOBE_RENDER_KEEP=prefix keeps the pictures as
// prefix-<screen>.png (tools/docs/screenshots.sh makes the README's from them).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/AppComponents.h"
#include "app/browser/Load.h"
#include "app/browser/UIContro.h"
#include "app/globe/CamOp.h"
#include "app/startup/HostBridge.h"
#include "engine/assets/Assets.h"
#include "engine/core/SceneObject.h"
#include "engine/net/WebClient.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Texture.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UIRenderer.h"
#include "tests/support/OffscreenGl.h"
#include "tests/support/SceneLookups.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
constexpr int kW = 1280, kH = 720;
const Color32 kFrame{14, 47, 87, 255};       // the panel's deep blue over the scene
const Color32 kSelected{255, 224, 62, 255};  // the chosen tab
const Color32 kCard{255, 255, 255, 255};

bool Near(Color32 a, Color32 b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string Show(Color32 c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

Rect OnScreen(SceneObject* o) {
    Canvas::ForceUpdateCanvases();
    return RectTransform::Of(o)->GetWorldRect();
}

class BrowserRender : public ::testing::Test {
protected:
    void SetUp() override {
        if (!globe_test::OffscreenGl(kW, kH).hasGL()) GTEST_SKIP() << "no GL ES 3 context could be created here";
        globe_test::OffscreenGl(kW, kH).MakeCurrent();
        RegisterAppComponents();
        tw = std::make_unique<TestWorld>();
        lookups = std::make_unique<globe_test::RecordSceneLookups>();
        Screen::width = kW;
        Screen::height = kH;
        fs::path scratch = fs::path(GLOBE_TEST_BINARY_DIR) / "browser-render-test";
        fs::remove_all(scratch);
        Paths::SetWritableDataDir(scratch / "writable");
        Assets::SetCacheFolder(scratch / "cache");
        HostBridge::Install(std::make_shared<RecordingHostBridge>());
        pipeline = RenderPipeline::Create(globe_test::OffscreenGl(kW, kH));
        ASSERT_TRUE(pipeline->isGL());
        RenderPipeline::Install(tw->world());
        UIRenderer::Install();
        InstallWebPump(tw->world());
    }
    void TearDown() override {
        if (tw) tw->world().DestroyAllRoots();
        lookups.reset();
        tw.reset();
        pipeline.reset();
        HostBridge::Install(nullptr);
    }
    Image Shot(const char* name) {
        Image img;
        EXPECT_TRUE(pipeline->ReadScreen(img));
        if (const char* keep = std::getenv("GLOBE_RENDER_KEEP")) {
            std::string err;
            img.SavePng(std::string(keep) + "-" + name + ".png", err);
        }
        return img;
    }
    void Tap(const std::string& path, int frames = 30) {
        ASSERT_TRUE(tw->Tap(path)) << path;
        tw->WaitFrames(frames);
    }
    SceneObject* Canvas(const std::string& path) { return SceneObject::Find("Canvas")->FindChild(path); }
    Color32 At(const Image& img, float x, float y) { return img.GetPixel(int(x), int(y)); }

    std::unique_ptr<TestWorld> tw;
    std::unique_ptr<globe_test::RecordSceneLookups> lookups;
    std::unique_ptr<RenderPipeline> pipeline;
};

}  // namespace

TEST_F(BrowserRender, LoadingScreenThenThreeTabs) {
    ASSERT_TRUE(tw->LoadScene("EarthBrowser")) << tw->log().Joined();
    tw->Step(3);
    {
        Image img = Shot("browser_loading");
        // The sky's light blue at the top, the bar's white track across the middle below the title.
        Color32 sky = At(img, kW / 2.0f, kH - 20.0f);
        EXPECT_GT(sky.b, 200) << Show(sky);
        EXPECT_LT(sky.r, 160) << Show(sky);
        Rect bar = OnScreen(Canvas("LoadingPanel/Slider"));
        Color32 track = At(img, bar.x + bar.width - 12, bar.y + bar.height / 2);
        EXPECT_TRUE(Near(track, kCard, 8)) << Show(track);
    }
    Load* load = SceneObject::Find("Load")->GetComponent<Load>();
    for (int i = 0; i < 3000 && !load->done; ++i) {
        tw->Step();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    ASSERT_TRUE(load->done) << tw->log().Joined();
    CamOp::Intance->IsModleContinuousRotate = false;

    Tap("Canvas/EarthPanel/ExplainBtn");
    {
        Image img = Shot("browser_featured");
        Rect panel = OnScreen(Canvas("ExplainPanel"));
        Color32 frame = At(img, panel.x + 10, panel.y + panel.height / 3);
        EXPECT_TRUE(Near(frame, kFrame, 12)) << Show(frame);
        SceneObject* cell = UIContro::Instance->ListViewOf(0)->CellAt(0);
        ASSERT_NE(cell, nullptr);
        Rect card = OnScreen(cell);
        Color32 c = At(img, card.x + 6, card.y + card.height / 2);
        EXPECT_TRUE(Near(c, kCard, 6)) << Show(c);
        Rect tab = OnScreen(Canvas("ExplainPanel/TitleScroll View/Viewport/Content/Tab0"));
        Color32 chosen = At(img, tab.x + 10, tab.y + tab.height / 2);
        EXPECT_TRUE(Near(chosen, kSelected, 10)) << Show(chosen);
        // The globe keeps the rest of the screen: nothing of the panel past its edge.
        Color32 beyond = At(img, panel.x + panel.width + 40, kH / 2.0f);
        EXPECT_FALSE(Near(beyond, kFrame, 12)) << Show(beyond);
        EXPECT_LT(panel.width, kW / 2.9f) << "the panel stays within a third of the screen";
    }

    Tap("Canvas/ExplainPanel/TitleScroll View/Viewport/Content/Tab4");
    {
        SceneObject* cell = UIContro::Instance->ListViewOf(4)->CellAt(0);
        ASSERT_NE(cell, nullptr);
        Rect r = OnScreen(cell);
        ASSERT_TRUE(tw->Tap(Vector2{r.x + r.width / 2, r.y + r.height / 2}));
        tw->WaitFrames(150);  // the flight to the place
        Image img = Shot("browser_animals");
        Rect tab = OnScreen(Canvas("ExplainPanel/TitleScroll View/Viewport/Content/Tab4"));
        Color32 chosen = At(img, tab.x + 10, tab.y + tab.height / 2);
        EXPECT_TRUE(Near(chosen, kSelected, 10)) << Show(chosen);
        Rect old = OnScreen(Canvas("ExplainPanel/TitleScroll View/Viewport/Content/Tab0"));
        Color32 unchosen = At(img, old.x + 10, old.y + old.height / 2);
        EXPECT_TRUE(Near(unchosen, kCard, 6)) << Show(unchosen);
    }

    Tap("Canvas/ExplainPanel/TitleScroll View/Viewport/Content/Tab1");
    {
        Image img = Shot("browser_countries");
        SceneObject* content = Canvas("ExplainPanel/Lists/CountryScroll View/Viewport/Content");
        ASSERT_GT(content->childCount(), 1);
        SceneObject* row = content->GetChild(1);
        ASSERT_GT(row->childCount(), 0);
        Rect card = OnScreen(row->GetChild(0));
        Color32 c = At(img, card.x + 6, card.y + card.height / 2);
        EXPECT_TRUE(Near(c, kCard, 6)) << Show(c);
    }
}
