// The UI drawn offscreen, checked by the colour at known screen points.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/render/Camera.h"
#include "engine/render/Font.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/scene/SceneLoader.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIComponents.h"
#include "engine/ui/UIRenderer.h"
#include "tests/support/Interaction.h"
#include "tests/support/OffscreenGl.h"

using namespace engine;

namespace {
// Draws small UI scenes offscreen and compares single pixels, or counts of pixels, with the
// colours expected there. A fixture test places rectangles with the At that takes a name, sets up
// their components and calls Draw, which steps the world, renders it and fills shot; the At that
// takes x and y reads shot, so it means something only after Draw. Layout and picture both count y
// upwards from the bottom. The gallery test has no fixture and takes its picture through
// TestWorld's capture. Tests skip themselves where GL, or a font they need, is missing.
constexpr int kW = 640, kH = 360;

GraphicsContext& Gl() {
    return globe_test::OffscreenGl(1920, 1080);
}

::testing::AssertionResult Near(Color32 got, Color32 want, int tol = 24) {
    // Red, green and blue must each be within tol; alpha is not compared. With the default, {24,
    // 24, 24} still passes as black and {25, 0, 0} does not.
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << got << ", wanted " << want;
}

class UIRender : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Gl().hasGL()) GTEST_SKIP() << "no GL ES 3 context could be made here";
        Gl().MakeCurrent();
        RegisterUIComponents();
        Screen::width = kW;
        Screen::height = kH;
        pipeline = RenderPipeline::Create(Gl());
        ASSERT_TRUE(pipeline->isGL());
        // No camera: the pipeline clears the screen to black, the UI draws over it. No scaler:
        // one canvas unit is one pixel.
        canvasObject = tw.world().CreateObject("Canvas");
        canvas = canvasObject->AddComponent<Canvas>();
        canvas->UpdateLayout();
    }
    void TearDown() override {
        tw.world().DestroyAllRoots();
        // TearDown also runs after SetUp has skipped, when pipeline is still null; reset() accepts
        // that.
        pipeline.reset();
    }

    // The meaning of centre depends on the parent: without one it is measured from the canvas's
    // lower left corner, with one from the parent's centre. A child at {40, 0} in a frame centred
    // on (200, 180) is centred on (240, 180).
    RectTransform* At(const char* name, Vector2 centre, Vector2 size, SceneObject* parent = nullptr) {
        SceneObject* o = tw.world().CreateObject(name, parent ? parent : canvasObject);
        RectTransform* rt = RectTransform::Ensure(*o);
        if (parent) {
            rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        } else {
            rt->SetAnchors({0, 0}, {0, 0});
        }
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition(centre);
        return rt;
    }

    // One frame, then the picture.
    void Draw() {
        tw.Step();
        pipeline->Invalidate();
        pipeline->Frame();
        UIRenderer::Shared().DrawCurrentWorld(*pipeline);
        // ASSERT macros need a void function, so the picture is handed over in shot and not
        // returned.
        ASSERT_TRUE(pipeline->ReadScreen(shot));
    }
    Color32 At(int x, int y) const { return shot.GetPixel(x, y); }

    TestWorld tw;
    std::unique_ptr<RenderPipeline> pipeline;
    SceneObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
    Image shot;
};

// The frame covers x 150..250, y 130..230 and the picture x 90..390, y 30..330. All five probes
// lie inside the picture, so a black one can only come from the clipping.
TEST_F(UIRender, MaskClipsItsChildrenToItsRectangle) {
    RectTransform* frame = At("frame", {200, 180}, {100, 100});
    frame->gameObject()->AddComponent<UIImage>()->color = Color(1, 0, 0, 1);
    frame->gameObject()->AddComponent<Mask>()->showMaskGraphic = false;
    RectTransform* pic = At("picture", {40, 0}, {300, 300}, frame->gameObject());
    pic->gameObject()->AddComponent<UIImage>()->color = Color(0, 0, 1, 1);
    Draw();
    EXPECT_TRUE(Near(At(200, 180), {0, 0, 255}));  // inside the frame
    EXPECT_TRUE(Near(At(245, 225), {0, 0, 255}));
    EXPECT_TRUE(Near(At(260, 180), {0, 0, 0}));  // the picture reaches here, the frame does not
    EXPECT_TRUE(Near(At(200, 240), {0, 0, 0}));
    EXPECT_TRUE(Near(At(140, 120), {0, 0, 0}));
}

