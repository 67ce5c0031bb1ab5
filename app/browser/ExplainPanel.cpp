#include "app/browser/ExplainPanel.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Text.h"

ExplainPanel* ExplainPanel::Instance = nullptr;

void ExplainPanel::Awake() {
    Instance = this;
}

void ExplainPanel::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void ExplainPanel::SetCountText(int count) {
    if (countText) countText->SetText("共 <color=#BFBFBF>" + std::to_string(count) + "</color> 个");
}

GLOBE_COMPONENT(ExplainPanel, FIELD(countText));
