// The render pipeline on the null device: collection, culling, batching, redraw on change and
// the scene-file face of the render components. No GL needed.
#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Effects.h"
#include "engine/render/Font.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneLoader.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

namespace {
// Runs the engine's world and render pipeline without a GPU and checks what a frame would draw. A
// test places components in the world, calls tw.Step() to run a frame, then reads the pipeline's
// stats() and lastFrameDrawn(), which describe that latest step. So a change has to come before
// the Step that is meant to show it. The fixture supplies a world, a null pipeline installed into
// it and one camera; the plain TEST cases build their own pipeline, because they load a scene with
// its own camera or destroy the pipeline midway.
class NullPipeline : public ::testing::Test {
protected:
    // Component types are registered and the pipeline is installed before a test adds its objects
    // or steps. The camera sits at z = -20 looking along +Z, so a sprite at the origin is 20 units
    // in front of it and one at z = -40 is behind.
    void SetUp() override {
        RegisterRenderComponents();
        pipeline = RenderPipeline::CreateNull();
        RenderPipeline::Install(tw.world());
        Screen::width = 640;
        Screen::height = 480;
        auto* cam = tw.world().CreateObject("Main Camera");
        cam->tag = "MainCamera";
        cam->transform().localPosition = Vector3(0, 0, -20);
        camera = cam->AddComponent<Camera>();
        camera->clearFlags = CameraClearFlags::SolidColor;
    }

    // At 32 pixels per unit a 64x64 texture makes a marker 2 units wide, and an 8x8 one a quarter
    // of a unit. The returned pointer does not own the renderer; it belongs to an object in the
    // test's world.
    SpriteRenderer* AddSprite(std::shared_ptr<Texture> tex, Vector3 pos, int order) {
        auto* go = tw.world().CreateObject("marker");
        go->transform().localPosition = pos;
        auto* sr = go->AddComponent<SpriteRenderer>();
        sr->sprite = Sprite::Create(tex, 32.0f);
        sr->sortingOrder = order;
        return sr;
    }

    // Members are destroyed in reverse order, so the pipeline goes first, while the world it was
    // installed into still exists.
    TestWorld tw;
    std::unique_ptr<RenderPipeline> pipeline;
    Camera* camera = nullptr;
};
}  // namespace

TEST_F(NullPipeline, MarkersOfOneTextureAreOneDrawAndSortingOrderGroupsRuns) {
    auto atlas = std::make_shared<Texture>(64, 64), other = std::make_shared<Texture>(64, 64);
    std::vector<SpriteRenderer*> markers;
    for (int i = 0; i < 500; ++i)
        markers.push_back(AddSprite(atlas, Vector3(float(i % 25) - 12, float(i / 25) - 10, float(i % 7)), 0));
    // The grid spans x from -12 to 12 and y from -10 to 9 in steps of 1 at seven depths, so the
    // 2-unit markers overlap heavily. Overlap and depth must not split a run as long as the
    // texture and sorting order are the same.
    tw.Step();
    EXPECT_EQ(pipeline->stats().renderersDrawn, 500);
    EXPECT_EQ(pipeline->stats().batches, 1);
    EXPECT_EQ(pipeline->stats().drawCalls, 1);

    // Half on another texture, but each texture in its own sorting order: two runs.
    for (int i = 0; i < 500; i += 2) {
        markers[size_t(i)]->sprite = Sprite::Create(other, 32.0f);
        markers[size_t(i)]->sortingOrder = 1;
    }
    // The 250 even markers are now on the second texture at order 1, and the 250 odd ones stay on
    // the first at order 0. Sorting by order puts each texture in one unbroken stretch.
    tw.Step();
    EXPECT_EQ(pipeline->stats().batches, 2);

    // Interleaved orders make the textures alternate: where neighbours overlap the order is
    // kept, at a cost of a draw each; only what overlaps nothing it passes gathers.
    for (int i = 0; i < 500; ++i) markers[size_t(i)]->sortingOrder = i;
    tw.Step();
    // Even and odd markers still hold different textures, so strict order alone would cost 500
    // draws. Fewer shows that some gathered, and more than 2 shows that overlaps kept their order.
    // The exact number depends on the overlaps, so only the bounds are checked.
    EXPECT_GT(pipeline->stats().batches, 2);
    EXPECT_LT(pipeline->stats().batches, 500);
}

