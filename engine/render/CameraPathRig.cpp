/*
 * Evaluates smooth curves through waypoints and uses them to place and aim the real camera. In
 * LateUpdate the director looks up the live virtual camera, has it recompute its pose from its
 * dolly's path and its lookAt target, then copies the result onto its own object. Evaluating a
 * path first refreshes a cache of Bezier handles, which is rebuilt only when the waypoints or the
 * loop flag differ from the cached copy. Enabled virtual cameras are kept in a list that lives as
 * an engine service, so lookup depends on OnEnable and OnDisable being paired.
 */
#include "engine/render/CameraPathRig.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {
namespace {

// The engine's enabled virtual cameras, and how many enables it has seen: the most recently
// enabled camera of the highest priority is live.
struct VirtualCameras {
    // Not owned: OnEnable adds a pointer and OnDisable erases it, so a camera has to be disabled
    // before it is destroyed.
    std::vector<VirtualCamera*> cameras;
    // Incremented before use, so the first enable gets 1 and a later enable compares greater.
    int enableCounter = 0;
};

std::vector<VirtualCamera*>& LiveCameras() {
    return Engine::Current().Service<VirtualCameras>().cameras;
}

// The four weights sum to 1, so t = 0 gives p0 and t = 1 gives p3; at t = 0.5 they are 1/8, 3/8,
// 3/8 and 1/8.
Vector3 Bezier(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float t) {
    const float u = 1.0f - t;
    return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
}

// The derivative of Bezier by t. At t = 0 it is 3 (p1 - p0), so the first handle alone sets the
// direction in which a segment starts.
Vector3 BezierTangent(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float t) {
    const float u = 1.0f - t;
    return (p1 - p0) * (3 * u * u) + (p2 - p1) * (6 * u * t) + (p3 - p2) * (3 * t * t);
}

}  // namespace

// ---- SmoothPath ----

float SmoothPath::MaxPos() const {
    const int n = int(waypoints.size());
    if (n < 2) return 0.0f;
    // Four waypoints give 3 on an open path and 4 on a looped one, whose closing segment counts as
    // well.
    return float(looped ? n : n - 1);
}

float SmoothPath::StandardizePos(float pos) const {
    const float maxPos = MaxPos();
    // Only NaN differs from itself. Let through, it would reach the float-to-int conversion that
    // picks the segment, which is undefined for NaN.
    if (!(pos == pos)) return 0.0f;
    if (looped && maxPos > 0) {
        // fmod keeps the sign of its input, hence the correction: with maxPos 4, 9.25 becomes 1.25
        // and -0.5 becomes 3.5.
        pos = std::fmod(pos, maxPos);
        return pos < 0 ? pos + maxPos : pos;
    }
    return Mathf::Clamp(pos, 0.0f, maxPos);
}

