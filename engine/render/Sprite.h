#pragma once
// Sprites (a rectangle of a texture with a pivot and a scale) and sprite atlases (one
// picture plus a JSON list of named rectangles).
//
// Atlas JSON, written by the atlas packer:
//   {"texture": "saUI.png", "pixelsPerUnit": 100,
//    "sprites": [{"name": "开@2x", "rect": [x, y, w, h], "pivot": [0.5, 0.5], "border": [l, b, r, t]}]}
// "rect" counts pixels from the TOP-left corner of the picture, as image tools and packers
// do; Sprite::rect counts from the bottom left like every texture coordinate here.
// "texture" is relative to the JSON file; "pivot" and "border" are optional.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Texture.h"
#include "engine/scene/AssetRefs.h"

namespace engine {

class Sprite {
public:
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot = {0.5f, 0.5f},
                                          float pixelsPerUnit = 100.0f, std::string name = {});
    // The whole texture.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, float pixelsPerUnit = 100.0f);

    std::string name;
    std::shared_ptr<Texture> texture;
    Rect rect;                  // pixels, origin bottom-left
    Vector2 pivot{0.5f, 0.5f};  // normalised over rect
    float pixelsPerUnit = 100.0f;
    Vector4 border;  // left, bottom, right, top, pixels (sliced UI images)

    // Size in world units (rect / pixelsPerUnit).
    Vector2 size() const { return rect.size() / (pixelsPerUnit > 0 ? pixelsPerUnit : 1.0f); }
    // Texture coordinates of rect, 0..1.
    Rect uvRect() const;
    // Local-space corners (bottom-left, bottom-right, top-right, top-left), pivot at the origin.
    void LocalCorners(Vector3 out[4], bool flipX = false, bool flipY = false) const;
    Bounds localBounds() const;
};

class SpriteAtlas {
public:
    // Null with `error` set when the JSON is malformed. Rectangles outside the texture are errors.
    static std::shared_ptr<SpriteAtlas> Parse(std::string_view json, std::shared_ptr<Texture> texture,
                                              std::string& error);
    // Reads the JSON file and the picture it names. Null with an error line on failure.
    static std::shared_ptr<SpriteAtlas> Load(const std::string& jsonPath);

    std::string name;
    const std::shared_ptr<Texture>& texture() const { return _texture; }
    // Null when the atlas has no sprite of that name.
    std::shared_ptr<Sprite> GetSprite(std::string_view name) const;
    int spriteCount() const { return int(_sprites.size()); }
    const std::vector<std::shared_ptr<Sprite>>& sprites() const { return _sprites; }

    // Atlases by name for "@sprite:atlas/name" references. The asset catalog registers what it
    // loads; without a registration, Find falls back to the loader (default: the packaged
    // file "atlases/<name>.json").
    static void Register(const std::string& name, std::shared_ptr<SpriteAtlas> atlas);
    static void Unregister(const std::string& name);
    static std::shared_ptr<SpriteAtlas> Find(const std::string& name);
    static void SetLoader(std::function<std::shared_ptr<SpriteAtlas>(const std::string& name)> loader);
    static void ClearRegistry();
    // The sprite a reference names; null with an error line when either part is missing.
    static std::shared_ptr<Sprite> Resolve(const SpriteRef& ref);

private:
    std::shared_ptr<Texture> _texture;
    std::vector<std::shared_ptr<Sprite>> _sprites;
};

}  // namespace engine
