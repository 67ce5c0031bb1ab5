#pragma once
// Holder of the full-screen overlay picture that routes lay over the globe. One in the globe
// scene, reached through Instance (set in Awake, cleared in OnDestroy); others switch its
// rawImage on and off.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class RawImage;
}

class CanvasOverlay : public engine::Behaviour {
public:
    static CanvasOverlay* Instance;

    engine::Ref<engine::RawImage> rawImage;

    void Awake() override;
    void OnDestroy() override;
};