// Handles that make the curve's first and second derivatives continuous at every waypoint: the
// cubic spline through the waypoints, written as Bezier segments. An open path ends without
// bending (natural ends); a looped one is periodic.
void SmoothPath::Refresh() const {
    // The waypoints are a public field with no setter to mark them changed, so the whole list is
    // compared on each evaluation.
    if (_cachedPoints == waypoints && _cachedLooped == looped) return;
    _cachedPoints = waypoints;
    _cachedLooped = looped;
    const std::vector<Vector3>& k = waypoints;
    const int n = int(k.size());
    _handleA.assign(size_t(std::max(n, 1)), Vector3::zero());
    _handleB.assign(size_t(std::max(n, 1)), Vector3::zero());
    if (n < 2) return;

    if (looped) {
        // Wraps an index in both directions: with n = 4, 4 reads waypoint 0 and -1 reads waypoint
        // 3.
        auto K = [&](int i) { return k[size_t((i % n + n) % n)]; };
        std::vector<Vector3>& a = _handleA;
        // The starting guess puts each handle a third of the way to the next waypoint.
        for (int i = 0; i < n; ++i) a[size_t(i)] = (K(i) * 2.0f + K(i + 1)) / 3.0f;
        // a[i-1] + 4 a[i] + a[i+1] = 4 k[i] + 2 k[i+1], round the loop. The system is strongly
        // diagonal, so a few sweeps settle it to float precision.
        for (int sweep = 0; sweep < 64; ++sweep)
            for (int i = 0; i < n; ++i)
                a[size_t(i)] =
                    (K(i) * 4.0f + K(i + 1) * 2.0f - a[size_t((i - 1 + n) % n)] - a[size_t((i + 1) % n)]) / 4.0f;
        // Equal first derivatives make a waypoint the midpoint of the handles on either side of
        // it, so the incoming handle mirrors the next segment's outgoing one.
        for (int i = 0; i < n; ++i) _handleB[size_t(i)] = K(i + 1) * 2.0f - a[size_t((i + 1) % n)];
        return;
    }

    const int m = n - 1;  // segments
    // One segment is both first and last, which the rows below cannot express. Handles at the
    // thirds give a straight line at constant speed.
    if (m == 1) {
        _handleA[0] = (k[0] * 2.0f + k[1]) / 3.0f;
        _handleB[0] = (k[0] + k[1] * 2.0f) / 3.0f;
        return;
    }
    // Tridiagonal system for the first handle of each segment, solved by elimination.
    const size_t count = size_t(m);
    std::vector<float> lower(count), diag(count), upper(count);
    std::vector<Vector3> rhs(count);
    for (int i = 0; i < m; ++i) {
        if (i == 0) {
            // Zero second derivative at the start, k0 - 2 a0 + b0 = 0, with b0 = 2 k1 - a1 put in.
            lower[0] = 0, diag[0] = 2, upper[0] = 1;
            rhs[0] = k[0] + k[1] * 2.0f;
        } else if (i == m - 1) {
            // The natural end, b = (a + k[m]) / 2, put into the smoothness condition at waypoint m
            // - 1 and doubled to clear the half.
            lower[size_t(i)] = 2, diag[size_t(i)] = 7, upper[size_t(i)] = 0;
            rhs[size_t(i)] = k[size_t(m - 1)] * 8.0f + k[size_t(m)];
        } else {
            lower[size_t(i)] = 1, diag[size_t(i)] = 4, upper[size_t(i)] = 1;
            rhs[size_t(i)] = k[size_t(i)] * 4.0f + k[size_t(i + 1)] * 2.0f;
        }
    }
    // Forward elimination without row swaps; the pivots stay well above zero. With four segments
    // they start 2, 4 - 1/2 = 3.5, 4 - 1/3.5 = 3.71.
    for (int i = 1; i < m; ++i) {
        const float w = lower[size_t(i)] / diag[size_t(i - 1)];
        diag[size_t(i)] -= w * upper[size_t(i - 1)];
        rhs[size_t(i)] -= rhs[size_t(i - 1)] * w;
    }
    _handleA[size_t(m - 1)] = rhs[size_t(m - 1)] / diag[size_t(m - 1)];
    for (int i = m - 2; i >= 0; --i)
        _handleA[size_t(i)] = (rhs[size_t(i)] - _handleA[size_t(i + 1)] * upper[size_t(i)]) / diag[size_t(i)];
    for (int i = 0; i < m - 1; ++i) _handleB[size_t(i)] = k[size_t(i + 1)] * 2.0f - _handleA[size_t(i + 1)];
    // The last segment has no following handle to mirror, so the natural end condition gives this
    // one.
    _handleB[size_t(m - 1)] = (k[size_t(m)] + _handleA[size_t(m - 1)]) * 0.5f;
}

Vector3 SmoothPath::EvaluateLocalPosition(float pos) const {
    const int n = int(waypoints.size());
    if (n == 0) return Vector3::zero();
    if (n == 1) return waypoints[0];
    Refresh();
    pos = StandardizePos(pos);
    const int segments = looped ? n : n - 1;
    // At the very end floor gives one segment too many: for pos 3 on four open waypoints this
    // picks segment 2 with t = 1, which is the last waypoint.
    int seg = std::min(int(std::floor(pos)), segments - 1);
    const float t = pos - float(seg);
    const Vector3 from = waypoints[size_t(seg)], to = waypoints[size_t((seg + 1) % n)];
    return Bezier(from, _handleA[size_t(seg)], _handleB[size_t(seg)], to, t);
}

Vector3 SmoothPath::EvaluatePosition(float pos) const {
    const Vector3 local = EvaluateLocalPosition(pos);
    return gameObject() ? transform().TransformPoint(local) : local;
}

