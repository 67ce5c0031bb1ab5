// The globe scene as it starts: the real scene files, the loading pipeline against small
// packed catalogs (every asset local, or the day surface in a remote bundle nobody serves),
// the markers it creates, and the look that follows the zoom.
#include <gtest/gtest.h>

#include "engine/ui/Controls.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/AppComponents.h"
#include "app/assets/CanvasDownload.h"
#include "app/content/SpriteID.h"
#include "app/globe/CamOp.h"
#include "app/globe/EarthPoints.h"
#include "app/globe/LineManager.h"
#include "app/main/MainManager.h"
#include "app/startup/HostBridge.h"
#include "app/ui/SpriteGif.h"
#include "app/ui/UIMain.h"
#include "engine/assets/Assets.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/net/DeploymentConfig.h"
#include "engine/net/Network.h"
#include "engine/net/WebClient.h"
#include "engine/physics/Collider.h"
#include "engine/render/CameraPathRig.h"
#include "engine/render/Effects.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneLoader.h"
#include "engine/testing/TestWorld.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

const fs::path kCatalogs = GLOBE_SCENE_CATALOGS;

// Records each word with whether the day surface had loaded when the word went out.
struct WatchingHost : HostBridge {
    std::vector<std::string> words;
    std::vector<bool> surfaceLoaded;
    void vistar3DSendMessage(const std::string& w) override {
        words.push_back(w);
        surfaceLoaded.push_back(Assets::IsLoaded("20231025-114027"));
    }
};

class GlobeSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAppComponents();
        saved = DeploymentConfig::Current();
        DeploymentConfig::Current().contentBase = "";  // the documents come from the catalog
        tw = std::make_unique<TestWorld>();
        InstallWebPump(tw->world());
        scratch = fs::path(GLOBE_TEST_BINARY_DIR) / "globe-scene-test" /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(scratch);
        Assets::SetCacheFolder(scratch / "cache");
        host = std::make_shared<WatchingHost>();
        HostBridge::Install(host);
        Network::OverrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    }
    void TearDown() override {
        tw.reset();
        HostBridge::Install(nullptr);
        DeploymentConfig::Current() = saved;
    }

    // Loads the globe scene on `catalog` and runs until the pipeline has ended either way.
    MainManager* Start(const char* catalog) {
        EXPECT_TRUE(Assets::Initialize(kCatalogs / catalog / "local" / "catalog.json"));
        EXPECT_TRUE(tw->LoadScene("Earth1.1")) << tw->log().Joined();
        MainManager* mm = MainManager::Instance;
        if (!mm) return nullptr;
        for (int i = 0; i < 3000 && !mm->loadDone && !mm->loadFailed; ++i) {
            tw->Step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_TRUE(mm->loadDone || mm->loadFailed) << tw->log().Joined();
        return mm;
    }

    static std::vector<std::string> Names(const std::vector<Ref<SceneObject>>& list) {
        std::vector<std::string> out;
        for (auto& m : list) out.push_back(m ? m->name : "<empty>");
        return out;
    }

    std::unique_ptr<TestWorld> tw;
    std::shared_ptr<WatchingHost> host;
    fs::path scratch;
    DeploymentConfig saved;
};

