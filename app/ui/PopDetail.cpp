/*
 * A lookup that fails leaves the cache empty, so each later call searches the main UI again until
 * the marker turns up; destroying a different instance leaves the cached one alone.
 */
#include "app/ui/PopDetail.h"

#include "app/ui/UIMain.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/ComponentRegistry.h"

engine::Ref<PopDetail> PopDetail::_instance;

PopDetail* PopDetail::Instance() {
    if (_instance) return _instance.get();
    if (!UIMain::Instance) return nullptr;
    engine::SceneObject* child = UIMain::Instance->gameObject()->FindChildOptional("PopDetail");
    _instance = child ? child->GetComponent<PopDetail>() : nullptr;
    return _instance.get();
}

void PopDetail::OnDestroy() {
    if (_instance.get() == this) _instance = nullptr;
}

GLOBE_COMPONENT(PopDetail, FIELD(curIndex1), FIELD(curIndex2));
