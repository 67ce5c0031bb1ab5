/*
 * Builds sprites from texture rectangles, reads atlases from JSON and keeps atlases by name for
 * sprite references. A reference goes through Resolve to Find, which takes a registered atlas, or
 * asks the loader, or else loads the packaged JSON file. Load reads the file and its picture, and
 * Parse checks each entry and creates the sprites, turning top-left rectangles into bottom-left
 * ones. The registry belongs to the current engine, and sprites share their atlas's texture.
 */
#include "engine/render/Sprite.h"

#include <fstream>
#include <map>
#include <sstream>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/json/Json.h"
#include "engine/platform/Paths.h"

namespace engine {

// Stores the values unchecked; a null texture is accepted here, unlike in the overload below.
std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot, float ppu,
                                       std::string name) {
    auto s = std::make_shared<Sprite>();
    s->texture = std::move(texture);
    s->rect = rect;
    s->pivot = pivot;
    s->pixelsPerUnit = ppu;
    s->name = std::move(name);
    return s;
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, float ppu) {
    if (!texture) return nullptr;
    Rect r(0, 0, float(texture->width()), float(texture->height()));
    // Size and name are copied out first because the texture pointer is moved away in the call.
    std::string n = texture->name;
    return Create(std::move(texture), r, {0.5f, 0.5f}, ppu, n);
}

// Divides pixels by the texture size: rect (64, 32, 128, 64) in a 256x128 texture gives (0.25,
// 0.25, 0.5, 0.5). Without a texture the full 0..1 range is returned.
Rect Sprite::uvRect() const {
    if (!texture) return Rect(0, 0, 1, 1);
    float w = float(texture->width()), h = float(texture->height());
    return Rect(rect.x / w, rect.y / h, rect.width / w, rect.height / h);
}

// A 200x100 pixel rect at 100 pixels per unit is 2x1 units; a centred pivot puts x at -1..1 and y
// at -0.5..0.5. The corner order follows the picture, not the position: after flipX with a pivot
// at x = 0, out[0] is still the picture's bottom-left at x = 0 and out[1] lies at -2. Texture
// coordinates can therefore stay the same, but a single flip reverses the winding.
void Sprite::LocalCorners(Vector3 out[4], bool flipX, bool flipY) const {
    Vector2 s = size();
    float x0 = -pivot.x * s.x, x1 = x0 + s.x;
    float y0 = -pivot.y * s.y, y1 = y0 + s.y;
    // Flipping mirrors about the pivot, as a negative scale would.
    if (flipX) {
        x0 = -x0;
        x1 = -x1;
    }
    if (flipY) {
        y0 = -y0;
        y1 = -y1;
    }
    out[0] = Vector3(x0, y0, 0);
    out[1] = Vector3(x1, y0, 0);
    out[2] = Vector3(x1, y1, 0);
    out[3] = Vector3(x0, y1, 0);
}

// Measured without flips, so corner 0 is the minimum and corner 2 the maximum. The box is flat,
// with no depth along z.
Bounds Sprite::localBounds() const {
    Vector3 c[4];
    LocalCorners(c);
    Bounds b;
    b.SetMinMax(c[0], c[2]);
    return b;
}

// All or nothing: a single bad entry fails the whole atlas, with `error` naming its index.
std::shared_ptr<SpriteAtlas> SpriteAtlas::Parse(std::string_view json, std::shared_ptr<Texture> texture,
                                                std::string& error) {
    auto doc = Json::Parse(json, error);
    if (!doc) return nullptr;
    if (!doc->IsObject()) {
        error = "an atlas must be a JSON object";
        return nullptr;
    }
    if (!texture) {
        error = "the atlas has no texture";
        return nullptr;
    }
    float ppu = 100.0f;
    if (auto* p = doc->Get("pixelsPerUnit")) {
        if (!p->IsNumber() || p->AsNumber() <= 0) {
            error = "pixelsPerUnit must be a positive number";
            return nullptr;
        }
        ppu = float(p->AsNumber());
    }
    const Json* list = doc->Get("sprites");
    if (!list || !list->IsArray()) {
        error = "an atlas needs a \"sprites\" list";
        return nullptr;
    }
    auto atlas = std::make_shared<SpriteAtlas>();
    // Copied rather than moved, since every sprite below needs the texture too.
    atlas->_texture = texture;
    if (auto* n = doc->Get("name"); n && n->IsString()) atlas->name = n->AsString();
    const float texW = float(texture->width()), texH = float(texture->height());
    for (size_t i = 0; i < list->Items().size(); ++i) {
        const Json& e = list->Items()[i];
        std::string where = "sprites[" + std::to_string(i) + "]";
        // Stays null when the entry is not an object, so the check below also guards the later Get
        // calls on it.
        const Json* name = e.IsObject() ? e.Get("name") : nullptr;
        if (!name || !name->IsString() || name->AsString().empty()) {
            error = where + ": needs a \"name\"";
            return nullptr;
        }
        float r[4];
        const Json* rect = e.Get("rect");
        // Whatever ReadFloats puts in `error` is replaced by a message that names the sprite.
        if (!rect || !ReadFloats(*rect, r, 4, error) || r[2] <= 0 || r[3] <= 0) {
            error = where + " (" + name->AsString() + "): \"rect\" must be [x, y, width, height] with a positive size";
            return nullptr;
        }
        // Tested in the file's top-left pixel counting, before the conversion. A rectangle may
        // touch the right and bottom edges exactly.
        if (r[0] < 0 || r[1] < 0 || r[0] + r[2] > texW || r[1] + r[3] > texH) {
            error = where + " (" + name->AsString() + "): \"rect\" lies outside the texture";
            return nullptr;
        }
        Vector2 pivot(0.5f, 0.5f);
        if (auto* p = e.Get("pivot")) {
            // Both floats are written through the address of x, so this relies on y directly
            // following x in Vector2. The border below needs the same of Vector4.
            if (!ReadFloats(*p, &pivot.x, 2, error)) {
                error = where + ": \"pivot\" must be [x, y]";
                return nullptr;
            }
        }
        // From the top-left counting of the file to the bottom-up counting of textures.
        Rect bottomUp(r[0], texH - r[1] - r[3], r[2], r[3]);
        // In a texture 256 pixels high, the file's rect [0, 10, 32, 20] arrives here with y = 256
        // - 10 - 20 = 226.
        auto s = Sprite::Create(texture, bottomUp, pivot, ppu, name->AsString());
        if (auto* b = e.Get("border")) {
            if (!ReadFloats(*b, &s->border.x, 4, error)) {
                error = where + ": \"border\" must be [left, bottom, right, top]";
                return nullptr;
            }
        }
        atlas->_sprites.push_back(std::move(s));
    }
    return atlas;
}

