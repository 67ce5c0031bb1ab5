#pragma once
// Small behaviours that keep things on the globe readable: turning an object to the camera
// (AutoRing), easing one back to its home rotation (EarthControl), turning the sky with the
// globe (RotateSkybox), and the diagnostic click logger (ClickRayCastHitControl).
#include "engine/core/Component.h"
#include "engine/core/Object.h"

class AutoRing : public engine::Behaviour {
public:
};

class EarthControl : public engine::Behaviour {
public:
};

class RotateSkybox : public engine::Behaviour {
public:
};

class ClickRayCastHitControl : public engine::Behaviour {
public:
};
