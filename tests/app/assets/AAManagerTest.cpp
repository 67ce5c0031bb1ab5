// The keyed loader: close-up models, slot and country textures from the catalog, and audio
// and lyric files from a real storage server on 127.0.0.1.
#include <atomic>

#include "AppAssetsFixture.h"
#include "app/assets/AAManager.h"
#include "app/assets/AssetKeys.h"
#include "app/audio/Lyric.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/World.h"
#include "engine/render/Texture.h"
#include "tests/engine/assets/AssetTestServer.h"

using namespace engine;
using namespace app_assets_test;

namespace {

// Keeps the loader's overlay calls in order, so a test can check the exact sequence as well as the
// last value.
class RecordingOverlay : public IModelLoadingOverlay {
public:
    void Show(bool b) override { shows.push_back(b); }
    void SetProgress(float p) override { progress.push_back(p); }
    std::vector<bool> shows;
    std::vector<float> progress;
};

class AAManagerTest : public AppAssetsTest {
protected:
    // The base goes first because it provides tw, which the next lines use. The overlay is
    // registered before a test makes its loader.
    void SetUp() override {
        AppAssetsTest::SetUp();
        AAManager::SetLoadingOverlay(&overlay);
        parent = &tw->world().CreateObject("modelParent")->transform();
    }
    // The loader holds the overlay through a static setter, and the overlay is a member of this
    // fixture. Clearing it here keeps the pointer from outliving the test.
    void TearDown() override {
        AAManager::SetLoadingOverlay(nullptr);
        AppAssetsTest::TearDown();
    }
    AAManager* Make() { return tw->world().CreateObject("AAManager")->AddComponent<AAManager>(); }
    // Item and Entry carry the same key in different types, and the type picks the Load3Dmodel
    // overload: an Item may reuse the model in place, an Entry loads it again.
    static Entities::AllData Item(const std::string& key) {
        Entities::AllData d;
        d.modelUrl = key;
        return d;
    }
    static Entities::_3D::Content Entry(const std::string& key) {
        Entities::_3D::Content c;
        c.modelUrl = key;
        return c;
    }
    // Compares the name alone, so a model placed earlier under the same key would satisfy it too.
    // Tests that care which instance they got compare pointers as well.
    bool Placed(AAManager* aa, const std::string& key) {
        return StepUntil([&] { return aa->GetTemp3DModel() && aa->GetTemp3DModel()->name == key; }, 200);
    }