std::shared_ptr<SpriteAtlas> SpriteAtlas::Load(const std::string& jsonPath) {
    std::ifstream in(jsonPath, std::ios::binary);
    if (!in) {
        Log::Error("sprite atlas not found: " + jsonPath);
        return nullptr;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str(), err;
    // This first parse only finds the picture's name, because Parse needs the loaded texture to
    // check rectangles; Parse then reads the same text again.
    auto doc = Json::Parse(text, err);
    const Json* tex = doc && doc->IsObject() ? doc->Get("texture") : nullptr;
    if (!tex || !tex->IsString()) {
        Log::Error("sprite atlas " + jsonPath + ": " + (doc ? "needs a \"texture\" file name" : err));
        return nullptr;
    }
    // For "ui/main.json" the folder is "ui/", slash included, so the texture name can be appended
    // directly. A path without a slash gives an empty folder.
    size_t slash = jsonPath.find_last_of('/');
    std::string dir = slash == std::string::npos ? "" : jsonPath.substr(0, slash + 1);
    auto texture = Texture::FromFile(dir + tex->AsString());
    if (!texture) return nullptr;
    auto atlas = Parse(text, texture, err);
    if (!atlas) {
        Log::Error("sprite atlas " + jsonPath + ": " + err);
        return nullptr;
    }
    // An atlas without a "name" is called after its file: "ui/main.json" becomes "main".
    if (atlas->name.empty()) {
        std::string base = jsonPath.substr(slash == std::string::npos ? 0 : slash + 1);
        atlas->name = base.substr(0, base.find_last_of('.'));
    }
    return atlas;
}

namespace {
struct Registry {
    std::map<std::string, std::shared_ptr<SpriteAtlas>> atlases;
    std::function<std::shared_ptr<SpriteAtlas>(const std::string&)> loader;
    // Registered atlases stay registered; only their GPU copies go with the device, and the
    // textures upload again if another device draws them.
    GpuCacheEntry gpu{[this] {
        // The null test is needed because Register accepts a null atlas.
        for (auto& [name, atlas] : atlases)
            if (atlas && atlas->texture()) ReleaseGpuSlot(GpuKind::Texture, atlas->texture()->gpu);
    }};
};
Registry& Reg() {
    return Engine::Current().Service<Registry>();
}
}  // namespace

// Replaces an earlier atlas of the same name. A registered null also counts as an entry, so Find
// returns it without trying the loader.
void SpriteAtlas::Register(const std::string& name, std::shared_ptr<SpriteAtlas> atlas) {
    Reg().atlases[name] = std::move(atlas);
}
void SpriteAtlas::Unregister(const std::string& name) {
    Reg().atlases.erase(name);
}
// Affects names not registered yet. An empty function brings back the packaged-file lookup.
void SpriteAtlas::SetLoader(std::function<std::shared_ptr<SpriteAtlas>(const std::string&)> loader) {
    Reg().loader = std::move(loader);
}
// The loader stays set, so later lookups can fill the registry again.
void SpriteAtlas::ClearRegistry() {
    Reg().atlases.clear();
}

// A loader replaces the packaged-file lookup entirely; there is no second try when it returns
// null. Only successes are stored, so a missing atlas is searched for again on every call.
std::shared_ptr<SpriteAtlas> SpriteAtlas::Find(const std::string& name) {
    auto& r = Reg();
    if (auto it = r.atlases.find(name); it != r.atlases.end()) return it->second;
    std::shared_ptr<SpriteAtlas> a;
    if (r.loader) {
        a = r.loader(name);
    } else {
        auto path = Paths::Packaged("atlases/" + name + ".json");
        // The file is probed first so that a missing one gives null without Load's error line;
        // Resolve reports it instead.
        if (std::ifstream(path)) a = Load(path.string());
    }
    if (a) r.atlases[name] = a;
    return a;
}

// An empty reference means no sprite and returns null without logging.
std::shared_ptr<Sprite> SpriteAtlas::Resolve(const SpriteRef& ref) {
    if (ref.empty()) return nullptr;
    auto atlas = Find(ref.atlas);
    if (!atlas) {
        Log::Error("sprite atlas \"" + ref.atlas + "\" not found for sprite " + ref.name);
        return nullptr;
    }
    auto s = atlas->GetSprite(ref.name);
    if (!s) Log::Error("sprite \"" + ref.name + "\" not found in atlas " + ref.atlas);
    return s;
}

// A linear search in file order; if two sprites share a name, the first is returned.
std::shared_ptr<Sprite> SpriteAtlas::GetSprite(std::string_view n) const {
    for (auto& s : _sprites)
        if (s->name == n) return s;
    return nullptr;
}

}  // namespace engine
