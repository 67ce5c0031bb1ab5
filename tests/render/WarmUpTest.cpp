// Program warm-up on worker threads, and the mipmap levels the device builds itself, drawn
// offscreen and checked by probing pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/testing/TestWorld.h"
#include "tests/support/OffscreenGl.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
constexpr int kW = 320, kH = 240;

GraphicsContext& Gl() {
    return globe_test::OffscreenGl(kW, kH);
}

class WarmUp : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Gl().hasGL()) GTEST_SKIP() << "no GL ES 3 context could be created here";
        Gl().MakeCurrent();
        RegisterRenderComponents();
        Screen::width = kW;
        Screen::height = kH;
        pipeline = RenderPipeline::Create(Gl());
        ASSERT_TRUE(pipeline->isGL());
        RenderPipeline::Install(tw.world());
        auto* go = tw.world().CreateObject("Main Camera");
        go->tag = "MainCamera";
        go->transform().localPosition = Vector3(0, 0, -10);
        camera = go->AddComponent<Camera>();
        camera->orthographic = true;  // 24 pixels a unit
        camera->clearFlags = CameraClearFlags::SolidColor;
        camera->backgroundColor = Color::black();
    }
    void TearDown() override {
        tw.world().DestroyAllRoots();
        pipeline.reset();
    }

    // A quad of `side` units at x, drawn with an unlit texture.
    MeshRenderer* Quad(float x, float side, const std::shared_ptr<Texture>& texture, const char* shader) {
        auto* go = tw.world().CreateObject("quad");
        go->transform().localPosition = Vector3(x, 0, 0);
        go->transform().localScale = Vector3(side, side, 1);
        auto* mr = go->AddComponent<MeshRenderer>();
        mr->mesh = Mesh::Builtin("quad");
        auto mat = std::make_shared<Material>(shader);
        mat->SetTexture("_MainTex", texture);
        mr->SetSharedMaterial(mat);
        return mr;
    }

    // Steps frames, adding up the device's per-frame count of new variants, until the warm-up's
    // results are in; then the count the workers drew (kept over the device's life).
    void StepUntilWarm(int& variants, int& warmedElsewhere) {
        for (int i = 0; i < 2000 && pipeline->device().warmingInBackground(); ++i) {
            tw.Step();
            variants += pipeline->device().stats.programVariants;
        }
        EXPECT_FALSE(pipeline->device().warmingInBackground()) << "the warm-up never ended";
        warmedElsewhere = pipeline->device().stats.programVariantsWarmedElsewhere;
    }

    Image Read() {
        Image img;
        EXPECT_TRUE(pipeline->ReadScreen(img));
        return img;
    }

    TestWorld tw;
    std::unique_ptr<RenderPipeline> pipeline;
    Camera* camera = nullptr;
};

std::shared_ptr<Texture> Solid565(int side, uint16_t word) {
    auto t = std::make_shared<Texture>(side, side, TextureFormat::RGB565);
    std::vector<uint8_t> px(size_t(side * side * 2));
    for (size_t i = 0; i < px.size(); i += 2) std::memcpy(&px[i], &word, 2);
    t->SetPixels(std::move(px));
    return t;
}

const TextureKind kOpaque{TextureFormat::RGB565};
const TextureKind kGlyphs{TextureFormat::Alpha8, FilterMode::Trilinear, TextureWrapMode::Clamp, 3};
const ProgramVariant kVariants[] = {
    {"Unlit/Texture", VertexInput::Mesh, {{"_MainTex", kOpaque}}},
    {"Unlit/Transparent", VertexInput::Mesh, {}},
    {"UI/Default", VertexInput::Batches, {{"_MainTex", kGlyphs}}},
};
}  // namespace

// The workers draw every variant on contexts of their own; the frames after them draw the
// same programs in the same ways as known variants, with the right pixels, and a way of
// drawing the list left out still counts as new.
TEST_F(WarmUp, WorkersDrawTheListAndTheFramesAfterThemFindEveryVariantKnown) {
    ASSERT_EQ(Shader::WarmUpInBackground(kVariants), 3);
    EXPECT_TRUE(pipeline->device().warmingInBackground());
    int variants = 0, warmed = 0;
    StepUntilWarm(variants, warmed);
    EXPECT_EQ(warmed, 3) << tw.log().Joined();
    EXPECT_GE(tw.log().IndexOf("program warm-up: 3 of 3 variants drawn"), 0) << tw.log().Joined();

    Quad(-2, 2, Solid565(4, 0xF800), "Unlit/Texture");  // red
    auto* clear = Quad(2, 2, Texture::White(), "Unlit/Transparent");
    clear->sharedMaterial()->SetColor("_Color", Color(0, 0, 1, 1));
    const int before = variants;
    tw.Step();
    variants += pipeline->device().stats.programVariants;
    EXPECT_EQ(variants, before) << "a variant of the list was drawn as new";
    Image img = Read();
    EXPECT_EQ(img.GetPixel(kW / 2 - 48, kH / 2), Color32(255, 0, 0, 255));
    EXPECT_EQ(img.GetPixel(kW / 2 + 48, kH / 2), Color32(0, 0, 255, 255));

    // The same program with a picture of another kind is a variant of its own.
    Quad(0, 1, Texture::White(), "Unlit/Texture");
    tw.Step();
    EXPECT_EQ(pipeline->device().stats.programVariants, 1);
}

