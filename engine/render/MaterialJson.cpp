/*
 * Builds a material from one JSON object, choosing the property type from the kind of each JSON
 * value, since the shader's own declarations are not consulted. The shader name is read first
 * because the material is constructed from it; the other members are then applied one by one. The
 * first malformed member ends the work with null and a message, and the half-built material is
 * dropped.
 */
#include "engine/render/MaterialJson.h"

#include "engine/core/Log.h"
#include "engine/json/Json.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"

namespace engine {

std::shared_ptr<Material> MaterialFromJson(const Json& v, std::string& error) {
    if (!v.IsObject()) {
        error = std::string("a material must be an object, found ") + v.TypeName();
        return nullptr;
    }
    const Json* sh = v.Get("shader");
    if (!sh || !sh->IsString()) {
        error = "a material needs a \"shader\" name";
        return nullptr;
    }
    auto m = std::make_shared<Material>(sh->AsString());
    for (auto& [key, val] : v.Members()) {
        if (key == "shader") continue;
        if (key == "name") {
            if (val.IsString()) m->name = val.AsString();
            // A name that is not text is skipped without an error, unlike a bad renderQueue.
            continue;
        }
        if (key == "renderQueue") {
            if (!val.IsNumber()) {
                error = "renderQueue must be a number";
                return nullptr;
            }
            // The fraction is cut off, so 3000.5 becomes 3000. A result below zero means the
            // shader's queue, as in Material::renderQueue.
            m->SetRenderQueue(int(val.AsNumber()));
            continue;
        }
        if (val.IsNumber()) {
            m->SetFloat(key, float(val.AsNumber()));
        } else if (val.IsBool()) {
            m->SetFloat(key, val.AsBool() ? 1.0f : 0.0f);
        } else if (val.IsString()) {
            const std::string& s = val.AsString();
            if (!s.empty() && s[0] == '#') {
                auto c = Color::FromHex(s);
                if (!c) {
                    error = key + ": bad colour \"" + s + "\"";
                    return nullptr;
                }
                m->SetColor(key, *c);
            } else if (!s.empty()) {
                auto t = Texture::Load(s);
                // A failed load leaves the property unset and is no error here; an empty text also
                // sets nothing.
                if (t) m->SetTexture(key, t);
            }
        } else if (val.IsObject()) {
            // {"texture": path, "droppedLevels": n}: a picture this material draws smaller than it
            // is packaged, uploaded without its top n levels (see Texture::droppedLevels).
            const Json* path = val.Get("texture");
            const Json* drop = val.Get("droppedLevels");
            if (!path || !path->IsString() || (drop && (!drop->IsNumber() || drop->AsNumber() < 0))) {
                error = key + ": a texture object needs a \"texture\" path and a droppedLevels of 0 or more";
                return nullptr;
            }
            auto t = Texture::Load(path->AsString());
            if (!t) continue;
            // The count is stored on the texture object, not in the material's property. With n =
            // 2, a picture 1024 wide is used at 256. Fractions are cut off, so 1.7 drops one
            // level.
            if (drop) t->droppedLevels = int(drop->AsNumber());
            m->SetTexture(key, t);
        } else if (val.IsArray() && (val.Items().size() == 3 || val.Items().size() == 4)) {
            // The fourth number defaults to 1, an opaque alpha: [0.2, 0.4, 0.6] becomes (0.2, 0.4,
            // 0.6, 1). A vector that needs another w must be written with four numbers.
            float f[4] = {0, 0, 0, 1};
            for (size_t i = 0; i < val.Items().size(); ++i) {
                if (!val.Items()[i].IsNumber()) {
                    error = key + ": expected numbers";
                    return nullptr;
                }
                f[i] = float(val.Items()[i].AsNumber());
            }
            // Stored as a colour even when meant as a vector; GetVector returns the same four
            // numbers.
            m->SetColor(key, Color(f[0], f[1], f[2], f[3]));
        } else if (!val.IsNull()) {
            // Lists of other lengths end up here. A JSON null is accepted and leaves the property
            // unset.
            error = key + ": unsupported value";
            return nullptr;
        }
    }
    return m;
}

}  // namespace engine
