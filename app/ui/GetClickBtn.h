#pragma once
// A developer aid: logs what each primary press lands on, a UI element or the object the main
// camera's ray through the pointer hits within 2000 units.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/physics/Collider.h"

class GetClickBtn : public engine::Behaviour {
public:
    engine::RaycastHit ObjHit;  // the last ray's hit
    engine::Ray CustomRay;      // the last ray

    static constexpr float kRayLength = 2000;

    void Update() override;
};
