#pragma once
// Flip-book animation of a globe marker: the sprites "1", "2", ... of a frame atlas shown in
// turn on the marker's sprite renderer, one every SpeedThreshold / speed seconds. The first
// frame shown also gives the marker a thin box collider of the frame's size, so an animated
// marker can be tapped like a still one.
//
// Frames change on the instants of one shared clock (whole multiples of the frame time since
// the scene's start), not counted from each marker's own start: every marker of a speed changes
// in the same frame, so a still globe redraws a few times a second instead of at every frame,
// and the wait between changes is a timed routine the idle loop can sleep through.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/routine/Routine.h"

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
    void OnEnable() override;

    // Frames "1" .. count of `sa`, in that order (a missing name gives an empty frame).
    void Play(const std::shared_ptr<engine::SpriteAtlas>& sa, int32_t speed);

private:
    engine::Routine Animate();
    void ShowNextFrame();
    engine::RoutineHandle _animation;
};
