/*
 * Describes how the render components are filled from scene JSON and registers those descriptions.
 * A field pairs a name with a reader that casts the component, stores the value and returns true,
 * or writes a message to err and returns false. Plain members go through FIELD or MakeField; the
 * hand-written readers in the anonymous namespace handle enum names and values that may name an
 * asset to load. GltfModel defers its loading to Awake, and UseRendererMeshesForColliders
 * separately connects mesh colliders to the renderers' meshes.
 */
#include "engine/render/RenderComponents.h"

#include <map>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraPathRig.h"
#include "engine/render/Effects.h"
#include "engine/render/Font.h"
#include "engine/render/Lighting.h"
#include "engine/render/MaterialJson.h"
#include "engine/render/Model.h"
#include "engine/render/Renderer.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {
namespace {

// Accepts either a number, taken as the enumerator's value, or one of the given names. The reader
// holds its own copy of the table, so it does not depend on the map passed in. The cast to Owner
// is unchecked: list the field only for a component that is an Owner.
template <class Owner, class E>
FieldInfo NamedEnum(const char* name, E Owner::*member, std::map<std::string, E> names) {
    return FieldInfo{name, [member, names](Component& c, const Json& v, FieldContext&, std::string& err) {
                         if (v.IsNumber()) {
                             static_cast<Owner&>(c).*member = static_cast<E>(int(v.AsNumber()));
                             return true;
                         }
                         if (v.IsString())
                             if (auto it = names.find(v.AsString()); it != names.end()) {
                                 static_cast<Owner&>(c).*member = it->second;
                                 return true;
                             }
                         // The map iterates in key order, so the list is alphabetical whatever the
                         // order in the table: for kClearFlags it reads "Depth, Nothing, Skybox,
                         // SolidColor".
                         std::string all;
                         for (auto& [k, e] : names) all += (all.empty() ? "" : ", ") + k;
                         err = "expected one of " + all;
                         return false;
                     }};
}

// A string goes to Material::Load, anything else to MaterialFromJson, which gets err to report its
// own failure. Callers treat a null result as failure and return before touching the component.
std::shared_ptr<Material> ReadMaterial(const Json& v, std::string& err) {
    if (v.IsString()) {
        auto m = Material::Load(v.AsString());
        if (!m) err = "material " + v.AsString() + " not found";
        return m;
    }
    return MaterialFromJson(v, err);
}

// Null succeeds without a change, so the renderer keeps the material it has. The cast goes to the
// shared base Renderer, which lets one reader serve the mesh, sprite, line and text renderers.
FieldInfo MaterialField() {
    return FieldInfo{"material", [](Component& c, const Json& v, FieldContext&, std::string& err) {
                         if (v.IsNull()) return true;
                         auto m = ReadMaterial(v, err);
                         if (!m) return false;
                         static_cast<Renderer&>(c).SetSharedMaterial(m);
                         return true;
                     }};
}

// The list is gathered completely before it is assigned, so one bad entry fails the field and
// leaves the renderer's materials as they were. The order of the JSON array is the order of the
// material list.
FieldInfo MaterialsField() {
    return FieldInfo{"materials", [](Component& c, const Json& v, FieldContext&, std::string& err) {
                         if (!v.IsArray()) {
                             err = "expected a list of materials";
                             return false;
                         }
                         std::vector<std::shared_ptr<Material>> list;
                         for (auto& item : v.Items()) {
                             auto m = ReadMaterial(item, err);
                             if (!m) return false;
                             list.push_back(m);
                         }
                         static_cast<Renderer&>(c).SetSharedMaterials(std::move(list));
                         return true;
                     }};
}

// Tries the built-in meshes first, then a glTF path recognised by its ending. Null removes the
// mesh. Text that is neither is an error, while a model that does not load still counts as success
// and leaves the mesh member as it was.
FieldInfo MeshField() {
    return FieldInfo{"mesh", [](Component& c, const Json& v, FieldContext&, std::string& err) {
                         auto& mr = static_cast<MeshRenderer&>(c);
                         if (v.IsNull()) {
                             mr.mesh.reset();
                             return true;
                         }
                         if (!v.IsString() || v.AsString().empty()) {
                             err = "expected a mesh name or a model path";
                             return false;
                         }
                         const std::string& s = v.AsString();
                         if (auto m = Mesh::Builtin(s)) {
                             mr.mesh = m;
                             return true;
                         }
                         // The length checks keep the subtraction from wrapping below zero and ask
                         // for at least one character before the extension: "a.glb" passes, a bare
                         // ".glb" does not. The comparison is case-sensitive, so "a.GLB" is
                         // refused.
                         bool isModel = s.size() > 4 && (s.compare(s.size() - 4, 4, ".glb") == 0 ||
                                                         (s.size() > 5 && s.compare(s.size() - 5, 5, ".gltf") == 0));
                         if (!isModel) {
                             err = "unknown mesh \"" + s +
                                   "\" (sphere, sphere:R, sphere:R:S, shell:R, quad, cube or a .gltf/.glb path)";
                             return false;
                         }
                         auto model = ModelAsset::Load(s);  // logged when missing: the renderer stays empty
                         if (!model) return true;
                         std::vector<std::shared_ptr<Material>> mats;
                         mr.mesh = model->MergedMesh(mats);
                         // The model's own materials are used only when the renderer has none yet,
                         // so materials that were set before the mesh are kept.
                         if (mr.sharedMaterials().empty()) mr.SetSharedMaterials(std::move(mats));
                         return true;
                     }};
}

// Null clears the sprite, "@sprite:" text is resolved through an atlas, other text is a picture
// path, and an object can add pixelsPerUnit, pivot and rect to its texture path. The last two
// forms share the defaults and the creation at the end.
FieldInfo SpriteField() {
    return FieldInfo{"sprite", [](Component& c, const Json& v, FieldContext& ctx, std::string& err) {
                         auto& sr = static_cast<SpriteRenderer&>(c);
                         if (v.IsNull()) {
                             sr.sprite.reset();
                             return true;
                         }
                         // Searching backwards from position 0 can match only at the start, which
                         // makes this a prefix test. It has to come before the plain string case,
                         // or an atlas reference would be loaded as a picture path.
                         if (v.IsString() && v.AsString().rfind("@sprite:", 0) == 0) {
                             SpriteRef ref;
                             if (!FieldReader<SpriteRef>::Read(v, ref, ctx, err)) return false;
                             sr.sprite = SpriteAtlas::Resolve(ref);  // logged when missing
                             return true;
                         }
                         std::string path;
                         float ppu = 100.0f;
                         Vector2 pivot(0.5f, 0.5f);
                         Rect rect;
                         bool hasRect = false;
                         if (v.IsString()) {
                             path = v.AsString();
                         } else if (v.IsObject()) {
                             const Json* t = v.Get("texture");
                             if (!t || !t->IsString()) {
                                 err = "a sprite object needs a \"texture\" path";
                                 return false;
                             }
                             path = t->AsString();
                             // A pixelsPerUnit that is not a number is passed over and the default
                             // stays, whereas a malformed pivot or rect fails the whole field.
                             if (auto* p = v.Get("pixelsPerUnit"); p && p->IsNumber()) ppu = float(p->AsNumber());
                             // ReadFloats fills two floats from the address of x, so this relies
                             // on y following x in memory. The rect below relies on the same for
                             // its four floats.
                             if (auto* p = v.Get("pivot"); p && !ReadFloats(*p, &pivot.x, 2, err)) return false;
                             if (auto* p = v.Get("rect")) {
                                 if (!ReadFloats(*p, &rect.x, 4, err)) return false;
                                 hasRect = true;
                             }
                         } else {
                             err = "expected \"@sprite:atlas/name\", a picture path or a sprite object";
                             return false;
                         }
                         auto tex = Texture::Load(path);
                         if (!tex) return true;  // logged; the renderer draws nothing
                         // The default needs the loaded size, so it waits until here: a 64 by 32
                         // picture gives Rect(0, 0, 64, 32), the whole picture. The flag decides,
                         // not the values, so an explicit rect of zeros is not replaced.
                         if (!hasRect) rect = Rect(0, 0, float(tex->width()), float(tex->height()));
                         sr.sprite = Sprite::Create(tex, rect, pivot, ppu, tex->name);
                         return true;
                     }};
}

// Null keeps the current font. A path that starts with a slash is used unchanged, any other goes
// through Paths::Packaged. The field reports success whatever the load returns.
FieldInfo FontField() {
    return FieldInfo{"font", [](Component& c, const Json& v, FieldContext&, std::string& err) {
                         auto& tm = static_cast<TextMesh&>(c);
                         if (v.IsNull()) return true;
                         if (!v.IsString()) {
                             err = "expected a font path";
                             return false;
                         }
                         std::string p = v.AsString();
                         tm.font = Font::Load(p[0] == '/' ? p : Paths::Packaged(p).string());  // null: the default
                         return true;
                     }};
}

// Follows MaterialField's rules for null and errors, but assigns Skybox's own material member
// instead of going through Renderer::SetSharedMaterial.
FieldInfo SkyMaterialField() {
    return FieldInfo{"material", [](Component& c, const Json& v, FieldContext&, std::string& err) {
                         if (v.IsNull()) return true;
                         auto m = ReadMaterial(v, err);
                         if (!m) return false;
                         static_cast<Skybox&>(c).material = m;
                         return true;
                     }};
}

// The keys here and in the two tables below are the exact, case-sensitive spellings a scene may
// use. A new enumerator can be written by name only once it is added, though its number already
// works.
const std::map<std::string, TextAnchor> kAnchors = {
    {"UpperLeft", TextAnchor::UpperLeft},       {"UpperCenter", TextAnchor::UpperCenter},
    {"UpperRight", TextAnchor::UpperRight},     {"MiddleLeft", TextAnchor::MiddleLeft},
    {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
    {"LowerLeft", TextAnchor::LowerLeft},       {"LowerCenter", TextAnchor::LowerCenter},
    {"LowerRight", TextAnchor::LowerRight}};
const std::map<std::string, TextAlignment> kAlignments = {
    {"Left", TextAlignment::Left}, {"Center", TextAlignment::Center}, {"Right", TextAlignment::Right}};
const std::map<std::string, CameraClearFlags> kClearFlags = {{"Skybox", CameraClearFlags::Skybox},
                                                             {"SolidColor", CameraClearFlags::SolidColor},
                                                             {"Depth", CameraClearFlags::Depth},
                                                             {"Nothing", CameraClearFlags::Nothing}};
}  // namespace

GLOBE_COMPONENT(Camera, FIELD(fieldOfView), FIELD(nearClipPlane), FIELD(farClipPlane), FIELD(orthographic),
                FIELD(orthographicSize), NamedEnum<Camera>("clearFlags", &Camera::clearFlags, kClearFlags),
                FIELD(backgroundColor), FIELD(depth), FIELD(cullingMask), FIELD(rect));
// sortingOrder is reached through Renderer, so its field names that class explicitly here and for
// the other renderers.
GLOBE_COMPONENT(MeshRenderer, MeshField(), MaterialField(), MaterialsField(),
                MakeField<Renderer>("sortingOrder", &Renderer::sortingOrder));
GLOBE_COMPONENT(SpriteRenderer, SpriteField(), FIELD(color), FIELD(flipX), FIELD(flipY),
                MakeField<Renderer>("sortingOrder", &Renderer::sortingOrder), MaterialField());
GLOBE_COMPONENT(LineRenderer, FIELD(positions), FIELD(startWidth), FIELD(endWidth), FIELD(widthMultiplier),
                FIELD(startColor), FIELD(endColor), FIELD(useWorldSpace), FIELD(loop),
                MakeField<Renderer>("sortingOrder", &Renderer::sortingOrder), MaterialField());
GLOBE_COMPONENT(TextMesh, FIELD(text), FIELD(fontSize), FIELD(characterSize), FIELD(color),
                NamedEnum<TextMesh>("anchor", &TextMesh::anchor, kAnchors),
                NamedEnum<TextMesh>("alignment", &TextMesh::alignment, kAlignments), FIELD(lineSpacing), FontField(),
                MakeField<Renderer>("sortingOrder", &Renderer::sortingOrder), MaterialField());
GLOBE_COMPONENT(Light, FIELD(color), FIELD(intensity));
GLOBE_COMPONENT(Skybox, SkyMaterialField());
GLOBE_COMPONENT(HighlightEffect, FIELD(glowWidth), FIELD(glowColor), FIELD(includeChildren));
GLOBE_COMPONENT(PostProcessVolume, FIELD(exposure), FIELD(contrast), FIELD(saturation), FIELD(vignette));
GLOBE_COMPONENT(GltfModel, FIELD(path));

// The flag is set before loading, so a second Awake neither adds the objects twice nor retries a
// model that failed. An empty path returns without setting it, so a later Awake with a path can
// still build.
void GltfModel::Awake() {
    if (_built || path.empty()) return;
    _built = true;
    auto model = ModelAsset::Load(path);
    // The world is checked before Instantiate, so no objects are created when there is nowhere to
    // attach them.
    if (!model || !gameObject() || !gameObject()->world()) return;
    gameObject()->world()->Attach(model->Instantiate(), gameObject());
}

// Each GlobeRegister_ function belongs to a GLOBE_COMPONENT entry above, so a new component needs
// both its entry there and a call here.
void RegisterRenderComponents() {
    GlobeRegister_Camera();
    GlobeRegister_MeshRenderer();
    GlobeRegister_SpriteRenderer();
    GlobeRegister_LineRenderer();
    GlobeRegister_TextMesh();
    GlobeRegister_Light();
    GlobeRegister_Skybox();
    GlobeRegister_HighlightEffect();
    GlobeRegister_PostProcessVolume();
    GlobeRegister_GltfModel();
    RegisterCameraRigComponents();
}

// The callback returns false, with both lists untouched, when the object has no MeshRenderer or
// the renderer has no mesh. Otherwise it copies the whole vertex and index arrays without applying
// a transform, so later changes to the mesh do not reach lists already filled.
void UseRendererMeshesForColliders() {
    MeshCollider::SetMeshSource(
        [](const SceneObject& obj, std::vector<Vector3>& positions, std::vector<uint32_t>& indices) {
            auto* mr = obj.GetComponent<MeshRenderer>();
            if (!mr || !mr->mesh) return false;
            positions = mr->mesh->vertices;
            indices = mr->mesh->indices;
            return true;
        });
}

}  // namespace engine