    RecordingOverlay overlay;
    Transform* parent = nullptr;
};

TEST_F(AAManagerTest, ModelsArePlacedByTheTableExactlyAsKeyed) {
    // The last four keys show that matching is exact: lower case, a trailing blank, an empty key
    // and an unlisted name all fall back to height 0.
    const std::pair<const char*, float> cases[] = {
        {"MG_DGDS", -6}, {"DG_BLDST", -8}, {"AM_LYT", -2}, {"XJP_YSWGY", -5}, {"DB_HLFT", -7},
        {"mg_dgds", 0},  {"MG_DGDS ", 0},  {"", 0},        {"plainModel", 0},
    };
    for (auto [key, y] : cases) EXPECT_EQ(AAManager::Get3DModelPos(key), Vector3(0, y, 0)) << key;
}

TEST_F(AAManagerTest, AnItemOfTheCurrentModelReusesItAListEntryAlwaysLoadsAgain) {
    AAManager* aa = Make();
    aa->Load3Dmodel(Item("MG_DGDS"), parent);
    ASSERT_TRUE(Placed(aa, "MG_DGDS")) << log().Joined();
    SceneObject* first = aa->GetTemp3DModel();
    EXPECT_EQ(first->parent(), parent->gameObject());
    EXPECT_EQ(first->transform().localPosition, Vector3(0, -6, 0));
    EXPECT_TRUE(first->activeSelf());
    // An assert rather than an expect, because back() on an empty vector is undefined.
    ASSERT_FALSE(overlay.progress.empty());
    EXPECT_EQ(overlay.progress.back(), 1.0f);
    // A single Show(false) and no Show(true): the loader takes the overlay down but doesn't put it
    // up.
    EXPECT_EQ(overlay.shows, std::vector<bool>{false});
    EXPECT_EQ(Assets::ReferenceCount("MG_DGDS"), 1);

    // The caller hides the model; the same item shows it again without loading.
    first->SetActive(false);
    // No step follows this call, so the checks below also prove that reuse happens at once. The
    // StartLoad count staying at 1 shows that nothing was loaded.
    aa->Load3Dmodel(Item("MG_DGDS"), parent);
    EXPECT_TRUE(first->activeSelf());
    EXPECT_EQ(aa->GetTemp3DModel(), first);
    EXPECT_EQ(overlay.shows, (std::vector<bool>{false, false}));
    EXPECT_EQ(log().CountContaining("StartLoad"), 1);

    // A list entry with the same key replaces the instance and its handle.
    aa->Load3Dmodel(Entry("MG_DGDS"), parent);
    ASSERT_TRUE(Placed(aa, "MG_DGDS"));
    // Just the addresses are compared. The old instance may be destroyed by now, so first must not
    // be dereferenced from here on.
    EXPECT_NE(aa->GetTemp3DModel(), first);
    EXPECT_EQ(log().CountContaining("StartLoad"), 2);
    EXPECT_EQ(parent->childCount(), 1) << "the old instance is gone";
    // Still 1 after two loads, so the handle of the replaced model was given back.
    EXPECT_EQ(Assets::ReferenceCount("MG_DGDS"), 1);
}

TEST_F(AAManagerTest, OverlappingModelRequestsPlaceOnlyTheNewestAndReleaseEachHandleOnce) {
    AAManager* aa = Make();
    // Both requests are made without a step between them, so the second arrives while the first is
    // still the loader's current one.
    aa->Load3Dmodel(Entry("AM_LYT"), parent);
    aa->Load3Dmodel(Entry("plainModel"), parent);
    ASSERT_TRUE(Placed(aa, "plainModel"));
    // Extra steps give the overtaken request time to finish late. If it still placed its model,
    // the child count would be 2 or the name would be AM_LYT.
    tw->Step(3);
    EXPECT_EQ(parent->childCount(), 1);
    EXPECT_EQ(aa->GetTemp3DModel()->name, "plainModel");
    EXPECT_EQ(Assets::ReferenceCount("AM_LYT"), 0);
    EXPECT_EQ(Assets::ReferenceCount("plainModel"), 1);

    // A key the catalog does not have places nothing and leaves a line.
    aa->Load3Dmodel(Entry("no-such-model"), parent);
    tw->Step(3);
    // plainModel was in place before this call, so a failed load also ends with no current model
    // rather than keeping the previous one.
    EXPECT_EQ(aa->GetTemp3DModel(), nullptr);
    EXPECT_TRUE(log().ContainsError("no key \"no-such-model\""));
    EXPECT_EQ(overlay.shows.back(), false) << "the overlay never stays up";
}

TEST_F(AAManagerTest, SlotTexturesReplaceOnlyTheirOwnSlotAndReleaseHandleReleasesOnce) {
    AAManager* aa = Make();
    std::map<int, std::vector<std::shared_ptr<Texture>>> got;
    // slot is copied because the parameter is gone once into returns; got is captured by reference
    // so that the callbacks fill the test's map.
    auto into = [&](int slot) { return [&got, slot](std::shared_ptr<Texture> t) { got[slot].push_back(t); }; };
    aa->GetTex("lineOverlay1", into(1), 1);
    aa->GetTex("lineEarth1", into(2), 2);
    tw->Step();
    ASSERT_EQ(got[1].size(), 1u);
    EXPECT_NE(got[1][0], nullptr);
    EXPECT_NE(got[2][0], nullptr);

    // The two counts below are read before the next step, which pins the release to the call
    // itself and not to the end of the new load.
    aa->GetTex("lineOverlay2", into(1), 1);
    EXPECT_EQ(Assets::ReferenceCount("lineOverlay1"), 0) << "released before the new load starts";
    EXPECT_EQ(Assets::ReferenceCount("lineEarth1"), 1) << "another slot is not touched";
    tw->Step();
    // Two in total for slot 1: one callback for lineOverlay1 and one for lineOverlay2.
    EXPECT_EQ(got[1].size(), 2u);

    aa->GetTex("no-such-texture", into(3), 3);
    tw->Step();
    ASSERT_EQ(got[3].size(), 1u);
    EXPECT_EQ(got[3][0], nullptr) << "the callback hears of a failure too";

    // These return the texture directly and share a single handle: asking for riben drops zhongguo
    // to 0.
    EXPECT_NE(aa->GetCountryBlockTex("zhongguo"), nullptr);
    EXPECT_NE(aa->GetCountryBlockTex("riben"), nullptr);
    EXPECT_EQ(Assets::ReferenceCount("zhongguo"), 0);
    EXPECT_TRUE(log().Contains("释放资源"));
    EXPECT_NE(aa->GetTex("lineEarth1"), nullptr) << "the synchronous form";
    // One reference belongs to slot 2 and one to the synchronous call just made.
    EXPECT_EQ(Assets::ReferenceCount("lineEarth1"), 2) << "its handle is not kept, so never released";

    aa->Load3Dmodel(Entry("plainModel"), parent);
    ASSERT_TRUE(Placed(aa, "plainModel"));
    aa->ReleaseHandle();
    // The second call must change nothing. lineEarth1 shows it: the first call takes it from 2 to
    // 1, and releasing the slot's handle again would bring it to 0.
    aa->ReleaseHandle();
    EXPECT_EQ(Assets::ReferenceCount("lineOverlay2"), 0);
    EXPECT_EQ(Assets::ReferenceCount("lineEarth1"), 1);
    EXPECT_EQ(Assets::ReferenceCount("riben"), 0);
    EXPECT_EQ(Assets::ReferenceCount("plainModel"), 0);
    // Slots 1, 2 and 3, the last of which had a failed load.
    EXPECT_EQ(aa->disTex.size(), 3u) << "the slots stay";
    EXPECT_NE(aa->GetTemp3DModel(), nullptr) << "the instance is not destroyed";
}

// Adds a local HTTP server whose root is one level above the audio folder. A request that left
// audioAndlrc would therefore reach the server and be counted.
class StorageTest : public AAManagerTest {
protected:
    void SetUp() override {
        AAManagerTest::SetUp();
        fs::create_directories(scratch / "store" / "audioAndlrc");
        fs::copy_file(kEngineFixtures / "tone.mp3", scratch / "store" / "audioAndlrc" / "tone.mp3");
        Write(scratch / "store" / "audioAndlrc" / "a.lrc", "[00:01.00]第一行\n[00:02.50]第二行\n");
        // A real file beside the storage folder, so a name that climbs out of it would have
        // something to fetch.
        Write(scratch / "store" / "secret.mp3", "outside the storage folder");
        server = std::make_unique<assets_test::FolderServer>(scratch / "store");
        // Set before a test calls Make, since the loader's base address is expected to match it.
        ViewSettings::Current().audioBase = server->Base() + "/audioAndlrc";
    }
    // Held by pointer so that a test can shut the server down early with reset().
    std::unique_ptr<assets_test::FolderServer> server;
};

TEST_F(StorageTest, NarrationStreamsFromTheStorageAfterItsDelay) {
    AAManager* aa = Make();
    EXPECT_EQ(aa->p, server->Base() + "/audioAndlrc");
    std::shared_ptr<AudioClip> clip;
    int failed = 0;
    aa->GetAudioClip(
        "tone.mp3", [&](std::shared_ptr<AudioClip> c) { clip = c; }, [&] { ++failed; }, 0.1f);
    // These steps have to stay within the 0.1 s delay given above, or the request count would no
    // longer be 0.
    tw->Step(3);
    EXPECT_EQ(server->Requests("audioAndlrc/tone.mp3"), 0) << "nothing is asked before the delay";
    ASSERT_TRUE(StepUntil([&] { return clip != nullptr; }));
    EXPECT_GT(clip->Length(), 0.1f);
    EXPECT_TRUE(clip->IsStreamComplete());
    EXPECT_EQ(failed, 0);
}

TEST_F(StorageTest, NamesAreUsedAsTheyAreExceptThoseLeavingTheStorageFolder) {
    AAManager* aa = Make();
    int ok = 0, failed = 0;
    auto success = [&](std::shared_ptr<AudioClip>) { ++ok; };
    auto failure = [&] { ++failed; };
    // The names cover a parent folder, a full address, a leading slash, and percent-encoded dots
    // mixed with plain ones. Each is tried as a clip and as a lyric.
    for (const char* name : {"../secret.mp3", "https://elsewhere/x.mp3", "/secret.mp3", "a/%2e%2e/../../x"}) {
        aa->GetAudioClip(name, success, failure, 0);
        aa->GetAudioLyric(aa->GetAudioLyricPath(name), [&](std::string) { ++ok; });
    }
    tw->Step(5);
    EXPECT_EQ(server->TotalRequests(), 0);
    // Four and not eight: the lyric call takes no failure callback, so its refusals show just in
    // the request count and the log.
    EXPECT_EQ(failed, 4);
    EXPECT_EQ(ok, 0);
    EXPECT_TRUE(log().ContainsError("..")) << log().Joined();

    // An empty name still asks for the folder itself.
    aa->GetAudioClip("", success, failure, 0);
    // The four refusals above plus one outcome for the empty name make five.
    ASSERT_TRUE(StepUntil([&] { return ok + failed == 5; }));
    EXPECT_EQ(server->Requests("audioAndlrc/"), 1);
    EXPECT_EQ(ok, 1) << "a reply that is not a connection error still hands a clip on";
}

TEST_F(StorageTest, AConnectionErrorIsLoggedAndOnlyTheAudioFailureIsCalled) {
    // The address is saved before the server goes, so the requests aim at a port where nothing
    // listens any more.
    std::string closed = server->Base();
    server.reset();
    ViewSettings::Current().audioBase = closed + "/audioAndlrc";
    AAManager* aa = Make();
    int ok = 0, failed = 0;
    aa->GetAudioClip(
        "tone.mp3", [&](std::shared_ptr<AudioClip>) { ++ok; }, [&] { ++failed; }, 0);
    aa->GetAudioLyric(aa->GetAudioLyricPath("a.lrc"), [&](std::string) { ++ok; });
    ASSERT_TRUE(StepUntil([&] { return failed == 1; }));
    // The wait above ends with the clip's failure. The lyric has no callback to wait for, so these
    // steps give it time to write its log line.
    tw->Step(10);
    EXPECT_EQ(ok, 0);
    int errors = 0;
    for (const LogRecord& r : log().Records()) errors += r.level == LogLevel::Error;
    EXPECT_EQ(errors, 2) << "one line for the clip, one for the lyric\n" << log().Joined();
}

TEST_F(StorageTest, TheLyricComponentFetchesThroughTheLoaderWhileItLives) {
    AAManager* aa = Make();
    // Making the loader is enough to register it as the fetcher; the Lyric below is given nothing
    // but a path.
    EXPECT_EQ(Lyric::DefaultFetcher(), aa);
    Lyric lyric;
    lyric.Load(aa->GetAudioLyricPath("a.lrc"));
    ASSERT_TRUE(StepUntil([&] { return lyric.GetItems().size() == 2; })) << log().Joined();
    EXPECT_EQ(lyric.GetItems()[1].mText, "第二行");
    // The second line is stamped [00:02.50], and timestamps are in milliseconds: 2 * 1000 + 500 =
    // 2500.
    EXPECT_EQ(lyric.GetItems()[1].mTimestamp, 2500);

    // The fetcher is a plain pointer to the component, so it has to be cleared when the component
    // goes, or a later Lyric would use a dead object.
    engine::Destroy(aa->gameObject());
    tw->Step();
    EXPECT_EQ(Lyric::DefaultFetcher(), nullptr);
}

TEST_F(AAManagerTest, CatalogClipsGoToTheirCallbacks) {
    AAManager* aa = Make();
    std::shared_ptr<AudioClip> clip;
    int failed = 0;
    aa->GetAudioClipAA(
        "asClip", [&](std::shared_ptr<AudioClip> c) { clip = c; }, [&] { ++failed; });
    // The success callback writes the same clip variable, so a null clip wrongly handed over here
    // would undo the first result and fail the check below.
    aa->GetAudioClipAA(
        "no-such-clip", [&](std::shared_ptr<AudioClip> c) { clip = c; }, [&] { ++failed; });
    tw->Step();
    ASSERT_NE(clip, nullptr);
    EXPECT_GT(clip->Length(), 0.1f);
    EXPECT_EQ(failed, 1);
}

}  // namespace

