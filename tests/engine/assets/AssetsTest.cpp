// The asset catalog on catalogs built by globe-pack from the fixtures: local bundles from the
// packaged folder, remote bundles from a real HTTP server on 127.0.0.1 into a cache folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "AssetTestServer.h"
#include "engine/assets/Assets.h"
#include "engine/assets/Sha256.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/scene/SceneManager.h"
#include "engine/testing/TestWorld.h"

using namespace engine;
namespace fs = std::filesystem;
using assets_test::Fault;
using assets_test::FolderServer;

namespace {

// Drives the asset catalog from parsing to unloading: local loads, shared reference counts, remote
// downloads into a cache named by hash, catalog updates and bundles opened by path. Each fixture
// test starts with an emptied cache folder, no remote address and the v1 catalog; those that need
// the remote side then start a local server and point Assets at it. Handles finish during a
// stepped frame or inside WaitForCompletion, and transfers need real time as well, which StepUntil
// gives them. Assets is reached through static calls, so its folder, address and catalog are set
// again before each of these tests.
const fs::path kCatalogs = ASSET_TEST_CATALOGS;

// Binary mode keeps the bytes as they are on disk, which a byte-for-byte comparison needs. A file
// that cannot be opened gives an empty string.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class AssetsTest : public ::testing::Test {
protected:
    // The cache folder carries the test's name, so tests do not see each other's bundles, and it
    // is removed first because a file left by an earlier run would turn an expected download into
    // a cache hit. A fatal failure here keeps the test body from running.
    void SetUp() override {
        cache = fs::path(GLOBE_TEST_BINARY_DIR) / "asset-test-cache" /
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(cache);
        Assets::SetCacheFolder(cache);
        Assets::SetRemoteAddress("");
        ASSERT_TRUE(Assets::Initialize(kCatalogs / "v1" / "local" / "catalog.json"));
    }
    // Serves the remote half of the same v1 catalog that SetUp loaded, so sizes and hashes agree.
    // The port is picked when the server binds, so the address has to come from Base().
    void UseServer() {
        server = std::make_unique<FolderServer>(kCatalogs / "v1" / "remote");
        Assets::SetRemoteAddress(server->Base());
    }
    // The result doubles as the request path for the server's faults and counts. The name must be
    // in the current catalog, since the lookup is dereferenced unchecked.
    std::string BundleFile(const std::string& name) const { return Assets::CurrentCatalog().FindBundle(name)->file; }
    // Counts files directly inside the cache folder, whatever their names, so a partial download
    // left there would show up too. A folder that does not exist yet counts as 0.
    int CachedFiles() const {
        int n = 0;
        if (fs::exists(cache))
            for (auto& e : fs::directory_iterator(cache)) n += e.is_regular_file() ? 1 : 0;
        return n;
    }
    // Frames with a little real time between them, so that transfers can move.
    template <class Pred>
    bool StepUntil(Pred done, int maxFrames = 3000) {
        // The condition is tested after a step, so at least one frame runs even if it already
        // holds. With the default limit a wait that never succeeds takes at least 3 seconds and
        // returns false, which callers assert on.
        for (int i = 0; i < maxFrames; ++i) {
            tw.Step();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Declared first and so destroyed last: the server has stopped and joined its thread before
    // the world goes.
    TestWorld tw;
    fs::path cache;
    // Null until a test starts it. Resetting it in the middle of a test takes the remote side away
    // while the address stays set.
    std::unique_ptr<FolderServer> server;
};

// Runs ParseCatalog over a table of small catalogs. Accepted ones only need the right result;
// refused ones must also give the expected reason and leave the output alone.
TEST(CatalogFile, RefusesWhatCouldPointOutsideItsFolders) {
    const std::string hash(64, 'a');
    // The arguments are pasted into the JSON unescaped. That lets size be text such as -1 or 1.5,
    // but a backslash needs escaping twice: a\\\\..\\\\x in the source is a\\..\\x in the JSON and
    // a\..\x once parsed.
    auto catalog = [&](const std::string& file, const std::string& sha, const std::string& entry,
                       const std::string& size = "10") {
        return R"({"bundles": {"b": {"file": ")" + file + R"(", "size": )" + size + R"(, "sha256": ")" + sha +
               R"(", "remote": true}}, "keys": {"k": {"bundle": "b", "type": "text", "entry": ")" + entry + R"("}}})";
    };
    struct Case {
        std::string text;
        bool ok;
        std::string why;
    };
    // One round of decoding is not enough for every case: %252e becomes %2e and only then a dot.
    // %5c is a backslash and %3A a colon, so C%3A%5Cx.bundle stands for C:\x.bundle. A percent
    // sign alone is no reason to refuse, as a%20b%2Bc.bundle shows, and the hash must be
    // lower-case hex, 64 characters long.
    const Case cases[] = {
        {catalog("x.bundle", hash, "k.txt"), true, ""},
        {catalog("sub/x.bundle", hash, "dir/k.txt"), true, ""},
        {catalog("../x.bundle", hash, "k.txt"), false, "leaves the bundle folder"},
        {catalog("/etc/x", hash, "k.txt"), false, "leaves the bundle folder"},
        {catalog("https://elsewhere/x", hash, "k.txt"), false, "leaves the bundle folder"},
        {catalog("a\\\\..\\\\x", hash, "k.txt"), false, "leaves the bundle folder"},
        // Encoded the way a server decodes them again.
        {catalog("%2e%2e/%2e%2e/x.bundle", hash, "k.txt"), false, "leaves the bundle folder"},
        {catalog("%2E%2E/x.bundle", hash, "k.txt"), false, "leaves the bundle folder"},
        {catalog("..%2fx.bundle", hash, "k.txt"), false, "leaves the bundle folder"},
        {catalog("a/%2e%2e%5c..%5cx.bundle", hash, "k.txt"), false, "leaves the bundle folder"},
        {catalog("%252e%252e/x.bundle", hash, "k.txt"), false, "leaves the bundle folder"},
        {catalog("%2Fetc%2Fx.bundle", hash, "k.txt"), false, "leaves the bundle folder"},
        {catalog("C%3A%5Cx.bundle", hash, "k.txt"), false, "leaves the bundle folder"},
        {catalog("a%20b%2Bc.bundle", hash, "k.txt"), true, ""},
        {catalog("x.bundle", std::string(64, 'A'), "k.txt"), false, "sha256"},
        {catalog("x.bundle", "abc", "k.txt"), false, "sha256"},
        {catalog("x.bundle", hash, "../k.txt"), false, "entry name"},
        {catalog("x.bundle", hash, "k.txt", "-1"), false, "size"},
        {catalog("x.bundle", hash, "k.txt", "1.5"), false, "size"},
        {R"({"bundles": {}, "keys": {"k": {"bundle": "none", "type": "text", "entry": "k"}}})", false, "no bundle"},
        {R"({"bundles": {}, "keys": {}})", true, ""},
        {R"([1, 2])", false, "JSON object"},
        {R"({"bundles": {}})", false, "keys"},
        {"{\"bundles\": {}, \"keys\": {}", false, "not JSON"},
    };
    for (const Case& c : cases) {
        Catalog out;
        // A marker to show that a refused text leaves the caller's catalog as it was, with nothing
        // half parsed written into it.
        out.keyOrder.push_back("untouched");
        std::string error;
        EXPECT_EQ(ParseCatalog(c.text, out, error), c.ok) << c.text << "\n" << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
            EXPECT_EQ(out.keyOrder, std::vector<std::string>{"untouched"});
        }
    }
}

