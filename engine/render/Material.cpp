/*
 * Holds a material's named values in a flat list and answers reads from that list first, then from
 * the shader's defaults, then from the caller's fallback. The setters go through Slot, which finds
 * or adds the entry and takes a new version number, so a changed version is the sign that
 * something may look different. Load turns a JSON file into a shared material by way of
 * MaterialFromJson. Those materials and the four defaults live in a cache belonging to the current
 * Engine, so Load, ClearCache and the Default functions need one.
 */
#include "engine/render/Material.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/json/Json.h"
#include "engine/platform/Paths.h"
#include "engine/render/MaterialJson.h"

namespace engine {

namespace {
// Atomic: warm-up threads make materials of their own.
std::atomic<uint32_t> g_versionCounter{1};
// One counter serves all materials, so two materials do not share a number until it wraps. A
// renderer that is handed another material therefore sees a change even if both were edited
// equally often.
uint32_t NextVersion() {
    return ++g_versionCounter;
}
}  // namespace

Material::Material(std::shared_ptr<Shader> shader) : _shader(std::move(shader)), _version(NextVersion()) {}

Material::Material(std::string_view shaderName) : Material(Shader::Find(shaderName)) {}

// Textures are shared with the source, since the copied properties hold shared_ptrs. The version
// is new, so the copy does not pass for the original.
Material::Material(const Material& o)
    : name(o.name), _shader(o._shader), _props(o._props), _queue(o._queue), _version(NextVersion()) {}

void Material::SetShader(std::shared_ptr<Shader> shader) {
    _shader = std::move(shader);
    _version = NextVersion();
}

// A negative _queue defers to the shader, so the result follows a later SetShader. With no shader
// it is Geometry.
int Material::renderQueue() const {
    if (_queue >= 0) return _queue;
    return _shader ? _shader->state().queue : RenderQueue::Geometry;
}

void Material::SetRenderQueue(int queue) {
    _queue = queue;
    _version = NextVersion();
}

// The pointer goes stale as soon as _props gains or loses an entry.
MaterialProperty* Material::Find(std::string_view n) {
    for (auto& p : _props)
        if (p.name == n) return &p;
    return nullptr;
}

const MaterialProperty* Material::Find(std::string_view n) const {
    for (auto& p : _props)
        if (p.name == n) return &p;
    return nullptr;
}

// Takes the new version before the caller has written anything, so call it only when a change is
// certain. A reused slot keeps its old value and texture, which the caller must replace or reset.
MaterialProperty& Material::Slot(std::string_view n, MaterialPropertyType type) {
    _version = NextVersion();
    if (auto* p = Find(n)) {
        p->type = type;
        return *p;
    }
    _props.push_back(MaterialProperty{std::string(n), type, {}, nullptr});
    return _props.back();
}

// Compares bits, not numbers: 0.0 and -0.0 count as different, while a NaN matches the same NaN
// and does not force a redraw each frame. The type counts too, so SetVector after SetColor with
// equal numbers is still a change.
bool Material::Holds(std::string_view n, MaterialPropertyType type, Vector4 v) const {
    const MaterialProperty* p = Find(n);
    return p && p->type == type && !p->texture && std::memcmp(&p->value, &v, sizeof v) == 0;
}

// Setting the value a property already holds changes nothing that shows, so it keeps the
// version: behaviours that write a property every frame (the sky's turn while the globe
// stands still) leave a still frame still.
void Material::SetFloat(std::string_view n, float v) {
    SetValue(n, MaterialPropertyType::Float, Vector4(v, 0, 0, 0));
}

void Material::SetColor(std::string_view n, Color c) {
    SetValue(n, MaterialPropertyType::Color, Vector4(c.r, c.g, c.b, c.a));
}

void Material::SetVector(std::string_view n, Vector4 v) {
    SetValue(n, MaterialPropertyType::Vector, v);
}

void Material::SetValue(std::string_view n, MaterialPropertyType type, Vector4 v) {
    if (Holds(n, type, v)) return;
    auto& p = Slot(n, type);
    p.value = v;
    // The slot may have held a texture before. Dropping it frees the reference and lets Holds
    // match next time.
    p.texture.reset();
}

void Material::SetTexture(std::string_view n, std::shared_ptr<Texture> t) {
    if (!t) {
        // Removes the entry whatever its type, so a float of this name goes too. Clearing a name
        // that is not set keeps the version.
        if (Find(n)) {
            _version = NextVersion();
            std::erase_if(_props, [&](const MaterialProperty& q) { return q.name == n; });
        }
        return;
    }
    if (auto* held = Find(n); held && held->type == MaterialPropertyType::Texture && held->texture == t) return;
    auto& p = Slot(n, MaterialPropertyType::Texture);
    p.texture = std::move(t);
}

// A texture stored under this name is passed over, and the shader's default is tried next. On a
// colour or vector this gives the first component, so (0.2, 0.4, 0.6, 1) reads as 0.2.
float Material::GetFloat(std::string_view n, float fallback) const {
    if (auto* p = Find(n); p && p->type != MaterialPropertyType::Texture) return p->value.x;
    if (_shader)
        if (auto* d = _shader->FindDefault(n); d && !d->isTexture) return d->value.x;
    return fallback;
}

Color Material::GetColor(std::string_view n, Color fallback) const {
    Vector4 v;
    if (auto* p = Find(n); p && p->type != MaterialPropertyType::Texture) {
        v = p->value;
    } else if (auto* d = _shader ? _shader->FindDefault(n) : nullptr; d && !d->isTexture) {
        v = d->value;
    } else {
        return fallback;
    }
    return Color(v.x, v.y, v.z, v.w);
}

Vector4 Material::GetVector(std::string_view n, Vector4 fallback) const {
    if (auto* p = Find(n); p && p->type != MaterialPropertyType::Texture) return p->value;
    if (_shader)
        if (auto* d = _shader->FindDefault(n); d && !d->isTexture) return d->value;
    return fallback;
}

// Unlike the number getters, this does not look at the shader's default: null means the material
// itself sets no texture here.
std::shared_ptr<Texture> Material::GetTexture(std::string_view n) const {
    if (auto* p = Find(n); p && p->type == MaterialPropertyType::Texture) return p->texture;
    return nullptr;
}

bool Material::HasProperty(std::string_view n) const {
    return Find(n) != nullptr || (_shader && _shader->FindDefault(n) != nullptr);
}

namespace {
// The engine's materials read from files, and its built-in defaults.
struct MaterialCache {
    std::map<std::string, std::shared_ptr<Material>> files;
    std::shared_ptr<Material> sprite, text, line, mesh;
    // The callback keeps this object's address, so the cache must not be moved or copied. Being
    // declared last, the entry is destroyed first, while the members it clears still exist.
    GpuCacheEntry gpu{[this] {
        files.clear();
        sprite = text = line = mesh = nullptr;
    }};
};

MaterialCache& Cache() {
    return Engine::Current().Service<MaterialCache>();
}
std::map<std::string, std::shared_ptr<Material>>& FileCache() {
    return Cache().files;
}
}  // namespace

std::shared_ptr<Material> Material::Load(const std::string& path) {
    auto& cache = FileCache();
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    std::string rel = path;
    // The length test comes first because size() - 5 would wrap around on a shorter path.
    if (rel.size() < 5 || rel.substr(rel.size() - 5) != ".json") rel += ".json";
    std::string full = Paths::Packaged(rel).string();
    std::ifstream in(full, std::ios::binary);
    std::shared_ptr<Material> m;
    if (!in) {
        Log::Error("material " + path + " not found (" + full + ")");
    } else {
        std::ostringstream ss;
        ss << in.rdbuf();
        std::string err;
        auto doc = Json::Parse(ss.str(), err);
        if (!doc) {
            Log::Error("material " + path + ": " + err);
        } else {
            m = MaterialFromJson(*doc, err);
            if (!m)
                Log::Error("material " + path + ": " + err);
            else if (m->name.empty())
                m->name = path;
        }
    }
    // A failure is stored as null as well, so a missing or broken file is logged once and not read
    // again until the cache is cleared. The key is the path as the caller wrote it, without the
    // added suffix.
    cache[path] = m;
    return m;
}

// Leaves the four defaults alone. Materials still held elsewhere live on, but the next Load of
// their path makes a separate one.
void Material::ClearCache() {
    FileCache().clear();
}

const std::shared_ptr<Material>& Material::DefaultSprite() {
    std::shared_ptr<Material>& m = Cache().sprite;
    if (!m) {
        m = std::make_shared<Material>("Sprites/Default");
        m->name = "Sprites-Default";
    }
    // If the shader was not found when the material was made, each call looks again, so the same
    // material becomes drawable once the shader exists.
    if (!m->shader()) m->SetShader(Shader::Find("Sprites/Default"));
    return m;
}

const std::shared_ptr<Material>& Material::DefaultText() {
    std::shared_ptr<Material>& m = Cache().text;
    if (!m) {
        m = std::make_shared<Material>("Text");
        m->name = "Text-Default";
    }
    if (!m->shader()) m->SetShader(Shader::Find("Text"));
    return m;
}

const std::shared_ptr<Material>& Material::DefaultLine() {
    std::shared_ptr<Material>& m = Cache().line;
    if (!m) {
        m = std::make_shared<Material>("Sprites/Default");
        m->name = "Line-Default";
    }
    if (!m->shader()) m->SetShader(Shader::Find("Sprites/Default"));
    return m;
}

const std::shared_ptr<Material>& Material::DefaultMesh() {
    std::shared_ptr<Material>& m = Cache().mesh;
    if (!m) {
        m = std::make_shared<Material>("Standard");
        m->name = "Default-Material";
    }
    if (!m->shader()) m->SetShader(Shader::Find("Standard"));
    return m;
}

}  // namespace engine
