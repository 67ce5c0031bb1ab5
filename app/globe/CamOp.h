#pragma once
// The globe camera. It turns the globe under a one-finger drag (spin about the globe's polar
// axis, tilt of its parent, the tilt pivot), zooms by pinching (the camera rig's path
// position, 0 = farthest), lets a flick coast to a stop, spins the globe slowly until the first
// touch, and flies the view to a point of the globe when asked.
//
// The angles are degrees and the drag, coasting and spin increments are per frame, as the
// tables below were tuned for.
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/tween/Tween.h"

namespace engine {
class GestureRecognizer;
class PathDolly;
class ScaleGestureRecognizer;
class SceneObject;
class SmoothPath;
class Transform;
class VirtualCamera;
}  // namespace engine

// Subscribers to the path position: (old, new), called in the order they subscribed.
class PathChangedEvent {
public:
    using Handler = std::function<void(float oldPos, float newPos)>;
    int Add(Handler h);
    void Remove(int id);
    void Invoke(float oldPos, float newPos);
    int count() const;

private:
    struct Entry {
        int id;
        Handler fn;
        bool alive;
    };
    std::deque<Entry> _handlers;  // adding keeps a running handler where it is
    int _next = 1;
    int _depth = 0;  // a handler may change the path position again
};

class CamOp : public engine::Behaviour {
public:
    static CamOp* Intance;

    engine::Ref<engine::VirtualCamera> cvc;
    engine::Ref<engine::PathDolly> ctd;  // found on cvc when the object is created
    engine::Ref<engine::SmoothPath> csp;
    // The globe model; its parent is the tilt pivot. Set by the loading code.
    engine::Ref<engine::Transform> _transEarth;
    // Country shapes on the globe; read by markers and the category browser.
    engine::Ref<engine::Transform> gjxq;
    // The main UI's 3D mode panel: while it is shown the user cannot turn the globe.
    engine::Ref<engine::SceneObject> panel3D;

    // While set (a press holds a UI panel) drags, coasting and flights wait.
    bool StopEarthOp = false;
    float rSpeed = 0.15f;
    std::shared_ptr<engine::ScaleGestureRecognizer> scaleGesture;
    bool IsModleContinuousRotate = false;
    int maxZoomIndex = 10;
    int minZoomIndex = 0;

    // By path position 0..9: the tilt range of the pivot, and degrees per pixel of drag.
    std::array<float, 10> minXRotates{-60, -58, -55, -52, -50, -47, -44, -41, -38, -35};
    std::array<float, 10> maxXRotates{60, 70, 80, 90, 100, 108, 116, 125, 134, 142};
    std::array<float, 10> MOVEXTHRESHHOLDs{0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.08f, 0.065f, 0.045f, 0.03f, 0.025f};
    std::array<float, 10> MOVEYTHRESHHOLDs{0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.08f, 0.065f, 0.045f, 0.03f, 0.025f};

    float lastY = 0;  // spin of the last drag frame: the coasting seed
    float lastX = 0;  // tilt change of the last drag frame
    bool _underInertia = false;
    float _time = 0;
    float SmoothTime = 1;
    bool _zoomEnd = true;
    float zoomScale = 5;

    bool _isMove = false;
    float moveTime = 0;
    float totalMoveTime = 0;
    float lastPathPos = 0;
    float moveEndPathPos = 5;
    float eulerAngleY = 0;
    float newEulerAngleY = 0;
    float eulerAngleX = 0;  // the pivot's tilt as tracked here
    float newEulerAngleX = 0;

    std::function<void()> completeAction;
    PathChangedEvent onPathChanged;

    static constexpr double TOLERANCE = 0.000001;
    // Where a plain Move ends: near enough to read the place.
    static constexpr float MoveLevel = 8.4f;

    // The rig's path position. Writing raises onPathChanged (old, new) and stores the value
    // only when it differs from the current one by more than TOLERANCE.
    float PathPos() const;
    void SetPathPos(float value);

    // Fly so that the point of the globe (globe frame) faces the camera, ending at path
    // position 8.4.
    void Move(engine::Vector3 localPos, std::function<void()> complete = nullptr);
    // Fly to a point ending at path position `level`; xPercent > 0 chooses the tilt as a
    // fraction of the range at `level`; the flight lasts at least minTime seconds.
    void Move(engine::Vector3 localPos, float level, float xPercent, std::function<void()> complete, float minTime);
    // Ends a flight where it stands, without its completion.
    void StopMove();
    // Tweens the path position to v over t seconds, each step through SetPathPos. A newer zoom
    // replaces one still running, so two never pull the camera against each other.
    void ChangePathPos(float v, float t);
    // Ends a running ChangePathPos where it stands.
    void StopZoom();

    // min + (max - min) * a, with a the path position's place between the path's ends.
    float GetLerpF(float min, float max) const;
    // The same read at path position pos: onPathChanged handlers run before the new position is
    // stored, so they pass the position they were given.
    float GetLerpF(float min, float max, float pos) const;
    // The per-path-position tables read at p: linear between whole positions, the first entry
    // below 0, the last at or beyond the last index.
    static float GetClampFloatByPath(float p, std::span<const float> floats);

    // After a zoom: keeps the tilt inside the range of the new path position.
    void ResetZoom();

    void Awake() override;
    void OnDestroy() override;
    void Update() override;

private:
    void BeginFlight(engine::Vector3 localPos, std::function<void()> complete);
    void StepFlight();
    void StepTouches(bool& stopFrame);
    void StepCoasting();
    void OnScale(engine::GestureRecognizer& gesture);
    engine::Transform* Pivot() const;

    float _pathFallback = 0;  // the path position while no rig is attached
    int _flightSerial = 0;
    engine::TweenHandle _zoom;
};
