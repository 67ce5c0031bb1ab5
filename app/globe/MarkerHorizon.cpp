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
#include "engine/render/Texture.h"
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

// Draws the stalk from the marker's point on the surface up to the lower edge of its picture:
// for a marker standing high above its place, or one moved aside to keep a sea name free (then
// it is a leader line to where the picture stands).
void UpdateStalk(engine::SceneObject& marker, Vector3 point, Vector3 base, float height, bool moved, float alpha,
                 const MarkerHorizon& mh) {
    engine::Transform* t = StalkOf(marker);
    const bool wanted = height > mh.stalkMinHeight || moved;
    if (!wanted && !t) return;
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
    line->positions[0] = point;
    line->positions[1] = base;
    line->startColor = {1, 1, 1, 0.9f * alpha};
    line->endColor = {1, 1, 1, 0.6f * alpha};
    const bool shown = wanted && alpha > 0 && (base - point).sqrMagnitude() > 1e-8f;
    if (line->enabled() != shown) line->SetEnabled(shown);
}

// The picture's box on the screen, for a marker at `at` turned as it is.
ScreenBox BoxOf(const engine::Sprite& sprite, Vector3 at, engine::Quaternion rot, Vector3 scale,
                const ScreenProjector& view) {
    const engine::Bounds b = sprite.localBounds();
    const Vector3 lo = b.min(), hi = b.max();
    ScreenBox box{1e9f, 1e9f, -1e9f, -1e9f};
    for (Vector3 c : {Vector3(lo.x, lo.y, 0), Vector3(hi.x, lo.y, 0), Vector3(hi.x, hi.y, 0), Vector3(lo.x, hi.y, 0)}) {
        const Vector3 s = view.ToScreen(at + rot * Vector3(c.x * scale.x, c.y * scale.y, 0));
        box.x0 = std::min(box.x0, s.x);
        box.y0 = std::min(box.y0, s.y);
        box.x1 = std::max(box.x1, s.x);
        box.y1 = std::max(box.y1, s.y);
    }
    return box;
}

}  // namespace

bool MarkerHorizon::FootOf(const engine::SceneObject& marker, Vector3& world) {
    const auto* stand = marker.GetComponent<MarkerStand>();
    if (!stand || !stand->known) return false;
    const engine::Transform* parent = marker.transform().parent();
    world = parent ? parent->TransformPoint(stand->foot) : stand->foot;
    return true;
}

void MarkerHorizon::Walk(engine::Transform& t, Vector3 centre, float radius, const ScreenProjector& view) {
    for (int i = 0; i < t.childCount(); ++i) {
        engine::Transform* c = t.GetChild(i);
        if (!c) continue;
        engine::SceneObject* o = c->gameObject();
        auto* sr = o->GetComponent<engine::SpriteRenderer>();
        if (!sr) {
            Walk(*c, centre, radius, view);
            continue;
        }
        // A marker's own children are its stalk, not markers.
        auto* stand = o->GetComponent<MarkerStand>();
        if (!stand) stand = o->AddComponent<MarkerStand>();
        if (!stand->known || !(c->localPosition == stand->placed)) {
            if (!stand->known) stand->restOrder = sr->sortingOrder;
            stand->foot = c->localPosition;
            stand->known = true;
        }
        engine::Transform* parent = c->parent();
        const Vector3 foot = parent ? parent->TransformPoint(stand->foot) : stand->foot;
        const float a = Visibility(centre, radius, foot, view.eye, fadeDegrees);
        int judged = -1;
        if (sr->sprite) {
            // The lower edge of the picture on the foot, along the picture's own up as the
            // camera turned it this frame.
            const engine::Quaternion rot = c->rotation();
            const Vector3 scale = c->lossyScale();
            const float below = -sr->sprite->localBounds().min().y * std::fabs(scale.y);
            const Vector3 at = foot + rot * Vector3::up() * below;
            c->SetPosition(at);
            if (a > 0 && o->activeInHierarchy()) {
                MarkerView v;
                v.object = o;
                if (sr->sortingOrder == stand->restOrder || stand->restScale == Vector3{}) stand->restScale = scale;
                v.box = BoxOf(*sr->sprite, at, rot, stand->restScale, view);
                v.footLocal = _globeFrame.MultiplyPoint3x4(foot);
                v.depth = (view.toCamera * (at - view.eye)).z;
                v.picked = sr->sortingOrder != stand->restOrder;
                judged = int(_views.size());
                _views.push_back(v);
            }
        }
        stand->placed = c->localPosition;
        _walked.push_back({o, sr, o->GetComponent<engine::Collider>(), foot, a, judged});
    }
}