// Back to front, markers of two pages alternate. Those that overlap nothing they would pass
// join the earlier run of their page; where they overlap, the order stays and so do the draws.
TEST_F(NullPipeline, TransparentRunsGatherPastWhatTheyDoNotOverlap) {
    auto a = std::make_shared<Texture>(64, 64), b = std::make_shared<Texture>(64, 64);
    struct Case {
        const char* what;
        float spacing;  // between neighbouring markers (each is 2 units wide)
        int batches;
    };
    // Markers 2 units wide leave a gap of 1 at spacing 3, so all of a and all of b gather into 2
    // runs. At spacing 1 each covers half of its neighbour, nothing may move, and the 8
    // alternating markers take 8 draws.
    for (const Case& c : {Case{"apart", 3.0f, 2}, Case{"overlapping", 1.0f, 8}}) {
        SCOPED_TRACE(c.what);
        std::vector<SpriteRenderer*> markers;
        // Eight in a row, each nearer the camera than the one before: a, b, a, b, ...
        for (int i = 0; i < 8; ++i)
            markers.push_back(AddSprite(i % 2 ? b : a, Vector3(float(i) * c.spacing - 10, 0, float(8 - i)), 0));
        tw.Step();
        EXPECT_EQ(pipeline->stats().renderersDrawn, 8);
        EXPECT_EQ(pipeline->stats().batches, c.batches);
        // The world lives on into the next case; left active, these eight would be counted there
        // too, giving 16 drawn instead of 8.
        for (auto* m : markers) m->gameObject()->SetActive(false);
    }
}

TEST_F(NullPipeline, DrawsOnlyWhenSomethingThatShowsChanged) {
    auto tex = std::make_shared<Texture>(8, 8);
    auto* sr = AddSprite(tex, Vector3::zero(), 0);
    auto mat = std::make_shared<Material>("Sprites/Default");
    // The test keeps its own handle on the material, so the "material" case changes it without
    // touching the renderer. The pipeline has to notice the change through what the renderer
    // refers to.
    sr->SetSharedMaterial(mat);
    tw.Step();
    EXPECT_TRUE(pipeline->lastFrameDrawn());
    tw.Step();
    EXPECT_FALSE(pipeline->lastFrameDrawn());

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes pile up in this order and are not undone. From "disabled" on, the only sprite is
    // off, so the feature, screen and forced cases must cause a redraw with no renderer left to
    // show. Features()[1] starts inactive, which makes switching it on a real change.
    const Change changes[] = {
        {"transform", [&] { sr->transform().localPosition.x += 0.5f; }},
        {"colour", [&] { sr->color.a = 0.5f; }},
        {"material", [&] { mat->SetFloat("_Glow", 1.0f); }},
        {"camera", [&] { camera->fieldOfView = 40.0f; }},
        {"disabled", [&] { sr->SetEnabled(false); }},
        {"feature", [&] { pipeline->features()[1]->SetActive(true); }},
        {"screen", [&] { Screen::width = 800; }},
        {"forced", [&] { pipeline->Invalidate(); }},
    };
    // The first step proves that the change was noticed, the second that it was noticed once and
    // does not keep the frame redrawing.
    for (const Change& c : changes) {
        c.apply();
        tw.Step();
        EXPECT_TRUE(pipeline->lastFrameDrawn()) << c.what;
        tw.Step();
        EXPECT_FALSE(pipeline->lastFrameDrawn()) << c.what << " (second frame)";
    }
}

TEST_F(NullPipeline, CullsWhatTheCameraCannotSeeAndWhatItsMaskLeavesOut) {
    auto tex = std::make_shared<Texture>(8, 8);
    AddSprite(tex, Vector3(0, 0, 0), 0);
    AddSprite(tex, Vector3(0, 0, -40), 0);  // behind the camera
    AddSprite(tex, Vector3(500, 0, 0), 0);  // far off to the side
    auto* layered = AddSprite(tex, Vector3(1, 0, 0), 0);
    layered->gameObject()->layer = 5;
    // The mask has every bit set except bit 5. The sprite on layer 5 stands at x = 1, well inside
    // the view, so only the mask can leave it out; of the four sprites just the one at the origin
    // remains.
    camera->cullingMask = ~(1 << 5);
    tw.Step();
    EXPECT_EQ(pipeline->stats().renderersDrawn, 1);
}

