#include "app/ui/UIMain.h"

#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"

using engine::Log;

UIMain* UIMain::Instance = nullptr;

void UIMain::Awake() {
    Instance = this;
}

void UIMain::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void UIMain::LoadCountryList() {
    countryListLoaded = true;
    Log::Info("UIMain.LoadCountryList");
}

void UIMain::LoadCountryLargeList() {
    countryLargeListLoaded = true;
    Log::Info("UIMain.LoadCountryLargeList");
}

void UIMain::Load3DList(const Entities::_3D::Root& root) {
    list3DLoaded = true;
    Log::Info("UIMain.Load3DList: " + std::to_string(root.content ? root.content->size() : 0) + " 个模型");
}

void UIMain::Init() {
    initialised = true;
    Log::Info("UIMain.Init");
}

GLOBE_COMPONENT(UIMain, FIELD(curIndex1), FIELD(curIndex2));
