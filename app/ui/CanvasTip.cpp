#include "app/ui/CanvasTip.h"

#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"

CanvasTip* CanvasTip::Instance = nullptr;

void CanvasTip::Awake() {
    Instance = this;
}

void CanvasTip::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

// Until the tip canvas is built the tip goes to the log, so a caller's tip is never lost.
void CanvasTip::ShowTip(const std::string& s) {
    engine::Log::Info("tip: " + s);
}

GLOBE_COMPONENT(CanvasTip);
