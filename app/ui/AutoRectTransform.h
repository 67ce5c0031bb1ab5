#pragma once
// Keeps this rectangle on another one: the anchored position and the size of `rt` are copied
// every frame, so a decoration follows a panel that slides or grows.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class RectTransform;
}

class AutoRectTransform : public engine::Behaviour {
public:
    engine::Ref<engine::RectTransform> rt;   // followed
    engine::Ref<engine::RectTransform> _rt;  // this object's own

    void Awake() override;
    void Update() override;
};
