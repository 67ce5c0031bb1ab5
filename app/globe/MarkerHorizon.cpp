#include "app/globe/MarkerHorizon.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/scene/ComponentRegistry.h"

using engine::Mathf;
using engine::Vector3;

float MarkerHorizon::Visibility(Vector3 globeCentre, float globeRadius, Vector3 markerWorld, Vector3 eye,
                                float fadeDegrees) {
    Vector3 n = markerWorld - globeCentre;
    const float len = n.magnitude();
    if (len < 1e-5f) return 0.0f;
    n = n / len;
    const Vector3 toEye = eye - (globeCentre + n * globeRadius);
    const float dist = toEye.magnitude();
    if (dist < 1e-5f) return 1.0f;
    // The camera's height above the point's horizon, in degrees: 0 at the limb, negative beyond.
    const float height = Mathf::Asin(std::clamp(Vector3::Dot(n, toEye / dist), -1.0f, 1.0f)) * Mathf::Rad2Deg;
    if (fadeDegrees <= 0) return height > 0 ? 1.0f : 0.0f;
    return std::clamp(height / fadeDegrees, 0.0f, 1.0f);
}

void MarkerHorizon::OnEnable() {
    // The camera rig places the camera in its own late step, which may come after this object's;
    // judging just before the frame is drawn uses the camera where it is drawn from, and leaves
    // the next frame's taps the colliders of what the child saw.
    engine::World* w = gameObject() ? gameObject()->world() : nullptr;
    if (w && !_hook) {
        _hookWorld = w;
        _hook = w->AddPhaseHook(engine::FramePhase::Pump, [this] { Apply(); });
    }
}

void MarkerHorizon::OnDisable() {
    if (_hook && _hookWorld) _hookWorld->RemovePhaseHook(_hook);
    _hook = 0;
    _hookWorld = nullptr;
}

namespace {

void Walk(engine::Transform& t, Vector3 centre, float radius, Vector3 eye, float fade) {
    for (int i = 0; i < t.childCount(); ++i) {
        engine::Transform* c = t.GetChild(i);
        if (!c) continue;
        engine::SceneObject* o = c->gameObject();
        if (auto* sr = o->GetComponent<engine::SpriteRenderer>()) {
            const float a = MarkerHorizon::Visibility(centre, radius, c->position(), eye, fade);
            const bool shown = a > 0;
            sr->color.a = a;
            // Only on a change: renderers draw in the order they were enabled.
            if (sr->enabled() != shown) sr->SetEnabled(shown);
            if (auto* col = o->GetComponent<engine::Collider>()) col->enabled = shown;
        }
        Walk(*c, centre, radius, eye, fade);
    }
}

}  // namespace

void MarkerHorizon::Apply() {
    engine::Camera* cam = engine::Camera::main();
    if (!cam || !gameObject() || !gameObject()->activeInHierarchy()) return;
    engine::Transform& self = transform();
    engine::Transform* globe = self.parent();
    const Vector3 centre = globe ? globe->position() : self.position();
    const float scale = globe ? std::fabs(globe->lossyScale().x) : 1.0f;
    Walk(self, centre, radius * scale, cam->transform().position(), fadeDegrees);
}

GLOBE_COMPONENT(MarkerHorizon, FIELD(radius), FIELD(fadeDegrees));