void MarkerHorizon::Apply() {
    engine::Camera* cam = engine::Camera::main();
    if (!cam || !gameObject() || !gameObject()->activeInHierarchy()) return;
    engine::Transform& self = transform();
    engine::Transform* globe = self.parent();
    const Vector3 centre = globe ? globe->position() : self.position();
    const float scale = globe ? std::fabs(globe->lossyScale().x) : 1.0f;
    const ScreenProjector view = ScreenProjector::Of(*cam);
    _globeFrame = globe ? globe->worldToLocalMatrix() : engine::Matrix4x4::identity();
    _walked.clear();
    _views.clear();
    Walk(self, centre, radius * scale, view);

    auto* declutter = gameObject()->GetComponent<MarkerDeclutter>();
    if (declutter && !declutter->enabled()) declutter = nullptr;
    if (declutter && globe) declutter->Arrange(_views, view, *globe);
    const DeclutterPlan* plan = declutter && globe ? &declutter->plan : nullptr;

    const Vector3 camUp = view.rotation * Vector3::up();
    for (const Walked& w : _walked) {
        bool shown = w.alpha > 0;
        float shift = 0;
        if (plan && w.view >= 0 && size_t(w.view) < plan->owner.size()) {
            const size_t k = size_t(w.view);
            shown = shown && plan->owner[k] == int(k) && plan->count[k] == 1;
            shift = plan->shiftY[k];
        }
        // A marker's picture page is decoded when one of its markers is first shown, not when
        // the marker is placed: a page whose markers all stand on the far side (or give way to
        // their neighbours) costs only its encoded bytes. Until the page is ready the marker
        // stays out, at the start of its fade, so the frame never waits for a decode.
        if (shown && w.sprite->sprite && w.sprite->sprite->texture) {
            engine::Texture& page = *w.sprite->sprite->texture;
            if (!page.decodeReady()) page.DecodeInBackground();
            shown = page.decodeReady();
        }
        engine::Transform& t = w.object->transform();
        if (shown && shift != 0 && w.view >= 0) {
            t.SetPosition(t.position() + camUp * (shift * view.WorldPerPixel(_views[size_t(w.view)].depth)));
            if (auto* stand = w.object->GetComponent<MarkerStand>()) stand->placed = t.localPosition;
        }
        w.sprite->color.a = w.alpha;
        // Only on a change: renderers draw in the order they were enabled.
        if (w.sprite->enabled() != shown) w.sprite->SetEnabled(shown);
        if (w.collider) w.collider->enabled = shown;
        const float dist = (w.foot - centre).magnitude();
        if (dist > 1e-5f) {
            const Vector3 up = (w.foot - centre) / dist;
            const float below =
                w.sprite->sprite ? -w.sprite->sprite->localBounds().min().y * std::fabs(t.lossyScale().y) : 0.0f;
            const Vector3 base = t.position() - t.rotation() * Vector3::up() * below;
            UpdateStalk(*w.object, centre + up * radius * scale, base, dist - radius * scale, shift != 0,
                        shown ? w.alpha : 0.0f, *this);
        }
    }
}

GLOBE_COMPONENT(MarkerHorizon, FIELD(radius), FIELD(fadeDegrees), FIELD(stalkMinHeight), FIELD(stalkWidth));
