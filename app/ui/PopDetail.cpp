#include "app/ui/PopDetail.h"

#include "app/ui/UIMain.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/ComponentRegistry.h"

namespace {
PopDetail* g_instance = nullptr;
}

PopDetail* PopDetail::Instance() {
    if (g_instance) return g_instance;
    if (!UIMain::Instance) return nullptr;
    engine::SceneObject* child = UIMain::Instance->gameObject()->FindChildOptional("PopDetail");
    g_instance = child ? child->GetComponent<PopDetail>() : nullptr;
    return g_instance;
}

void PopDetail::OnDestroy() {
    if (g_instance == this) g_instance = nullptr;
}

GLOBE_COMPONENT(PopDetail, FIELD(curIndex1), FIELD(curIndex2));
