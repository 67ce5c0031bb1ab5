#include "app/globe/SkyLights.h"

#include <cmath>

#include "app/globe/SolarPosition.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/scene/ComponentRegistry.h"

using engine::Quaternion;
using engine::Vector3;
using engine::Vector4;

namespace {

bool Near(const Quaternion& a, const Quaternion& b) {
    return std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) > 0.9999999f;
}

}  // namespace

void SunLight::Awake() {
    _authored = transform().rotation();
    Refresh();
}

void SunLight::Refresh() {
    _shownTime = SolarPosition::Now();
    _sunInGlobe = SolarPosition::SunDirectionInGlobe(_shownTime);
    _sinceRefresh = 0;
}

void SunLight::LateUpdate() {
    _sinceRefresh += engine::Time::unscaledDeltaTime;
    if (_sinceRefresh >= refreshSeconds) Refresh();
    engine::Transform& t = transform();
    Quaternion want = _authored;
    // While the model view has put the globe away the model keeps the scene's own light.
    if (earth && earth->activeInHierarchy()) {
        const engine::Transform& g = earth->transform();
        const Vector3 toSun = g.TransformDirection(_sunInGlobe);
        // The light travels away from the Sun; the globe's axis is never within 66 degrees of
        // the Sun, so it serves as the light's up.
        want = Quaternion::LookRotation(-toSun, g.TransformDirection(Vector3::up()));
    }
    if (!Near(t.rotation(), want)) t.SetRotation(want);
}

void MoonPhase::Awake() {
    Refresh();
}

void MoonPhase::Refresh() {
    const MoonLook m = SolarPosition::Moon(SolarPosition::Now());
    _phaseAngle = m.phaseAngle;
    _fraction = m.illuminatedFraction;
    _waxing = m.waxing;
    _sinceRefresh = 0;
}

void MoonPhase::LateUpdate() {
    _sinceRefresh += engine::Time::unscaledDeltaTime;
    if (_sinceRefresh >= refreshSeconds) Refresh();
    engine::Camera* cam = engine::Camera::main();
    auto* renderer = gameObject()->GetComponent<engine::MeshRenderer>();
    if (!cam || !renderer || !renderer->sharedMaterial()) return;
    // The Sun seen from the Moon, placed so that the camera sees the Moon's real phase: at the
    // phase angle from the camera's direction, towards the camera's right while the Moon waxes
    // (a waxing Moon is lit on its right as seen from the north).
    const Vector3 toCam = (cam->transform().position() - transform().position()).normalized();
    Vector3 right = cam->transform().TransformDirection(Vector3::right());
    right = (right - toCam * Vector3::Dot(right, toCam)).normalized();
    const double a = _phaseAngle * 3.14159265358979323846 / 180.0;
    const Vector3 toSun = toCam * float(std::cos(a)) + right * float(_waxing ? std::sin(a) : -std::sin(a));
    const Vector4 sent(toSun.x, toSun.y, toSun.z, 0);
    if (Vector4::Distance(sent, _lastSent) < 1e-5f) return;
    _lastSent = sent;
    renderer->sharedMaterial()->SetVector("_SunDir", sent);
}

GLOBE_COMPONENT(SunLight, FIELD(earth), FIELD(refreshSeconds));
GLOBE_COMPONENT(MoonPhase, FIELD(refreshSeconds));