TEST_F(GlobeSceneTest, ThePipelineCreatesEveryMarkerInContentOrder) {
    MainManager* mm = Start("globe");
    ASSERT_NE(mm, nullptr);
    ASSERT_TRUE(mm->loadDone) << tw->log().Joined();
    const LogCapture& log = tw->log();
    SceneObject* earth = EarthPoints::Instance->gameObject();
    SceneObject* kn = earth->FindChild("Img/KN");
    ASSERT_NE(kn, nullptr);

    // Countries of all three groups, in group order, named by modelUrl, first under "Img/KN".
    const std::vector<std::string> countries = {"zhongguo", "riben", "faguo", "meiguo", "baxi"};
    ASSERT_GE(kn->childCount(), 5);
    for (int i = 0; i < 5; ++i) {
        SceneObject* m = kn->GetChild(i);
        EXPECT_EQ(m->name, countries[size_t(i)]);
        ASSERT_NE(m->GetComponent<SpriteIDEarth>(), nullptr);
        EXPECT_EQ(m->GetComponent<SpriteIDEarth>()->c->modelUrl, countries[size_t(i)]);
        ASSERT_NE(m->GetComponent<BoxCollider>(), nullptr);
        EXPECT_FLOAT_EQ(m->GetComponent<BoxCollider>()->size.z, 0.02f);
        // 0.06 above the globe, mirrored in x.
        EXPECT_NEAR(m->transform().localPosition.magnitude(), 10.06f, 1e-4f);
        EXPECT_LT(m->transform().localScale.x, 0);
    }
    ASSERT_EQ(mm->earthSprites.size(), 2u);
    EXPECT_EQ(Names(mm->earthSprites[0][0]), countries);
    EXPECT_EQ(mm->FindCountry("faguo"), kn->GetChild(2));
    EXPECT_EQ(mm->FindCountry("yingguo"), nullptr);
    EXPECT_TRUE(log.ContainsError("yingguo is null"));

    // Knowledge items from the second category: the bad coordinates leave an empty place and a
    // line with the text, and the items after it still get theirs.
    EXPECT_EQ(Names(mm->earthSprites[0][1]),
              (std::vector<std::string>{"大熊猫", "会跳的小熊", "<empty>", "长城"}));
    EXPECT_EQ(Names(mm->earthSprites[0][2]), (std::vector<std::string>{"孔子"}));
    EXPECT_TRUE(log.ContainsError("东经100"));
    EXPECT_EQ(mm->FindSprite(103), nullptr);
    SceneObject* wall = mm->FindSprite(104);
    ASSERT_NE(wall, nullptr);
    EXPECT_NEAR(wall->transform().localPosition.magnitude(), 10.0f + 0.08f + 0.3f, 1e-4f);
    auto* tag = wall->GetComponent<SpriteID>();
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->allData->name, "长城");
    EXPECT_EQ((std::vector<int>{tag->index1, tag->index2, tag->index3}), (std::vector<int>{0, 1, 3}));

    // Animated markers: a listed name at its table speed, an unlisted knowledge item at 5, an
    // unlisted scenic spot logged and left still.
    auto* panda = mm->FindSprite(101)->GetComponent<SpriteGif>();
    auto* bear = mm->FindSprite(102)->GetComponent<SpriteGif>();
    auto* rock = mm->FindSprite(201)->GetComponent<SpriteGif>();
    ASSERT_TRUE(panda && bear && rock);
    EXPECT_TRUE(panda->play);
    EXPECT_EQ(panda->speed, 12);
    EXPECT_TRUE(bear->play);
    EXPECT_EQ(bear->speed, 5);
    // Frames "1" .. count of the atlas: the names it lacks give empty frames.
    ASSERT_EQ(bear->sprites.size(), 12u);
    EXPECT_EQ(bear->sprites[3]->name, "4");
    EXPECT_EQ(bear->sprites[4], nullptr);
    EXPECT_FALSE(rock->play);
    EXPECT_TRUE(log.ContainsError("会跳的石头"));
    EXPECT_EQ(mm->FindSprite(201)->parent()->name, "SC");
    // The animation runs and then makes the marker pickable.
    EXPECT_EQ(mm->FindSprite(102)->GetComponent<BoxCollider>(), nullptr);
    tw->Step(20);
    EXPECT_NE(mm->FindSprite(102)->GetComponent<BoxCollider>(), nullptr);
    EXPECT_EQ(mm->FindSprite(201)->GetComponent<BoxCollider>(), nullptr);

    // Routes: state 0 never loaded, a missing object skipped.
    ASSERT_NE(LineManager::Instance, nullptr);
    EXPECT_EQ(LineManager::Instance->LineCount(), 1);
    EXPECT_EQ(Assets::ReferenceCount("line2"), 0);
    EXPECT_FALSE(Assets::IsLoaded("line2"));
    EXPECT_EQ(mm->goHandles.size(), 2u);
    EXPECT_EQ(LineManager::Instance->_lines[0]->parent(), earth->FindChild("Line"));

    // The host heard "SUCCESS" once, before the day surface had loaded; the globe now turns by
    // itself, the lists and menus were handed over and the download screen is gone.
    EXPECT_EQ(host->words, (std::vector<std::string>{"SUCCESS"}));
    EXPECT_EQ(host->surfaceLoaded, (std::vector<bool>{false}));
    EXPECT_TRUE(CamOp::Intance->IsModleContinuousRotate);
    EXPECT_TRUE(UIMain::Instance->countryListLoaded && UIMain::Instance->list3DLoaded && UIMain::Instance->initialised);
    EXPECT_FALSE(CanvasDownload::Instance->gameObject()->activeSelf());
    EXPECT_EQ(mm->loadStep, 5);

    // Marker visibility by group and category.
    EXPECT_TRUE(mm->GetEarthSpritesEnabled(0, 1));
    mm->SetEarthSpritesEnabled(0, 1, false);
    EXPECT_FALSE(mm->GetEarthSpritesEnabled(0, 1));
    EXPECT_FALSE(mm->FindSprite(104)->activeSelf());
    EXPECT_TRUE(mm->FindSprite(105)->activeSelf());
    mm->SetEarthSpritesEnabled(2, 0, false);
    EXPECT_TRUE(mm->GetEarthSpritesEnabled(2, 0)) << "routes are always shown";
    mm->SetAllEarthSpritesEnabled();
    EXPECT_TRUE(mm->GetEarthSpritesEnabled(0, 1));
    EXPECT_TRUE(mm->FindSprite(104)->activeSelf());
    mm->ShowEarthImage(false, true);
    EXPECT_FALSE(kn->activeSelf());
    EXPECT_TRUE(earth->FindChild("Img/SC")->activeSelf());
}

