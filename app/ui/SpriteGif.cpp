#include "app/ui/SpriteGif.h"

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

void SpriteGif::Play(const std::shared_ptr<engine::SpriteAtlas>& sa, int32_t s) {
    speed = s;
    sprites.clear();
    if (sa)
        for (int i = 1; i <= sa->spriteCount(); ++i) sprites.push_back(sa->GetSprite(std::to_string(i)));
    play = true;
}

void SpriteGif::Update() {
    if (!play || sprites.empty()) return;
    _time += engine::Time::deltaTime * float(speed);
    if (_time <= SpeedThreshold) return;
    _time = 0;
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
