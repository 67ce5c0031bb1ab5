#include "app/ui/SpriteGif.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/scene/ComponentRegistry.h"

void SpriteGif::Awake() {
    _spriteRenderer = GetComponent<engine::SpriteRenderer>();
}

void SpriteGif::OnEnable() {
    // A deactivated marker's routine has ended with it: the animation picks up where it was.
    if (!play) return;
    StopRoutine(_animation);  // a behaviour switched off and on keeps its routines
    _animation = StartRoutine(Animate());
}

void SpriteGif::Play(const std::shared_ptr<engine::SpriteAtlas>& sa, int32_t s) {
    speed = s;
    sprites.clear();
    if (sa)
        for (int i = 1; i <= sa->spriteCount(); ++i) sprites.push_back(sa->GetSprite(std::to_string(i)));
    const bool running = play;
    play = true;
    if (!running && isActiveAndEnabled()) _animation = StartRoutine(Animate());
}

engine::Routine SpriteGif::Animate() {
    // `tick`: the last clock tick passed; `due`: the marker's own frame boundary it waits for.
    // Both are whole counts, so markers that wait for the same tick wake on the same frame.
    constexpr double rate = StepsPerSecond;
    double period = double(SpeedThreshold) / double(speed);
    if (!(period > 0) || !std::isfinite(period)) co_return;
    long long tick = (long long)std::floor(engine::Time::time * rate + 1e-9);
    long long due = (long long)std::floor(engine::Time::time / period + 1e-9) + 1;
    for (;;) {
        period = double(SpeedThreshold) / double(speed);
        if (!(period > 0) || !std::isfinite(period)) co_return;
        // The first tick at or after the boundary, and never the tick already passed.
        tick = std::max(tick + 1, (long long)std::ceil(double(due) * period * rate - 1e-9));
        const double wait = double(tick) / rate - engine::Time::time;
        if (wait > 0)
            co_await engine::Wait(float(wait));
        else
            co_await engine::NextFrame();
        // A long frame that passed several ticks shows one change, on the latest of them.
        tick = std::max(tick, (long long)std::floor(engine::Time::time * rate + 1e-9));
        due = (long long)std::floor(double(tick) / rate / period + 1e-9) + 1;
        if (!sprites.empty()) ShowNextFrame();
    }
}

void SpriteGif::ShowNextFrame() {
    if (playIndex < 0 || playIndex >= int32_t(sprites.size())) playIndex = 0;
    const auto& frame = sprites[size_t(playIndex)];
    if (_spriteRenderer) _spriteRenderer->sprite = frame;
    playIndex = (playIndex + 1) % int32_t(sprites.size());
    if (!addCollider) {
        addCollider = true;
        auto* box = gameObject()->AddComponent<engine::BoxCollider>();
        engine::Vector2 size = frame ? frame->size() : engine::Vector2{0, 0};
        box->center = {0, 0, 0};
        box->size = {size.x, size.y, 0.02f};
    }
}

GLOBE_COMPONENT(SpriteGif, FIELD(speed), FIELD(SpeedThreshold));