TEST_F(AssetsTest, LocalKeysLoadAsTheirTypesAndShareOneAssetPerKey) {
    auto text = Assets::LoadAsync<TextAsset>("greeting");
    EXPECT_FALSE(text.IsDone()) << "loads complete in the frame's pump, not inside LoadAsync";
    auto again = Assets::LoadAsync<TextAsset>("greeting");
    // References are counted when the load is asked for, not when it ends: two calls make 2 before
    // any frame has run.
    EXPECT_EQ(Assets::ReferenceCount("greeting"), 2);
    tw.Step();
    ASSERT_TRUE(text.Succeeded()) << text.Error();
    EXPECT_EQ(text.Result()->text, "你好，地球");
    EXPECT_EQ(text.Result(), again.Result());
    EXPECT_FLOAT_EQ(text.PercentComplete(), 1.0f);
    EXPECT_EQ(text.GetDownloadStatus().totalBytes, 0) << "nothing to download for a packaged bundle";

    // All four loads are started before the first is waited for, and no frame is stepped from here
    // on, so each WaitForCompletion has to bring its own load to the end.
    auto tmpl = Assets::LoadAsync<SceneObject>("tmpl");
    auto swatch = Assets::LoadAsync<Texture>("swatch");
    auto atlas = Assets::LoadAsync<SpriteAtlas>("saTest");
    auto tone = Assets::LoadAsync<AudioClip>("tone");
    ASSERT_TRUE(tmpl.WaitForCompletion()) << tmpl.Error();
    EXPECT_EQ(tmpl.Result()->name, "Root");
    EXPECT_EQ(tmpl.Result()->world(), nullptr) << "a template is a detached tree";
    ASSERT_NE(tmpl.Result()->FindChild("Child"), nullptr);
    ASSERT_TRUE(swatch.WaitForCompletion()) << swatch.Error();
    EXPECT_EQ(swatch.Result()->width(), 4);
    EXPECT_EQ(swatch.Result()->GetPixel(0, 0), Color32(0, 0, 255, 255)) << "row 0 is the bottom";
    ASSERT_TRUE(atlas.WaitForCompletion()) << atlas.Error();
    ASSERT_NE(atlas.Result()->GetSprite("green"), nullptr);
    EXPECT_EQ(SpriteAtlas::Find("saTest"), atlas.Result()) << "scene files find atlases by key";
    ASSERT_TRUE(tone.WaitForCompletion()) << tone.Error();
    EXPECT_GT(tone.Result()->Length(), 0.1f);
    auto model = Assets::LoadAsync<SceneObject>("AEL_SPTLKDJT");
    ASSERT_TRUE(model.WaitForCompletion()) << model.Error();
    EXPECT_EQ(model.Result()->name, "AEL_SPTLKDJT");
    std::vector<MeshRenderer*> meshes;
    model.Result()->GetComponentsInChildren(meshes, true);
    EXPECT_FALSE(meshes.empty()) << "a glTF model arrives as a tree of mesh objects";
}

