// The asset kinds whose types belong to the renderer: textures, sprite atlases and models.
#include <map>
#include <utility>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetTypes.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {
// Atlas pictures by bundle file and entry. Atlases that share a page (the markers' frames,
// several markers to a page) then share one texture, so that what draws from them batches and
// the page is decoded and uploaded once. Weak: a page lives as long as an atlas holds it.
struct SharedAtlasPages {
    std::map<std::pair<std::string, std::string>, std::weak_ptr<Texture>, std::less<>> pages;
};

std::shared_ptr<Texture> AtlasPage(const AssetBundle& bundle, const std::string& picture, std::string& error) {
    auto& pages = Engine::Current().Service<SharedAtlasPages>().pages;
    auto key = std::make_pair(bundle.path(), picture);
    if (auto it = pages.find(key); it != pages.end()) {
        if (auto texture = it->second.lock()) return texture;
    }
    std::vector<uint8_t> bytes;
    if (!bundle.ReadEntry(picture, bytes, error)) return nullptr;
    auto texture = Texture::FromEncodedBytesDeferred(std::move(bytes), picture);
    if (!texture) {
        error = "the atlas picture " + picture + " does not decode";
        return nullptr;
    }
    std::erase_if(pages, [](const auto& p) { return p.second.expired(); });
    pages[std::move(key)] = texture;
    return texture;
}
}  // namespace

// Models ("model": a glTF binary read into a detached tree), in ModelAssetKind.cpp.
void RegisterModelAssetKind();

void RegisterRenderAssetKinds() {
    AssetTypes::Register<Texture>("texture", [](const AssetSource& s, std::string& error) -> std::shared_ptr<Texture> {
        // The globe's own pictures: decoded on the decode workers while the loading goes on,
        // for the first frame draws them.
        auto texture =
            Texture::FromEncodedBytesAsync(std::vector<uint8_t>(s.bytes.begin(), s.bytes.end()), std::string(s.name));
        if (!texture) {
            error = "the picture does not decode";
            return nullptr;
        }
        texture->name.assign(s.name);
        return texture;
    });

    // The entry is the atlas JSON; its "texture" names the picture beside it in the bundle.
    AssetTypes::Register<SpriteAtlas>(
        "spriteatlas",
        [](const AssetSource& s, std::string& error) -> std::shared_ptr<SpriteAtlas> {
            std::string_view json(reinterpret_cast<const char*>(s.bytes.data()), s.bytes.size());
            std::string picture = AtlasPictureEntry(s.entry, json, error);
            if (picture.empty()) return nullptr;
            if (!s.bundle) {
                error = "the atlas has no bundle to read its picture from";
                return nullptr;
            }
            auto texture = AtlasPage(*s.bundle, picture, error);
            if (!texture) return nullptr;
            auto atlas = SpriteAtlas::Parse(json, texture, error);
            if (!atlas) return nullptr;
            atlas->name.assign(s.name);
            // "@sprite:<key>/<name>" references in scene files find the atlas by its key.
            SpriteAtlas::Register(std::string(s.name), atlas);
            return atlas;
        },
        [](const std::string& name, const std::shared_ptr<void>&) { SpriteAtlas::Unregister(name); });

    RegisterModelAssetKind();
}

}  // namespace engine
