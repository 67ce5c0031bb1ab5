// Offscreen GL drawing, checked by probing pixels at known screen points.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Font.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/Lighting.h"
#include "engine/render/Model.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Renderer.h"
#include "engine/testing/TestWorld.h"
#include "tests/support/OffscreenGl.h"
#include "tests/support/PixelCompare.h"

using namespace engine;

namespace {
constexpr int kW = 320, kH = 240;

GraphicsContext& Gl() {
    return globe_test::OffscreenGl(kW, kH);
}

// The band colours of data/textures/render_check_globe.png (north half; the south is half as bright).
Color32 Band(int centreLongitude) {
    switch (centreLongitude) {
        case -180:
        case 180:
            return {255, 0, 255};
        case -135:
            return {128, 0, 255};
        case -90:
            return {0, 0, 255};
        case -45:
            return {0, 255, 255};
        case 0:
            return {255, 0, 0};
        case 45:
            return {255, 255, 0};
        case 90:
            return {0, 255, 0};
        case 135:
            return {255, 128, 0};
    }
    return {};
}

Color32 Half(Color32 c) {
    return Color32(uint8_t(c.r / 2), uint8_t(c.g / 2), uint8_t(c.b / 2));
}

::testing::AssertionResult Near(Color32 got, Color32 want, int tolerance = 12) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << got << ", wanted " << want;
}

class RenderProbe : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Gl().hasGL())
            GTEST_SKIP() << "no GL ES 3 context could be created here (SDL offscreen and EGL pbuffer both failed)";
        Gl().MakeCurrent();
        RegisterRenderComponents();
        Screen::width = kW;
        Screen::height = kH;
        RenderSettings::ambientLight = Color(0, 0, 0, 1);
        RenderSettings::skybox.reset();
        pipeline = RenderPipeline::Create(Gl());
        ASSERT_TRUE(pipeline->isGL());
        RenderPipeline::Install(tw.world());
    }
    void TearDown() override {
        tw.world().DestroyAllRoots();
        pipeline.reset();
        RenderSettings::ambientLight = Color(0.2f, 0.2f, 0.2f, 1);
    }

    Camera* MakeCamera(Vector3 pos, CameraClearFlags clear, Color background = Color::black()) {
        auto* go = tw.world().CreateObject("Main Camera");
        go->tag = "MainCamera";
        go->transform().localPosition = pos;
        auto* cam = go->AddComponent<Camera>();
        cam->clearFlags = clear;
        cam->backgroundColor = background;
        cam->farClipPlane = 200;
        return cam;
    }

    // A light shining along +Z: straight onto what a camera looking along +Z sees.
    void MakeLight() { tw.world().CreateObject("Light")->AddComponent<Light>(); }

    Image Draw() {
        tw.Step();
        Image img;
        EXPECT_TRUE(pipeline->ReadScreen(img));
        return img;
    }

    Color32 At(const Image& img, Vector3 screen) { return img.GetPixel(int(screen.x), int(screen.y)); }

    TestWorld tw;
    std::unique_ptr<RenderPipeline> pipeline;
};

Vector3 LonLat(float lon, float lat, float r = 10.0f) {
    float lo = lon * Mathf::Deg2Rad, la = lat * Mathf::Deg2Rad;
    return Vector3(std::cos(la) * std::cos(lo), std::sin(la), std::cos(la) * std::sin(lo)) * r;
}
}  // namespace

TEST_F(RenderProbe, TheGlobeTextureFacesTheCameraTheRightWayRound) {
    Camera* cam = MakeCamera(Vector3(0, 0, -30), CameraClearFlags::SolidColor);
    MakeLight();
    auto* earth = tw.world().CreateObject("Earth");
    auto* mr = earth->AddComponent<MeshRenderer>();
    mr->mesh = Mesh::Builtin("sphere:10");
    auto mat = std::make_shared<Material>("Globe");
    mat->SetTexture("_MainTex", Texture::Load("textures/render_check_globe.png"));
    mr->SetSharedMaterial(mat);

    // The camera looks along +Z at the side of the globe that faces -Z: longitude -90 when
    // unturned. Euler(0, 90, 0) turns +X (longitude 0) onto -Z, and so on.
    struct Case {
        float turnY;
        int centreLongitude;
    };
    const Case cases[] = {{0, -90}, {90, 0}, {180, 90}, {270, 180}, {45, -45}};
    for (const Case& c : cases) {
        earth->transform().localRotation = Quaternion::Euler(0, c.turnY, 0);
        Image img = Draw();
        SCOPED_TRACE("turned " + std::to_string(int(c.turnY)));
        // Just north of the centre: the band's full colour (lit head-on).
        Vector3 north =
            cam->WorldToScreenPoint(earth->transform().TransformPoint(LonLat(float(c.centreLongitude), 20)));
        EXPECT_NEAR(north.x, kW / 2.0f, 1.0f);
        EXPECT_TRUE(Near(At(img, north), Band(c.centreLongitude), 40));
        // South of the equator the picture is darker: the map is not upside down.
        Vector3 south =
            cam->WorldToScreenPoint(earth->transform().TransformPoint(LonLat(float(c.centreLongitude), -20)));
        EXPECT_LT(south.y, north.y);
        EXPECT_TRUE(Near(At(img, south), Half(Band(c.centreLongitude)), 40));
        // East lies to the right: the map is not mirrored.
        int east = c.centreLongitude + 45 > 180 ? c.centreLongitude + 45 - 360 : c.centreLongitude + 45;
        Vector3 e = cam->WorldToScreenPoint(earth->transform().TransformPoint(LonLat(float(east), 10)));
        EXPECT_GT(e.x, north.x + 20);
        Color32 shade = At(img, e);
        Color32 want = Band(east);
        // Lambert falls off away from the centre; compare the hue, not the brightness.
        float k = float(std::max({shade.r, shade.g, shade.b})) / 255.0f;
        EXPECT_GT(k, 0.4f);
        EXPECT_TRUE(Near(shade, Color32(uint8_t(want.r * k), uint8_t(want.g * k), uint8_t(want.b * k)), 40));
    }
}

