#include "app/globe/CamOp.h"

#include <charconv>
#include <cmath>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/Gestures.h"
#include "engine/input/Input.h"
#include "engine/render/CameraPathRig.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/tween/TweenManager.h"

using namespace engine;

CamOp* CamOp::Intance = nullptr;

namespace {

// Shortest text that reads back as the same float ("0.5", "50.2").
std::string Num(float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

// ---- PathChangedEvent ----

int PathChangedEvent::Add(Handler h) {
    if (!h) return 0;
    _handlers.push_back({_next, std::move(h), true});
    return _next++;
}

void PathChangedEvent::Remove(int id) {
    // Marked only: a handler may be running; the list is compacted after the outermost call.
    for (auto& e : _handlers)
        if (e.id == id) e.alive = false;
    if (_depth == 0) std::erase_if(_handlers, [](const Entry& e) { return !e.alive; });
}

void PathChangedEvent::Invoke(float oldPos, float newPos) {
    // Handlers added meanwhile wait for the next change; removed ones are skipped.
    const size_t n = _handlers.size();
    ++_depth;
    for (size_t i = 0; i < n; ++i)
        if (_handlers[i].alive) _handlers[i].fn(oldPos, newPos);
    if (--_depth == 0) std::erase_if(_handlers, [](const Entry& e) { return !e.alive; });
}

int PathChangedEvent::count() const {
    int c = 0;
    for (auto& e : _handlers) c += e.alive ? 1 : 0;
    return c;
}

// ---- path position ----

float CamOp::PathPos() const {
    return ctd ? ctd->pathPosition : _pathFallback;
}

void CamOp::SetPathPos(float value) {
    const float current = PathPos();
    if (!(std::fabs(double(current) - double(value)) > TOLERANCE)) return;
    onPathChanged.Invoke(current, value);
    if (ctd)
        ctd->pathPosition = value;
    else
        _pathFallback = value;
}

float CamOp::GetClampFloatByPath(float p, std::span<const float> floats) {
    const int n = int(floats.size());
    if (n == 0) return 0.0f;
    if (!(p == p)) return floats[0];
    // Far outside the table every position reads an end entry; keep floor() in int range.
    p = Mathf::Clamp(p, -1.0f, float(n));
    const int i = Mathf::FloorToInt(p);
    if (i < n - 1) {
        const int j = Mathf::CeilToInt(p);
        if (j < 1) return floats[0];
        return floats[size_t(i)] + (floats[size_t(j)] - floats[size_t(i)]) * Mathf::Clamp01(p - float(i));
    }
    return floats[size_t(n - 1)];
}

float CamOp::GetLerpF(float min, float max) const {
    return GetLerpF(min, max, PathPos());
}

float CamOp::GetLerpF(float min, float max, float pos) const {
    float a = 0.0f;
    if (csp) {
        const float lo = csp->MinPos(), hi = csp->MaxPos();
        if (hi != lo) a = Mathf::Clamp01((pos - lo) / (hi - lo));
    }
    return min + (max - min) * a;
}

void CamOp::ChangePathPos(float v, float t) {
    _zoom.Kill();
    _zoom = Tweens::To([this] { return PathPos(); }, [this](float x) { SetPathPos(x); }, v, t).SetLink(LifeToken());
}

void CamOp::StopZoom() {
    _zoom.Kill();
}

// ---- lifecycle ----

Transform* CamOp::Pivot() const {
    return _transEarth ? _transEarth->parent() : nullptr;
}

void CamOp::Awake() {
    Intance = this;
    if (cvc) ctd = cvc->GetComponent<PathDolly>();
    if (!csp && ctd && ctd->path) csp = ctd->path;
    if (csp) maxZoomIndex = int(csp->MaxPos());
    scaleGesture = std::make_shared<ScaleGestureRecognizer>();
    scaleGesture->stateUpdated = [this](GestureRecognizer& g) { OnScale(g); };
    Gestures::AddGesture(scaleGesture);
}

void CamOp::OnDestroy() {
    if (Intance == this) Intance = nullptr;
    if (scaleGesture) Gestures::RemoveGesture(scaleGesture.get());
    scaleGesture.reset();
}

void CamOp::OnScale(GestureRecognizer& gesture) {
    if (gesture.state() != GestureRecognizerState::Executing) return;
    // While the globe camera is switched off (the model view), pinches belong to that view.
    if (!isActiveAndEnabled()) return;
    // Fingers that came down on a UI panel pinch the panel, not the globe.
    if (StopEarthOp) return;
    const float zoom = (scaleGesture->scaleMultiplier() - 1.0f) * zoomScale;
    SetPathPos(Mathf::Clamp(PathPos() + zoom, minZoomIndex, maxZoomIndex));
    ResetZoom();
}

void CamOp::ResetZoom() {
    const float p = PathPos();
    const float lo = GetClampFloatByPath(p, minXRotates), hi = GetClampFloatByPath(p, maxXRotates);
    Transform* pivot = Pivot();
    if (eulerAngleX < lo) {
        eulerAngleX = lo;
        if (pivot) pivot->SetEulerAngles({eulerAngleX, 0, 0});
    }
    if (eulerAngleX > hi) {
        eulerAngleX = hi;
        if (pivot) pivot->SetEulerAngles({eulerAngleX, 0, 0});
    }
}

// ---- flights ----

void CamOp::BeginFlight(Vector3 p, std::function<void()> complete) {
    completeAction = std::move(complete);
    _isMove = true;
    ++_flightSerial;
    eulerAngleY = _transEarth ? _transEarth->eulerAngles().y : 0.0f;

    // The spin that brings the point round to the camera's side: the angle between its
    // horizontal direction and -Z.
    const Vector2 h = Vector2(p.x, p.z).normalized();
    const float a = std::acos(Mathf::Clamp(-h.y, -1.0f, 1.0f)) * 57.29578f;
    if (p.x > 0) {
        newEulerAngleY = a;
    } else if (p.x < 0) {
        newEulerAngleY = -a;
        if (newEulerAngleY < 0) newEulerAngleY += 360.0f;
    } else {
        newEulerAngleY = p.z > 0 ? 180.0f : 0.0f;
    }
    lastPathPos = PathPos();
}

void CamOp::Move(Vector3 localPos, std::function<void()> complete) {
    moveEndPathPos = MoveLevel;
    BeginFlight(localPos, std::move(complete));
    // The spin runs at 200 degrees a second, numerically from one angle to the other.
    moveTime = totalMoveTime = std::fabs(newEulerAngleY - eulerAngleY) / 200.0f;

    float f = (10.0f - localPos.y) / 20.0f;
    Log::Info("原始：" + Num(f));
    // Points near the north pole are tilted a little further so that they do not sit on the
    // rim of the view.
    if (f < 0.35f)
        f += 0.1f;
    else if (f < 0.5f)
        f += 0.05f;
    f = Mathf::Clamp01(f);
    const float lo = GetClampFloatByPath(MoveLevel, minXRotates), hi = GetClampFloatByPath(MoveLevel, maxXRotates);
    newEulerAngleX = lo + (hi - lo) * f;
}

void CamOp::Move(Vector3 localPos, float level, float xPercent, std::function<void()> complete, float minTime) {
    moveEndPathPos = level;
    BeginFlight(localPos, std::move(complete));
    moveTime = totalMoveTime = std::max(std::fabs(newEulerAngleY - eulerAngleY) / 200.0f, minTime);

    float f = Mathf::Clamp01((10.0f - localPos.y) / 20.0f);
    if (xPercent > 0) f = std::min(xPercent, 1.0f);
    const float lo = GetClampFloatByPath(level, minXRotates), hi = GetClampFloatByPath(level, maxXRotates);
    newEulerAngleX = lo + (hi - lo) * f;
    Log::Info("x：" + Num(f) + ", newEulerAngleX:" + Num(newEulerAngleX));
}

void CamOp::StopMove() {
    _isMove = false;
}

void CamOp::StepFlight() {
    moveTime -= Time::deltaTime;
    const float u = totalMoveTime > 0 ? Mathf::Clamp01(moveTime / totalMoveTime) : 0.0f;
    _transEarth->SetLocalEulerAngles({0, newEulerAngleY + (eulerAngleY - newEulerAngleY) * u, 0});
    if (Transform* pivot = Pivot()) pivot->SetEulerAngles({newEulerAngleX + (eulerAngleX - newEulerAngleX) * u, 0, 0});
    SetPathPos(moveEndPathPos + (lastPathPos - moveEndPathPos) * u);
    if (moveTime > 0) return;

    const int serial = _flightSerial;
    if (completeAction) {
        auto action = completeAction;  // the action may replace itself by starting a flight
        action();
    }
    // A completion that started the next flight keeps it.
    if (serial != _flightSerial) return;
    SetPathPos(moveEndPathPos);
    _isMove = false;
    if (_transEarth) _transEarth->SetLocalEulerAngles({0, newEulerAngleY, 0});
    eulerAngleX = newEulerAngleX;
}

// ---- per frame ----

void CamOp::Update() {
    if (!_transEarth) return;

    if (IsModleContinuousRotate) {
        const float y = _transEarth->eulerAngles().y;
        _transEarth->SetEulerAngles({0, y + rSpeed, 0});
        if (Input::touchCount() > 0 || Input::GetMouseButtonDown(0)) IsModleContinuousRotate = false;
    }

    if (StopEarthOp || (panel3D && panel3D->activeInHierarchy())) return;

    if (_isMove) {
        StepFlight();
        return;
    }

    bool stopFrame = false;
    StepTouches(stopFrame);
    if (stopFrame) return;
    StepCoasting();
}

void CamOp::StepTouches(bool& stopFrame) {
    const int n = Input::touchCount();
    if (n == 2) {
        _zoomEnd = false;
        return;
    }
    if (n == 0) {
        _zoomEnd = true;
        return;
    }
    if (n != 1) return;
    // After a pinch the remaining finger does not turn the globe until every finger was up.
    if (!_zoomEnd) {
        stopFrame = true;
        return;
    }
    const Touch t = Input::GetTouch(0);
    switch (t.phase) {
        case TouchPhase::Began:
            _underInertia = false;
            break;
        case TouchPhase::Moved: {
            const float p = PathPos();
            lastY = t.deltaPosition.x * GetClampFloatByPath(p, MOVEXTHRESHHOLDs);
            _transEarth->Rotate(Vector3(0, -lastY, 0), Space::Self);
            lastX = t.deltaPosition.y * GetClampFloatByPath(p, MOVEYTHRESHHOLDs);
            eulerAngleX = Mathf::Clamp(eulerAngleX + lastX, GetClampFloatByPath(p, minXRotates),
                                       GetClampFloatByPath(p, maxXRotates));
            if (Transform* pivot = Pivot()) pivot->SetLocalEulerAngles({eulerAngleX, 0, 0});
            break;
        }
        case TouchPhase::Ended:
            // Only a flick coasts: a finger that stops before lifting does not.
            _underInertia = std::fabs(t.deltaPosition.x) > 0.8f || std::fabs(t.deltaPosition.y) > 0.8f;
            break;
        default:
            break;
    }
}

void CamOp::StepCoasting() {
    if (!_underInertia) {
        _time = 0;
        return;
    }
    if (_time > SmoothTime) {
        _underInertia = false;
        _time = 0;
        return;
    }
    _time += Time::smoothDeltaTime;
    const float t = Mathf::Clamp01(_time);
    // The last drag frame's increments, fading linearly to nothing.
    _transEarth->Rotate(Vector3(0, -(lastY * (1 - t)), 0), Space::Self);
    const float tilt = lastX * (1 - t);
    const float e = eulerAngleX + tilt;
    const float p = PathPos();
    const float lo = GetClampFloatByPath(p, minXRotates), hi = GetClampFloatByPath(p, maxXRotates);
    if (e < lo) {
        eulerAngleX = lo;
    } else if (e > hi) {
        eulerAngleX = hi;
    } else {
        eulerAngleX = e;
        if (Transform* pivot = Pivot()) pivot->Rotate(Vector3(tilt, 0, 0), Space::Self);
    }
}

GLOBE_COMPONENT(CamOp, FIELD(cvc), FIELD(csp), FIELD(_transEarth), FIELD(gjxq), FIELD(panel3D), FIELD(StopEarthOp),
                FIELD(rSpeed), FIELD(IsModleContinuousRotate), FIELD(minZoomIndex), FIELD(SmoothTime),
                FIELD(zoomScale));
