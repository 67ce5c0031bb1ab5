// The globe scene drawn offscreen after loading the test catalog, probed at known points: the
// lit surface, the night lights on the dark side, and markers where their positions project.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/AppComponents.h"
#include "app/assets/AssetKeys.h"
#include "app/assets/CanvasDownload.h"
#include "app/globe/CamOp.h"
#include "app/globe/EarthPoints.h"
#include "app/globe/MarkerDeclutter.h"
#include "app/main/MainManager.h"
#include "app/startup/HostBridge.h"
#include "engine/assets/Assets.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/net/Network.h"
#include "engine/net/WebClient.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/Material.h"
#include "engine/render/Model.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "tests/support/FixedSky.h"
#include "tests/support/OffscreenGl.h"
#include "tests/support/SceneLookups.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
constexpr int kW = 640, kH = 360;

GraphicsContext& Gl() {
    return globe_test::OffscreenGl(kW, kH);
}

Vector3 LonLat(float lon, float lat, float r) {
    float lo = lon * Mathf::Deg2Rad, la = lat * Mathf::Deg2Rad;
    return Vector3(std::cos(la) * std::cos(lo), std::sin(la), std::cos(la) * std::sin(lo)) * r;
}

TEST(GlobeRender, TheGlobeItsNightSideAndItsMarkersShowWhereTheyShould) {
    if (!Gl().hasGL()) GTEST_SKIP() << "no GL ES 3 context could be created here";
    Gl().MakeCurrent();
    RegisterAppComponents();
    HostBridge::Install(std::make_shared<RecordingHostBridge>());
    {
        TestWorld tw;
        globe_test::RecordSceneLookups lookups;
        Screen::width = kW;
        Screen::height = kH;
        Assets::SetCacheFolder(fs::path(GLOBE_TEST_BINARY_DIR) / "globe-render-test-cache");
        Network::OverrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
        ASSERT_TRUE(Assets::Initialize(fs::path(GLOBE_SCENE_CATALOGS) / "globe" / "local" / "catalog.json"));
        auto pipeline = RenderPipeline::Create(Gl());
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
        // Still, at the far end, the globe as the pipeline set it.
        CamOp::Intance->IsModleContinuousRotate = false;
        SceneObject* earth = EarthPoints::Instance->gameObject();
        earth->transform().SetLocalEulerAngles({0, -180, 0});
        // Each marker on its own, not gathered into a bubble with its neighbours.
        earth->FindChild("Img")->GetComponent<MarkerDeclutter>()->SetEnabled(false);
        tw.Step(2);
        Image img;
        ASSERT_TRUE(pipeline->ReadScreen(img));
        if (const char* keep = std::getenv("GLOBE_RENDER_KEEP")) {
            std::string err;
            img.SavePng(keep, err);
        }
        Camera* cam = Camera::main();
        ASSERT_NE(cam, nullptr);
        auto at = [&](Vector3 world) {
            Vector3 s = cam->WorldToScreenPoint(world);
            EXPECT_TRUE(s.x >= 0 && s.x < kW && s.y >= 0 && s.y < kH) << "off screen: " << s.x << "," << s.y;
            return img.GetPixel(int(s.x), int(s.y));
        };
        const Transform& g = earth->transform();

        // The lit side (the light comes from the camera's left): the day surface, blue.
        Color32 day = at(g.TransformPoint(LonLat(40, -5, 10)));
        EXPECT_GT(day.b, 120) << day;
        EXPECT_GT(day.b, day.r + 60) << day;
        // The dark side, well inside the globe's outline: the yellow city lights of the night
        // layer (drawn by the globe's own shader), not the blue surface.
        const Vector3 darkSide = g.TransformPoint(LonLat(140, 5, 10));
        Color32 night = at(darkSide);
        EXPECT_GT(night.r, night.b + 80) << night;
        EXPECT_GT(night.g, night.b + 60) << night;

        // Markers: the flag of China (red) and of Japan (green), and 孔子's picture (orange),
        // each centred where its position projects.
        struct Probe {
            SceneObject* marker;
            Color32 colour;
        };
        const Probe probes[] = {{mm->FindCountry("zhongguo"), {255, 0, 0}},
                                {mm->FindCountry("riben"), {0, 255, 0}},
                                {mm->FindSprite(105), {255, 128, 0}}};
        for (const Probe& p : probes) {
            ASSERT_NE(p.marker, nullptr);
            SCOPED_TRACE(p.marker->name);
            Color32 c = at(p.marker->transform().position());
            EXPECT_NEAR(c.r, p.colour.r, 40) << c;
            EXPECT_NEAR(c.g, p.colour.g, 40) << c;
            EXPECT_NEAR(c.b, p.colour.b, 40) << c;
        }

        // The lights go with the night layer's renderer, as the end of a route's animation
        // switches it off, and come back with it.
        MeshRenderer* nightLayer = earth->FindChild("EarthNight")->GetComponent<MeshRenderer>();
        ASSERT_NE(nightLayer, nullptr);
        nightLayer->SetEnabled(false);
        tw.Step(2);
        ASSERT_TRUE(pipeline->ReadScreen(img));
        Color32 unlit = at(darkSide);
        EXPECT_LT(int(unlit.r) + unlit.g, 100) << unlit;
        nightLayer->SetEnabled(true);
        tw.Step(2);
        ASSERT_TRUE(pipeline->ReadScreen(img));
        EXPECT_EQ(at(darkSide), night);

        // Memory once the globe is up. The flags were drawn from the country atlas's page just
        // now; its decoded pixels (and their mipmap chain) went with the upload, so the picture
        // is held once, by the driver.
        ASSERT_TRUE(mm->saCountry && mm->saCountry->texture());
        EXPECT_FALSE(mm->saCountry->texture()->hasPixels());
        EXPECT_NE(mm->saCountry->texture()->gpu.id, 0u);
        // Each country's outline keeps its merged mesh; the converted glTF models it was merged
        // from are released: nothing holds them any more.
        SceneObject* outlines = earth->FindChildOptional("Gjxq");
        ASSERT_NE(outlines, nullptr);
        ASSERT_EQ(outlines->childCount(), 194);
        size_t merged = 0;
        std::vector<MeshRenderer*> renderers;
        outlines->GetComponentsInChildren(renderers, true);
        for (const MeshRenderer* mr : renderers)
            if (mr->mesh && !mr->mesh->vertices.empty()) ++merged;
        EXPECT_EQ(merged, 194u);
        EXPECT_EQ(ModelAsset::LiveCachedModels(), 0u);
        tw.world().DestroyAllRoots();
    }
    HostBridge::Install(nullptr);
}