// The surfaces' shaders go through all four light slots every time: a light that goes out
// must leave its slot with nothing in it, or the side it lit stays lit (and the city lights
// there stay off). One light from the left, a second from the right that comes and goes.
TEST_F(RenderProbe, ALightThatGoesOutLeavesTheSideItLitAsBefore) {
    RenderSettings::ambientLight = Color(0.1f, 0.1f, 0.1f, 1);
    MakeCamera(Vector3(0, 0, -30), CameraClearFlags::SolidColor);
    auto shining = [&](const char* name, float turnY) {
        auto* go = tw.world().CreateObject(name);
        go->transform().localRotation = Quaternion::Euler(0, turnY, 0);
        go->AddComponent<Light>();
        return go;
    };
    shining("from the left", 90);  // along +X: onto the side facing -X, the left of the screen
    auto* earth = tw.world().CreateObject("Earth");
    earth->AddComponent<MeshRenderer>()->mesh = Mesh::Builtin("sphere:10");
    const Vector3 left(kW / 2 - 50, kH / 2, 0), right(kW / 2 + 50, kH / 2, 0);
    for (const char* shader : {"Globe/Far", "Globe", "Standard"}) {
        SCOPED_TRACE(shader);
        auto mat = std::make_shared<Material>(shader);
        mat->SetTexture("_NightMap", Texture::Load("textures/render_check_globe.png"));
        mat->SetColor("_NightColor", Color(1, 1, 1, 1));
        earth->GetComponent<MeshRenderer>()->SetSharedMaterial(mat);
        const Image before = Draw();
        auto* second = shining("from the right", -90);
        const Image both = Draw();
        // Mirrored lights: the right lit as the left is.
        EXPECT_TRUE(Near(At(both, right), At(both, left), 8)) << "the second light reaches the right";
        EXPECT_FALSE(Near(At(before, right), At(both, right), 30)) << "the right was dark before";
        second->SetActive(false);
        const Image after = Draw();
        EXPECT_TRUE(Near(At(after, right), At(before, right), 2)) << "the right as it was";
        EXPECT_TRUE(Near(At(after, left), At(before, left), 2)) << "the left as it was";
        tw.world().Destroy(second);
        tw.Step();
    }
}

TEST_F(RenderProbe, SpritesDrawInSortingOrderWhateverTheirDistance) {
    MakeCamera(Vector3(0, 0, -10), CameraClearFlags::SolidColor);
    auto atlas = SpriteAtlas::Find("renderCheck");
    ASSERT_TRUE(atlas);
    auto* near = tw.world().CreateObject("near")->AddComponent<SpriteRenderer>();
    near->sprite = atlas->GetSprite("red");
    near->transform().localPosition = Vector3(0, 0, -2);  // nearer the camera
    auto* far = tw.world().CreateObject("far")->AddComponent<SpriteRenderer>();
    far->sprite = atlas->GetSprite("blue");
    far->transform().localPosition = Vector3(0.5f, 0, 2);

    Color32 red(230, 30, 30), blue(30, 60, 230);
    near->sortingOrder = 0;
    far->sortingOrder = 1;
    Image img = Draw();
    EXPECT_TRUE(Near(img.GetPixel(kW / 2, kH / 2), blue)) << "the higher order draws on top";

    near->sortingOrder = 2;
    img = Draw();
    EXPECT_TRUE(Near(img.GetPixel(kW / 2, kH / 2), red));

    // Same order: the nearer one is drawn last.
    near->sortingOrder = far->sortingOrder = 0;
    img = Draw();
    EXPECT_TRUE(Near(img.GetPixel(kW / 2, kH / 2), red));

    far->flipX = true;
    far->color = Color(1, 1, 1, 0.5f);  // half transparent over black
    near->SetEnabled(false);
    img = Draw();
    EXPECT_TRUE(Near(img.GetPixel(kW / 2, kH / 2), Color32(15, 30, 115)));
}

TEST_F(RenderProbe, LinesAndTextDrawWhereTheyStand) {
    if (!Font::Default()) GTEST_SKIP() << "no CJK font installed (fonts-wqy-microhei)";
    Camera* cam = MakeCamera(Vector3(0, 0, -10), CameraClearFlags::SolidColor);
    auto* line = tw.world().CreateObject("line")->AddComponent<LineRenderer>();
    line->positions = {{-5, -2, 0}, {-1, -2, 0}};
    line->startWidth = line->endWidth = 0.4f;
    line->startColor = line->endColor = Color::yellow();
    auto* zh = tw.world().CreateObject("zh")->AddComponent<TextMesh>();
    zh->text = "中文";
    zh->anchor = TextAnchor::MiddleCenter;
    zh->characterSize = 0.25f;
    zh->transform().localPosition = Vector3(3, 2, 0);
    auto* en = tw.world().CreateObject("en")->AddComponent<TextMesh>();
    en->text = "Globe";
    en->anchor = TextAnchor::MiddleCenter;
    en->color = Color::green();
    en->characterSize = 0.25f;
    en->transform().localPosition = Vector3(3, -2, 0);
    Image img = Draw();

    auto count = [&](Vector3 worldMin, Vector3 worldMax, auto pred) {
        Vector3 a = cam->WorldToScreenPoint(worldMin), b = cam->WorldToScreenPoint(worldMax);
        int n = 0;
        for (int y = int(std::min(a.y, b.y)); y <= int(std::max(a.y, b.y)); ++y)
            for (int x = int(std::min(a.x, b.x)); x <= int(std::max(a.x, b.x)); ++x) n += pred(img.GetPixel(x, y));
        return n;
    };
    auto lit = [](Color32 c) { return c.r + c.g + c.b > 150; };
    auto yellow = [](Color32 c) { return c.r > 200 && c.g > 200 && c.b < 60; };
    EXPECT_GT(count({-4.5f, -2.1f, 0}, {-1.5f, -1.9f, 0}, yellow), 30);
    EXPECT_EQ(count({-4.5f, 0.5f, 0}, {-1.5f, 1.5f, 0}, lit), 0) << "nothing above the line";
    EXPECT_GT(count({2, 1.5f, 0}, {4, 2.5f, 0}, lit), 40) << "the Chinese text";
    EXPECT_GT(count({2, -2.5f, 0}, {4, -1.5f, 0}, [](Color32 c) { return c.g > 120 && c.r < 80; }), 20)
        << "the green text";
    EXPECT_EQ(count({2, -0.5f, 0}, {4, 0.5f, 0}, lit), 0) << "nothing between the two texts";
}