TEST_F(GlobeSceneTest, ZoomingBlendsTheSurfaceAndCrossFadesTheLabels) {
    MainManager* mm = Start("globe");
    ASSERT_NE(mm, nullptr);
    ASSERT_TRUE(mm->loadDone) << tw->log().Joined();
    CamOp* cam = CamOp::Intance;
    ASSERT_TRUE(cam && mm->mDaYang && mm->mXiaoYang);
    Material& globe = *mm->earthRenderer->sharedMaterial();

    cam->SetPathPos(2);
    EXPECT_FLOAT_EQ(globe.GetFloat("_blend"), 0.0f);
    EXPECT_FALSE(mm->bHyExpand);
    const float farCountry = mm->FindCountry("riben")->transform().localScale.y;
    cam->SetPathPos(4);
    EXPECT_NEAR(globe.GetFloat("_blend"), 1.0f / 3.0f, 1e-6f);
    EXPECT_TRUE(mm->bHyExpand);
    EXPECT_LT(mm->FindCountry("riben")->transform().localScale.y, farCountry) << "markers shrink nearer";
    EXPECT_FLOAT_EQ(mm->FindSprite(104)->transform().localScale.x / mm->FindSprite(104)->transform().localScale.y,
                    -1.0f);

    // One step every sixth frame, 0.03 a step: full after 34 steps.
    mm->tick = 0;
    mm->fC1 = 1;
    mm->fC2 = 0;
    tw->Step(203);
    EXPECT_LT(mm->fC2, 1.0f);
    EXPECT_GT(mm->fC1, 0.0f);
    tw->Step(1);
    EXPECT_EQ(mm->fC2, 1.0f);
    EXPECT_EQ(mm->fC1, 0.0f);
    EXPECT_EQ(mm->mXiaoYang->GetColor("_FaceColor").a, 1.0f);
    EXPECT_EQ(mm->mDaYang->GetColor("_FaceColor").a, 0.0f);

    // Near enough: the trees come in; with the routes topic they stay away.
    SceneObject* trees = mm->transEarthTrees->gameObject();
    EXPECT_FALSE(trees->activeSelf());
    cam->SetPathPos(9);
    EXPECT_TRUE(trees->activeSelf());
    EXPECT_EQ(globe.GetFloat("_blend"), 1.0f);
    cam->SetPathPos(5);
    tw->Step(70);
    EXPECT_FALSE(trees->activeSelf()) << "faded out, then hidden";
    UIMain::Instance->SetCurIndex(2, 0);
    cam->SetPathPos(9.5f);
    EXPECT_FALSE(trees->activeSelf());
}

TEST_F(GlobeSceneTest, OfflineWithAnEmptyCacheEndsAtTheFirstTextureWithTheFailureView) {
    Network::OverrideReachability(NetworkReachability::NotReachable);
    Assets::SetRemoteAddress("http://127.0.0.1:9");
    MainManager* mm = Start("globe-remote");
    ASSERT_NE(mm, nullptr);
    EXPECT_TRUE(mm->loadFailed);
    EXPECT_FALSE(mm->loadDone);
    EXPECT_EQ(mm->loadStep, 1);
    EXPECT_TRUE(CanvasDownload::Instance->gameObject()->activeSelf());
    EXPECT_TRUE(CanvasDownload::Instance->_mask1->activeSelf());
    EXPECT_EQ(host->words, (std::vector<std::string>{"SUCCESS"})) << "even when the pipeline fails";
    EXPECT_TRUE(tw->log().ContainsError("20231025-114027 加载失败"));
    EXPECT_TRUE(mm->earthSprites.empty()) << "no marker was made";
    // The start routine still subscribed the zoom handler.
    EXPECT_EQ(CamOp::Intance->onPathChanged.count(), 1);

    // From the failure view the child can only go back to the host.
    auto* back = CanvasDownload::Instance->_btnBack ? CanvasDownload::Instance->_btnBack->GetComponent<Button>() : nullptr;
    ASSERT_NE(back, nullptr);
    back->onClick.Invoke();
    EXPECT_EQ(host->words, (std::vector<std::string>{"SUCCESS", "BACK_VISTAR"}));
}

