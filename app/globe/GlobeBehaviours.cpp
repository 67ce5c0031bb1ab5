#include "app/globe/GlobeBehaviours.h"

#include <string>

#include "app/main/MainManager.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/scene/ComponentRegistry.h"

using namespace engine;

void AutoRing::Start() {
    if (!camera)
        if (Camera* cam = Camera::main()) camera = &cam->transform();
}

void AutoRing::Update() {
    if (camera) transform().LookAt(camera->position());
}

void EarthControl::Update() {
    Transform& t = transform();
    t.SetRotation(Quaternion::Lerp(t.rotation(), Quaternion::Euler(0, -180, 0), kWeight));
}

void RotateSkybox::Update() {
    const float y = transform().localEulerAngles().y;
    if (MainManager::Instance) MainManager::Instance->RotateSkybox(y - rY);
    rY = y;
}

void ClickRayCastHitControl::Update() {
    if (!Input::GetMouseButtonDown(0)) return;
    Camera* cam = Camera::main();
    if (!cam) return;
    RaycastHit hit;
    if (!Physics::Raycast(cam->ScreenPointToRay(Input::mousePosition()), hit)) return;
    SceneObject* o = hit.gameObject();
    if (!o) return;
    obj = o;
    Log::Info(Log::Outside(o->name));
}

GLOBE_COMPONENT(AutoRing, FIELD(camera));
GLOBE_COMPONENT(EarthControl);
GLOBE_COMPONENT(RotateSkybox);
GLOBE_COMPONENT(ClickRayCastHitControl);