// The player's own start, splash first: every program the globe scene draws with is built
// behind the splash, and drawn once in each way the globe's frames draw it (the kinds of
// texture and target a software rasterizer compiles code for), on warm-up threads while the
// splash shows, so that nothing the list misses is compiled in the globe's frames.
TEST(GlobeRender, TheSplashBuildsEveryProgramTheGlobeDrawsWith) {
    if (!Gl().hasGL()) GTEST_SKIP() << "no GL ES 3 context could be created here";
    Gl().MakeCurrent();
    RegisterAppComponents();
    HostBridge::Install(std::make_shared<RecordingHostBridge>());
    {
        TestWorld tw;
        globe_test::RecordSceneLookups lookups;
        Screen::width = kW;
        Screen::height = kH;
        Assets::SetCacheFolder(fs::path(GLOBE_TEST_BINARY_DIR) / "globe-render-test-cache");
        Network::OverrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
        ASSERT_TRUE(Assets::Initialize(fs::path(GLOBE_SCENE_CATALOGS) / "globe" / "local" / "catalog.json"));
        // The device names each way a program is first drawn in, for the message below.
        setenv("GLOBE_TRACE_VARIANTS", "1", 1);
        auto pipeline = RenderPipeline::Create(Gl());
        unsetenv("GLOBE_TRACE_VARIANTS");
        ASSERT_TRUE(pipeline->isGL());
        RenderPipeline::Install(tw.world());
        InstallWebPump(tw.world());
        globe_test::FixSky();
        ASSERT_TRUE(tw.LoadScene("Splash")) << tw.log().Joined();
        bool globe = false;
        SceneManager::AddSceneLoadedListener([&](const std::string& name) { globe = globe || name == "Earth1.1"; });
        // The device counts per frame: a frame's count is read after it, and the frame the
        // globe scene is loaded at the end of is still the splash's.
        int behindSplash = 0, inGlobe = 0, variantsBehindSplash = 0, variantsInGlobe = 0, warmedElsewhere = 0;
        // Frames drawn with a camera while the opaque download screen was up, and after it.
        int camerasUnderCover = 0, framesUnderCover = 0, camerasAfter = 0;
        auto step = [&] {
            const bool before = globe;
            const bool covered =
                CanvasDownload::Instance && CanvasDownload::Instance->gameObject()->activeInHierarchy();
            tw.Step();
            (before ? inGlobe : behindSplash) += pipeline->device().stats.programBuilds;
            (before ? variantsInGlobe : variantsBehindSplash) += pipeline->device().stats.programVariants;
            if (!before || !pipeline->lastFrameDrawn()) return;
            if (covered) {
                ++framesUnderCover;
                camerasUnderCover += pipeline->stats().cameras;
            } else {
                camerasAfter += pipeline->stats().cameras;
            }
        };
        for (int i = 0; i < 30 && !globe; ++i) step();
        ASSERT_TRUE(globe);
        EXPECT_GT(behindSplash, 0);
        // The globe's first pictures were loaded behind the splash: the globe scene's own loads
        // of them find them in memory.
        for (const char* key : {AssetKeys::EarthMainTex, AssetKeys::EarthNight, AssetKeys::saCountry})
            EXPECT_TRUE(Assets::IsLoaded(key)) << key;
        MainManager* mm = MainManager::Instance;
        ASSERT_NE(mm, nullptr);
        for (int i = 0; i < 3000 && !mm->loadDone && !mm->loadFailed; ++i) {
            step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(mm->loadDone) << tw.log().Joined();
        for (int i = 0; i < 10; ++i) step();
        // The workers' last variants (those no first frame draws) may still be compiling.
        for (int i = 0; i < 3000 && pipeline->device().warmingInBackground(); ++i) {
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(pipeline->device().warmingInBackground());
        warmedElsewhere = pipeline->device().stats.programVariantsWarmedElsewhere;
        ASSERT_NE(mm->FindCountry("zhongguo"), nullptr);
        EXPECT_EQ(inGlobe, 0) << "a program the splash's list misses was built in the globe's frames";
        // Drawn on the warm-up's own threads, or here where shared contexts are missing; the
        // globe's frames compile what no worker had started yet, and miss nothing.
        EXPECT_GT(variantsBehindSplash + warmedElsewhere, 0) << tw.log().Joined();
        std::string missed;
        const auto& lines = tw.log().Records();
        for (int i = std::max(0, tw.log().IndexOf("Scene \"Earth1.1\" loaded")); i < int(lines.size()); ++i)
            if (lines[size_t(i)].text.find("program variant") != std::string::npos)
                missed += lines[size_t(i)].text + "\n";
        EXPECT_EQ(variantsInGlobe, 0) << "the globe's frames drew programs in ways the splash's warm-up misses:\n"
                                      << missed;
        EXPECT_GT(framesUnderCover, 0) << "the download screen itself is drawn";
        EXPECT_EQ(camerasUnderCover, 0) << "the globe behind the opaque download screen was drawn";
        EXPECT_GT(camerasAfter, 0) << "the globe shows once the screen is gone";
        tw.world().DestroyAllRoots();
    }
    HostBridge::Install(nullptr);
}

}  // namespace
