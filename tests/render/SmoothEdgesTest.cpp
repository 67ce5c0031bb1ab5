// Edges and text as they reach the screen: multisampled edges (resolved before every read-back),
// world-space labels left out when too small to read, and glyphs that keep their strokes when
// drawn smaller than their font size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Font.h"
#include "engine/render/GlyphAtlas.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/Lighting.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Renderer.h"
#include "engine/testing/TestWorld.h"
#include "tests/support/OffscreenGl.h"

using namespace engine;

namespace {
constexpr int kW = 320, kH = 240;

// Neither the globe's white nor the black behind it: a pixel the edge only partly covers.
bool Partial(Color32 c) {
    return c.r > 24 && c.r < 231;
}

// Rows through the middle of the globe drawn by the tests below.
constexpr int kRows = 11;
int PartialPixelsOnRows(const Image& img) {
    int n = 0;
    for (int r = 0; r < kRows; ++r)
        for (int x = 0; x < img.width; ++x) n += Partial(img.GetPixel(x, kH / 2 - 50 + r * 10)) ? 1 : 0;
    return n;
}

class SmoothEdges : public ::testing::Test {
protected:
    void SetUp() override {
        if (!globe_test::OffscreenGl(kW, kH).hasGL()) GTEST_SKIP() << "no GL ES 3 context could be created here";
        globe_test::OffscreenGl(kW, kH).MakeCurrent();
        RegisterRenderComponents();
        Screen::width = kW;
        Screen::height = kH;
        RenderSettings::skybox.reset();
        pipeline = RenderPipeline::Create(globe_test::OffscreenGl(kW, kH));
        ASSERT_TRUE(pipeline->isGL());
        RenderPipeline::Install(tw.world());
    }
    void TearDown() override {
        tw.world().DestroyAllRoots();
        pipeline.reset();
    }

    Camera* MakeCamera(Vector3 pos) {
        auto* go = tw.world().CreateObject("Main Camera");
        go->tag = "MainCamera";
        go->transform().localPosition = pos;
        auto* cam = go->AddComponent<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = Color::black();
        cam->farClipPlane = 200;
        return cam;
    }

    // A flat white globe of radius 10.
    void MakeGlobe() {
        auto* mr = tw.world().CreateObject("Earth")->AddComponent<MeshRenderer>();
        mr->mesh = Mesh::Builtin("sphere:10");
        auto white = std::make_shared<Material>("Unlit/Texture");
        white->SetColor("_Color", Color::white());
        mr->SetSharedMaterial(white);
    }

    TextMesh* MakeLabel(const char* name, const std::string& text, Vector3 pos, int fontSize, float characterSize) {
        auto* go = tw.world().CreateObject(name);
        go->transform().localPosition = pos;
        auto* tm = go->AddComponent<TextMesh>();
        tm->text = text;
        tm->fontSize = fontSize;
        tm->characterSize = characterSize;
        tm->anchor = TextAnchor::MiddleCenter;
        tm->alignment = TextAlignment::Center;
        return tm;
    }

    Image Draw() {
        pipeline->Invalidate();
        tw.Step();
        Image img;
        EXPECT_TRUE(pipeline->ReadScreen(img));
        return img;
    }

    // Brightest red over the rectangle.
    static int Brightest(const Image& img, int x0, int y0, int x1, int y1) {
        int best = 0;
        for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x)
                best = std::max<int>(best, img.GetPixel(x, y).r);
        return best;
    }

    TestWorld tw;
    std::unique_ptr<RenderPipeline> pipeline;
};
}  // namespace

TEST_F(SmoothEdges, TheGlobesLimbBlendsIntoTheBackgroundOnScreenInSnapshotsAndInTargetTextures) {
    EXPECT_EQ(pipeline->device().screenSamples(), 4);
    Camera* cam = MakeCamera(Vector3(0, 0, -30));
    MakeGlobe();

    Image screen = Draw();
    EXPECT_EQ(screen.GetPixel(kW / 2, kH / 2).r, 255);
    EXPECT_EQ(screen.GetPixel(2, 2).r, 0);
    // The limb crosses each row through the globe twice, and leaves pixels it only partly covers.
    EXPECT_GE(PartialPixelsOnRows(screen), kRows * 3 / 2);

    // A snapshot of the camera is resolved the same way, pixel for pixel.
    Image snap;
    ASSERT_TRUE(pipeline->CaptureCamera(*cam, snap));
    EXPECT_EQ(snap.pixels, screen.pixels);

    // So is a target texture that asks for samples: read back, and as another camera shows it.
    auto target = std::make_shared<RenderTexture>(kW, kH);
    target->antiAliasing = 4;
    cam->targetTexture = target;
    Image offscreen;
    pipeline->RenderCamera(*cam);
    ASSERT_TRUE(pipeline->ReadPixels(*target, offscreen));
    EXPECT_GE(PartialPixelsOnRows(offscreen), kRows * 3 / 2);
    EXPECT_EQ(offscreen.pixels, screen.pixels);
    cam->targetTexture.reset();

    // Without samples the same limb is a hard step: the probe above tells the two apart.
    pipeline->device().SetScreenSamples(1);
    Image hard = Draw();
    EXPECT_EQ(PartialPixelsOnRows(hard), 0);
    EXPECT_TRUE(tw.log().Contains("multisampling: off"));
}

