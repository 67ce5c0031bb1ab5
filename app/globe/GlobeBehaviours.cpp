/*
 * Small behaviours that, frame by frame, read one object's state and pass it on to a transform, a
 * material or the sky. NightLights and GlobeSurface both write to a globe's shared material: the
 * first sets its night properties, the second picks its shader from the properties it finds there.
 */
#include "app/globe/GlobeBehaviours.h"

#include <string>

#include "app/main/MainManager.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/scene/ComponentRegistry.h"

using namespace engine;

void AutoRing::Start() {
    // A camera set through the registered field is kept; the main camera is only the fallback.
    if (!camera)
        if (Camera* cam = Camera::main()) camera = &cam->transform();
}

void AutoRing::Update() {
    if (camera) transform().LookAt(camera->position());
}

void EarthControl::Update() {
    Transform& t = transform();
    // Starts from the current rotation, so each call closes about 3% of what is left: 10 degrees
    // off becomes roughly 9.7, then 9.4.
    t.SetRotation(Quaternion::Lerp(t.rotation(), Quaternion::Euler(0, -180, 0), kWeight));
}

void RotateSkybox::Update() {
    const float y = transform().localEulerAngles().y;
    // Passes on a difference, not an angle. When the angle wraps from 359 to 1 this gives -358,
    // the same place on the circle as +2.
    if (MainManager::Instance) MainManager::Instance->RotateSkybox(y - rY);
    rY = y;
}

void NightLights::LateUpdate() {
    auto* night = GetComponent<MeshRenderer>();
    Apply(night && night->isActiveAndEnabled());
}

void NightLights::OnDisable() {
    // LateUpdate no longer runs once disabled, so without this the globe would keep the last alpha
    // of 1 and its lights.
    Apply(false);
}

void NightLights::Apply(bool on) {
    auto* night = GetComponent<MeshRenderer>();
    Transform* parent = transform().parent();
    auto* globe = parent ? parent->gameObject()->GetComponent<MeshRenderer>() : nullptr;
    const std::shared_ptr<Material> from = night ? night->sharedMaterial() : nullptr;
    const std::shared_ptr<Material> to = globe ? globe->sharedMaterial() : nullptr;
    if (!from || !to) return;
    // Set only what changed (the setters keep a material's version when nothing does): a still
    // globe is not redrawn.
    Color c = from->GetColor("_Color");
    // Replaces the layer's own alpha, which therefore has no effect on the globe.
    c.a = on ? 1.0f : 0.0f;
    to->SetTexture("_NightMap", from->GetTexture("_BaseMap"));
    to->SetColor("_NightColor", c);
    to->SetFloat("_NightSoftness", from->GetFloat("_Softness", 0.15f));
}

void GlobeSurface::LateUpdate() {
    auto* r = GetComponent<MeshRenderer>();
    const std::shared_ptr<Material> m = r ? r->sharedMaterial() : nullptr;
    if (!m || !m->shader()) return;
    const std::string& now = m->shader()->name();
    if (now != "Globe" && now != "Globe/Far") return;
    const std::shared_ptr<Texture> second = m->GetTexture("_SecondTex");
    // A texture one pixel wide counts as no picture.
    const bool nearPicture = second && second->width() > 1 && m->GetFloat("_blend") > 0.0f;
    const char* wanted = nearPicture ? "Globe" : "Globe/Far";
    if (now == wanted) return;
    // If the shader is not found the material keeps its current one, and the next frame tries
    // again.
    if (std::shared_ptr<Shader> shader = Shader::Find(wanted)) m->SetShader(std::move(shader));
}

void ClickRayCastHitControl::Update() {
    if (!Input::GetMouseButtonDown(0)) return;
    Camera* cam = Camera::main();
    if (!cam) return;
    RaycastHit hit;
    if (!Physics::Raycast(cam->ScreenPointToRay(Input::mousePosition()), hit)) return;
    SceneObject* o = hit.gameObject();
    if (!o) return;
    // Reached only on a hit, so a press beside everything leaves the earlier object in place.
    obj = o;
    Log::Info(Log::Outside(o->name));
}

GLOBE_COMPONENT(AutoRing, FIELD(camera));
GLOBE_COMPONENT(EarthControl);
GLOBE_COMPONENT(RotateSkybox);
GLOBE_COMPONENT(NightLights);
GLOBE_COMPONENT(GlobeSurface);
GLOBE_COMPONENT(ClickRayCastHitControl);