Vector3 SmoothPath::EvaluateTangent(float pos) const {
    const int n = int(waypoints.size());
    if (n < 2) return Vector3::zero();
    Refresh();
    pos = StandardizePos(pos);
    const int segments = looped ? n : n - 1;
    int seg = std::min(int(std::floor(pos)), segments - 1);
    const float t = pos - float(seg);
    const Vector3 local = BezierTangent(waypoints[size_t(seg)], _handleA[size_t(seg)], _handleB[size_t(seg)],
                                        waypoints[size_t((seg + 1) % n)], t);
    // A tangent is a difference of positions, so the object's translation must not enter it.
    return gameObject() ? transform().TransformVector(local) : local;
}

// ---- VirtualCamera ----

void VirtualCamera::OnEnable() {
    // Taken anew on each enable, so switching a camera off and on makes it the newest of its
    // priority.
    _enableOrder = ++Engine::Current().Service<VirtualCameras>().enableCounter;
    LiveCameras().push_back(this);
}

void VirtualCamera::OnDisable() {
    std::erase(LiveCameras(), this);
}

// Null when no virtual camera is enabled.
VirtualCamera* VirtualCamera::Live() {
    VirtualCamera* best = nullptr;
    for (VirtualCamera* v : LiveCameras()) {
        if (!best || v->priority > best->priority ||
            (v->priority == best->priority && v->_enableOrder > best->_enableOrder))
            best = v;
    }
    return best;
}

// The position is set first because the aim is measured from the new place. Without a dolly or a
// path the object stays where it is and still turns.
void VirtualCamera::UpdatePose() {
    Transform& t = transform();
    if (auto* dolly = GetComponent<PathDolly>(); dolly && dolly->path) {
        t.SetPosition(dolly->path->EvaluatePosition(dolly->pathPosition));
    }
    if (lookAt) {
        const Vector3 toTarget = lookAt->position() - t.position();
        // Within a millionth of a unit of the target there is no usable direction, so the old
        // rotation stays.
        if (toTarget.sqrMagnitude() > 1e-12f) t.SetRotation(Quaternion::LookRotation(toTarget, Vector3::up()));
    }
}

// ---- CameraDirector ----

void CameraDirector::LateUpdate() {
    VirtualCamera* live = VirtualCamera::Live();
    if (!live) return;
    // The virtual camera's own LateUpdate may not have run yet this frame.
    live->UpdatePose();
    Transform& t = transform();
    t.SetPosition(live->transform().position());
    t.SetRotation(live->transform().rotation());
    if (live->fieldOfView > 0.0f)
        if (auto* cam = GetComponent<Camera>()) cam->fieldOfView = live->fieldOfView;
}

namespace {
// The waypoint list is read here rather than by the generic list reader, whose error text
// building trips a false -Wrestrict in g++ 12 at -O3.
FieldInfo WaypointsField() {
    return FieldInfo{"waypoints", [](Component& c, const Json& v, FieldContext&, std::string& err) {
                         if (!v.IsArray()) {
                             err = "expected a list of points, found ";
                             err += v.TypeName();
                             return false;
                         }
                         // Parsed into a local list, so a bad entry leaves the component's
                         // waypoints as they were.
                         std::vector<Vector3> points(v.Items().size());
                         for (size_t i = 0; i < points.size(); ++i) {
                             std::string what;
                             // Writes three floats starting at x, which relies on x, y and z lying
                             // next to each other in Vector3.
                             if (!ReadFloats(v.Items()[i], &points[i].x, 3, what)) {
                                 err = "waypoint ";
                                 err += std::to_string(i);
                                 err += ": ";
                                 err += what;
                                 return false;
                             }
                         }
                         static_cast<SmoothPath&>(c).waypoints = std::move(points);
                         return true;
                     }};
}
}  // namespace

GLOBE_COMPONENT(SmoothPath, WaypointsField(), FIELD(looped));
GLOBE_COMPONENT(PathDolly, FIELD(path), FIELD(pathPosition));
GLOBE_COMPONENT(VirtualCamera, FIELD(lookAt), FIELD(priority), FIELD(fieldOfView));
GLOBE_COMPONENT(CameraDirector);

void RegisterCameraRigComponents() {
    GlobeRegister_SmoothPath();
    GlobeRegister_PathDolly();
    GlobeRegister_VirtualCamera();
    GlobeRegister_CameraDirector();
}

}  // namespace engine