TEST_F(AssetsTest, EachHandleReleasesOnceAndUnusedAssetsGoOnlyWhenUnloaded) {
    auto a = Assets::LoadAsync<TextAsset>("greeting");
    auto b = Assets::LoadAsync<TextAsset>("greeting");
    ASSERT_TRUE(a.WaitForCompletion());
    // A weak pointer watches the asset without keeping it alive, so its expiry at the end shows
    // that nothing else still owned the text.
    std::weak_ptr<TextAsset> asset = a.Result();
    // A copy refers to the same acquisition as the original. The count goes from 2 to 1 at the
    // first release of a, stays at 1 for the second and for the copy's, and reaches 0 only with b.
    auto copyOfA = a;

    a.Release();
    EXPECT_EQ(Assets::ReferenceCount("greeting"), 1);
    a.Release();
    copyOfA.Release();
    EXPECT_EQ(Assets::ReferenceCount("greeting"), 1) << "copies share one acquisition";
    EXPECT_FALSE(copyOfA.IsValid());
    EXPECT_EQ(copyOfA.Result(), nullptr);
    EXPECT_TRUE(copyOfA.IsDone()) << "a routine awaiting a released handle must not hang";

    b.Release();
    EXPECT_EQ(Assets::ReferenceCount("greeting"), 0);
    EXPECT_TRUE(Assets::IsLoaded("greeting")) << "kept until unused assets are unloaded";
    auto revived = Assets::LoadAsync<TextAsset>("greeting");
    EXPECT_TRUE(revived.IsDone()) << "a kept asset comes back without reading the bundle";
    // The very same object, not an equal one read again.
    EXPECT_EQ(revived.Result(), asset.lock());
    // Without this release the revived handle would still count as a user, and the unload below
    // would have to keep the asset.
    revived.Release();

    Resources::UnloadUnusedAssets();
    EXPECT_FALSE(Assets::IsLoaded("greeting"));
    EXPECT_TRUE(asset.expired());
    EXPECT_TRUE(tw.log().Contains("[Assets] unloaded 1 unused assets"));
}

