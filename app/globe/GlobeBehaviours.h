#pragma once
// Small behaviours that keep things on the globe readable: turning an object to the camera
// (AutoRing), easing one back to its home rotation (EarthControl), turning the sky with the
// globe (RotateSkybox), the night layer's lights drawn by the globe (NightLights), the globe's
// program for its far view (GlobeSurface), and the diagnostic click logger
// (ClickRayCastHitControl).
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {
class SceneObject;
class Transform;
}  // namespace engine

// Keeps the object's forward axis on the main camera, every frame.
class AutoRing : public engine::Behaviour {
public:
    engine::Ref<engine::Transform> camera;  // the main camera, taken before the first frame

    void Start() override;
    void Update() override;
};

// Eases the object back to its home rotation (0, -180, 0), a little each frame, so whatever
// turned it drifts back gently.
class EarthControl : public engine::Behaviour {
public:
    static constexpr float kWeight = 0.03f;

    void Update() override;
};

// On the globe: turns the sky by as much as the globe spun since the last frame, so stars and
// globe move together.
class RotateSkybox : public engine::Behaviour {
public:
    // The local Y angle seen in the previous frame. Starting from 0, the sky's turn adds up to
    // the globe's own angle.
    float rY = 0;

    void Update() override;
};

// On the globe's night layer: its city lights are drawn by the globe's own shader, not by a
// second blended pass over the whole globe (under a software rasterizer that pass cost as much
// as the globe itself). The layer keeps its renderer and material, which the loading steps
// ("_BaseMap") and the route animation (enabled, "_Color") drive, but has no mesh; every frame
// their state goes to the parent globe's material as "_NightMap", "_NightColor" (alpha 1 while
// the layer's renderer is enabled, 0 otherwise) and "_NightSoftness".
class NightLights : public engine::Behaviour {
public:
    void LateUpdate() override;
    void OnDisable() override;

private:
    void Apply(bool on);
};

// On the globe: draws it with "Globe/Far" while its material shows no near picture ("_blend" 0
// or no "_SecondTex") and with "Globe" otherwise. The two draw the same picture there, but a
// software rasterizer reads the near picture for every pixel of a program that names it. Only a
// material on one of the two is switched.
class GlobeSurface : public engine::Behaviour {
public:
    void LateUpdate() override;
};

// A developer aid: on each primary press, logs the name of the object the main camera's ray
// through the pointer hits and keeps it in `obj`.
class ClickRayCastHitControl : public engine::Behaviour {
public:
    engine::Ref<engine::SceneObject> obj;

    void Update() override;
};
