#include "app/globe/MarkerHorizon.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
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

// The marker's stalk, if it has one yet. Looked for among its children directly: most markers
// never have one, and that is no missing part of the scene.
engine::Transform* StalkOf(engine::SceneObject& marker) {
    for (int i = 0; i < marker.transform().childCount(); ++i)
        if (engine::Transform* c = marker.transform().GetChild(i);
            c && c->gameObject()->name == MarkerHorizon::kStalkName)
            return c;
    return nullptr;
}

// Draws the stalk from the marker's point on the surface up to the lower edge of its picture,
// which stands radially upright while the camera is far and the stalk matters.
void UpdateStalk(engine::SceneObject& marker, const engine::SpriteRenderer& sr, Vector3 point, Vector3 up, float height,
                 float alpha, const MarkerHorizon& mh) {
    engine::Transform* t = StalkOf(marker);
    if (height <= mh.stalkMinHeight && !t) return;
    engine::LineRenderer* line = t ? t->gameObject()->GetComponent<engine::LineRenderer>() : nullptr;
    if (!t) {
        engine::World* w = marker.world();
        if (!w) return;
        engine::SceneObject* o = w->CreateObject(MarkerHorizon::kStalkName, &marker);
        line = o->AddComponent<engine::LineRenderer>();
        line->useWorldSpace = true;
        line->SetPositionCount(2);
        line->startWidth = line->endWidth = mh.stalkWidth;
    }
    if (!line) return;
    const float half = sr.sprite ? 0.5f * sr.sprite->size().y * std::fabs(marker.transform().lossyScale().y) : 0.0f;
    const float top = std::max(0.0f, height - half);
    line->positions[0] = point;
    line->positions[1] = point + up * top;
    line->startColor = {1, 1, 1, 0.9f * alpha};
    line->endColor = {1, 1, 1, 0.6f * alpha};
    const bool shown = alpha > 0 && height > mh.stalkMinHeight && top > 0;
    if (line->enabled() != shown) line->SetEnabled(shown);
}

void Walk(engine::Transform& t, Vector3 centre, float radius, Vector3 eye, const MarkerHorizon& mh) {
    for (int i = 0; i < t.childCount(); ++i) {
        engine::Transform* c = t.GetChild(i);
        if (!c) continue;
        engine::SceneObject* o = c->gameObject();
        if (auto* sr = o->GetComponent<engine::SpriteRenderer>()) {
            const Vector3 at = c->position();
            const float a = MarkerHorizon::Visibility(centre, radius, at, eye, mh.fadeDegrees);
            const bool shown = a > 0;
            sr->color.a = a;
            // Only on a change: renderers draw in the order they were enabled.
            if (sr->enabled() != shown) sr->SetEnabled(shown);
            if (auto* col = o->GetComponent<engine::Collider>()) col->enabled = shown;
            const float dist = (at - centre).magnitude();
            if (dist > 1e-5f) {
                const Vector3 up = (at - centre) / dist;
                UpdateStalk(*o, *sr, centre + up * radius, up, dist - radius, a, mh);
            }
            continue;  // a marker's own children are its stalk, not markers
        }
        Walk(*c, centre, radius, eye, mh);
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
    Walk(self, centre, radius * scale, cam->transform().position(), *this);
}

GLOBE_COMPONENT(MarkerHorizon, FIELD(radius), FIELD(fadeDegrees), FIELD(stalkMinHeight), FIELD(stalkWidth));