namespace {

// Reads in binary so that the comparison is byte for byte. A file that can't be opened gives an
// empty string, which then shows up as a text mismatch.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The packaged catalog is built from the authored documents; a document changed without
// packing again shows here.
TEST(PackagedCatalog, HoldsTheConfigurationTextsAsTheDocumentsAre) {
    TestWorld tw;
    ASSERT_TRUE(Assets::Initialize(fs::path(GLOBE_TEST_DATA_DIR) / "catalog" / "catalog.json"));
    // Pairs each catalog key with the document it must have been packed from. These are the same
    // five files the content service publishes, so a new document belongs in both tables.
    const std::pair<const char*, const char*> texts[] = {
        {AssetKeys::get3DList, "3d.json"},
        {AssetKeys::getExploreContent_KN, "knowledge.json"},
        {AssetKeys::getExploreContent_SC, "scenic.json"},
        {AssetKeys::getExploreContent_MOON, "moon.json"},
        {AssetKeys::getExploreContent_Line, "routes.json"},
    };
    for (auto [key, document] : texts) {
        const CatalogKey* k = Assets::CurrentCatalog().FindKey(key);
        ASSERT_NE(k, nullptr) << key;
        EXPECT_EQ(k->type, "text");
        EXPECT_FALSE(Assets::CurrentCatalog().FindBundle(k->bundle)->remote) << "the fallback must work offline";
        auto h = Assets::LoadAsync<TextAsset>(key);
        // Waits for the load in place, so no world steps are needed. On failure the handle's own
        // error is printed.
        ASSERT_NE(h.WaitForCompletion(), nullptr) << h.Error();
        EXPECT_EQ(h.Result()->text, ReadFile(fs::path(GLOBE_TEST_SOURCE_DIR) / "content" / "documents" / document))
            << key;
        h.Release();
    }
    // Equal text doesn't prove that it parses, so four of the documents are also read through the
    // loader's typed configurations. The routes document is compared as text alone.
    EXPECT_TRUE(AAManager::Get3DConfig().Ok()) << AAManager::Get3DConfig().Error();
    EXPECT_TRUE(AAManager::GetKNConfig().Ok()) << AAManager::GetKNConfig().Error();
    EXPECT_TRUE(AAManager::GetSCConfig().Ok()) << AAManager::GetSCConfig().Error();
    EXPECT_TRUE(AAManager::GetMoonConfig().Ok()) << AAManager::GetMoonConfig().Error();
    EXPECT_NE(Assets::CurrentCatalog().FindKey(AssetKeys::CheckUpdate), nullptr);
}

TEST(AssetKeysTest, FormattedKeys) {
    EXPECT_EQ(AssetKeys::Line(7), "line7");
    EXPECT_EQ(AssetKeys::LineOverlay(12), "lineOverlay12");
    EXPECT_EQ(AssetKeys::LineEarth(3), "lineEarth3");
    // The key is "sa" plus the file name without its folder and last extension. "a.b.png" loses
    // just ".png" and gives "saa.b"; an empty name leaves the bare prefix.
    const std::pair<const char*, const char*> frames[] = {
        {"banma.png", "sabanma"}, {"gif/banma.gif", "sabanma"}, {"a.b.png", "saa.b"}, {"noext", "sanoext"}, {"", "sa"}};
    for (auto [img, key] : frames) EXPECT_EQ(AssetKeys::FrameAtlas(img), key) << img;
}

}  // namespace

