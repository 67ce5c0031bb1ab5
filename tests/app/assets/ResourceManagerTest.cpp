// The older bundle set (bundle files opened by path, two model copies, cover pictures), the
// catalog update routine against a real server, and the download canvas of the globe scene.
#include "AppAssetsFixture.h"
#include "app/assets/CanvasDownload.h"
#include "app/assets/ResourceManager.h"
#include "engine/core/World.h"
#include "engine/render/Sprite.h"
#include "tests/engine/assets/AssetTestServer.h"

using namespace engine;
using namespace app_assets_test;

namespace {

// Sets up a ResourceManager with two empty parents, one for the close-up copies of a model and one
// for the small copies. Only the model and cover bundle paths are filled in; the cover test relies
// on the earth-show bundle having no file to open.
class ResourceManagerTest : public AppAssetsTest {
protected:
    void SetUp() override {
        AppAssetsTest::SetUp();
        SceneObject* obj = tw->world().CreateObject("ResourceManager");
        model = tw->world().CreateObject("Model");
        modelControl = tw->world().CreateObject("ModelControl");
        rm = obj->AddComponent<ResourceManager>();
        rm->modelParent = &model->transform();
        rm->modelControlParent = &modelControl->transform();
        rm->_3dModelPath = (kCatalogs / "app" / "local" / "models" / "3dmodel.ab").string();
        rm->_coverImgPath = (kCatalogs / "app" / "local" / "textures" / "coverimg.ab").string();
    }
    // Starts the routine on the manager and steps frames until it ends, giving up with false after
    // 600. True only means that the routine ended, not that it succeeded: a download that fails
    // still returns true, so callers check callbacks and logs for the outcome.
    bool Run(Routine r) {
        RoutineHandle h = rm->StartRoutine(std::move(r));
        return StepUntil([&] { return !h.IsRunning(); }, 600);
    }
    ResourceManager* rm = nullptr;
    SceneObject* model = nullptr;
    SceneObject* modelControl = nullptr;
};

TEST_F(ResourceManagerTest, AModelIsPlacedTwiceOnceAndThenOnlyShownOrHidden) {
    ASSERT_TRUE(Run(rm->Load3DModelAb()));
    ASSERT_NE(rm->_3dModelAb, nullptr);
    EXPECT_TRUE(log().Contains("3dModel加载时间："));

    // The first flag is for the close-up copy and the second for the small one. The first call
    // creates both, including the one that starts hidden.
    rm->LoadModel("MG_DGDS", true, false);
    SceneObject* closeUp = model->FindChild("MG_DGDS");
    SceneObject* small = modelControl->FindChild("MG_DGDS");
    ASSERT_NE(closeUp, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(closeUp->activeSelf());
    EXPECT_FALSE(small->activeSelf());
    EXPECT_EQ(closeUp->layer, 0) << "the close-up copy's root keeps the template's layer";
    EXPECT_EQ(closeUp->GetChild(0)->layer, rm->layerModel);
    // Here the root changes layer together with its children, unlike the close-up copy, whose root
    // stays on layer 0 while its child moves to layerModel.
    EXPECT_EQ(small->layer, rm->layerSmallModel);
    EXPECT_EQ(small->GetChild(1)->layer, rm->layerSmallModel);

    rm->LoadModel("MG_DGDS", false, true);
    // Still one child under each parent: the second call found the copies by name and only
    // switched their active state.
    EXPECT_EQ(model->childCount(), 1);
    EXPECT_EQ(modelControl->childCount(), 1);
    EXPECT_FALSE(closeUp->activeSelf());
    EXPECT_TRUE(small->activeSelf());

    // With the small copy gone the close-up copy still follows.
    tw->world().DestroyImmediate(small);
    rm->LoadModel("MG_DGDS", true, true);
    EXPECT_TRUE(closeUp->activeSelf());
    // The destroyed copy is not made again, although the flag asks for it to be shown, because the
    // close-up copy still counts as the model being placed.
    EXPECT_EQ(modelControl->childCount(), 0);
}

TEST_F(ResourceManagerTest, CoverPicturesComeByNameFromTheirAtlas) {
    ASSERT_TRUE(Run(rm->LoadCoverImgAb()));
    EXPECT_TRUE(log().Contains("coverImg加载时间："));
    EXPECT_NE(rm->GetCoverImg("cover1"), nullptr);
    EXPECT_EQ(rm->GetCoverImg("cover2"), nullptr);
    EXPECT_TRUE(log().ContainsError("cover2不存在"));
    // A bundle file that is not there gives no bundle, and lookups in it find nothing.
    EXPECT_EQ(rm->GetEarthShowImg("x"), nullptr);
    ASSERT_TRUE(Run(rm->LoadEarthShowImgAb()));
    EXPECT_EQ(rm->_earthShowImgAb, nullptr);
    EXPECT_TRUE(log().ContainsError("x不存在"));
}

// Runs the update four times over one cache folder: without a server, with a damaged bundle, with
// a good one, and with everything stored. The counters are never reset, so the expected numbers
// add up from round to round.
TEST_F(ResourceManagerTest, CatalogUpdatesAreCheckedSizedAndDownloaded) {
    int errors = 0, successes = 0;
    auto onError = [&] { ++errors; };
    auto onSucceed = [&] { ++successes; };

    // No remote address: nothing to update.
    ASSERT_TRUE(Run(rm->DoUpdateCatalogs(onError, onSucceed)));
    EXPECT_TRUE(log().Contains("无更新"));
    // Having nothing to update counts as success, so a caller waiting for onSucceed can go on
    // without a server.
    EXPECT_EQ(successes, 1);

    assets_test::FolderServer server(kCatalogs / "app-v2" / "remote");
    Assets::SetRemoteAddress(server.Base());
    const std::string bundle = "remote-models.bundle";
    // The fault hits the bundle and not the catalog, so the catalog step passes and the failure
    // comes from the download step. That calls onError once and leaves successes at 1.
    server.SetFault(bundle, assets_test::Fault::FlipByte);
    ASSERT_TRUE(Run(rm->DoUpdateCatalogs(onError, onSucceed)));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(successes, 1);
    EXPECT_TRUE(log().ContainsError("DownloadDependenciesAsync Error\n"));

    // The catalog is current now; its bundle was not stored, so the next run downloads it.
    server.ClearFaults();
    log().Clear();
    // Reset stands in for a restart of the program. The cache folder and the remote address are
    // set again before Initialize, in the order the fixture uses, and reusing the same folder is
    // what carries the stored files over.
    Assets::Reset();
    Assets::SetCacheFolder(scratch / "cache");
    Assets::SetRemoteAddress(server.Base());
    Assets::Initialize(kCatalogs / "app" / "local" / "catalog.json");
    ASSERT_TRUE(Run(rm->DoUpdateCatalogs(onError, onSucceed)));
    EXPECT_EQ(successes, 2) << log().Joined();
    // The expected size is read from the catalog now in use, so the test keeps working when the
    // bundle is rebuilt with another length.
    EXPECT_TRUE(log().Contains("download size : " +
                               std::to_string(Assets::CurrentCatalog().FindBundle("remote-models")->size)));
    EXPECT_TRUE(log().Contains("下载完毕!"));
    auto remote = Assets::LoadAsync<SceneObject>("remoteModel");
    ASSERT_NE(remote.WaitForCompletion(), nullptr);
    EXPECT_NE(remote.Result()->FindChild("PartC"), nullptr) << "the updated model";

    // Everything cached: the size is 0 and nothing is downloaded.
    log().Clear();
    Assets::Reset();
    Assets::SetCacheFolder(scratch / "cache");
    Assets::SetRemoteAddress(server.Base());
    Assets::Initialize(kCatalogs / "app" / "local" / "catalog.json");
    ASSERT_TRUE(Run(rm->DoUpdateCatalogs(onError, onSucceed)));
    EXPECT_TRUE(log().Contains("download size : 0"));
    // The log was cleared before this round, so progress lines of the earlier download cannot
    // match. Success is still reported, which brings the count to 3.
    EXPECT_FALSE(log().Contains("已下载"));
    EXPECT_EQ(successes, 3);
}

TEST_F(AppAssetsTest, TheDownloadCanvasOfTheGlobeSceneShowsProgress) {
    ASSERT_TRUE(tw->LoadScene("Earth1.1")) << log().Joined();
    CanvasDownload* canvas = CanvasDownload::Instance;
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(canvas->_bg1.get(), nullptr);
    ASSERT_NE(canvas->_mask1.get(), nullptr);
    EXPECT_FALSE(canvas->_mask1->activeSelf());

    struct Case {
        int64_t received, total;
        float p;
        const char* text1;
        float bar;
        const char* text2;
    };
    // Sizes are rounded up to whole units of 1048576 bytes: 1 byte shows as 1Mb, 1048577 as 2Mb,
    // 12345678 (about 11.8 units) as 12Mb, and 0 stays 0. The fraction is limited to 0 to 1 for
    // both bar and percentage, so 1.5 gives 100.00% and -0.2 gives 0.00%. It is taken as passed
    // and not worked out from the two sizes.
    const Case cases[] = {
        {1, 1048577, 0.5f, "第2/5个文件 资源下载中 1Mb/2Mb", 0.5f, "50.00%"},
        {0, 1048576, 0.0f, "第2/5个文件 资源下载中 0Mb/1Mb", 0.0f, "0.00%"},
        {10, 20, 1.5f, "第2/5个文件 资源下载中 1Mb/1Mb", 1.0f, "100.00%"},
        {10, 20, -0.2f, "第2/5个文件 资源下载中 1Mb/1Mb", 0.0f, "0.00%"},
        {5, 12345678, 0.1234f, "第2/5个文件 资源下载中 1Mb/12Mb", 0.1234f, "12.34%"},
    };
    for (const Case& c : cases) {
        canvas->UpdateProgress(c.received, c.total, c.p, 2, 5);
        EXPECT_EQ(canvas->Text1(), c.text1);
        EXPECT_FLOAT_EQ(canvas->BarValue(), c.bar);
        EXPECT_EQ(canvas->Text2(), c.text2);
    }
    EXPECT_TRUE(log().Contains("UpdateProgress:1,1048577,0.5"));
    // In the status the total comes first and the received bytes second. This overload works out
    // the fraction itself: 1048576 / 2097152 = 0.5.
    canvas->UpdateProgress(DownloadStatus{2097152, 1048576, false}, 3, 5);
    EXPECT_EQ(canvas->Text1(), "第3/5个文件 资源下载中 1Mb/2Mb");
    EXPECT_EQ(canvas->Text2(), "50.00%");

    // The panel _bg1 is on while the flag is false and off while it is true.
    canvas->ShowDownload(false);
    EXPECT_TRUE(canvas->_bg1->activeSelf());
    canvas->ShowDownload(true);
    EXPECT_FALSE(canvas->_bg1->activeSelf());
    canvas->DownloadFailed();
    EXPECT_TRUE(canvas->_mask1->activeSelf());
}

}  // namespace
