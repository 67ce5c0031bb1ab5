// The globe scene as it starts: the real scene files, the loading pipeline against small
// packed catalogs (every asset local, or the day surface in a remote bundle nobody serves),
// the markers it creates, and the look that follows the zoom.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/AppComponents.h"
#include "app/assets/CanvasDownload.h"
#include "app/audio/AudioManager.h"
#include "app/content/EarthCore.h"
#include "app/content/SpriteID.h"
#include "app/globe/CamOp.h"
#include "app/globe/EarthPoints.h"
#include "app/globe/LineManager.h"
#include "app/main/MainManager.h"
#include "app/main/ViewSettings.h"
#include "app/startup/HostBridge.h"
#include "app/startup/SaveCore.h"
#include "app/ui/SpriteGif.h"
#include "app/ui/UIMain.h"
#include "engine/assets/Assets.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/net/Network.h"
#include "engine/net/WebClient.h"
#include "engine/physics/Collider.h"
#include "engine/platform/SettingsStore.h"
#include "engine/render/CameraPathRig.h"
#include "engine/render/Effects.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneLoader.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Controls.h"
#include "tests/support/LocalService.h"
#include "tests/support/SceneLookups.h"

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

// The content service's sound-switch reply on 127.0.0.1; every other path is 404, so the
// documents still come from the catalog.
class SwitchService {
public:
    explicit SwitchService(std::string reply) {
        _service.server.Post(
            "/testqvrfour/explore/getEarthAcoustics",
            [reply](const httplib::Request&, httplib::Response& res) { res.set_content(reply, "application/json"); });
        _service.Start();
    }
    std::string Base() const { return _service.Base(); }

private:
    globe_test::LocalService _service;
};

// A packed catalog's remote folder over HTTP on 127.0.0.1.
class BundleServer {
public:
    explicit BundleServer(const fs::path& folder) {
        _server.set_mount_point("/remote", folder.string());
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BundleServer() {
        WebClient::Default().CloseIdleConnections();
        _server.stop();
        _thread.join();
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(_port) + "/remote"; }

private:
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
};

class GlobeSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAppComponents();
        FreshWorld();
        host = std::make_shared<WatchingHost>();
        HostBridge::Install(host);
    }
    // A new world in an engine of its own, with the fixture's cache, web pump and network, and
    // the scene lookups recorded; a test that starts the scene again calls it once more.
    void FreshWorld() {
        lookups.reset();
        tw = std::make_unique<TestWorld>();
        lookups = std::make_unique<globe_test::RecordSceneLookups>();
        InstallWebPump(tw->world());
        scratch = fs::path(GLOBE_TEST_BINARY_DIR) / "globe-scene-test" /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(scratch);
        Assets::SetCacheFolder(scratch / "cache");
        Network::OverrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    }
    void TearDown() override {
        lookups.reset();
        tw.reset();
        EarthCore::token.reset();
        HostBridge::Install(nullptr);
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
    // Every lookup the code makes while the scene runs must find its object.
    std::unique_ptr<globe_test::RecordSceneLookups> lookups;
    std::shared_ptr<WatchingHost> host;
    fs::path scratch;
};

