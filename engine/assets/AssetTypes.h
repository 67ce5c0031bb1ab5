#pragma once
// The kinds of asset the catalog knows, each a name in the catalog file ("text", "texture",
// "spriteatlas", "audioclip", "template", "model") with a converter from the entry's bytes to
// a typed object. Modules register the kinds whose types they own; the catalog itself knows
// no asset type but text.
//
// Lifetime: process-wide, not an engine service. Kinds register once, in code, and never change
// after; every engine reads the same list.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AssetBundle;

// A text asset: the entry's bytes as they are (UTF-8 expected, not checked).
struct TextAsset {
    std::string name;
    std::string text;
};

// One identity per C++ type, usable with incomplete types (handles of types whose header the
// caller does not include).
template <class T>
const void* AssetTypeTag() {
    static const char tag = 0;
    return &tag;
}

// What a converter gets: the bytes of the entry, and the bundle for companion entries (an
// atlas's rectangles beside its picture, a model's buffers).
struct AssetSource {
    std::string_view name;   // the key, or the asset name inside a bundle opened by path
    std::string_view entry;  // the entry inside the bundle
    std::span<const uint8_t> bytes;
    const AssetBundle* bundle = nullptr;
};

using AssetConverter = std::function<std::shared_ptr<void>(const AssetSource&, std::string& error)>;
// Runs when the catalog lets go of a loaded asset for good (UnloadUnusedAssets), for kinds
// that registered the asset somewhere by name.
using AssetUnloader = std::function<void(const std::string& name, const std::shared_ptr<void>& asset)>;

struct AssetKind {
    std::string name;
    const void* typeTag = nullptr;
    AssetConverter convert;
    AssetUnloader unload;
};

class AssetTypes {
public:
    // Replaces an earlier registration of the same name.
    template <class T>
    static void Register(std::string kind,
                         std::function<std::shared_ptr<T>(const AssetSource&, std::string& error)> convert,
                         AssetUnloader unload = {}) {
        RegisterUntyped(
            std::move(kind), AssetTypeTag<T>(),
            [f = std::move(convert)](const AssetSource& s, std::string& e) -> std::shared_ptr<void> { return f(s, e); },
            std::move(unload));
    }
    static void RegisterUntyped(std::string kind, const void* typeTag, AssetConverter convert,
                                AssetUnloader unload = {});
    static const AssetKind* Find(std::string_view kind);
    // The kind names registered for a C++ type, joined with "/" ("template/model"); for messages.
    static std::string NamesOf(const void* typeTag);
    // The kinds the engine's own modules provide: text, audio clips, templates; textures,
    // sprite atlases and models once the renderer's loaders are there.
    static void RegisterStandardKinds();
};

// The entry of an atlas's picture: the JSON's "texture", relative to the JSON's own entry.
// Empty with `error` set when the JSON names none or a name leaving the bundle.
std::string AtlasPictureEntry(std::string_view jsonEntry, std::string_view json, std::string& error);

// Converts `source` as kind `kind`, checked against the requested type. Null with `error` set.
std::shared_ptr<void> ConvertAsset(std::string_view kind, const void* typeTag, const AssetSource& source,
                                   std::string& error);

void LogAssetError(std::string_view error);

}  // namespace engine
