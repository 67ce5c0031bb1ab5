#pragma once
// Flip-book animation of a UI image: the atlas sprites named by the format `s` with the frame
// number in place of "{0}" ("预合成 1_{0}" with five digits gives "预合成 1_00000", ...), one every
// `speed` seconds while the object is enabled, from frame 0 to count - 1 and round again.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class SpriteAtlas;
class UIImage;
}  // namespace engine

class AniSprite : public engine::Behaviour {
public:
    std::shared_ptr<engine::SpriteAtlas> sa;
    std::string s;
    int32_t count = 0;
    float speed = 0.04f;
    int32_t _0Count = 0;
    int32_t _aniSpriteIndex = 0;
    // As many zeros as the frame number has digits.
    std::string _0String;
    engine::Ref<engine::UIImage> img;

    void OnEnable() override;
    void OnDisable() override;

    // Shows the current frame and moves on to the next.
    void AniSpriteFunc();
    // The sprite name of frame `index`.
    std::string FrameName(int32_t index) const;

private:
    bool _prepared = false;
};