TEST_F(AssetsTest, AHandleReleasedBeforeTheLoadEndsHearsNothingAndLeavesTheAssetUnused) {
    auto h = Assets::LoadAsync<TextAsset>("greeting");
    bool called = false;
    // The callback is registered while the load is pending and the handle is released before the
    // next frame. The load still runs to its end in that frame, but nobody is told, and the asset
    // stays loaded with a count of 0 until unused assets are unloaded.
    h.Completed([&](const Handle<TextAsset>&) { called = true; });
    h.Release();
    tw.Step();
    EXPECT_FALSE(called);
    EXPECT_EQ(Assets::ReferenceCount("greeting"), 0);
    EXPECT_TRUE(Assets::IsLoaded("greeting"));
    Assets::UnloadUnusedAssets();
    EXPECT_FALSE(Assets::IsLoaded("greeting"));
}

TEST_F(AssetsTest, BadRequestsFailWithAnErrorLine) {
    struct Case {
        std::string key;
        bool asTexture;
        std::string error;
    };
    const Case cases[] = {
        {"no-such-key", false, "no key \"no-such-key\" in the catalog"},
        {"swatch", false, "\"swatch\" is a texture, asked for as text"},
        {"greeting", true, "\"greeting\" is a text, asked for as texture"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so an error line from the one before cannot satisfy the check.
        tw.log().Clear();
        // The status is read with no frame in between: an unknown key or a wrong type is known
        // from the catalog alone, without opening a bundle.
        AsyncOperationStatus status =
            c.asTexture ? Assets::LoadAsync<Texture>(c.key).Status() : Assets::LoadAsync<TextAsset>(c.key).Status();
        EXPECT_EQ(status, AsyncOperationStatus::Failed) << c.key << " fails at once";
        EXPECT_TRUE(tw.log().ContainsError(c.error)) << tw.log().Joined();
    }
    // A remote key with no remote address set fails instead of waiting.
    auto remote = Assets::LoadAsync<TextAsset>("remote-greeting");
    EXPECT_EQ(remote.WaitForCompletion(), nullptr);
    EXPECT_TRUE(tw.log().ContainsError("no remote address is set"));
}

TEST_F(AssetsTest, RemoteBundlesAreSizedDownloadedWithProgressAndCachedUnderTheirHash) {
    UseServer();
    // Set before the download starts. The server then sends at most 1024 bytes at a time with a
    // pause of 4 ms before each piece, so frames fall in the middle of the transfer.
    server->SetFault(BundleFile("remote-texts"), Fault::Trickle);
    const CatalogBundle& texts = *Assets::CurrentCatalog().FindBundle("remote-texts");
    const CatalogBundle& more = *Assets::CurrentCatalog().FindBundle("remote-more");

    // Four keys but two sizes in the sum: remote-greeting and noise share remote-texts, second is
    // in remote-more, and greeting is packaged locally.
    auto size = Assets::GetDownloadSizeAsync({"remote-greeting", "noise", "second", "greeting"});
    ASSERT_TRUE(size.Succeeded());
    EXPECT_EQ(*size.Result(), texts.size + more.size) << "each remote bundle once, local ones not at all";

    auto download = Assets::DownloadDependenciesAsync({"remote-greeting", "noise", "second"});
    std::vector<DownloadStatus> seen;
    ASSERT_TRUE(StepUntil([&] {
        // The status is recorded before the end is tested, so the last entry is the one seen at
        // completion and the list is never empty.
        seen.push_back(download.GetDownloadStatus());
        return download.IsDone();
    }));
    ASSERT_TRUE(download.Succeeded()) << download.Error();
    EXPECT_EQ(seen.back().totalBytes, texts.size + more.size);
    EXPECT_EQ(seen.back().downloadedBytes, seen.back().totalBytes);
    bool partial = false;
    // Progress may stand still between frames but never fall, and at least one sample must lie
    // strictly between nothing and the total.
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i].downloadedBytes, seen[i - 1].downloadedBytes);
        partial |= seen[i].downloadedBytes > 0 && seen[i].downloadedBytes < seen[i].totalBytes;
    }
    EXPECT_TRUE(partial) << "the trickled bundle shows progress between frames";

    EXPECT_TRUE(fs::is_regular_file(cache / (texts.sha256 + ".bundle")));
    EXPECT_TRUE(fs::is_regular_file(cache / (more.sha256 + ".bundle")));
    EXPECT_EQ(CachedFiles(), 2) << "named by hash only, nothing else left behind";
    EXPECT_EQ(*Assets::GetDownloadSizeAsync({"remote-greeting", "second"}).Result(), 0);

    // From the cache, with the server gone.
    server.reset();
    // The remote address still names the stopped server, so these loads can only succeed from the
    // cached files.
    auto text = Assets::LoadAsync<TextAsset>("remote-greeting");
    auto noise = Assets::LoadAsync<Texture>("noise");
    ASSERT_TRUE(text.WaitForCompletion()) << text.Error();
    EXPECT_EQ(text.Result()->text, "remote text, first version");
    ASSERT_TRUE(noise.WaitForCompletion()) << noise.Error();
    EXPECT_EQ(noise.Result()->width(), 64);
}

