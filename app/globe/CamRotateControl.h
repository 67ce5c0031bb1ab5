#pragma once
// An orbit control for the main camera: the camera keeps `distance` from its target and turns
// round it by one-finger drags (yaw velocityX, pitch velocityY, degrees), zooms in steps by
// two-finger pinches, and spins by itself until the first touch. Used by the model view and
// the category browser, which set its fields directly.
#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {
class Transform;
}

class CamRotateControl : public engine::Behaviour {
public:
    static CamRotateControl* Instance;
    // Set by the category browser while it exists: told whenever a drag or pinch is under way,
    // so that the browser does not take it for a tap.
    static inline std::function<void()> markBrowserMove;

    engine::Ref<engine::Transform> target;
    float distance = 5;
    float lastDistance = 0;
    float yMinLimit = -20, yMaxLimit = 80;
    float distanceMin = 0.5f, distanceMax = 15;
    float velocityX = 0;  // yaw
    float velocityY = 0;  // pitch
    float lastVelocityX = 0, lastVelocityY = 0;
    engine::Vector2 oldPosition1, oldPosition2;  // the fingers at the previous pinch frame
    float offset = 0.05f;                        // zoom step, a fraction of the zoom range per pinch frame
    float moveOffset = 0.2f;                     // degrees per pixel of finger movement
    float moveDuration = 1;
    bool isClamp = true;
    bool StopEarthOp = false;
    bool IsModleContinuousRotate = true;

    // Turns to `rotation` and closes in to distanceMin, then calls completeAction.
    void Move(engine::Quaternion rotation, std::function<void()> completeAction);
    // Turns to `rotation` and moves to newDistance over 0.8 s.
    void Move(engine::Quaternion rotation, float newDistance);
    void SaveCamPos();
    void RecoverCamPos();
    void CamToModel();

    static float ClampAngle(float angle, float min, float max);

    void Awake() override;
    void OnDestroy() override;
    // After everything else has moved, so the camera sees the target where it ends the frame.
    void LateUpdate() override;

private:
    static bool FingerOnScreen();
    void TweenAngles(engine::Quaternion rotation, float duration, std::function<void()> completeAction);
};