TEST_F(RenderProbe, RotationTurnsTheSkybox) {
    MakeCamera(Vector3::zero(), CameraClearFlags::Skybox);
    auto sky = std::make_shared<Material>("Skybox/Panoramic");
    sky->SetTexture("_MainTex", Texture::Load("textures/render_check_globe.png"));
    RenderSettings::skybox = sky;
    // A little above the horizon: the picture's northern (bright) half.
    const int x = kW / 2, y = kH / 2 + 20;
    struct Case {
        float rotation;
        int band;
    };
    // Straight ahead (+Z) is the middle of the picture; the sky turned by +90 like a
    // transform's Y angle brings what was on the left (-X, longitude -90) to the front.
    const Case cases[] = {{0, 0}, {90, -90}, {-90, 90}, {180, 180}, {45, -45}};
    for (const Case& c : cases) {
        sky->SetFloat("_Rotation", c.rotation);
        Image img = Draw();
        EXPECT_TRUE(Near(img.GetPixel(x, y), Band(c.band), 30)) << "_Rotation " << c.rotation;
    }
    RenderSettings::skybox.reset();
}

// The sky is a picture on a sphere around the camera: every view direction shows the
// picture's longitude and latitude, up and down, behind, and an object far beyond the sky's
// own distance still hides it.
TEST_F(RenderProbe, TheSkyShowsThePictureInEveryDirection) {
    Camera* cam = MakeCamera(Vector3(5, -3, 7), CameraClearFlags::Skybox);
    auto sky = std::make_shared<Material>("Skybox/Panoramic");
    sky->SetTexture("_MainTex", Texture::Load("textures/render_check_globe.png"));
    RenderSettings::skybox = sky;
    struct Case {
        Vector3 euler;
        Color32 want;
    };
    // Euler X turns the view down; the south half of the picture is half as bright.
    const Case cases[] = {
        {{-30, 0, 0}, Band(0)},     {{30, 0, 0}, Half(Band(0))},       {{-30, 90, 0}, Band(90)},
        {{-30, 135, 0}, Band(135)}, {{30, -135, 0}, Half(Band(-135))}, {{-30, 180, 0}, Band(180)},
        {{-30, -45, 0}, Band(-45)},
    };
    for (const Case& c : cases) {
        cam->transform().localRotation = Quaternion::Euler(c.euler.x, c.euler.y, c.euler.z);
        Image img = Draw();
        EXPECT_TRUE(Near(img.GetPixel(kW / 2, kH / 2), c.want, 30)) << "looking at " << c.euler;
    }
    cam->transform().localRotation = Quaternion::identity();
    auto* wall = tw.world().CreateObject("far")->AddComponent<MeshRenderer>();
    wall->mesh = Mesh::Builtin("quad");
    auto red = std::make_shared<Material>("Unlit/Texture");
    red->SetColor("_Color", Color::red());
    wall->SetSharedMaterial(red);
    wall->transform().localPosition = Vector3(5, -3, 7 + 190);
    wall->transform().localScale = Vector3(60, 60, 1);
    EXPECT_TRUE(Near(Draw().GetPixel(kW / 2, kH / 2), Color32(255, 0, 0)));
    RenderSettings::skybox.reset();
}

TEST_F(RenderProbe, CaptureWritesAPngThatDecodesToTheScreen) {
    Camera* cam = MakeCamera(Vector3(0, 0, -10), CameraClearFlags::SolidColor, Color(0, 0, 1, 1));
    auto* quad = tw.world().CreateObject("top")->AddComponent<MeshRenderer>();
    quad->mesh = Mesh::Builtin("quad");
    auto red = std::make_shared<Material>("Unlit/Texture");
    red->SetColor("_Color", Color::red());
    quad->SetSharedMaterial(red);
    quad->transform().localPosition = Vector3(0, 3, 0);
    quad->transform().localScale = Vector3(20, 2, 1);
    Image screen = Draw();
    Vector3 top = cam->WorldToScreenPoint(Vector3(0, 3, 0));
    ASSERT_GT(top.y, kH / 2.0f);  // screen points count up from the bottom
    EXPECT_TRUE(Near(At(screen, top), Color32(255, 0, 0)));

    auto path = std::filesystem::path(GLOBE_TEST_BINARY_DIR) / "render_capture_test.png";
    std::string err;
    ASSERT_TRUE(screen.SavePng(path.string(), err)) << err;
    Image back;
    ASSERT_TRUE(Image::Load(path.string(), back, err)) << err;
    EXPECT_EQ(back.width, kW);
    EXPECT_EQ(back.height, kH);
    EXPECT_EQ(back.pixels, screen.pixels);  // the red band is still in the upper half
    std::filesystem::remove(path);

    // A snapshot of one camera, without drawing the screen.
    Image snap;
    ASSERT_TRUE(pipeline->CaptureCamera(*cam, snap));
    EXPECT_EQ(snap.pixels, screen.pixels);
}