TEST_F(AssetsTest, ALoadOfAnUncachedRemoteKeyFetchesItsBundleOnceForAllWaiters) {
    UseServer();
    server->SetFault(BundleFile("remote-texts"), Fault::Trickle);
    auto text = Assets::LoadAsync<TextAsset>("remote-greeting");
    auto noise = Assets::LoadAsync<Texture>("noise");
    // The total is known before the first byte arrives, because it comes from the catalog's size
    // for the bundle.
    EXPECT_EQ(text.GetDownloadStatus().totalBytes, Assets::CurrentCatalog().FindBundle("remote-texts")->size);
    float lastPercent = 0;
    ASSERT_TRUE(StepUntil([&] {
        // Checked in each frame up to the end, so the percentage may not drop back when the
        // download is over and the asset itself is loaded.
        EXPECT_GE(text.PercentComplete(), lastPercent);
        lastPercent = text.PercentComplete();
        return text.IsDone() && noise.IsDone();
    }));
    ASSERT_TRUE(text.Succeeded()) << text.Error();
    ASSERT_TRUE(noise.Succeeded()) << noise.Error();
    // Two loads waited on the one bundle, yet the server saw a single request for it.
    EXPECT_EQ(server->Requests(BundleFile("remote-texts")), 1);

    // A synchronous load downloads inside WaitForCompletion.
    auto second = Assets::LoadAsync<TextAsset>("second");
    ASSERT_NE(second.WaitForCompletion(), nullptr) << second.Error();
    EXPECT_EQ(second.Result()->text, "second remote bundle");
}

TEST_F(AssetsTest, ACorruptedOrMissingDownloadIsRejectedAndNotCached) {
    UseServer();
    const std::string file = BundleFile("remote-texts");
    struct Case {
        Fault fault;
        std::string error;
    };
    // A flipped byte leaves the length right, so only the hash can reveal it. The oversized reply
    // is the file plus 5 MB sent in chunks with no length announced, so it has to be stopped while
    // it is being read.
    const Case cases[] = {
        {Fault::FlipByte, "failed its SHA-256 check"},
        {Fault::NotFound, "404"},
        {Fault::ServerError, "500"},
        {Fault::Oversize, "Reply larger than the limit of"},
    };
    for (const Case& c : cases) {
        tw.log().Clear();
        // Replaces the fault of the previous round, since the server keeps one per path.
        server->SetFault(file, c.fault);
        auto download = Assets::DownloadDependenciesAsync({"remote-greeting"});
        ASSERT_TRUE(StepUntil([&] { return download.IsDone(); }));
        EXPECT_TRUE(download.Failed());
        EXPECT_NE(download.Error().find(c.error), std::string::npos) << download.Error();
        EXPECT_TRUE(tw.log().ContainsError(c.error)) << tw.log().Joined();
        // Nothing may be left in the folder, neither the rejected bytes nor a partial file.
        EXPECT_EQ(CachedFiles(), 0);
        // Loading the key directly must fail like the explicit download did, with an error line
        // that names the key.
        auto load = Assets::LoadAsync<TextAsset>("remote-greeting");
        EXPECT_EQ(load.WaitForCompletion(), nullptr);
        EXPECT_TRUE(tw.log().ContainsError("\"remote-greeting\" did not load")) << tw.log().Joined();
        EXPECT_EQ(CachedFiles(), 0);
    }
    // Once the server sends the real bytes the same key loads: failures are not remembered.
    server->ClearFaults();
    auto load = Assets::LoadAsync<TextAsset>("remote-greeting");
    ASSERT_NE(load.WaitForCompletion(), nullptr) << load.Error();
    EXPECT_EQ(CachedFiles(), 1);
}

