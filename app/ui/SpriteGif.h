#pragma once
// Flip-book animation of a globe marker: the sprites "1", "2", ... of a frame atlas shown in
// turn on the marker's sprite renderer, one every SpeedThreshold / speed seconds at most (see
// the step clock below). The first frame shown also gives the marker a thin box collider of
// the frame's size, so an animated marker can be tapped like a still one.
//
// Frames change only on the ticks of one step clock shared by every animated marker
// (StepsPerSecond ticks a second, counted from the scene's clock, not from each marker's own
// start): a marker whose own pace is slower than the clock changes on the first tick after its
// frame time has run out; a faster one changes on every tick. So all markers change in the same
// frames, a still globe redraws at most StepsPerSecond times a second whatever the speeds, and
// nothing on it flickers faster than a child's eye is comfortable with. The wait between
// changes is a timed routine the idle loop can sleep through.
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

    // The shared step clock's rate: at most this many picture changes a second per marker.
    static constexpr int StepsPerSecond = 3;

    void Awake() override;
    void OnEnable() override;

    // Frames "1" .. count of `sa`, in that order (a missing name gives an empty frame).
    void Play(const std::shared_ptr<engine::SpriteAtlas>& sa, int32_t speed);

private:
    engine::Routine Animate();
    void ShowNextFrame();
    engine::RoutineHandle _animation;
};
