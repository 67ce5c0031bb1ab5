// The model view drawn offscreen on the globe scene as it ships, opened by taps from the 3D list:
// the model lit by its light, the background the camera's solid colour, and the ambient
// occlusion darkening the crease where a tower rises from its base. Probes are placed where the
// model's own geometry lands on the screen. GLOBE_RENDER_KEEP=prefix keeps the pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/globe/CamRotateControl.h"
#include "app/main/MainManager.h"
#include "app/main/ViewSettings.h"
#include "app/ui/CanvasOverlay.h"
#include "app/ui/UI3D.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/UIRenderer.h"
#include "tests/engine/assets/AssetTestServer.h"
#include "tests/support/GlobeScene.h"
#include "tests/support/Interaction.h"
#include "tests/support/OffscreenGl.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
constexpr int kW = 1280, kH = 720;

int Luma(Color32 c) {
    return (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
}

class ModelViewRender : public ::testing::Test {
protected:
    void SetUp() override {
        GraphicsContext& gl = globe_test::OffscreenGl(kW, kH);
        if (!gl.hasGL()) GTEST_SKIP() << "no GL ES 3 context could be created here";
        gl.MakeCurrent();
        g.Prepare("ui-3d-render-test");
        fs::create_directories(g.scratch / "store");
        fs::create_directory_symlink(fs::absolute(fs::path(GLOBE_TEST_DATA_DIR) / "audioAndlrc"),
                                     g.scratch / "store" / "audioAndlrc");
        server = std::make_unique<assets_test::FolderServer>(g.scratch / "store");
        ViewSettings::Current().audioBase = server->Base() + "/audioAndlrc";
        pipeline = RenderPipeline::Create(gl);
        ASSERT_TRUE(pipeline->isGL());
        RenderPipeline::Install(g.tw->world());
        UIRenderer::Install();
        ASSERT_TRUE(g.Load());
    }
    void TearDown() override {
        if (g.tw) g.tw->world().DestroyAllRoots();
        pipeline.reset();
        server.reset();
    }

    Image Shot(const char* name) {
        g.tw->Step();
        Image img;
        EXPECT_TRUE(pipeline->ReadScreen(img));
        if (const char* keep = std::getenv("GLOBE_RENDER_KEEP")) {
            std::string err;
            img.SavePng(std::string(keep) + "-" + name + ".png", err);
        }
        return img;
    }
    // The 3D scene alone, without any canvas over it.
    Image Bare(const char* name) {
        std::vector<Canvas*> canvases;
        for (const auto& root : g.tw->world().roots()) root->GetComponentsInChildren(canvases);
        for (Canvas* c : canvases) c->SetEnabled(false);
        Image img = Shot(name);
        for (Canvas* c : canvases) c->SetEnabled(true);
        return img;
    }

    globe_test::GlobeScene g;
    std::unique_ptr<assets_test::FolderServer> server;
    std::unique_ptr<RenderPipeline> pipeline;
};

TEST_F(ModelViewRender, TheModelIsLitOnTheClearColourAndItsCreasesAreShaded) {
    TestWorld& tw = *g.tw;
    ASSERT_TRUE(Succeeded(tw.Tap("UIMain/btnMenuTopic")));
    ASSERT_TRUE(Succeeded(tw.Tap("UIMain/panelTopic/bg/btnLine")));
    tw.WaitFrames(30);
    // The first route plays with the side list put away; its end button brings it back.
    ASSERT_TRUE(Succeeded(tw.Tap("UIMain/btnEndAni")));
    tw.WaitFrames(30);
    // The ended route lays its picture over the screen; the model view puts it away with the
    // rest of the globe view.
    ASSERT_TRUE(CanvasOverlay::Instance->rawImage->enabled());
    ASSERT_TRUE(Succeeded(tw.Tap("UIMain/panelList/bg/panelLine/btn3D")));
    tw.WaitFrames(30);
    // The Empire State Building: axis-aligned blocks, each set back from the one below.
    ASSERT_TRUE(Succeeded(tw.TapText("帝国大厦")));
    MainManager* mm = g.mm;
    SceneObject* model = nullptr;
    ASSERT_TRUE(g.StepUntil([&] { return (model = mm->modelParent->gameObject()->FindChildOptional("MG_DGDS")); }));
    tw.WaitFrames(60);

    // A still camera above and to the +X -Z side: it sees the +X face, which the model light
    // reaches, and the -Z face, which only a little of the globe's light reaches.
    Camera* cam = Camera::main();
    auto* rotate = cam->gameObject()->GetComponent<CamRotateControl>();
    rotate->IsModleContinuousRotate = false;
    rotate->velocityX = 315;
    rotate->velocityY = 20;
    rotate->distance = 22;
    Shot("model_view");
    auto at = [&](float x, float y, float z) {
        const Vector3 s = cam->WorldToScreenPoint(model->transform().TransformPoint(Vector3(x, y, z)));
        return std::pair{int(s.x), int(s.y)};
    };

    ASSERT_TRUE(pipeline->features()[1]->isActive()) << "the panel switches ambient occlusion on";
    const Image withAo = Bare("model_view-ao");
    pipeline->features()[1]->SetActive(false);
    const Image withoutAo = Bare("model_view-no-ao");
    pipeline->features()[1]->SetActive(true);

    // Off the model: the camera's clear colour, untouched by the occlusion.
    const Color32 clear = Color32(cam->backgroundColor);
    for (const Image* img : {&withAo, &withoutAo}) {
        const Color32 c = img->GetPixel(60, kH / 2);
        EXPECT_LE(std::abs(c.r - clear.r) + std::abs(c.g - clear.g) + std::abs(c.b - clear.b), 6) << c;
    }

    // The main block's stone on its lit and its shaded side.
    const auto [lx, ly] = at(1.2f, 4, 0);
    const auto [sx, sy] = at(0.45f, 4, -0.9f);
    const Color32 lit = withoutAo.GetPixel(lx, ly), shade = withoutAo.GetPixel(sx, sy);
    EXPECT_GT(Luma(lit), Luma(shade) + 25) << "lit " << lit << " shaded " << shade;
    EXPECT_GT(std::abs(Luma(shade) - Luma(clear)), 10) << "the shaded side still stands out: " << shade;
    // Where the tower's +X wall rises from the base's roof the occlusion darkens a band a pixel
    // or two wide (its samples are scattered per pixel): the most it darkens around the crease,
    // against the same around a point in the middle of the flat wall, which it leaves alone.
    auto darkest = [&](std::pair<int, int> p) {
        int most = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                most = std::max(most, Luma(withoutAo.GetPixel(p.first + dx, p.second + dy)) -
                                          Luma(withAo.GetPixel(p.first + dx, p.second + dy)));
        return most;
    };
    EXPECT_GE(darkest(at(1.2f, 1.2f, 0)), 10) << "the crease is no darker with ambient occlusion";
    EXPECT_LE(darkest(at(1.2f, 4, 0)), 3) << "the flat wall is darkened too";
}

}  // namespace