// A frame that draws a program of the list before the workers are done with it waits for them
// or, when no worker has started it, compiles it itself; either way it draws, and nothing of
// the list counts as new.
TEST_F(WarmUp, AFrameDrawingWhileTheWorkersRunDrawsRight) {
    Quad(0, 2, Solid565(4, 0x07E0), "Unlit/Texture");  // green
    ASSERT_EQ(Shader::WarmUpInBackground(kVariants), 3);
    tw.Step();
    EXPECT_EQ(pipeline->device().stats.programVariants, 0);
    EXPECT_EQ(Read().GetPixel(kW / 2, kH / 2), Color32(0, 255, 0, 255));
    int variants = 0, warmed = 0;
    StepUntilWarm(variants, warmed);
    EXPECT_EQ(variants, 0);
    EXPECT_LE(warmed, 3);
}

// A shader of the list that does not compile is the workers' error, logged once they are
// done; the rest of the list is drawn and the frames go on.
TEST_F(WarmUp, AShaderThatDoesNotCompileIsLoggedAndTheRestIsWarmed) {
    const fs::path dir = fs::path(GLOBE_TEST_BINARY_DIR) / "warm-up-shaders" / "Broken";
    fs::create_directories(dir);
    std::ofstream(dir / "Stage.glsl") << "#pragma queue Geometry\n#ifdef VERTEX\nvoid main() { gl_Position = "
                                         "vec4(0.0); }\n#endif\n#ifdef FRAGMENT\nout vec4 c;\nvoid main() { c = "
                                         "undefined_thing; }\n#endif\n";
    const std::string folder = Shader::Folder();
    Shader::SetFolder(dir.parent_path().string());
    const ProgramVariant broken[] = {{"Broken/Stage", VertexInput::Mesh, {}}};
    const int queued = Shader::WarmUpInBackground(broken);
    Shader::SetFolder(folder);
    ASSERT_EQ(queued, 1) << tw.log().Joined();
    int variants = 0, warmed = 0;
    StepUntilWarm(variants, warmed);
    EXPECT_EQ(warmed, 0);
    EXPECT_GE(tw.log().IndexOf("program warm-up: shader Broken/Stage does not compile"), 0) << tw.log().Joined();
}

// Levels below the picture are built here, not by the driver: a texture set in code, drawn at
// an eighth of its size, shows the average of its pixels; a rectangle written later changes
// the small levels under it, and only there.
TEST_F(WarmUp, MipLevelsAreBuiltForPicturesSetInCodeAndFollowWrittenRectangles) {
    auto checker = std::make_shared<Texture>(64, 64);
    std::vector<uint8_t> px(64 * 64 * 4, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &px[size_t(y * 64 + x) * 4];
            p[(x + y) % 2 ? 0 : 2] = 255;  // red and blue, one pixel each
            p[3] = 255;
        }
    checker->SetPixels(px);
    checker->keepPixels = true;
    // 64 texels over 8 pixels: the fourth level.
    Quad(0, 8.0f / 24.0f, checker, "Unlit/Texture");
    tw.Step();
    Color32 c = Read().GetPixel(kW / 2, kH / 2);
    EXPECT_NEAR(c.r, 128, 4);
    EXPECT_NEAR(c.b, 128, 4);
    EXPECT_EQ(c.g, 0);

    // Green over the left half: the left of the small picture turns green, the right stays.
    std::vector<uint8_t> green(32 * 64 * 4);
    for (size_t i = 0; i < green.size(); i += 4) {
        green[i] = green[i + 2] = 0;
        green[i + 1] = green[i + 3] = 255;
    }
    checker->WriteRegion(0, 0, 32, 64, green.data(), 32 * 4);
    tw.Step();
    Image img = Read();
    const Color32 left = img.GetPixel(kW / 2 - 2, kH / 2), right = img.GetPixel(kW / 2 + 2, kH / 2);
    EXPECT_GT(left.g, 200) << left;
    EXPECT_LT(left.r + left.b, 30) << left;
    EXPECT_EQ(right.g, 0) << right;
    EXPECT_NEAR(right.r, 128, 4) << right;
}
