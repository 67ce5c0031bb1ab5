// The remote variant of the packaged catalog: data/catalog/catalog_remote.json lists the globe
// textures' bundle as remote, and data/catalog/remote holds the remote catalog's own files; the
// bundle itself is the packaged one, served from data/catalog. Served by a real HTTP server on
// 127.0.0.1, the start's first texture downloads with its byte count, lands in the cache and
// decodes; everything else still loads offline.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <thread>

#include "app/assets/AssetKeys.h"
#include "engine/assets/Assets.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/testing/TestWorld.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

const fs::path kCatalog = fs::path(GLOBE_TEST_DATA_DIR) / "catalog";

class CatalogServer {
public:
    // A file is served from the first folder that has it, as the content service does.
    explicit CatalogServer(std::initializer_list<fs::path> folders) {
        _server.set_keep_alive_max_count(1);
        for (const fs::path& f : folders) _server.set_mount_point("/catalog", f.string());
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        for (int i = 0; i < 2000 && !_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~CatalogServer() {
        _server.stop();
        if (_thread.joinable()) _thread.join();
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(_port) + "/catalog"; }

private:
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
};

class RemoteVariant : public ::testing::Test {
protected:
    void SetUp() override {
        cache = fs::path(GLOBE_TEST_BINARY_DIR) / "pipeline-remote-cache";
        fs::remove_all(cache);
        Assets::SetCacheFolder(cache);
        ASSERT_TRUE(Assets::Initialize(kCatalog / "catalog_remote.json"));
    }
    TestWorld tw;
    fs::path cache;
};

TEST_F(RemoteVariant, TheGlobeTexturesDownloadAndTheRestIsLocal) {
    const Catalog& catalog = Assets::CurrentCatalog();
    const CatalogKey* key = catalog.FindKey(AssetKeys::EarthMainTex);
    ASSERT_NE(key, nullptr);
    const CatalogBundle* bundle = catalog.FindBundle(key->bundle);
    ASSERT_TRUE(bundle->remote);
    EXPECT_EQ(int64_t(fs::file_size(kCatalog / bundle->file)), bundle->size);
    EXPECT_FALSE(fs::exists(kCatalog / "remote" / bundle->file)) << "one committed copy of the bundle";
    EXPECT_FALSE(catalog.FindBundle(catalog.FindKey(AssetKeys::saCountry)->bundle)->remote);

    CatalogServer server({kCatalog / "remote", kCatalog});
    Assets::SetRemoteAddress(server.Base());

    auto size = Assets::GetDownloadSizeAsync({AssetKeys::EarthMainTex, AssetKeys::EarthNight});
    ASSERT_NE(size.WaitForCompletion(), nullptr);
    EXPECT_EQ(*size.Result(), bundle->size) << "one bundle, counted once";
    size.Release();

    // The remote folder carries the same catalog: no update is offered.
    auto updates = Assets::CheckForCatalogUpdates();
    ASSERT_NE(updates.WaitForCompletion(), nullptr) << updates.Error();
    EXPECT_TRUE(updates.Result()->empty());
    updates.Release();

    auto day = Assets::LoadAsync<Texture>(AssetKeys::EarthMainTex);
    ASSERT_NE(day.WaitForCompletion(), nullptr) << day.Error();
    EXPECT_EQ(day.Result()->width(), 2048);
    EXPECT_EQ(day.GetDownloadStatus().totalBytes, bundle->size);
    day.Release();
    EXPECT_TRUE(fs::exists(cache / (bundle->sha256 + ".bundle"))) << "kept under its hash";

    auto again = Assets::GetDownloadSizeAsync({AssetKeys::EarthMainTex});
    ASSERT_NE(again.WaitForCompletion(), nullptr);
    EXPECT_EQ(*again.Result(), 0);
    again.Release();

    auto flags = Assets::LoadAsync<SpriteAtlas>(AssetKeys::saCountry);
    EXPECT_NE(flags.WaitForCompletion(), nullptr) << flags.Error();
    flags.Release();
}

}  // namespace
