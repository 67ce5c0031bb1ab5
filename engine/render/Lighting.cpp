/*
 * Keeps, for each of three component types, a list of the enabled instances, held as a service of
 * the current engine. OnEnable, OnDisable and the destructors all go through Enlist, so a list
 * never keeps a pointer to a dead component. Skybox has no list and publishes its material through
 * RenderSettings instead.
 */
#include "engine/render/Lighting.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Effects.h"
#include "engine/render/Renderer.h"

namespace engine {

namespace {
// Exists so that the EngineScoped calls run during static initialisation; the value itself is
// never read.
[[maybe_unused]] const bool kSettingsScoped =
    EngineScoped(RenderSettings::ambientLight) && EngineScoped(RenderSettings::skybox);
}  // namespace
namespace {
template <class T>
struct ListService {
    std::vector<T*> list;
};

template <class T>
std::vector<T*>& ListOf() {
    return Engine::Current().Service<ListService<T>>().list;
}

// The flag makes repeats harmless: a component disabled and then destroyed asks twice to leave,
// and the second call returns before it touches the engine.
template <class T>
void Enlist(T* self, bool& listed, bool on) {
    if (on == listed) return;
    if (on)
        ListOf<T>().push_back(self);
    else
        std::erase(ListOf<T>(), self);
    listed = on;
}
}  // namespace

Vector3 Light::direction() const {
    return transform().forward();
}
void Light::OnEnable() {
    Enlist(this, _listed, true);
}
void Light::OnDisable() {
    Enlist(this, _listed, false);
}
Light::~Light() {
    Enlist(this, _listed, false);
}
const std::vector<Light*>& Light::All() {
    return ListOf<Light>();
}

void Skybox::Awake() {
    if (!material) return;
    // The sky is magnified everywhere and sampled at its base level: a mipmap chain would only
    // cost its build at the upload and a third more memory.
    if (auto sky = material->mainTexture()) sky->mipmaps = false;
    if (!RenderSettings::skybox) RenderSettings::skybox = material;
}

void Skybox::OnDestroy() {
    // Withdraws the sky only while it is still this material, so another material set there stays.
    if (material && RenderSettings::skybox == material) RenderSettings::skybox.reset();
}

void HighlightEffect::OnEnable() {
    Enlist(this, _listed, true);
}
void HighlightEffect::OnDisable() {
    Enlist(this, _listed, false);
}
HighlightEffect::~HighlightEffect() {
    Enlist(this, _listed, false);
}
const std::vector<HighlightEffect*>& HighlightEffect::All() {
    return ListOf<HighlightEffect>();
}

void HighlightEffect::Refresh() {
    _targets.clear();
    if (SceneObject* go = gameObject()) {
        std::vector<MeshRenderer*> found;
        if (includeChildren)
            go->GetComponentsInChildren<MeshRenderer>(found, true);
        else
            go->GetComponents<MeshRenderer>(found);
        for (auto* m : found) _targets.emplace_back(m);
    }
    _gathered = true;
}

// Gathered on first use and then kept: renderers added later appear only after another Refresh.
const std::vector<Ref<MeshRenderer>>& HighlightEffect::targets() {
    if (!_gathered) Refresh();
    return _targets;
}

void PostProcessVolume::OnEnable() {
    Enlist(this, _listed, true);
}
void PostProcessVolume::OnDisable() {
    Enlist(this, _listed, false);
}
PostProcessVolume::~PostProcessVolume() {
    Enlist(this, _listed, false);
}

// The volume enabled earliest wins; one that is disabled and enabled again goes to the back. Null
// when none is active.
PostProcessVolume* PostProcessVolume::Active() {
    for (auto* v : ListOf<PostProcessVolume>())
        if (v->isActiveAndEnabled()) return v;
    return nullptr;
}

}  // namespace engine
