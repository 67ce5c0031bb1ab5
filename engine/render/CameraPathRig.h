#pragma once
// A camera rig that travels a fixed smooth path. Three pieces, as scenes lay them out:
//
//   SmoothPath      waypoints and the curve through them; positions along it are in waypoint
//                   units (0 = the first waypoint, 1 = the second, fractions in between)
//   VirtualCamera   a camera pose: with a PathDolly on the same object it sits at the dolly's
//                   path position, and it keeps aiming at its lookAt target
//   CameraDirector  on the real camera: while enabled, it takes the pose of the live virtual
//                   camera with the highest priority every LateUpdate; disabled, it leaves
//                   the camera to whoever else moves it
//
// Scene files set the waypoints:
//   { "type": "SmoothPath", "waypoints": [[0, 0, -60], [0, 5, -40], [0, 8, -22]] }
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class Transform;

class SmoothPath : public Component {
public:
    // In the path object's local frame.
    std::vector<Vector3> waypoints;
    // A looped path runs on from the last waypoint back to the first.
    bool looped = false;

    float MinPos() const { return 0.0f; }
    // The last waypoint's position (one more when looped, where the loop meets the first);
    // 0 with fewer than two waypoints.
    float MaxPos() const;
    // Clamped into [MinPos, MaxPos], or wrapped round a looped path.
    float StandardizePos(float pos) const;

    // World position at `pos`. The curve passes through every waypoint, and its direction and
    // bend run on without a kink across them. Zero without waypoints.
    Vector3 EvaluatePosition(float pos) const;
    Vector3 EvaluateLocalPosition(float pos) const;
    // World direction of travel at `pos` (not normalised).
    Vector3 EvaluateTangent(float pos) const;

private:
    void Refresh() const;

    // Bezier handles of each segment, rebuilt when the waypoints change.
    mutable std::vector<Vector3> _cachedPoints, _handleA, _handleB;
    mutable bool _cachedLooped = false;
};

// The rig's body: where along which path the virtual camera on its object rides.
class PathDolly : public Component {
public:
    Ref<SmoothPath> path;
    float pathPosition = 0.0f;
};

class VirtualCamera : public Behaviour {
public:
    Ref<Transform> lookAt;
    int priority = 10;
    // Passed on to the camera by the director; 0 leaves the camera's own.
    float fieldOfView = 0.0f;

    // Moves this object to the dolly's place and turns it toward lookAt.
    void UpdatePose();

    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override { UpdatePose(); }

    // The enabled virtual camera of the highest priority; of equals, the latest enabled.
    static VirtualCamera* Live();

private:
    int _enableOrder = 0;
};

class CameraDirector : public Behaviour {
public:
    // The camera's own transform follows the live virtual camera.
    void LateUpdate() override;
};

// Makes sure the rig's components are known to scene files.
void RegisterCameraRigComponents();

}  // namespace engine