// A storage server that sends the first half of a narration, then holds the rest back until
// the test lets it go: the clip must reach its caller while the download is still open.
TEST_F(AAManagerTest, NarrationIsHandedOverBeforeItsLastByteArrives) {
    std::string bytes = ReadFile(kEngineFixtures / "tone.mp3");
    // Atomic because the test thread sets it while the server's thread polls it.
    std::atomic<bool> release{false};
    httplib::Server server;
    server.set_keep_alive_max_count(1);  // no idle connection holding up the stop
    server.Get("/audioAndlrc/tone.mp3", [&](const httplib::Request&, httplib::Response& res) {
        // The library calls this repeatedly with the number of bytes sent so far. Offset 0 sends
        // the first half; the next call starts at that half, waits, sends the remainder and ends
        // the stream. For 1001 bytes that is 500 and then 501.
        res.set_chunked_content_provider("audio/mpeg", [&](size_t offset, httplib::DataSink& sink) {
            size_t half = bytes.size() / 2;
            if (offset == 0) return sink.write(bytes.data(), half);
            // Bounded at 5000 waits of about 1 ms, so the server thread ends by itself even if
            // release is never set.
            for (int i = 0; i < 5000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sink.write(bytes.data() + offset, bytes.size() - offset);
            sink.done();
            return true;
        });
    });
    // Binding comes before the thread starts, so the port is known here and connections can queue
    // before the loop runs.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    // stop() has no effect until the loop is running, so the test waits for that before it goes
    // on.
    for (int i = 0; i < 2000 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ViewSettings::Current().audioBase = "http://127.0.0.1:" + std::to_string(port) + "/audioAndlrc";

    AAManager* aa = Make();
    std::shared_ptr<AudioClip> clip;
    aa->GetAudioClip(
        "tone.mp3", [&](std::shared_ptr<AudioClip> c) { clip = c; }, [] {}, 0);
    // The result is stored and checked after release is set, so the server's wait is ended whether
    // or not the clip came early.
    bool early = StepUntil([&] { return clip != nullptr; });
    release = true;
    EXPECT_TRUE(early) << "the clip arrives with its first decoded samples";
    if (clip) {
        EXPECT_FALSE(clip->IsStreamComplete());
        // The length is noted while the clip is incomplete. It must grow once the second half is
        // decoded, which shows that the same clip object keeps filling after it was handed over.
        float partial = clip->Length();
        ASSERT_TRUE(StepUntil([&] { return clip->IsStreamComplete(); }));
        EXPECT_GT(clip->Length(), partial);
    }
    // Stopping comes before the join, because the thread returns only when the listening loop
    // ends.
    server.stop();
    thread.join();
}