TEST_F(NullPipeline, OverlayRunsMergeByTextureAndClipAndRedrawOnChange) {
    OverlayBatch& ui = pipeline->overlay();
    auto icons = std::make_shared<Texture>(8, 8);
    const Rect clip(0, 0, 50, 50);
    for (int i = 0; i < 10; ++i) ui.AddRect(Rect(float(i * 10), 0, 8, 8), Rect(0, 0, 1, 1), {}, icons.get());
    ui.AddRect(Rect(0, 20, 8, 8), Rect(0, 0, 1, 1), {}, icons.get(), nullptr, &clip);
    ui.AddRect(Rect(0, 30, 8, 8), Rect(0, 0, 1, 1), {}, nullptr, nullptr, &clip);
    // A run ends when the texture or the clip changes. Ten icon rects without a clip make the
    // first, the same icons under a clip the second, and the same clip without a texture the
    // third. Six indices a rect give the first run its 60.
    ASSERT_EQ(ui.runs().size(), 3u);
    EXPECT_EQ(ui.runs()[0].indexCount, 60);
    tw.Step();
    EXPECT_EQ(pipeline->stats().drawCalls, 3);
    // The overlay keeps its rects from one step to the next until Clear(), so an untouched overlay
    // is no reason to draw again.
    tw.Step();
    EXPECT_FALSE(pipeline->lastFrameDrawn());
    ui.Clear();
    tw.Step();
    EXPECT_TRUE(pipeline->lastFrameDrawn());
    // The world holds no renderers here, so the draw calls counted are the overlay's alone, and
    // emptying it brings them to zero.
    EXPECT_EQ(pipeline->stats().drawCalls, 0);
}

// Positions in this list matter: the redraw test switches on features()[1] and relies on its being
// inactive at first.
TEST_F(NullPipeline, TheFeatureListHoldsTheGlowThenAmbientOcclusion) {
    auto& f = pipeline->features();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0]->name(), "OutlineGlow");
    EXPECT_TRUE(f[0]->isActive());
    EXPECT_TRUE(f[1]->NeedsDepthTexture());
    EXPECT_FALSE(f[1]->isActive());
    EXPECT_EQ(pipeline->FindFeature("ScreenSpaceAmbientOcclusion"), f[1].get());
}

TEST(RenderScene, TheCheckSceneBuildsItsRenderers) {
    RegisterRenderComponents();
    TestWorld tw;
    auto pipeline = RenderPipeline::CreateNull();
    RenderPipeline::Install(tw.world());
    ASSERT_TRUE(tw.LoadScene("RenderCheck")) << tw.log().Joined();
    EXPECT_FALSE(tw.log().ContainsError("")) << tw.log().Joined();

    auto* cam = Camera::main();
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->clearFlags, CameraClearFlags::Skybox);
    auto* sky = cam->GetComponent<Skybox>();
    ASSERT_TRUE(sky && sky->material);
    // Loading alone makes the camera's sky material the scene-wide one too; no step has run yet.
    EXPECT_EQ(RenderSettings::skybox, sky->material);

    auto* earth = tw.world().Find("Earth")->GetComponent<MeshRenderer>();
    ASSERT_TRUE(earth && earth->mesh && earth->sharedMaterial());
    EXPECT_NEAR(earth->mesh->bounds().extents.x, 10.0f, 1e-3f);
    EXPECT_EQ(earth->sharedMaterial()->shader()->name(), "Globe");
    auto tex = earth->sharedMaterial()->GetTexture("_MainTex");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 256);
    EXPECT_EQ(tex->height(), 128);

    auto* back = tw.world().Find("Sprites/Back")->GetComponent<SpriteRenderer>();
    auto* front = tw.world().Find("Sprites/Front")->GetComponent<SpriteRenderer>();
    ASSERT_TRUE(back && back->sprite && front && front->sprite);
    EXPECT_EQ(back->sprite->name, "red");
    EXPECT_LT(back->sortingOrder, front->sortingOrder);
    EXPECT_EQ(back->sprite->texture, front->sprite->texture);  // one atlas

    auto* line = tw.world().Find("Route")->GetComponent<LineRenderer>();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->positionCount(), 4);
    auto* title = tw.world().Find("Title")->GetComponent<TextMesh>();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text, "地球 Globe");
    EXPECT_EQ(title->anchor, TextAnchor::MiddleCenter);

    tw.Step();
    // Earth, the two sprites and the route make 4. The title is the fifth, and it counts only
    // where a default font is available.
    int expected = Font::Default() ? 5 : 4;
    EXPECT_EQ(pipeline->stats().renderersDrawn, expected);
}

