#pragma once
// The category browser's scene drawn offscreen at 1280 x 720, for render tests of its screens:
// the GL context, the pipeline and the UI renderer installed on a fresh test world, the host
// bridge recorded, and small helpers to probe and keep the pictures. GLOBE_RENDER_KEEP=prefix
// keeps each Shot as prefix-<name>.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/AppComponents.h"
#include "app/startup/HostBridge.h"
#include "engine/assets/Assets.h"
#include "engine/core/SceneObject.h"
#include "engine/net/WebClient.h"
#include "engine/platform/Paths.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Texture.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIRenderer.h"
#include "tests/support/OffscreenGl.h"
#include "tests/support/SceneLookups.h"

namespace globe_test {

using namespace engine;  // the fixture is written in the engine's names, like its tests

constexpr int kW = 1280, kH = 720;
const Color32 kFrame{14, 47, 87, 255};       // the panel's deep blue over the scene
const Color32 kSelected{255, 224, 62, 255};  // the chosen tab
const Color32 kCard{255, 255, 255, 255};

inline bool Near(Color32 a, Color32 b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline std::string Show(Color32 c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

inline Rect OnScreen(SceneObject* o) {
    Canvas::ForceUpdateCanvases();
    return RectTransform::Of(o)->GetWorldRect();
}

class BrowserSceneRender : public ::testing::Test {
protected:
    // The test binary's own scratch folder under the build tree.
    virtual const char* ScratchName() const = 0;
    void SetUp() override {
        if (!globe_test::OffscreenGl(kW, kH).hasGL()) GTEST_SKIP() << "no GL ES 3 context could be created here";
        globe_test::OffscreenGl(kW, kH).MakeCurrent();
        RegisterAppComponents();
        tw = std::make_unique<TestWorld>();
        lookups = std::make_unique<globe_test::RecordSceneLookups>();
        Screen::width = kW;
        Screen::height = kH;
        // One folder a case: ctest runs the cases of a binary side by side, and one case's
        // clearing of a shared folder broke another's set-up.
        std::filesystem::path scratch = std::filesystem::path(GLOBE_TEST_BINARY_DIR) / ScratchName() /
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(scratch);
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

}  // namespace globe_test
