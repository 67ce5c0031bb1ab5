#pragma once
// The input guard of a UI element over the globe: a press that starts on the element stops the
// globe cameras (CamOp and CamRotateControl) from turning or zooming until the finger or the
// button is released, wherever that happens. A press that starts elsewhere is left alone, so a
// drag from the globe across a panel keeps turning the globe.
//
// It runs after every Update (LateUpdate): the camera sees the flag from the frame after the
// press, which is the first frame in which a finger can have moved.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {
class Canvas;
class RectTransform;
}  // namespace engine

class OnUIClicked : public engine::Behaviour {
public:
    engine::Ref<engine::Canvas> can;        // the canvas the element belongs to
    engine::Ref<engine::RectTransform> rt;  // the element's own rectangle

    void Awake() override;
    void LateUpdate() override;
    void OnDisable() override;

    // Whether a screen point (pixels, origin bottom-left) lies on the element: half-open, the
    // lower and left edges inside.
    bool Contains(engine::Vector2 screenPoint) const;

    // Sets or clears StopEarthOp on each globe camera that exists.
    static void SetEarthOpStopped(bool stopped);
};
