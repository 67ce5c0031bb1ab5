#pragma once
// Keeps a flat picture or label on the globe turned towards the camera. Far from the globe it
// stands radially upright (its up is the outward direction); near it, or always when asked, it
// stays upright in the world.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Transform;
}

class LookAtCam : public engine::Behaviour {
public:
    engine::Ref<engine::Transform> cameraTransform;  // the main camera, taken before the first frame
    bool alwaysWorldUp = false;
    float path = 6;
    float rotationSpeed = 10;

    void Start() override;
    void LateUpdate() override;
};
