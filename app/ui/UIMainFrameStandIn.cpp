// Stand-ins for the frame operations the detail view calls, until the frame's behaviour
// lands (it replaces this file): each logs the call and does the least the detail relies on.
#include "app/ui/UIMain.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Sprite.h"

using engine::Log;

void UIMain::ShowPanel(int32_t f) {
    Log::Info("ShowPanel:" + std::to_string(f) + " (stand-in)");
}

void UIMain::ShowPanelList(bool b, std::function<void()> onComplete, float d) {
    Log::Info("UIMain.ShowPanelList (stand-in): " + std::string(b ? "in" : "out") + " over " + std::to_string(d));
    if (onComplete) onComplete();
}

void UIMain::ShowPanelList(bool show) {
    if (panelList) panelList->SetActive(show);
}

void UIMain::isDetailOn(bool value) {
    _isDetailOn = value;
    if (!value) {
        Log::Info("Set IsDetailOn false");
        if (popDetail) popDetail->SetActive(false);
    }
}

void UIMain::ResetMenu2() {
    Log::Info("UIMain.ResetMenu2 (stand-in)");
}

void UIMain::NextEvent(engine::PointerEventData&) {
    Log::Info("UIMain.NextEvent (stand-in)");
}

void UIMain::StopAnimateSprite() {
    Log::Info("UIMain.StopAnimateSprite (stand-in)");
}

void UIMain::ShowBackToTop(bool b) {
    if (btnBackToTop) btnBackToTop->SetActive(b);
}

std::shared_ptr<engine::Sprite> UIMain::GetUISprite(const std::string& name) const {
    return saUI ? saUI->GetSprite(name) : nullptr;
}
