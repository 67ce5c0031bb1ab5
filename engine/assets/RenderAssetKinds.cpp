// The asset kinds whose types belong to the renderer: textures, sprite atlases and models.
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetTypes.h"
#include "engine/core/Log.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"

namespace engine {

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
            std::vector<uint8_t> bytes;
            if (!s.bundle || !s.bundle->ReadEntry(picture, bytes, error)) return nullptr;
            auto texture = Texture::FromEncodedBytesDeferred(std::move(bytes), picture);
            if (!texture) {
                error = "the atlas picture " + picture + " does not decode";
                return nullptr;
            }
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
