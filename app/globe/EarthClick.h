#pragma once
// Turns a tap on the globe into what a child expects: the Moon opens the Moon, a route stop its
// explanation, a country shape or a marker its top card with a pulse, and a tap on empty space
// or the bare globe folds the side list away.
//
// Taps come from a tap recognizer of the gesture system; what was tapped is found by a ray from
// the main camera through the tap against the colliders of markers, stops, country shapes, the
// globe and the Moon. A tap that lands on the UI belongs to the UI and is left alone here.
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/physics/Collider.h"

namespace engine {
class GestureRecognizer;
class SceneObject;
class TapGestureRecognizer;
}  // namespace engine

class MainManager;

class EarthClick : public engine::Behaviour {
public:
    engine::RaycastHit hit;  // the last ray-cast hit
    engine::Ref<MainManager> mm;
    std::shared_ptr<engine::TapGestureRecognizer> tapGesture;

    void Start() override;
    void OnDestroy() override;

    // Called on every state change of the tap recognizer; acts on a recognised tap.
    void TapGestureCallback(engine::GestureRecognizer& gesture);
    // What a recognised tap at `screenPoint` (pixels) does.
    void OnTap(engine::Vector2 screenPoint);

private:
    // The 3D mode is open: the globe is not on screen and taps belong to the model view.
    bool Is3DOpen() const;
    // The tap started on, or lies on, the UI.
    bool IsOnUI(engine::Vector2 screenPoint) const;
    void OnStop(engine::SceneObject& picture);
    void OnCountryShape(std::string name);
};
