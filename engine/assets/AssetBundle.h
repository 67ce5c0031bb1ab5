#pragma once
// A bundle file: a zip archive whose "manifest.json" names its assets, each with a kind and the
// entry that holds it. Bundles are opened by path, either by the catalog (packaged or
// downloaded bundles) or directly by code that ships bundle files of its own.
//
//   manifest.json: { "assets": { "Earth": { "type": "model", "entry": "Earth.glb" } } }
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct BundleAsset {
    std::string name;
    std::string type;
    std::string entry;
};

class AssetBundle {
public:
    static constexpr std::string_view ManifestEntry = "manifest.json";

    ~AssetBundle();
    AssetBundle(const AssetBundle&) = delete;
    AssetBundle& operator=(const AssetBundle&) = delete;

    // Null with `error` set when the file is missing, not a zip, or has no valid manifest.
    static std::shared_ptr<AssetBundle> Open(const std::string& path, std::string& error);
    // The same from bytes held in memory (fuzzing, tests).
    static std::shared_ptr<AssetBundle> FromBytes(std::vector<uint8_t> bytes, std::string label, std::string& error);

    const std::string& path() const { return _path; }
    std::vector<std::string> GetAllAssetNames() const;
    const BundleAsset* Find(std::string_view name) const;
    bool Contains(std::string_view name) const { return Find(name) != nullptr; }

    // Reads one entry whole. False with `error` set when it is missing or damaged.
    bool ReadEntry(std::string_view entry, std::vector<uint8_t>& out, std::string& error) const;
    bool HasEntry(std::string_view entry) const;

    // Converts the named asset with the kind's registered converter. Null with `error` set
    // when the name is unknown, the kind has no converter or T is not the kind's type.
    template <class T>
    std::shared_ptr<T> LoadAsset(std::string_view name, std::string& error) const;
    template <class T>
    std::shared_ptr<T> LoadAsset(std::string_view name) const;  // logs the error

    // The untyped form behind LoadAsset; `typeTag` is AssetTypeTag<T>().
    std::shared_ptr<void> LoadAssetUntyped(std::string_view name, const void* typeTag, std::string& error) const;
    // Converts `entry` as an asset of kind `type` named `name`, checking it against `typeTag`.
    std::shared_ptr<void> LoadEntryUntyped(std::string_view name, std::string_view type, std::string_view entry,
                                           const void* typeTag, std::string& error) const;

private:
    AssetBundle() = default;
    bool ReadManifest(std::string& error);

    struct Archive;
    std::unique_ptr<Archive> _zip;
    std::string _path;
    std::map<std::string, BundleAsset, std::less<>> _assets;
    std::vector<std::string> _order;
};

}  // namespace engine

#include "engine/assets/AssetTypes.h"

namespace engine {

template <class T>
std::shared_ptr<T> AssetBundle::LoadAsset(std::string_view name, std::string& error) const {
    return std::static_pointer_cast<T>(LoadAssetUntyped(name, AssetTypeTag<T>(), error));
}

template <class T>
std::shared_ptr<T> AssetBundle::LoadAsset(std::string_view name) const {
    std::string error;
    auto asset = LoadAsset<T>(name, error);
    if (!asset) LogAssetError(error);
    return asset;
}

}  // namespace engine