TEST_F(SmoothEdges, MoreSamplesThanTheGlOffersFallBackToWhatItHasWithALogLine) {
    pipeline->device().SetScreenSamples(1 << 12);
    EXPECT_TRUE(tw.log().Contains("this GL offers"));
    EXPECT_GE(pipeline->device().screenSamples(), 1);
    MakeCamera(Vector3(0, 0, -30));
    MakeGlobe();
    Image screen = Draw();
    EXPECT_EQ(screen.GetPixel(kW / 2, kH / 2).r, 255);
    if (pipeline->device().screenSamples() > 1) {
        EXPECT_GE(PartialPixelsOnRows(screen), kRows * 3 / 2);
    }
}

TEST_F(SmoothEdges, ALabelTooSmallOnScreenIsLeftOutWhileANearOneIsDrawn) {
    MakeCamera(Vector3(0, 0, -30));
    // The same label three times: near and facing the camera, far away, and near but turned
    // almost edge-on, as a label lying on the globe looks close to its limb.
    TextMesh* nearLabel = MakeLabel("near", "中国", Vector3(-12, 0, 0), 48, 1.0f);
    TextMesh* farLabel = MakeLabel("far", "中国", Vector3(150, 0, 400), 48, 1.0f);
    TextMesh* edgeOn = MakeLabel("edge-on", "中国", Vector3(0, 0, 0), 48, 1.0f);
    edgeOn->transform().localRotation = Quaternion::Euler(0, 86, 0);
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    cam->farClipPlane = 1000;

    Image img = Draw();
    EXPECT_EQ(pipeline->stats().textsTooSmall, 2);
    auto around = [&](TextMesh* t, int half) {
        Vector3 s = cam->WorldToScreenPoint(t->transform().position());
        return Brightest(img, int(s.x) - half, int(s.y) - half, int(s.x) + half, int(s.y) + half);
    };
    EXPECT_GT(around(nearLabel, 20), 200);
    EXPECT_LT(around(farLabel, 6), 8);
    EXPECT_LT(around(edgeOn, 10), 8);

    // Turned to face the camera, the edge-on label is as big as the near one and shows.
    edgeOn->transform().localRotation = Quaternion::identity();
    img = Draw();
    EXPECT_EQ(pipeline->stats().textsTooSmall, 1);
    EXPECT_GT(around(edgeOn, 20), 200);
}

TEST_F(SmoothEdges, AGlyphDrawnFarBelowItsFontSizeKeepsItsStrokesWholeAndSteady) {
    Camera* cam = MakeCamera(Vector3(0, 0, -30));
    // Three horizontal strokes rasterised at 64 px, drawn about 6 px tall and tilted so that
    // they cross the screen's rows, as a label on the turning globe does.
    TextMesh* t = MakeLabel("strokes", "三", Vector3(0, 0, 0), 64, 0.14f);
    t->transform().localRotation = Quaternion::Euler(0, 0, 10);
    const float unitsPerScreenPixel = 2 * 30 * std::tan(30 * Mathf::Deg2Rad) / float(kH);
    struct Look {
        int weakestColumn = 255;  // the faintest of the glyph's middle columns at its brightest
        float steadiness = 0;     // least over most of the glyph's light as it moves by quarter pixels
    };
    auto look = [&] {
        Look l;
        int least = 1 << 30, most = 0;
        for (int k = 0; k < 4; ++k) {
            t->transform().localPosition = Vector3(1, 1, 0) * (float(k) * 0.25f * unitsPerScreenPixel);
            Image img = Draw();
            Vector3 c = cam->WorldToScreenPoint(Vector3(0, 0, 0));
            int light = 0;
            for (int y = int(c.y) - 12; y < int(c.y) + 12; ++y)
                for (int x = int(c.x) - 20; x < int(c.x) + 20; ++x) light += img.GetPixel(x, y).r;
            least = std::min(least, light);
            most = std::max(most, light);
            if (k == 0)
                for (int x = int(c.x) - 2; x <= int(c.x) + 2; ++x)
                    l.weakestColumn = std::min(l.weakestColumn, Brightest(img, x, int(c.y) - 10, x + 1, int(c.y) + 10));
        }
        l.steadiness = most > 0 ? float(least) / float(most) : 0;
        return l;
    };
    const Look mipmapped = look();
    EXPECT_GT(mipmapped.weakestColumn, 48) << "a stroke breaks";
    EXPECT_GT(mipmapped.steadiness, 0.9f) << "the glyph flickers as it moves";

    // Read from the full-size glyphs alone, the same strokes break up and flicker: the probes
    // above see the difference.
    GlyphAtlas& atlas = GlyphAtlas::Shared();
    atlas.texture()->mipmaps = false;
    atlas.texture()->filterMode = FilterMode::Bilinear;
    atlas.Clear();
    const Look plain = look();
    atlas.texture()->mipmaps = true;
    atlas.texture()->filterMode = FilterMode::Trilinear;
    atlas.Clear();
    EXPECT_LT(plain.weakestColumn, mipmapped.weakestColumn);
    EXPECT_LT(plain.steadiness, 0.8f);
}
