#pragma once
// The asset catalog: keyed asynchronous loads with reference-counted handles.
//
//   Handle<TextAsset> h = Assets::LoadAsync<TextAsset>("getExploreContent_KN");
//   co_await h;                                  // in a routine; or h.WaitForCompletion()
//   if (auto text = h.Result()) Decode(text->text);
//   h.Release();
//
// Keys come from the catalog file (data/catalog/catalog.json unless told otherwise). A key in
// a local bundle loads from the packaged folder; a key in a remote bundle is fetched from the
// remote catalog address into the writable cache first, checked against its SHA-256 and stored
// under that hash. Every load of a key shares one loaded asset; it stays in memory while some
// handle of it is held, and after the last release until Resources::UnloadUnusedAssets.
//
// Everything runs on the main thread. Work advances in the frame's Pump phase (the hook is
// installed on the current world at first use) or inside WaitForCompletion.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetTypes.h"
#include "engine/assets/Catalog.h"
#include "engine/assets/Handle.h"

namespace engine {

class World;

// The keys of one catalog, as an update hands them out.
struct ResourceLocator {
    std::string locatorId;
    std::vector<std::string> Keys;
};

class Assets {
public:
    // The id of the one catalog the system holds; what CheckForCatalogUpdates lists.
    static constexpr const char* CatalogId = "globe";

    // Reads the catalog file now. A missing or damaged file is logged and leaves an empty
    // catalog, so every load fails with its own error line instead of the program stopping.
    static bool Initialize(const std::filesystem::path& catalogFile);
    // The same with the packaged catalog, unless Initialize already ran; completes at once.
    static Handle<void> InitializeAsync();
    static bool IsInitialized();

    // Where remote bundles and the remote catalog ("catalog.json", "catalog.hash") are found;
    // empty means none (remote bundles then fail to load unless already cached). The program
    // passes it in from its own settings at start; Reset forgets it.
    static void SetRemoteAddress(std::string baseUrl);
    static const std::string& RemoteAddress();
    // Default: "bundles" in the writable data folder.
    static void SetCacheFolder(std::filesystem::path folder);
    static std::filesystem::path CacheFolder();

    template <class T>
    static Handle<T> LoadAsync(const std::string& key) {
        return Handle<T>(LoadUntyped(key, AssetTypeTag<T>()));
    }
    // Reference count of a key: handles acquired and not yet released.
    static int ReferenceCount(const std::string& key);
    // True while the asset is in memory (held, or released but not yet unloaded).
    static bool IsLoaded(const std::string& key);

    // Bytes still to download for the keys' remote bundles (each bundle counted once).
    static Handle<int64_t> GetDownloadSizeAsync(const std::vector<std::string>& keys);
    // Fetches the keys' remote bundles that are not cached; progress over all of them.
    static Handle<void> DownloadDependenciesAsync(const std::vector<std::string>& keys);
    // Lists the catalog ids whose remote version differs from the one held (empty when none
    // or when no remote address is set).
    static Handle<std::vector<std::string>> CheckForCatalogUpdates();
    // Fetches the remote catalog and replaces the one held; the result has one locator with
    // every key of the new catalog. An empty `ids` list fetches anyway.
    static Handle<std::vector<ResourceLocator>> UpdateCatalogs(const std::vector<std::string>& ids = {});

    // A bundle file opened by path, outside the catalog.
    static Handle<AssetBundle> LoadBundleFromFileAsync(const std::string& path);

    // Drops released assets and closes bundles nothing is loading from. Hooked into
    // Resources::UnloadUnusedAssets.
    static void UnloadUnusedAssets();

    // One step of every operation in flight; the Pump-phase hook calls it.
    static void Pump();
    // Installs the Pump-phase hook on `world` (done on the current world at first use).
    static void Install(World& world);
    static bool HasWorkInFlight();

    static const Catalog& CurrentCatalog();

    // Forgets everything: catalog, loaded assets, operations (failed), settings. For tests.
    static void Reset();

private:
    static std::shared_ptr<detail::HandleState> LoadUntyped(const std::string& key, const void* typeTag);
};

}  // namespace engine