TEST_F(RenderProbe, ACameraDrawsIntoItsTargetTextureAndOthersShowIt) {
    // An offscreen camera sees a green quad on dark red...
    auto* offGo = tw.world().CreateObject("Offscreen");
    offGo->transform().localPosition = Vector3(100, 0, -10);
    auto* off = offGo->AddComponent<Camera>();
    off->clearFlags = CameraClearFlags::SolidColor;
    off->backgroundColor = Color(0.5f, 0, 0, 1);
    off->targetTexture = std::make_shared<RenderTexture>(64, 64);
    auto* q = tw.world().CreateObject("q")->AddComponent<MeshRenderer>();
    q->mesh = Mesh::Builtin("quad");
    auto green = std::make_shared<Material>("Unlit/Texture");
    green->SetColor("_Color", Color::green());
    q->SetSharedMaterial(green);
    q->transform().localPosition = Vector3(100, 0, 0);
    q->transform().localScale = Vector3(2, 2, 1);

    // ...and the screen camera shows that texture on a big quad.
    MakeCamera(Vector3(0, 0, -10), CameraClearFlags::SolidColor);
    auto* screenQuad = tw.world().CreateObject("screen")->AddComponent<MeshRenderer>();
    screenQuad->mesh = Mesh::Builtin("quad");
    auto shows = std::make_shared<Material>("Unlit/Texture");
    shows->SetTexture("_MainTex", off->targetTexture);
    screenQuad->SetSharedMaterial(shows);
    screenQuad->transform().localScale = Vector3(8, 8, 1);

    Image screen = Draw();
    Image target;
    ASSERT_TRUE(pipeline->ReadPixels(*off->targetTexture, target));
    EXPECT_TRUE(Near(target.GetPixel(32, 32), Color32(0, 255, 0)));
    EXPECT_TRUE(Near(target.GetPixel(2, 2), Color32(128, 0, 0)));
    EXPECT_TRUE(Near(screen.GetPixel(kW / 2, kH / 2), Color32(0, 255, 0)));
    EXPECT_TRUE(Near(screen.GetPixel(kW / 2 + 45, kH / 2 + 45), Color32(128, 0, 0)));
}

TEST_F(RenderProbe, GlowAmbientOcclusionAndPostProcessingChangeThePicture) {
    Camera* cam = MakeCamera(Vector3(0, 0, -30), CameraClearFlags::SolidColor);
    MakeLight();
    auto* earth = tw.world().CreateObject("Earth");
    auto* mr = earth->AddComponent<MeshRenderer>();
    mr->mesh = Mesh::Builtin("sphere:10");
    auto white = std::make_shared<Material>("Standard");
    mr->SetSharedMaterial(white);
    auto* glow = earth->AddComponent<HighlightEffect>();
    glow->glowWidth = 6;
    glow->glowColor = Color(0, 1, 0, 1);

    // The silhouette's right edge: where the camera's line of sight grazes the sphere.
    Vector3 edge = cam->WorldToScreenPoint(Vector3(std::sqrt(100.0f - 100.0f / 9.0f), 0, -10.0f / 3.0f));
    auto greenOutside = [&](const Image& img) {
        int n = 0;
        for (int dx = 1; dx <= 6; ++dx) n += img.GetPixel(int(edge.x) + dx, int(edge.y)).g > 60;
        return n;
    };
    EXPECT_GE(greenOutside(Draw()), 3) << "the glow shows outside the silhouette";
    // Whichever way the globe is turned (its seam in view or on the rim), the glow lies only
    // outside the silhouette and fades outward.
    const float inner = cam->WorldToScreenPoint(Vector3(0, 0, -10)).x;
    for (float yaw : {0.0f, 60.0f, 90.0f, 180.0f, 270.0f}) {
        earth->transform().localRotation = Quaternion::Euler(0, yaw, 0);
        Image img = Draw();
        int greenInside = 0;
        for (int y = 0; y < kH; y += 2)
            for (int x = 0; x < kW; x += 2) {
                const float dx = float(x) - inner, dy = float(y) - edge.y;
                if (std::sqrt(dx * dx + dy * dy) > edge.x - inner - 3) continue;
                Color32 c = img.GetPixel(x, y);
                greenInside += c.g > c.r + 60;
            }
        EXPECT_EQ(greenInside, 0) << "turned " << yaw;
        EXPECT_GT(img.GetPixel(int(edge.x) + 1, int(edge.y)).g, img.GetPixel(int(edge.x) + 5, int(edge.y)).g)
            << "turned " << yaw;
    }
    glow->SetEnabled(false);
    EXPECT_EQ(greenOutside(Draw()), 0);
    Image img;

    // Post-processing: a volume that drains the colour from the picture.
    auto* volume = tw.world().CreateObject("PostProcessing")->AddComponent<PostProcessVolume>();
    volume->saturation = 0;
    white->SetColor("_Color", Color(1, 0, 0, 1));
    img = Draw();
    Color32 c = img.GetPixel(kW / 2, kH / 2);
    EXPECT_NEAR(c.r, c.g, 3) << "grey, not red";
    volume->gameObject()->SetActive(false);
    img = Draw();
    EXPECT_TRUE(Near(img.GetPixel(kW / 2, kH / 2), Color32(255, 0, 0), 20));

    // Ambient occlusion darkens where a box meets the globe, and nowhere on open ground.
    white->SetColor("_Color", Color::white());
    auto* box = tw.world().CreateObject("box")->AddComponent<MeshRenderer>();
    box->mesh = Mesh::Builtin("cube");
    box->SetSharedMaterial(white);
    box->transform().localPosition = Vector3(0, 0, -10.5f);
    box->transform().localScale = Vector3(3, 3, 3);
    Image plain = Draw();
    auto* ao = dynamic_cast<AmbientOcclusionFeature*>(pipeline->features()[1].get());
    ASSERT_TRUE(ao);
    ao->radius = 2.0f;
    ao->SetActive(true);
    Image occluded = Draw();
    int darker = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) darker += occluded.GetPixel(x, y).r + 8 < plain.GetPixel(x, y).r;
    EXPECT_GT(darker, 50);
    EXPECT_TRUE(Near(occluded.GetPixel(kW / 2, kH / 2 + 60), plain.GetPixel(kW / 2, kH / 2 + 60), 6));
}

TEST_F(RenderProbe, AGltfModelShowsItsPictureUprightFromTheFront) {
    Camera* cam = MakeCamera(Vector3(0.5f, 0.5f, -6), CameraClearFlags::SolidColor);
    MakeLight();
    auto model = ModelAsset::Load("models/render_check_quad.gltf");
    ASSERT_TRUE(model);
    tw.world().Attach(model->Instantiate());
    Image img = Draw();
    // The quad (0..1 square at z = -2.5) faces the camera: not culled, red on top, blue below.
    EXPECT_TRUE(Near(At(img, cam->WorldToScreenPoint(Vector3(0.5f, 0.8f, -2.5f))), Color32(255, 0, 0), 30));
    EXPECT_TRUE(Near(At(img, cam->WorldToScreenPoint(Vector3(0.5f, 0.2f, -2.5f))), Color32(0, 0, 255), 30));

    // Mirrored by a negative scale, it still shows its front.
    SceneObject* root = tw.world().Find(model->name);
    ASSERT_TRUE(root);
    root->transform().localScale = Vector3(-1, 1, 1);
    img = Draw();
    EXPECT_TRUE(Near(At(img, cam->WorldToScreenPoint(Vector3(-0.5f, 0.8f, -2.5f))), Color32(255, 0, 0), 30));
}

