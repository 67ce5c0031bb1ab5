#include "app/ui/GetClickBtn.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/EventSystem.h"

using namespace engine;

void GetClickBtn::Update() {
    if (!Input::GetMouseButtonDown(0)) return;
    EventSystem* events = EventSystem::current();
    // A finger is its own pointer: the mouse pointer's record is not refreshed while fingers
    // are down, so asking about it would answer for wherever the mouse last was.
    const int pointer = Input::touchCount() > 0 ? Input::GetTouch(0).fingerId : -1;
    if (events && events->IsPointerOverGameObject(pointer)) {
        SceneObject* selected = events->currentSelectedGameObject();
        Log::Info(std::string("当前点击在UI上") + (selected ? selected->name : ""));
        return;
    }
    Camera* cam = Camera::main();
    if (!cam) return;
    CustomRay = cam->ScreenPointToRay(Input::mousePosition());
    ObjHit = {};
    if (Physics::Raycast(CustomRay, ObjHit, kRayLength)) {
        SceneObject* hit = ObjHit.gameObject();
        Log::Info("Click Object:" + (hit ? hit->name : std::string()));
    } else {
        Log::Info("Click Null");
    }
}

GLOBE_COMPONENT(GetClickBtn);
