/*
 * Publishes the overlay through Instance; on destruction the pointer is cleared only if no later
 * Awake has replaced it.
 */
#include "app/ui/CanvasOverlay.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Image.h"

CanvasOverlay* CanvasOverlay::Instance = nullptr;

void CanvasOverlay::Awake() {
    Instance = this;
}

void CanvasOverlay::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

GLOBE_COMPONENT(CanvasOverlay, FIELD(rawImage));