TEST_F(RenderProbe, TheOverlayDrawsOnTopInPixelsAndKeepsToItsClip) {
    MakeCamera(Vector3(0, 0, -10), CameraClearFlags::SolidColor, Color(0, 0, 1, 1));
    OverlayBatch& ui = pipeline->overlay();
    const Rect clip(0, 0, 100, 240);
    ui.AddRect(Rect(50, 100, 100, 40), Rect(0, 0, 1, 1), Color32(255, 0, 0), nullptr, nullptr, &clip);
    ui.AddRect(Rect(200, 20, 40, 40), Rect(0, 0, 1, 1), Color32(0, 255, 0, 128), nullptr);
    Image img = Draw();
    EXPECT_TRUE(Near(img.GetPixel(60, 110), Color32(255, 0, 0)));    // inside rect and clip
    EXPECT_TRUE(Near(img.GetPixel(120, 110), Color32(0, 0, 255)));   // inside rect, outside clip
    EXPECT_TRUE(Near(img.GetPixel(60, 150), Color32(0, 0, 255)));    // above the rect: y counts up
    EXPECT_TRUE(Near(img.GetPixel(220, 40), Color32(0, 128, 127)));  // half green over blue
    ui.Clear();
    img = Draw();
    EXPECT_TRUE(Near(img.GetPixel(60, 110), Color32(0, 0, 255)));
}

TEST_F(RenderProbe, TheCheckSceneDrawsEveryPart) {
    ASSERT_TRUE(tw.LoadScene("RenderCheck")) << tw.log().Joined();
    Image img = Draw();
    EXPECT_FALSE(tw.log().ContainsError("")) << tw.log().Joined();
    Camera* cam = Camera::main();
    ASSERT_TRUE(cam);
    // The globe is turned by 90: red (longitude 0) faces the camera.
    Vector3 centre = cam->WorldToScreenPoint(Vector3(0, 2, -std::sqrt(96.0f)));
    Color32 c = At(img, centre);
    EXPECT_GT(c.r, 150);
    EXPECT_LT(c.g, 60);
    EXPECT_LT(c.b, 60);
    // The front sprite (blue, higher order) covers the back one where they overlap.
    SceneObject* front = tw.world().Find("Sprites/Front");
    ASSERT_TRUE(front);
    Vector3 f = cam->WorldToScreenPoint(front->transform().position());
    Color32 s = At(img, f);
    EXPECT_GT(s.b, 150);
    EXPECT_LT(s.r, 80);
}

namespace {
// PNG bytes of a w x h picture with `channels` bytes a pixel, top row first.
std::vector<uint8_t> Png(int w, int h, int channels, const std::vector<uint8_t>& rows) {
    std::vector<uint8_t> png;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            auto* out = static_cast<std::vector<uint8_t>*>(ctx);
            out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &png, w, h, channels, rows.data(), w * channels);
    return png;
}
}  // namespace

// Pictures decoded on the workers: a grey one kept at one byte a pixel draws grey and opaque,
// and a red and blue checkerboard drawn far smaller than it is shows the average of the mip
// levels the workers built (a missing or wrong chain draws black, or red or blue).
TEST_F(RenderProbe, WorkerDecodedPicturesDrawGreyAndMinifiedAsTheyShould) {
    Camera* cam = MakeCamera(Vector3(0, 0, -10), CameraClearFlags::SolidColor, Color(0, 1, 0, 1));
    auto quad = [&](const char* name, std::shared_ptr<Texture> t, Vector3 at, float size) {
        auto* r = tw.world().CreateObject(name)->AddComponent<MeshRenderer>();
        r->mesh = Mesh::Builtin("quad");
        auto m = std::make_shared<Material>("Unlit/Texture");
        m->SetMainTexture(std::move(t));
        r->SetSharedMaterial(m);
        r->transform().localPosition = at;
        r->transform().localScale = Vector3(size, size, 1);
    };
    auto grey = Texture::FromEncodedBytesAsync(Png(8, 8, 1, std::vector<uint8_t>(64, 200)), "grey");
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->format(), TextureFormat::Gray8);
    quad("grey", grey, Vector3(-3, 0, 0), 3);

    std::vector<uint8_t> checker(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &checker[size_t(y * 64 + x) * 4];
            const bool red = (x + y) % 2 == 0;
            p[0] = red ? 255 : 0;
            p[2] = red ? 0 : 255;
            p[3] = 255;
        }
    auto small = Texture::FromEncodedBytesAsync(Png(64, 64, 4, checker), "checker");
    ASSERT_TRUE(small);
    quad("checker", small, Vector3(3, 0, 0), 0.5f);

    Image screen = Draw();
    EXPECT_TRUE(Near(At(screen, cam->WorldToScreenPoint(Vector3(-3, 0, 0))), Color32(200, 200, 200)));
    EXPECT_TRUE(Near(At(screen, cam->WorldToScreenPoint(Vector3(3, 0, 0))), Color32(128, 0, 128), 24));
}

