/*
 * Turns its object towards the main camera in LateUpdate, choosing the up direction by comparing
 * path with CamOp's PathPos.
 */
#include "app/globe/LookAtCam.h"

#include "app/globe/CamOp.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/scene/ComponentRegistry.h"

void LookAtCam::Start() {
    if (!cameraTransform)
        if (engine::Camera* cam = engine::Camera::main()) cameraTransform = &cam->transform();
}

void LookAtCam::LateUpdate() {
    if (!cameraTransform) return;
    engine::Transform& t = transform();
    const engine::Vector3 target = cameraTransform->position();
    const float pathPos = CamOp::Intance ? CamOp::Intance->PathPos() : 0.0f;
    // With path at 6, a PathPos of 4 uses the object's own position as up; a PathPos of 6 uses
    // world up.
    if (!alwaysWorldUp && path > pathPos)
        t.LookAt(target, t.position());
    else
        t.LookAt(target, engine::Vector3::up());
}

GLOBE_COMPONENT(LookAtCam, FIELD(alwaysWorldUp), FIELD(path), FIELD(rotationSpeed));
