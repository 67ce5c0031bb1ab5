#pragma once
// Hides a route stop's picture and label while they are on the far side of the globe: they
// show only while their world z lies below -3.8, in front of the globe as the camera sees it.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class BoxCollider;
class SpriteRenderer;
class TextMesh;
}  // namespace engine

class AutoHide : public engine::Behaviour {
public:
    // Each may be absent; those present are switched together.
    engine::Ref<engine::SpriteRenderer> sr;
    engine::Ref<engine::TextMesh> tmp;
    engine::Ref<engine::BoxCollider> c;

    // Where the near side ends: a world z at or beyond it is behind the globe.
    static constexpr float kNearSideZ = -3.8f;

    void Start() override;
    void Update() override;
};