// A picture without alpha (the packaged sky and moon are JPEGs) is kept and uploaded in two
// bytes a pixel, its mip chain too, and no CPU copy stays after the upload; drawn, a smooth
// gradient keeps its colours within the 5-6-5 step.
TEST_F(RenderProbe, PicturesWithoutAlphaUploadInTwoBytesAPixelAndDrawTheirColours) {
    for (const char* path : {"textures/skybox.jpg", "textures/moon.jpg"}) {
        auto packaged = Texture::Load(path);
        ASSERT_TRUE(packaged) << path;
        EXPECT_EQ(packaged->format(), TextureFormat::RGB565) << path;
        EXPECT_EQ(packaged->pixels().size(), size_t(packaged->width()) * size_t(packaged->height()) * 2) << path;
        ASSERT_FALSE(packaged->mipLevels().empty()) << path;
        EXPECT_EQ(packaged->mipLevels()[0].size(), size_t(packaged->width() / 2) * size_t(packaged->height() / 2) * 2);
    }

    // 64 x 64, red across and green down the file's rows, blue constant: each probe's colour
    // is known.
    std::vector<uint8_t> rgb(64 * 64 * 3);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &rgb[size_t(y * 64 + x) * 3];
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 4);
            p[2] = 100;
        }
    Camera* cam = MakeCamera(Vector3(0, 0, -10), CameraClearFlags::SolidColor, Color(0, 0, 0, 1));
    std::vector<std::shared_ptr<Texture>> textures;
    for (auto make : {&Texture::FromEncodedBytesAsync, &Texture::FromEncodedBytesDeferred}) {
        auto t = make(Png(64, 64, 3, rgb), "gradient");
        ASSERT_TRUE(t);
        EXPECT_EQ(t->format(), TextureFormat::RGB565);
        textures.push_back(t);
    }
    const float x[] = {-2.5f, 2.5f};
    for (size_t i = 0; i < textures.size(); ++i) {
        auto* r = tw.world().CreateObject("gradient")->AddComponent<MeshRenderer>();
        r->mesh = Mesh::Builtin("quad");
        auto m = std::make_shared<Material>("Unlit/Texture");
        m->SetMainTexture(textures[i]);
        r->SetSharedMaterial(m);
        r->transform().localPosition = Vector3(x[i], 0, 0);
        r->transform().localScale = Vector3(4, 4, 1);
    }
    Image screen = Draw();
    for (size_t i = 0; i < textures.size(); ++i) {
        EXPECT_FALSE(textures[i]->hasPixels()) << "the CPU copy goes once uploaded";
        EXPECT_TRUE(textures[i]->mipLevels().empty());
        for (float u : {-0.3f, 0.0f, 0.3f})
            for (float v : {-0.3f, 0.3f}) {
                // The quad spans u, v in [-0.5, 0.5], up on screen; the file's rows run down.
                const Color32 want(uint8_t(4 * int(64 * (u + 0.5f))), uint8_t(4 * int(64 * (0.5f - v))), 100);
                EXPECT_TRUE(Near(At(screen, cam->WorldToScreenPoint(Vector3(x[i] + u * 4, v * 4, 0))), want, 10))
                    << "quad " << i << " at " << u << ", " << v;
            }
    }
}

TEST_F(RenderProbe, ATextureWithItsTopLevelDroppedDrawsTheSameMinifiedAndHalfAsSharpUpClose) {
    auto quad = [&](std::shared_ptr<Texture> t, Vector3 at, float size) {
        auto* r = tw.world().CreateObject(t->name)->AddComponent<MeshRenderer>();
        r->mesh = Mesh::Builtin("quad");
        auto m = std::make_shared<Material>("Unlit/Texture");
        m->SetMainTexture(std::move(t));
        r->SetSharedMaterial(m);
        r->transform().localPosition = at;
        r->transform().localScale = Vector3(size, size, 1);
    };
    // Smooth colour across, a one-pixel checker in blue: the checker is all the top level adds.
    std::vector<uint8_t> pixels(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &pixels[size_t(y * 64 + x) * 4];
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 2);
            p[2] = (x + y) % 2 ? 255 : 0;
            p[3] = 255;
        }
    // One decode brings its mip chain from the workers, the other has it built at the upload.
    for (auto make : {&Texture::FromEncodedBytesAsync, &Texture::FromEncodedBytesDeferred})
        for (int drop : {0, 1}) {
            SCOPED_TRACE(testing::Message() << (make == &Texture::FromEncodedBytesAsync ? "async" : "deferred")
                                            << ", levels dropped " << drop);
            tw.world().DestroyAllRoots();
            Camera* cam = MakeCamera(Vector3(0, 0, -10), CameraClearFlags::SolidColor, Color(0, 1, 0, 1));
            auto whole = make(Png(64, 64, 4, pixels), "whole");
            auto half = make(Png(64, 64, 4, pixels), "half");
            auto closeUp = make(Png(64, 64, 4, pixels), "closeUp");
            ASSERT_TRUE(whole && half && closeUp);
            half->droppedLevels = 1;
            closeUp->droppedLevels = drop;
            // About 16 px on screen for 64 texels, and about 120 px.
            quad(whole, Vector3(-4, 2, 0), 0.75f);
            quad(half, Vector3(-4, -2, 0), 0.75f);
            quad(closeUp, Vector3(2.5f, 0, 0), 6);
            Image screen = Draw();
            EXPECT_EQ(half->width(), 64) << "sizes stay those of the whole picture";
            for (float u : {-0.25f, 0.0f, 0.25f})
                for (float v : {-0.25f, 0.25f}) {
                    const Vector3 offset(u * 0.75f, v * 0.75f, 0);
                    EXPECT_TRUE(Near(At(screen, cam->WorldToScreenPoint(Vector3(-4, -2, 0) + offset)),
                                     At(screen, cam->WorldToScreenPoint(Vector3(-4, 2, 0) + offset)), 3))
                        << "at " << u << ", " << v;
                }
            // Magnified, the whole picture shows its checker; with the top level dropped the blue
            // of neighbouring pixels is even.
            int lo = 255, hi = 0;
            const Vector3 c = cam->WorldToScreenPoint(Vector3(2.5f, 0, 0));
            for (int dx = 0; dx < 6; ++dx) {
                const int b = screen.GetPixel(int(c.x) + dx, int(c.y)).b;
                lo = std::min(lo, b);
                hi = std::max(hi, b);
            }
            if (drop)
                EXPECT_LE(hi - lo, 40) << "blue from " << lo << " to " << hi;
            else
                EXPECT_GE(hi - lo, 60) << "blue from " << lo << " to " << hi;
        }
}

