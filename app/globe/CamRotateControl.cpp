/*
 * Keeps the whole view in three numbers, velocityX, velocityY and distance, and rebuilds the
 * camera's transform from them once a frame. LateUpdate first lets the idle spin and the touches
 * change the numbers, then limits the pitch and places the camera. The moves, the restore and
 * CamToModel change the numbers and not the transform, so their effect shows at the next
 * LateUpdate that has a target.
 */
#include "app/globe/CamRotateControl.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/tween/TweenManager.h"

using namespace engine;

CamRotateControl* CamRotateControl::Instance = nullptr;

void CamRotateControl::Awake() {
    Instance = this;
}

void CamRotateControl::OnDestroy() {
    // A newer control may have taken Instance over in its Awake; it must stay set then.
    if (Instance == this) Instance = nullptr;
}

float CamRotateControl::ClampAngle(float angle, float min, float max) {
    // One turn at most is taken off: with limits -20 and 80, 370 becomes 10, while 800 becomes 440
    // and ends at 80.
    if (angle < -360) angle += 360;
    if (angle > 360) angle -= 360;
    return Mathf::Clamp(angle, min, max);
}

// A finger lifting this frame was on the screen in earlier frames, when a running control saw
// it. One that lifts on the frame the control is switched on is the tap that opened the model
// view: it must not stop the spin the view opens with.
bool CamRotateControl::FingerOnScreen() {
    for (int i = 0; i < Input::touchCount(); ++i) {
        const TouchPhase phase = Input::GetTouch(i).phase;
        if (phase != TouchPhase::Ended && phase != TouchPhase::Canceled) return true;
    }
    return false;
}

void CamRotateControl::LateUpdate() {
    if (!target) return;

    if (IsModleContinuousRotate) {
        velocityX -= 0.1f;
        if (FingerOnScreen() || Input::GetMouseButtonDown(0)) IsModleContinuousRotate = false;
    }

    const int touches = Input::touchCount();
    if (touches == 1) {
        const Vector2 d = Input::GetTouch(0).deltaPosition;
        velocityX += d.x * moveOffset;
        velocityY -= d.y * moveOffset;
        if (std::max(std::fabs(d.x), std::fabs(d.y)) > 0.1f && markBrowserMove) markBrowserMove();
    }

    // The limited pitch is stored back, so a drag past the limit does not pile up and dragging
    // back answers at once. Yaw is left to grow past 360.
    if (isClamp) velocityY = ClampAngle(velocityY, yMinLimit, yMaxLimit);
    const Quaternion rotation = Quaternion::Euler(velocityY, velocityX, 0);
    transform().SetRotation(rotation);

    if (touches >= 2) {
        if (markBrowserMove) markBrowserMove();
        const Touch t0 = Input::GetTouch(0), t1 = Input::GetTouch(1);
        // Resting fingers keep the same spacing, which would count as zooming out without this
        // check.
        if (t0.phase == TouchPhase::Moved || t1.phase == TouchPhase::Moved) {
            const float before = Vector2::Distance(oldPosition1, oldPosition2);
            const float now = Vector2::Distance(t0.position, t1.position);
            // With a range of 0.5 to 15 and an offset of 0.05, each pinch frame moves 0.725,
            // however fast the fingers go.
            const float step = (distanceMax - distanceMin) * offset;
            // Fingers moving apart bring the camera in; anything else (closer, or the same
            // spacing) takes it out.
            if (before < now)
                distance = std::max(distance - step, distanceMin);
            else
                distance = std::min(distance + step, distanceMax);
            oldPosition1 = t0.position;
            oldPosition2 = t1.position;
        }
    }

    // Backing off along the camera's own view axis keeps the target in the centre at any angle.
    transform().SetPosition(target->position() + rotation * Vector3(0, 0, -distance));
}

void CamRotateControl::TweenAngles(Quaternion rotation, float duration, std::function<void()> completeAction) {
    // Euler angles read back in [0, 360); the tweens run straight there, not the short way.
    const Vector3 e = rotation.eulerAngles();
    auto yaw = Tweens::To(&velocityX, e.y, duration).SetLink(LifeToken());
    // Hung on the yaw tween alone, so it runs once for the pair.
    if (completeAction) yaw.OnComplete(std::move(completeAction));
    Tweens::To(&velocityY, e.x, duration).SetLink(LifeToken());
}

void CamRotateControl::Move(Quaternion rotation, std::function<void()> completeAction) {
    const Vector3 e = rotation.eulerAngles();
    // The larger turn sets the time at 45 degrees a second: 18 degrees take 0.4 s, and 36 or more
    // take 0.8 s.
    moveDuration = std::min(std::max(std::fabs(e.y - velocityX), std::fabs(e.x - velocityY)) / 45.0f, 0.8f);
    TweenAngles(rotation, moveDuration, std::move(completeAction));
    Tweens::To(&distance, distanceMin, moveDuration).SetLink(LifeToken());
}

void CamRotateControl::Move(Quaternion rotation, float newDistance) {
    moveDuration = 0.8f;
    TweenAngles(rotation, moveDuration, nullptr);
    Tweens::To(&distance, newDistance, moveDuration).SetLink(LifeToken());
}

void CamRotateControl::SaveCamPos() {
    lastDistance = distance;
    lastVelocityX = velocityX;
    lastVelocityY = velocityY;
}

void CamRotateControl::RecoverCamPos() {
    // Reads what SaveCamPos stored on Instance. Save first: the stored values start at 0, which
    // would put the camera on the target itself.
    if (!Instance) return;
    distance = Instance->lastDistance;
    velocityX = Instance->lastVelocityX;
    velocityY = Instance->lastVelocityY;
}

void CamRotateControl::CamToModel() {
    velocityX = 0;
    velocityY = 0;
    distance = 40;
}

GLOBE_COMPONENT(CamRotateControl, FIELD(target), FIELD(distance), FIELD(yMinLimit), FIELD(yMaxLimit),
                FIELD(distanceMin), FIELD(distanceMax), FIELD(velocityX), FIELD(velocityY), FIELD(offset),
                FIELD(moveOffset), FIELD(isClamp), FIELD(IsModleContinuousRotate));