TEST_F(GlobeSceneTest, ThePipelineCreatesEveryMarkerInContentOrder) {
    MainManager* mm = Start("globe");
    ASSERT_NE(mm, nullptr);
    ASSERT_TRUE(mm->loadDone) << tw->log().Joined();
    EXPECT_GT(lookups->recorder().resolvedCount(), 20) << "the recorder saw the scene start";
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
    EXPECT_EQ(Names(mm->earthSprites[0][1]), (std::vector<std::string>{"大熊猫", "会跳的小熊", "<empty>", "长城"}));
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
    tw->Step(2 * 60 / SpriteGif::StepsPerSecond + 1);  // the second tick of the step clock at the latest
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
    EXPECT_EQ(Names(UIMain::Instance->listMenuKn), (std::vector<std::string>{"国家", "动物", "人物"}));
    EXPECT_EQ(UIMain::Instance->panel3D->FindChild("Scroll View/Viewport/Content")->childCount(), 1);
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

// The sound switches as the player sets them: the stored ones when the main UI starts, then
// the service's one second after loading, stored in their turn.
TEST_F(GlobeSceneTest, TheStoredSwitchesStartTheSceneAndTheServiceSwitchesReplaceThem) {
    struct Case {
        bool storedBgm, storedSound;
        const char* reply;  // null: no service
        bool bgm, sound;    // the live and stored switches once the reply is in
    };
    const Case cases[] = {
        {true, false, R"({"state":200,"content":{"isOpenAcoustics":0,"isOpenBackgroundSound":1}})", false, true},
        {false, true, R"({"state":200,"content":{"isOpenAcoustics":1,"isOpenBackgroundSound":1}})", true, true},
        {true, true, R"({"state":200,"content":{"isOpenAcoustics":2,"isOpenBackgroundSound":0}})", false, false},
        // Without an answer the stored switches stay in force.
        {false, true, nullptr, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply ? c.reply : "no service");
        FreshWorld();
        SettingsStore::Open(scratch / "settings");
        SaveCore::Instance().SetBgm(c.storedBgm);
        SaveCore::Instance().SetSound(c.storedSound);
        std::unique_ptr<SwitchService> service;
        if (c.reply) service = std::make_unique<SwitchService>(c.reply);
        ViewSettings::Current().contentBase = service ? service->Base() : "http://127.0.0.1:9";
        EarthCore::token = "switch-token";

        MainManager* mm = Start("globe");
        ASSERT_NE(mm, nullptr);
        ASSERT_TRUE(mm->loadDone) << tw->log().Joined();
        AudioManager* am = AudioManager::Instance;
        ASSERT_NE(am, nullptr);
        EXPECT_EQ(am->Bgm, c.storedBgm);
        EXPECT_EQ(am->ClickSound, c.storedSound);
        EXPECT_EQ(am->IsBgmPlaying(), c.storedBgm) << "the music starts with the stored switch";

        // The fetch goes out one second after loading and ends in one line, answered or not.
        const char* fetched = "获取开关状态,url:";
        for (int i = 0; i < 3000 && !tw->log().Contains(fetched); ++i) {
            tw->Step();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ASSERT_TRUE(tw->log().Contains(fetched)) << tw->log().Joined();
        tw->Step();
        EXPECT_EQ(am->Bgm, c.bgm);
        EXPECT_EQ(am->ClickSound, c.sound);
        EXPECT_EQ(SaveCore::Instance().GetBgm(), c.bgm);
        EXPECT_EQ(SaveCore::Instance().GetSound(), c.sound);
        EXPECT_EQ(am->IsBgmPlaying(), c.bgm);
        lookups.reset();
        tw.reset();
    }
}

// The content update that may run before the load: the documents come from the catalog's
// texts, a listed key with nothing to download leaves the list, the rest is downloaded, and
// only then does the pipeline run; a failed download ends the update there.
TEST_F(GlobeSceneTest, TheContentUpdateDownloadsWhatIsMissingBeforeTheLoadRuns) {
    const fs::path remote = kCatalogs / "globe-remote" / "remote";
    for (bool served : {true, false}) {
        SCOPED_TRACE(served ? "served" : "not served");
        FreshWorld();
        lookups.reset();  // a controller without its scene: its lookups are not the scene's
        Assets::SetCacheFolder(scratch / (served ? "served" : "unserved"));
        std::unique_ptr<BundleServer> server;
        if (served) server = std::make_unique<BundleServer>(remote);
        Assets::SetRemoteAddress(server ? server->Base() : "http://127.0.0.1:9");
        ASSERT_TRUE(Assets::Initialize(kCatalogs / "globe-remote" / "local" / "catalog.json"));
        // A controller on its own, disabled so that the scene's own start does not load too.
        auto* mm = tw->world().CreateObject("Main")->AddComponent<MainManager>();
        mm->SetEnabled(false);
        mm->CheckUpdate();
        ASSERT_TRUE(mm->knRoot.content && mm->scRoot.content && mm->_3dRoot.content) << tw->log().Joined();
        EXPECT_FALSE(mm->lineRoot.content) << "the update reads four documents, not the routes";
        EXPECT_EQ(mm->updateList, (std::vector<std::string>{"20231025-114027", "saCountry"}));

        const char* loadRan = "EarthPoints 为空！地球不存在";
        const char* downloadFailed = "20231025-114027 DownloadDependenciesAsync Error";
        for (int i = 0; i < 3000 && !tw->log().Contains(loadRan) && !tw->log().Contains(downloadFailed); ++i) {
            tw->Step();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        const LogCapture& log = tw->log();
        EXPECT_EQ(mm->updateList, (std::vector<std::string>{"20231025-114027"})) << "the local atlas is dropped";
        ASSERT_EQ(mm->updateSizeList.size(), 1u);
        EXPECT_GT(mm->updateSizeList[0], 0);
        EXPECT_FALSE(log.Contains("没有更新"));
        if (served) {
            EXPECT_TRUE(log.Contains("20231025-114027下载完毕!")) << log.Joined();
            EXPECT_TRUE(log.ContainsError(loadRan)) << "the pipeline runs once the update is in";
            EXPECT_TRUE(mm->loadFailed);
            auto left = Assets::GetDownloadSizeAsync({"20231025-114027"});
            ASSERT_TRUE(left.WaitForCompletion());
            EXPECT_EQ(*left.Result(), 0) << "the bundle is in the cache";
            left.Release();
        } else {
            EXPECT_TRUE(log.ContainsError(downloadFailed)) << log.Joined();
            EXPECT_FALSE(log.Contains(loadRan));
            EXPECT_FALSE(mm->loadFailed || mm->loadDone);
        }
        tw.reset();
    }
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
    tw->Step();
    EXPECT_EQ(globe.shader()->name(), "Globe/Far") << "far, the near picture is not read";
    const float farCountry = mm->FindCountry("riben")->transform().localScale.y;
    cam->SetPathPos(4);
    EXPECT_NEAR(globe.GetFloat("_blend"), 1.0f / 3.0f, 1e-6f);
    EXPECT_TRUE(mm->bHyExpand);
    EXPECT_LT(mm->FindCountry("riben")->transform().localScale.y, farCountry) << "markers shrink nearer";
    EXPECT_FLOAT_EQ(mm->FindSprite(104)->transform().localScale.x / mm->FindSprite(104)->transform().localScale.y,
                    -1.0f);
    tw->Step();
    EXPECT_EQ(globe.shader()->name(), "Globe") << "nearer, the near picture blends in";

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
    auto* back =
        CanvasDownload::Instance->_btnBack ? CanvasDownload::Instance->_btnBack->GetComponent<Button>() : nullptr;
    ASSERT_NE(back, nullptr);
    back->onClick.Invoke();
    EXPECT_EQ(host->words, (std::vector<std::string>{"SUCCESS", "BACK_VISTAR"}));
}

// What the globe is built from in the scene file, beyond the objects the code looks up (every
// lookup of a running scene is checked by the fixture's recorder): the components on them, the
// country shapes, the camera path and the marker templates.
TEST_F(GlobeSceneTest, TheSceneFileHoldsTheComponentsShapesAndPathTheGlobeIsBuiltFrom) {
    SceneFileResult scene = SceneLoader::LoadSceneFile(SceneLoader::ScenesFolder() + "/Earth1.1.json");
    ASSERT_TRUE(scene.ok()) << scene.error;
    auto root = [&](const std::string& name) -> SceneObject* {
        for (auto& r : scene.roots)
            if (r->name == name) return r.get();
        return nullptr;
    };
    ASSERT_NE(root("MainManager"), nullptr);
    EXPECT_EQ(scene.roots.front()->name, "MainManager") << "created first";
    SceneObject* globe = root("Earth") ? root("Earth")->FindChild("Earth") : nullptr;
    ASSERT_NE(globe, nullptr);
    EXPECT_NE(globe->GetComponent<EarthPoints>(), nullptr);
    EXPECT_NE(globe->GetComponent<MeshRenderer>(), nullptr);
    EXPECT_NE(globe->GetComponent<HighlightEffect>(), nullptr);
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
    // The download screen starts without its failure mask.
    EXPECT_FALSE(root("CanvasDownload")->FindChild("mask1")->activeSelf());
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