// A texture's storage is made once for all its levels: a picture replaced at the same size is
// written into it, and one uploaded anew at another shape (a level dropped since) gets storage
// of its own; each draws its new colour, near and minified.
TEST_F(RenderProbe, APictureUploadedAnewDrawsItsNewPixelsAtTheSameAndAnotherShape) {
    Camera* cam = MakeCamera(Vector3(0, 0, -10), CameraClearFlags::SolidColor, Color(0, 0, 0, 1));
    auto solid = [](Color32 c) {
        std::vector<uint8_t> p(64 * 64 * 4);
        for (size_t i = 0; i < p.size(); i += 4) {
            p[i] = c.r;
            p[i + 1] = c.g;
            p[i + 2] = c.b;
            p[i + 3] = 255;
        }
        return p;
    };
    auto t = std::make_shared<Texture>(64, 64);
    t->keepPixels = true;
    t->SetPixels(solid({255, 0, 0}));
    const Vector3 near(-2.5f, 0, 0), far(3, 0, 0);
    for (auto [at, size] : {std::pair{near, 4.0f}, std::pair{far, 0.3f}}) {
        auto* r = tw.world().CreateObject("quad")->AddComponent<MeshRenderer>();
        r->mesh = Mesh::Builtin("quad");
        auto m = std::make_shared<Material>("Unlit/Texture");
        m->SetMainTexture(t);
        r->SetSharedMaterial(m);
        r->transform().localPosition = at;
        r->transform().localScale = Vector3(size, size, 1);
    }
    struct Step {
        const char* what;
        Color32 colour;
        int dropped;
    };
    for (const Step& step : {Step{"first upload", {255, 0, 0}, 0}, Step{"same shape", {0, 255, 0}, 0},
                             Step{"a level dropped", {0, 0, 255}, 1}}) {
        SCOPED_TRACE(step.what);
        t->droppedLevels = step.dropped;
        t->SetPixels(solid(step.colour));
        Image screen = Draw();
        EXPECT_TRUE(Near(At(screen, cam->WorldToScreenPoint(near)), step.colour));
        EXPECT_TRUE(Near(At(screen, cam->WorldToScreenPoint(far)), step.colour));
    }
}

// A sprite that only changes its picture (an animated marker's next frame) redraws just the
// rectangles it covered and covers, into the retained last frame, and the window ends up with
// the same pixels a whole redraw gives. Anything else that changes draws the whole frame.
TEST_F(RenderProbe, APictureChangeRedrawsOnlyItsRectangleAndLooksLikeAWholeFrame) {
    // The single-sampled screen (--msaa 0) keeps its frame in a buffer of its own.
    const int samples = pipeline->device().screenSamples();
    pipeline->device().SetScreenSamples(1);
    struct Restore {
        RenderPipeline* p;
        int samples;
        ~Restore() { p->device().SetScreenSamples(samples); }
    } restore{&*pipeline, samples};
    Camera* cam = MakeCamera(Vector3(0, 0, -30), CameraClearFlags::SolidColor, Color(0.1f, 0.2f, 0.3f, 1));
    MakeLight();
    auto* earth = tw.world().CreateObject("Earth")->AddComponent<MeshRenderer>();
    earth->mesh = Mesh::Builtin("sphere:10");
    auto mat = std::make_shared<Material>("Globe");
    mat->SetTexture("_MainTex", Texture::Load("textures/render_check_globe.png"));
    earth->SetSharedMaterial(mat);
    auto atlas = SpriteAtlas::Find("renderCheck");
    ASSERT_TRUE(atlas);
    // Two over the globe's edge, one beside it and one in front of its face.
    const Vector3 places[] = {{-9, 4, -11}, {9, -3, -11}, {13, 6, -1}, {0, 0, -12}};
    std::vector<SpriteRenderer*> sprites;
    for (const Vector3& p : places) {
        auto* sr = tw.world().CreateObject("marker")->AddComponent<SpriteRenderer>();
        sr->sprite = atlas->GetSprite("red");
        sr->transform().localPosition = p;
        sprites.push_back(sr);
    }
    Image img = Draw();
    EXPECT_FALSE(pipeline->stats().partial) << "the first frame is whole";
    for (int i = 0; i < 10 && pipeline->lastFrameDrawn(); ++i) Draw();  // the pictures arrive
    EXPECT_FALSE(pipeline->lastFrameDrawn()) << "nothing changed";

    auto inside = [](const Rect& r, Vector3 p) {
        return p.x >= r.xMin() && p.x <= r.xMax() && p.y >= r.yMin() && p.y <= r.yMax();
    };
    auto covered = [&](Vector3 p) {
        for (const Rect& r : pipeline->dirtyRects())
            if (inside(r, p)) return true;
        return false;
    };
    // The first change after a whole frame draws the whole frame once more, into the
    // retained buffer; the changes after it redraw only their rectangles.
    sprites[3]->sprite = atlas->GetSprite("blue");
    Draw();
    ASSERT_TRUE(pipeline->lastFrameDrawn());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const char* now = round == 0 ? "blue" : "red";
        sprites[0]->sprite = atlas->GetSprite(now);
        sprites[1]->sprite = atlas->GetSprite(now);
        Image partial = Draw();
        ASSERT_TRUE(pipeline->lastFrameDrawn());
        EXPECT_TRUE(pipeline->stats().partial);
        EXPECT_TRUE(covered(cam->WorldToScreenPoint(places[0])));
        EXPECT_TRUE(covered(cam->WorldToScreenPoint(places[1])));
        EXPECT_FALSE(covered(cam->WorldToScreenPoint(places[2])));
        EXPECT_FALSE(covered(cam->WorldToScreenPoint(places[3])));
        EXPECT_LT(pipeline->stats().redrawnPixels, 0.05f * kW * kH);
        Color32 want = round == 0 ? Color32(30, 60, 230) : Color32(230, 30, 30);
        EXPECT_TRUE(Near(At(partial, cam->WorldToScreenPoint(places[0])), want));

        pipeline->Invalidate();
        Image whole = Draw();
        EXPECT_FALSE(pipeline->stats().partial);
        ASSERT_EQ(whole.pixels.size(), partial.pixels.size());
        // A window of fewer than 8 bits a channel dithers what is drawn on it but not what is
        // copied to it (a step of 12 is the same picture), and the rasterizer may round a few
        // pixels on shapes' edges the other way inside a scissor; a stale sprite differs in
        // hundreds.
        const int differ = globe_test::CountDifferingPixels(whole, partial);
        EXPECT_LE(differ, 20) << "the partial frame differs from a whole one";
        sprites[3]->sprite = atlas->GetSprite(round == 0 ? "red" : "blue");  // back to retained
        Draw();
    }

    // A picture change out of sight draws nothing; a move draws the whole frame.
    sprites[2]->transform().localPosition = Vector3(0, 0, -40);  // behind the camera
    Draw();
    sprites[2]->sprite = atlas->GetSprite("blue");
    Draw();
    EXPECT_FALSE(pipeline->lastFrameDrawn());
    sprites[0]->transform().localPosition += Vector3(0.5f, 0, 0);
    Draw();
    EXPECT_TRUE(pipeline->lastFrameDrawn());
    EXPECT_FALSE(pipeline->stats().partial);
    EXPECT_TRUE(pipeline->dirtyRects().empty());
}