// Every path the code looks up under the globe and the scene exists in the scene files.
TEST_F(GlobeSceneTest, EveryPathTheCodeLooksUpExistsInTheSceneFiles) {
    SceneFileResult scene = SceneLoader::LoadSceneFile(SceneLoader::ScenesFolder() + "/Earth1.1.json");
    ASSERT_TRUE(scene.ok()) << scene.error;
    auto root = [&](const std::string& name) -> SceneObject* {
        for (auto& r : scene.roots)
            if (r->name == name) return r.get();
        return nullptr;
    };
    ASSERT_NE(root("MainManager"), nullptr);
    EXPECT_EQ(scene.roots.front()->name, "MainManager") << "created first";
    for (const char* name : {"AAManager", "EarthWebRequest", "CrossPlatform", "UIMain", "LineManager", "CamOp",
                             "CanvasDownload", "AudioManager", "Main Camera", "CameraPath", "CM vcam"})
        EXPECT_NE(root(name), nullptr) << name;
    ASSERT_NE(root("Lights"), nullptr);
    EXPECT_NE(root("Lights")->FindChild("ModelLight"), nullptr);
    EXPECT_NE(root("Lights")->FindChild("EarthLight"), nullptr);
    SceneObject* globe = root("Earth") ? root("Earth")->FindChild("Earth") : nullptr;
    ASSERT_NE(globe, nullptr);
    EXPECT_NE(globe->GetComponent<EarthPoints>(), nullptr);
    EXPECT_NE(globe->GetComponent<MeshRenderer>(), nullptr);
    EXPECT_NE(globe->GetComponent<HighlightEffect>(), nullptr);
    for (const char* path : {"Trees", "Trees/shu/riben/树松2", "Text", "Text/beibingyang/Text (LBL)", "Text (1)/Others",
                             "Text (1)/Others/baimuda/Text (LBL)", "EarthOther", "Img", "Img/KN", "Img/SC", "Gjxq",
                             "Gjxq/zhongguo", "EarthNight", "EarthLine", "Line", "moon", "myLocation"})
        EXPECT_NE(globe->FindChild(path), nullptr) << path;
    EXPECT_NE(globe->FindChild("Text/beibingyang/Text (LBL)")->GetComponent<TextMesh>(), nullptr);
    EXPECT_NE(globe->FindChild("Text (1)/Others/baimuda/Text (LBL)")->GetComponent<TextMesh>(), nullptr);
    EXPECT_NE(globe->FindChild("Trees/shu/riben/树松2")->GetComponent<SpriteRenderer>(), nullptr);
    EXPECT_NE(globe->FindChild("EarthNight")->GetComponent<MeshRenderer>(), nullptr);
    EXPECT_NE(globe->FindChild("EarthOther")->GetComponent<MeshRenderer>(), nullptr);
    // One shape per country key of the content, each standing at its capital.
    SceneObject* gjxq = globe->FindChild("Gjxq");
    EXPECT_GE(gjxq->childCount(), 60);
    std::set<std::string> keys;
    for (int i = 0; i < gjxq->childCount(); ++i) keys.insert(gjxq->GetChild(i)->name);
    EXPECT_EQ(int(keys.size()), gjxq->childCount());
    EXPECT_TRUE(keys.count("yingguo") && keys.count("beiaierlan"));
    EXPECT_NEAR(gjxq->FindChild("zhongguo")->transform().localPosition.magnitude(), 10.0f, 1e-3f);
    // The camera rig: about ten path positions, far end first.
    auto* path = root("CameraPath")->GetComponent<SmoothPath>();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->MaxPos(), 10.0f);
    EXPECT_GT(path->waypoints.front().magnitude(), path->waypoints.back().magnitude());
    // The download screen's objects.
    SceneObject* cd = root("CanvasDownload");
    for (const char* path : {"bar", "text1", "text2", "bg1", "mask1"}) EXPECT_NE(cd->FindChild(path), nullptr) << path;
    EXPECT_FALSE(cd->FindChild("mask1")->activeSelf());
    // The marker templates.
    for (const char* name : {"spriteTemplate", "spriteCountryTemplate", "spriteGifTemplate"}) {
        std::string error;
        auto t = SceneLoader::LoadTemplate(name, error);
        ASSERT_NE(t, nullptr) << error;
        EXPECT_NE(t->GetComponent<SpriteRenderer>(), nullptr) << name;
    }
    std::string error;
    EXPECT_NE(SceneLoader::LoadTemplate("spriteGifTemplate", error)->GetComponent<SpriteGif>(), nullptr);
}

}  // namespace