TEST_F(AssetsTest, ADamagedCacheFileIsFetchedAgain) {
    UseServer();
    ASSERT_TRUE(Assets::LoadAsync<TextAsset>("second").WaitForCompletion());
    // Drops the loaded text as well as the settings. Otherwise the kept asset would come back
    // without its file being read, and the damage would go unnoticed. Folder, address and catalog
    // then have to be set again, as in SetUp.
    Assets::Reset();
    Assets::SetCacheFolder(cache);
    Assets::SetRemoteAddress(server->Base());
    Assets::Initialize(kCatalogs / "v1" / "local" / "catalog.json");
    const CatalogBundle& more = *Assets::CurrentCatalog().FindBundle("remote-more");
    {
        // Opening for both reading and writing keeps the content, so one byte at offset 40 is
        // overwritten and the length stays the same. The block closes the file, which puts the
        // change on disk before the load.
        std::fstream f(cache / (more.sha256 + ".bundle"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(40);
        f.put('!');
    }
    auto load = Assets::LoadAsync<TextAsset>("second");
    ASSERT_NE(load.WaitForCompletion(), nullptr) << load.Error();
    EXPECT_TRUE(tw.log().ContainsError("does not match its hash"));
    // One request filled the cache at the start, the second replaced the damaged file.
    EXPECT_EQ(server->Requests(more.file), 2);
    EXPECT_EQ(Sha256::HexOfFile((cache / (more.sha256 + ".bundle")).string()), more.sha256);
}

TEST_F(AssetsTest, CatalogUpdatesAreFoundFetchedAndUsedForNewLoads) {
    UseServer();
    auto same = Assets::CheckForCatalogUpdates();
    ASSERT_TRUE(StepUntil([&] { return same.IsDone(); }));
    ASSERT_TRUE(same.Succeeded()) << same.Error();
    EXPECT_TRUE(same.Result()->empty()) << "the server holds the catalog we have";

    // Held through the whole update, to show later that the first version survives in it. Loading
    // it also puts the first remote-texts bundle into the cache.
    auto old = Assets::LoadAsync<TextAsset>("remote-greeting");
    ASSERT_TRUE(old.WaitForCompletion());
    // The address stays the same and only the folder behind it changes, as when new content is
    // published.
    server->SetFolder(kCatalogs / "v2" / "remote");
    auto check = Assets::CheckForCatalogUpdates();
    ASSERT_TRUE(StepUntil([&] { return check.IsDone(); }));
    ASSERT_EQ(*check.Result(), std::vector<std::string>{Assets::CatalogId});

    auto update = Assets::UpdateCatalogs(*check.Result());
    ASSERT_TRUE(StepUntil([&] { return update.IsDone(); }));
    ASSERT_TRUE(update.Succeeded()) << update.Error();
    ASSERT_EQ(update.Result()->size(), 1u);
    // A reference into the update's result, so the update handle has to stay held for as long as
    // keys is used.
    const auto& keys = update.Result()->front().Keys;
    EXPECT_NE(std::find(keys.begin(), keys.end(), "added"), keys.end());

    // Looked up after the update, so these are the new catalog's sizes and hashes.
    const CatalogBundle& changed = *Assets::CurrentCatalog().FindBundle("remote-texts");
    const CatalogBundle& unchanged = *Assets::CurrentCatalog().FindBundle("remote-more");
    // The cached remote-texts has the old hash and so does not match, while remote-more counts
    // because nothing has fetched it yet. Once second is loaded below, only the changed bundle is
    // left to download.
    EXPECT_EQ(*Assets::GetDownloadSizeAsync(keys).Result(), changed.size + unchanged.size)
        << "the first version of the changed bundle in the cache counts for nothing";
    ASSERT_TRUE(Assets::LoadAsync<TextAsset>("second").WaitForCompletion());
    EXPECT_EQ(*Assets::GetDownloadSizeAsync(keys).Result(), changed.size);
    // The same key as the handle still held from before the update. The new load must not share
    // that older asset but fetch the changed bundle.
    auto fresh = Assets::LoadAsync<TextAsset>("remote-greeting");
    ASSERT_NE(fresh.WaitForCompletion(), nullptr) << fresh.Error();
    EXPECT_EQ(fresh.Result()->text, "remote text, second version");
    EXPECT_EQ(old.Result()->text, "remote text, first version") << "a held handle keeps what it loaded";
    auto added = Assets::LoadAsync<TextAsset>("added");
    ASSERT_NE(added.WaitForCompletion(), nullptr);

    // A damaged remote catalog changes nothing.
    server->SetFault("catalog.json", Fault::Truncate);
    auto bad = Assets::UpdateCatalogs();
    // The server sends only the first half of the catalog, which is no longer complete JSON. The
    // key added by the second version must still be there afterwards.
    ASSERT_TRUE(StepUntil([&] { return bad.IsDone(); }));
    EXPECT_TRUE(bad.Failed());
    EXPECT_TRUE(tw.log().ContainsError("the remote catalog is damaged"));
    EXPECT_NE(Assets::CurrentCatalog().FindKey("added"), nullptr);

    // Nor does one that runs on past the catalog limit: it is not read past it.
    server->SetFault("catalog.json", Fault::Oversize);
    auto huge = Assets::UpdateCatalogs();
    // The extra 5 MB alone, 5242880 bytes, is more than the 4194304 allowed for a catalog.
    ASSERT_TRUE(StepUntil([&] { return huge.IsDone(); }));
    EXPECT_TRUE(huge.Failed());
    EXPECT_TRUE(tw.log().ContainsError("Reply larger than the limit of 4 MB (4194304 bytes)")) << huge.Error();
    EXPECT_NE(Assets::CurrentCatalog().FindKey("added"), nullptr);
}

TEST_F(AssetsTest, ARemoteCatalogNamingABundleOutsideItsFolderIsRefusedWithoutARequest) {
    // A folder beside the cache, not inside it. SetUp clears only the cache, so this one is
    // removed here.
    const fs::path remote = cache.string() + "-remote";
    fs::remove_all(remote);
    fs::create_directories(remote);
    server = std::make_unique<FolderServer>(remote);
    Assets::SetRemoteAddress(server->Base());
    int requests = 0;
    for (const std::string file : {"%2e%2e/%2e%2e/x.bundle", "%2E%2e/x.bundle", "..%2Fx.bundle", "%5c..%5cx.bundle",
                                   "%252e%252e/x.bundle", "%2Fetc%2Fx.bundle", "C%3A%5Cx.bundle"}) {
        SCOPED_TRACE(file);
        // The temporary stream is closed at the end of the statement, so the whole catalog is on
        // disk before the update asks for it. Each round overwrites the one before.
        std::ofstream(remote / "catalog.json", std::ios::trunc)
            << R"({"bundles": {"b": {"file": ")" << file << R"(", "size": 10, "sha256": ")" << std::string(64, 'a')
            << R"(", "remote": true}}, "keys": {"hostile": {"bundle": "b", "type": "text", "entry": "k.txt"}}})";
        tw.log().Clear();
        auto update = Assets::UpdateCatalogs();
        ASSERT_TRUE(StepUntil([&] { return update.IsDone(); }));
        EXPECT_TRUE(update.Failed());
        EXPECT_TRUE(tw.log().ContainsError("leaves the bundle folder")) << tw.log().Joined();
        EXPECT_EQ(Assets::CurrentCatalog().FindKey("hostile"), nullptr);
        // The key was never taken over, so asking for its bundle must fail too, without sending
        // anything to the server.
        auto download = Assets::DownloadDependenciesAsync({"hostile"});
        ASSERT_TRUE(StepUntil([&] { return download.IsDone(); }));
        EXPECT_TRUE(download.Failed());
        // Each round adds exactly one request, the catalog's own: 1 and 1 after the first name, 7
        // and 7 after the last. Any attempt to fetch the named bundle would push the total above
        // the catalog's count.
        EXPECT_EQ(server->Requests("catalog.json"), ++requests);
        EXPECT_EQ(server->TotalRequests(), requests) << "the catalog was fetched, nothing it names";
    }
}

