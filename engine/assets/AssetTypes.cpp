/*
 * Keeps the table that maps a kind name to its type tag, converter and unloader, and turns the
 * bytes of an entry into a typed object through it. ConvertAsset is the way in: it registers the
 * standard kinds, looks the kind up, compares type tags and runs the converter, turning exceptions
 * into error text. The tag comparison matters because callers cast the untyped result back to T
 * without a further check.
 */
#include "engine/assets/AssetTypes.h"

#include <simdjson.h>

#include <map>

#include "engine/assets/Catalog.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneLoader.h"

namespace engine {
namespace {
std::map<std::string, AssetKind, std::less<>>& Kinds() {
    // Built on first use, so a registration made during static initialisation of another source
    // file still finds a constructed map.
    static std::map<std::string, AssetKind, std::less<>> kinds;
    return kinds;
}
}  // namespace

void AssetTypes::RegisterUntyped(std::string kind, const void* typeTag, AssetConverter convert, AssetUnloader unload) {
    // The name is copied here because the next statement still needs it as the map key.
    AssetKind k{kind, typeTag, std::move(convert), std::move(unload)};
    Kinds()[std::move(kind)] = std::move(k);
}

// Map nodes do not move, so the pointer survives later registrations; registering the same name
// again overwrites the object it points to.
const AssetKind* AssetTypes::Find(std::string_view kind) {
    auto it = Kinds().find(kind);
    return it == Kinds().end() ? nullptr : &it->second;
}

std::string AssetTypes::NamesOf(const void* typeTag) {
    std::string names;
    for (auto& [name, k] : Kinds())
        if (k.typeTag == typeTag) names += (names.empty() ? "" : "/") + name;
    return names.empty() ? "an unregistered type" : names;
}

std::shared_ptr<void> ConvertAsset(std::string_view kind, const void* typeTag, const AssetSource& source,
                                   std::string& error) {
    AssetTypes::RegisterStandardKinds();
    const AssetKind* k = AssetTypes::Find(kind);
    if (!k) {
        error = "no loader for assets of kind \"" + std::string(kind) + "\"";
        return nullptr;
    }
    // A null tag skips the type check and accepts whatever the kind converts to.
    if (typeTag && k->typeTag != typeTag) {
        error = "it is a " + std::string(kind) + ", asked for as " + AssetTypes::NamesOf(typeTag);
        return nullptr;
    }
    std::shared_ptr<void> asset;
    try {
        asset = k->convert(source, error);
    } catch (const std::exception& e) {
        error = e.what();
        asset = nullptr;
    }
    // A converter may return null without a reason; callers still get a non-empty error.
    if (!asset && error.empty()) error = "the " + std::string(kind) + " did not load";
    return asset;
}

// The picture name is resolved against the folder of the JSON: "ui/hud.json" naming "hud.png"
// gives "ui/hud.png", while "hud.json" at the top level gives "hud.png". The check runs on the
// joined name, as that is what gets looked up.
std::string AtlasPictureEntry(std::string_view jsonEntry, std::string_view json, std::string& error) {
    simdjson::dom::parser parser;
    simdjson::padded_string text(json);
    simdjson::dom::element doc;
    std::string_view picture;
    if (parser.parse(text).get(doc) != simdjson::SUCCESS || doc["texture"].get(picture) != simdjson::SUCCESS) {
        error = "the atlas JSON names no \"texture\"";
        return {};
    }
    std::string entry(jsonEntry);
    size_t slash = entry.rfind('/');
    std::string joined =
        (slash == std::string::npos ? std::string() : entry.substr(0, slash + 1)) + std::string(picture);
    if (!IsSafeRelativeName(joined)) {
        error = "the atlas picture \"" + std::string(picture) + "\" is not a plain name inside the bundle";
        return {};
    }
    return joined;
}

void LogAssetError(std::string_view error) {
    Log::Error("[Assets] " + Log::Outside(error));
}

// Defined where the renderer's types are known (RenderAssetKinds.cpp, or NoRenderAssetKinds.cpp
// in builds without the renderer).
void RegisterRenderAssetKinds();

void AssetTypes::RegisterStandardKinds() {
    static bool done = false;
    if (done) return;
    // Set before the registrations, so a nested call returns at once instead of starting over.
    done = true;
    Register<TextAsset>("text", [](const AssetSource& s, std::string&) {
        auto t = std::make_shared<TextAsset>();
        t->name.assign(s.name);
        t->text.assign(reinterpret_cast<const char*>(s.bytes.data()), s.bytes.size());
        return t;
    });
    Register<AudioClip>("audioclip", [](const AssetSource& s, std::string& error) -> std::shared_ptr<AudioClip> {
        AudioClipResult r = AudioClip::FromBytes(s.bytes, std::string(s.name));
        if (!r.clip) {
            error = r.error.empty() ? "no audio in the entry" : r.error;
            return nullptr;
        }
        // A clip with a damaged tail still plays what decoded; say so, as the decoder would.
        if (!r.error.empty()) Log::Warning("[Assets] " + std::string(s.name) + ": " + r.error);
        return r.clip;
    });
    // A template is a scene-file text holding one object, read into a detached tree.
    Register<SceneObject>("template", [](const AssetSource& s, std::string& error) -> std::shared_ptr<SceneObject> {
        std::string text(reinterpret_cast<const char*>(s.bytes.data()), s.bytes.size());
        SceneFileResult r = SceneLoader::LoadSceneText(text, std::string(s.name));
        if (!r.ok()) {
            error = r.error;
            return nullptr;
        }
        if (r.roots.size() != 1) {
            error = "a template holds exactly one object";
            return nullptr;
        }
        return std::shared_ptr<SceneObject>(std::move(r.roots.front()));
    });
    RegisterRenderAssetKinds();
}

}  // namespace engine