TEST_F(UIRender, RoundedImageCutsItsCornersAndDrawsOutlines) {
    RectTransform* solid = At("solid", {150, 180}, {200, 200});
    auto* a = solid->gameObject()->AddComponent<RoundedImage>();
    a->color = Color(0, 1, 0, 1);
    // The arcs are centred 60 px in from the sides, the lower left one at (110, 140). From there
    // (54, 84) is about 79 px away and cut off, while (70, 100) is about 57 px away and stays
    // filled.
    a->cornerRadius = 60;
    RectTransform* ring = At("ring", {450, 180}, {200, 200});
    auto* b = ring->gameObject()->AddComponent<RoundedImage>();
    b->color = Color(1, 1, 0, 1);
    b->cornerRadius = 40;
    b->outlineWidth = 12;
    Draw();
    // Solid: x 50..250, y 80..280.
    EXPECT_TRUE(Near(At(150, 180), {0, 255, 0}));
    EXPECT_TRUE(Near(At(53, 180), {0, 255, 0}));  // straight edge, just inside
    EXPECT_TRUE(Near(At(150, 277), {0, 255, 0}));
    EXPECT_TRUE(Near(At(54, 84), {0, 0, 0}));  // the corner is cut away
    EXPECT_TRUE(Near(At(246, 276), {0, 0, 0}));
    EXPECT_TRUE(Near(At(70, 100), {0, 255, 0}));  // inside the arc (about 25 px from its centre)
    // Ring: x 350..550; filled only 12 px inside the edge.
    EXPECT_TRUE(Near(At(450, 180), {0, 0, 0}));
    // The band on this side is x 350..362: this probe is in its middle, and the next, at 370, is 8
    // px past it in the empty inside.
    EXPECT_TRUE(Near(At(356, 180), {255, 255, 0}));
    EXPECT_TRUE(Near(At(370, 180), {0, 0, 0}));
    EXPECT_TRUE(Near(At(352, 82), {0, 0, 0}));
}

TEST_F(UIRender, GradientRunsAlongItsRotation) {
    RectTransform* box = At("box", {320, 180}, {300, 300});
    auto* g = box->gameObject()->AddComponent<RoundedImage>();
    g->cornerRadius = 0;
    g->gradient.enabled = true;
    g->gradient.rotation = -90;  // time 0 at the top
    // Time at height y is (330 - y) / 300. At y 255 that is 0.25, halfway from the red key to the
    // green one, hence {128, 128, 0}; y 105 gives 0.75, halfway from green to blue.
    g->gradient.keys = {{0, Color(1, 0, 0, 1)}, {0.5f, Color(0, 1, 0, 1)}, {1, Color(0, 0, 1, 1)}};
    Draw();
    // Box y 30..330: top red, middle green, bottom blue, and halfway between in between.
    EXPECT_TRUE(Near(At(320, 325), {255, 0, 0}, 30));
    EXPECT_TRUE(Near(At(320, 180), {0, 255, 0}, 30));
    EXPECT_TRUE(Near(At(320, 35), {0, 0, 255}, 30));
    EXPECT_TRUE(Near(At(320, 255), {128, 128, 0}, 30));
    EXPECT_TRUE(Near(At(320, 105), {0, 128, 128}, 30));
    // The same colour across each row.
    EXPECT_TRUE(Near(At(180, 255), At(460, 255), 4));
}

TEST_F(UIRender, ColourTagsColourTheirRunOfText) {
    if (!Font::Default()) GTEST_SKIP() << "no CJK font installed";
    RectTransform* rt = At("label", {320, 180}, {600, 200});
    auto* t = rt->gameObject()->AddComponent<Text>();
    t->fontSize = 90;
    t->color = Color(1, 1, 1, 1);
    t->alignment = TextAnchor::MiddleCenter;
    t->SetText("<color=#FF0000>红色</color><color=#00FF00>绿色</color>白");
    Draw();
    const float w = t->GetPreferredWidth("红色");
    // Left edge of the centred line. Five characters of about 90 px take some 450 of the 600
    // units, so the text stays on one line and starts near x 95.
    const int x0 = int(320 - t->preferredWidth() / 2);
    // Counts matching pixels in columns xa up to but not including xb, over rows 120..239, which
    // hold the line centred on y 180. Neighbouring ranges share no column.
    auto count = [&](int xa, int xb, auto pred) {
        int n = 0;
        for (int y = 120; y < 240; ++y)
            for (int x = xa; x < xb; ++x)
                if (pred(At(x, y))) ++n;
        return n;
    };
    // The thresholds pass over smoothed glyph edges: a half-covered red pixel on black has red
    // near 128 and counts for no colour.
    auto red = [](Color32 c) { return c.r > 180 && c.g < 80 && c.b < 80; };
    auto green = [](Color32 c) { return c.g > 180 && c.r < 80 && c.b < 80; };
    auto white = [](Color32 c) { return c.r > 180 && c.g > 180 && c.b > 180; };
    // Red and green runs are two full-width characters each, so w serves as the width of both.
    const int split = x0 + int(w);
    EXPECT_GT(count(x0, split, red), 300);
    EXPECT_EQ(count(x0, split, green), 0);
    EXPECT_GT(count(split, split + int(w), green), 300);
    EXPECT_EQ(count(split, split + int(w), red), 0);
    EXPECT_GT(count(split + int(w), kW, white), 100);
}

