// Bundle contents the renderer reads: pictures, sprite atlas JSON and binary glTF models.
// Each input goes to all three; every failure must come back as an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/render/Model.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"

using namespace engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    std::string error;

    Image image;
    if (Image::Decode(bytes, image, error)) {
        // A picture that decodes must have a sane size.
        if (image.width <= 0 || image.height <= 0) __builtin_trap();
    }

    // Atlases are parsed against a small texture, so rectangles outside it must be refused.
    static auto texture = [] {
        Image small;
        small.width = 64;
        small.height = 64;
        small.pixels.assign(size_t(64 * 64 * 4), 255);
        return Texture::FromImage(std::move(small), "fuzz");
    }();
    std::string_view json(reinterpret_cast<const char*>(data), size);
    error.clear();
    SpriteAtlas::Parse(json, texture, error);

    ModelAsset::FromGlb(bytes, "fuzz.glb");
    return 0;
}
