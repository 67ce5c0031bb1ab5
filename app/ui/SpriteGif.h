#pragma once
// Flip-book animation of a globe marker: the sprites "1", "2", ... of a frame atlas shown in
// turn on the marker's sprite renderer. The first frame shown also gives the marker a thin box
// collider of the frame's size, so an animated marker can be tapped like a still one.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Sprite;
class SpriteAtlas;
class SpriteRenderer;
}  // namespace engine

class SpriteGif : public engine::Behaviour {
public:
    int32_t speed = 1;
    engine::Ref<engine::SpriteRenderer> _spriteRenderer;
    std::vector<std::shared_ptr<engine::Sprite>> sprites;
    bool play = false;
    int32_t playIndex = 0;
    float SpeedThreshold = 1;
    float _time = 0;
    bool addCollider = false;

    void Awake() override;
    void Update() override;

    // Frames "1" .. count of `sa`, in that order (a missing name gives an empty frame).
    void Play(const std::shared_ptr<engine::SpriteAtlas>& sa, int32_t speed);
};