TEST(RenderScene, BadValuesNameTheFieldAndMissingPicturesOnlyLog) {
    RegisterRenderComponents();
    struct Case {
        const char* component;
        const char* error;
    };
    const Case bad[] = {
        {R"({"type": "MeshRenderer", "mesh": "teapot"})", "MeshRenderer.mesh"},
        {R"({"type": "MeshRenderer", "material": {"_MainTex": "x.png"}})", "MeshRenderer.material"},
        {R"({"type": "TextMesh", "anchor": "Middle"})", "TextMesh.anchor"},
        {R"({"type": "Camera", "clearFlags": "Sky"})", "Camera.clearFlags"},
        {R"({"type": "SpriteRenderer", "sprite": 3})", "SpriteRenderer.sprite"},
    };
    for (const Case& c : bad) {
        // Each component is wrapped in the smallest scene that can hold it, one object with one
        // component. A bad value comes back in r.error as "Component.field", while the missing
        // picture further down goes to the log and the load still succeeds.
        auto r = SceneLoader::LoadSceneText(
            std::string(R"({"objects": [{"name": "o", "components": [)") + c.component + "]}]}", "test.json");
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
    LogCapture log;
    auto r = SceneLoader::LoadSceneText(
        R"({"objects": [{"name": "o", "components": [{"type": "SpriteRenderer", "sprite": "textures/none.png"}]}]})",
        "test.json");
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(log.ContainsError("none.png"));
}

TEST_F(NullPipeline, AGlowOutlinesItsOwnMeshOrEverythingBelowIt) {
    SceneObject* globe = tw.world().CreateObject("globe");
    auto* own = globe->AddComponent<MeshRenderer>();
    tw.world().CreateObject("night", globe)->AddComponent<MeshRenderer>();
    tw.world().CreateObject("moon", globe)->AddComponent<MeshRenderer>();
    auto* glow = globe->AddComponent<HighlightEffect>();
    // Both children exist before the glow is added, and it finds all three renderers without a
    // Refresh(). After includeChildren is changed, the test calls Refresh() to have the targets
    // gathered again.
    EXPECT_EQ(glow->targets().size(), 3u);
    glow->includeChildren = false;
    glow->Refresh();
    ASSERT_EQ(glow->targets().size(), 1u);
    EXPECT_EQ(glow->targets()[0].get(), own);
}

// The caches give up what they alone hold while the pipeline's device still exists, so no GPU
// copy made through a cache outlives its context; they fill again on the next request.
TEST(PipelineEnd, LetsTheEngineCachesGoBeforeItsDevice) {
    auto pipeline = RenderPipeline::CreateNull();
    // Weak pointers keep nothing alive, and the shared pointer each call returns is gone by the
    // end of its statement. Being unexpired below therefore means that something in the engine
    // holds the object, and expiring after the reset means that nothing does any more.
    std::weak_ptr<Mesh> mesh = Mesh::Builtin("sphere");
    std::weak_ptr<Material> material = Material::DefaultSprite();
    std::weak_ptr<Shader> shader = Shader::Find("Sprites/Default");
    ASSERT_FALSE(mesh.expired());
    ASSERT_FALSE(material.expired());
    ASSERT_FALSE(shader.expired());
    pipeline.reset();
    EXPECT_TRUE(mesh.expired());
    EXPECT_TRUE(material.expired());
    EXPECT_TRUE(shader.expired());
    // The caches must fill again even though no pipeline exists at this point.
    EXPECT_NE(Mesh::Builtin("sphere"), nullptr);
    EXPECT_NE(Material::DefaultSprite(), nullptr);
}

// A shell waiting for its picture (a blended pass whose pictures default to clear) is not
// drawn until a picture is set; a blended pass with a picture of its own always is.
TEST_F(NullPipeline, AShellWithoutAPictureIsNotDrawn) {
    auto* globe = tw.world().CreateObject("globe")->AddComponent<MeshRenderer>();
    globe->mesh = Mesh::Builtin("sphere:5");
    auto overlay = std::make_shared<Material>("Globe/Overlay");
    // Without its shader the overlay could go undrawn for a reason other than the missing picture,
    // and the first case would prove nothing.
    ASSERT_TRUE(overlay->shader());
    globe->SetSharedMaterial(overlay);
    auto* glass = tw.world().CreateObject("glass")->AddComponent<MeshRenderer>();
    glass->mesh = Mesh::Builtin("quad");
    glass->SetSharedMaterial(std::make_shared<Material>("Unlit/Transparent"));
    struct Case {
        const char* what;
        std::shared_ptr<Texture> picture;
        int drawn;
    };
    // The glass is drawn in every case and accounts for the 1; the globe adds the second only with
    // a real picture. The clear picture comes last, so the globe must drop out again after having
    // been drawn, and a texture that is set but clear counts as none.
    const Case cases[] = {
        {"no picture", nullptr, 1},
        {"a picture", std::make_shared<Texture>(8, 8), 2},
        {"the clear picture", Texture::Clear(), 1},
    };
    for (const Case& c : cases) {
        overlay->SetTexture("_Texture0", c.picture);
        tw.Step();
        EXPECT_EQ(pipeline->stats().renderersDrawn, c.drawn) << c.what;
    }
}