// On the multisampled screen a still globe's marker step resolves onto the surface only the
// rectangles it redrew, and the surface then shows what a whole frame shows. A surface that may
// have lost the last frame, or a drawn frame that never reached it, takes the whole picture.
TEST_F(RenderProbe, APartialFrameResolvesOnlyItsRectanglesAndTheSurfaceShowsTheWholeFrame) {
    if (pipeline->device().screenSamples() <= 1) GTEST_SKIP() << "no multisampled screen here";
    Camera* cam = MakeCamera(Vector3(0, 0, -30), CameraClearFlags::SolidColor, Color(0.1f, 0.2f, 0.3f, 1));
    MakeLight();
    auto* earth = tw.world().CreateObject("Earth")->AddComponent<MeshRenderer>();
    earth->mesh = Mesh::Builtin("sphere:10");
    auto mat = std::make_shared<Material>("Globe");
    mat->SetTexture("_MainTex", Texture::Load("textures/render_check_globe.png"));
    earth->SetSharedMaterial(mat);
    auto atlas = SpriteAtlas::Find("renderCheck");
    ASSERT_TRUE(atlas);
    const Vector3 places[] = {{-9, 4, -11}, {9, -3, -11}, {0, 0, -12}};
    std::vector<SpriteRenderer*> sprites;
    for (const Vector3& p : places) {
        auto* sr = tw.world().CreateObject("marker")->AddComponent<SpriteRenderer>();
        sr->sprite = atlas->GetSprite("red");
        sr->transform().localPosition = p;
        sprites.push_back(sr);
    }
    const int64_t window = int64_t(kW) * kH;
    // A frame as a window shows it: drawn, then resolved onto the surface. The offscreen surface
    // is never swapped, so it does keep its last frame.
    auto show = [&](bool surfaceKept) {
        tw.Step();
        if (pipeline->lastFrameDrawn()) pipeline->ResolveScreen(surfaceKept);
        Image img;
        EXPECT_TRUE(pipeline->ReadScreen(img));
        return img;
    };
    // Whole pixels covering the rectangles: what a resolve of just them touches.
    auto rectPixels = [&] {
        int64_t area = 0;
        for (const Rect& r : pipeline->dirtyRects()) {
            const int x0 = std::max(0, int(std::floor(r.xMin()))), y0 = std::max(0, int(std::floor(r.yMin())));
            const int x1 = std::min(kW, int(std::ceil(r.xMax()))), y1 = std::min(kH, int(std::ceil(r.yMax())));
            area += int64_t(std::max(0, x1 - x0)) * std::max(0, y1 - y0);
        }
        return area;
    };
    show(true);
    EXPECT_EQ(pipeline->device().stats.resolvedPixels, window) << "the first frame resolves whole";
    for (int i = 0; i < 10 && pipeline->lastFrameDrawn(); ++i) show(true);  // the pictures arrive
    sprites[2]->sprite = atlas->GetSprite("blue");
    show(true);  // the first change after a whole frame draws whole into the retained samples

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const char* now = round == 0 ? "blue" : "red";
        for (int k : {0, 1}) sprites[k]->sprite = atlas->GetSprite(now);
        Image partial = show(true);
        ASSERT_TRUE(pipeline->stats().partial);
        const int64_t resolved = pipeline->device().stats.resolvedPixels;
        EXPECT_EQ(resolved, rectPixels());
        EXPECT_GT(resolved, 0);
        EXPECT_LT(resolved, window / 20);
        EXPECT_TRUE(Near(At(partial, cam->WorldToScreenPoint(places[0])),
                         round == 0 ? Color32(30, 60, 230) : Color32(230, 30, 30)));

        pipeline->Invalidate();
        Image whole = show(true);
        EXPECT_FALSE(pipeline->stats().partial);
        EXPECT_EQ(pipeline->device().stats.resolvedPixels, window);
        ASSERT_EQ(whole.pixels.size(), partial.pixels.size());
        // The same slack as a partial redraw's: edges a scissor rounds the other way.
        EXPECT_LE(globe_test::CountDifferingPixels(whole, partial), 20) << "the surface differs from a whole frame";
        sprites[2]->sprite = atlas->GetSprite(round == 0 ? "red" : "blue");  // back to retained
        show(true);
    }

    // A surface that may not hold the last frame takes the whole picture, partial frame or not.
    for (int k : {0, 1}) sprites[k]->sprite = atlas->GetSprite("blue");
    show(false);
    ASSERT_TRUE(pipeline->stats().partial);
    EXPECT_EQ(pipeline->device().stats.resolvedPixels, window);
    // So does a partial frame after one that was drawn and never resolved onto the surface.
    for (int k : {0, 1}) sprites[k]->sprite = atlas->GetSprite("red");
    tw.Step();
    ASSERT_TRUE(pipeline->stats().partial);
    sprites[0]->sprite = atlas->GetSprite("blue");
    Image late = show(true);
    ASSERT_TRUE(pipeline->stats().partial);
    EXPECT_EQ(pipeline->device().stats.resolvedPixels, window);
    EXPECT_TRUE(Near(At(late, cam->WorldToScreenPoint(places[1])), Color32(230, 30, 30)))
        << "the frame before it shows too";
}