TEST_F(UIRender, SlicedImagesKeepTheirBorders) {
    // 30 x 30: a 10 px red border around a green centre.
    Image img(30, 30, Color32(0, 255, 0));
    // Texels 10..19 in both directions stay green; the rest form the border.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            if (x < 10 || x >= 20 || y < 10 || y >= 20) img.SetPixel(x, y, Color32(255, 0, 0));
    auto tex = Texture::FromImage(img, "border");
    // Point sampling without mipmaps keeps the stretched texels hard-edged, so probes near a
    // border read pure red or green and no blend.
    tex->filterMode = FilterMode::Point;
    tex->mipmaps = false;
    tex->wrapMode = TextureWrapMode::Clamp;
    auto sprite = Sprite::Create(tex, Rect(0, 0, 30, 30), {0.5f, 0.5f}, 100, "border");
    sprite->border = Vector4(10, 10, 10, 10);

    // The three images do not overlap: sliced y 175..325, simple y 20..140, and hollow far to the
    // right at x 430..610. Each probe therefore sees one image.
    RectTransform* sliced = At("sliced", {180, 250}, {300, 150});
    auto* s = sliced->gameObject()->AddComponent<UIImage>();
    s->SetSprite(sprite);
    s->type = UIImage::Type::Sliced;
    RectTransform* simple = At("simple", {180, 80}, {300, 120});
    simple->gameObject()->AddComponent<UIImage>()->SetSprite(sprite);
    RectTransform* hollow = At("hollow", {520, 180}, {180, 180});
    auto* h = hollow->gameObject()->AddComponent<UIImage>();
    h->SetSprite(sprite);
    h->type = UIImage::Type::Sliced;
    h->fillCenter = false;
    Draw();
    // Sliced, x 30..330, y 175..325: a 10 px border all round, the middle stretched.
    EXPECT_TRUE(Near(At(34, 250), {255, 0, 0}));
    EXPECT_TRUE(Near(At(45, 250), {0, 255, 0}));
    EXPECT_TRUE(Near(At(180, 321), {255, 0, 0}));
    EXPECT_TRUE(Near(At(180, 310), {0, 255, 0}));
    EXPECT_TRUE(Near(At(325, 180), {255, 0, 0}));
    // Simple, x 30..330: the border is stretched ten times.
    EXPECT_TRUE(Near(At(45, 80), {255, 0, 0}));
    // 300 px over 30 texels makes the left border 100 px wide, x 30..130, so 120 is still red. The
    // sliced image is already green at 45.
    EXPECT_TRUE(Near(At(120, 80), {255, 0, 0}));
    EXPECT_TRUE(Near(At(180, 80), {0, 255, 0}));
    // No centre: the border only.
    EXPECT_TRUE(Near(At(434, 180), {255, 0, 0}));
    // With the centre left out, the cleared black screen shows through.
    EXPECT_TRUE(Near(At(520, 180), {0, 0, 0}));
}

// The widget gallery, drawn at 1920 x 1080: saved for review and probed for its backdrop and
// its title.
TEST(UIGallery, DrawsTheGalleryScene) {
    if (!Gl().hasGL()) GTEST_SKIP() << "no GL ES 3 context could be made here";
    if (!Font::Default()) GTEST_SKIP() << "no CJK font installed";
    Gl().MakeCurrent();
    RegisterUIComponents();
    TestWorld tw;
    Screen::width = 1920;
    Screen::height = 1080;
    auto pipeline = RenderPipeline::Create(Gl());
    ASSERT_TRUE(tw.LoadScene("UIGallery"));
    tw.Step(3);
    CaptureResult captured = tw.Capture();
    ASSERT_TRUE(Succeeded(captured));
    // Refers into captured, which must live as long as shot is used.
    const Image& shot = captured.image;
    ASSERT_EQ(shot.width, 1920);
    ASSERT_EQ(shot.height, 1080);
    std::string err;
    const std::string out = std::string(GLOBE_TEST_BINARY_DIR) + "/ui_gallery.png";
    EXPECT_TRUE(shot.SavePng(out, err)) << err;
    // The page is not black, and the title row holds dark text on the light page.
    EXPECT_FALSE(Near(shot.GetPixel(960, 540), {0, 0, 0}, 10));
    int dark = 0;
    // With y counted upwards these rows lie 20 to 120 px below the top edge. The limit for blue is
    // higher, so dark bluish text counts too; 500 pixels are well under one percent of the 84,000
    // looked at.
    for (int y = 960; y < 1060; ++y)
        for (int x = 60; x < 900; ++x) {
            Color32 c = shot.GetPixel(x, y);
            if (c.r < 90 && c.g < 90 && c.b < 120) ++dark;
        }
    EXPECT_GT(dark, 500);
    tw.world().DestroyAllRoots();
}

}  // namespace