TEST_F(AssetsTest, ABundleFileOpensByPath) {
    // Opens a bundle by its path alone, with no catalog key. Assets are then taken from it by
    // name; a name it lacks gives null and an error line, and a missing file fails the handle
    // itself.
    auto bundle = Assets::LoadBundleFromFileAsync((kCatalogs / "v1" / "local" / "models" / "test.ab").string());
    ASSERT_NE(bundle.WaitForCompletion(), nullptr) << bundle.Error();
    EXPECT_EQ(bundle.Result()->GetAllAssetNames(), (std::vector<std::string>{"hello", "Earth"}));
    auto hello = bundle.Result()->LoadAsset<TextAsset>("hello");
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(hello->text, "你好，地球");
    EXPECT_EQ(bundle.Result()->LoadAsset<SceneObject>("Earth")->name, "Root");
    EXPECT_EQ(bundle.Result()->LoadAsset<SceneObject>("missing"), nullptr);
    EXPECT_TRUE(tw.log().ContainsError("no asset \"missing\""));

    auto none = Assets::LoadBundleFromFileAsync((kCatalogs / "nothing-here.ab").string());
    EXPECT_EQ(none.WaitForCompletion(), nullptr);
    EXPECT_TRUE(none.Failed());
}

TEST_F(AssetsTest, ABrokenCatalogFileLeavesAnEmptyCatalog) {
    // SetUp removed the folder, so it has to be made before a file can be written into it.
    fs::create_directories(cache);
    std::ofstream(cache / "catalog.json") << "{ not json";
    EXPECT_FALSE(Assets::Initialize(cache / "catalog.json"));
    EXPECT_TRUE(tw.log().ContainsError("is damaged"));
    // SetUp had loaded a catalog with this key. A failed Initialize must not leave that one in
    // use, unlike a failed remote update, which keeps the catalog it had.
    EXPECT_EQ(Assets::LoadAsync<TextAsset>("greeting").Status(), AsyncOperationStatus::Failed);
}

TEST(GlobePack, TheSameListingPacksToTheSameBytes) {
    // The build packed v1 once; packing it again now gives the same files.
    fs::path again = fs::path(GLOBE_TEST_BINARY_DIR) / "asset-test-cache" / "repack";
    // Output of an earlier run would otherwise be compared in place of what is packed now.
    fs::remove_all(again);
    // The paths are quoted so that spaces in them survive the shell.
    std::string cmd = std::string("\"") + GLOBE_PACK + "\" \"" + ASSET_TEST_FIXTURES + "/v1.listing\" --out \"" +
                      (again / "local").string() + "\" --remote-out \"" + (again / "remote").string() +
                      "\" > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Bundles are cached under the hash of their bytes, so packing that varied from run to run
    // would make unchanged content count as a new download.
    for (const char* f : {"local/catalog.json", "local/local-texts.bundle", "local/local-media.bundle",
                          "remote/remote-texts.bundle", "local/models/test.ab"})
        EXPECT_EQ(ReadText(again / f), ReadText(kCatalogs / "v1" / f)) << f;
}

}  // namespace
