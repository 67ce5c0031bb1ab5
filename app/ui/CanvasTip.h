#pragma once
// A short tip over the globe ("已切换至世界美景", "敬请期待"): faded in, held about a second,
// then gone. One in the globe scene, reached through Instance (set in Awake, cleared in
// OnDestroy).
#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/tween/Tween.h"

namespace engine {
class CanvasGroup;
class SceneObject;
}  // namespace engine

class CanvasTip : public engine::Behaviour {
public:
    static CanvasTip* Instance;

    // The tip's group; its child "Text" carries the words.
    engine::Ref<engine::CanvasGroup> cgTip;
    // The fade of the tip on screen, if one is running.
    engine::Sequence sequence;
    // Developer switches: shown and hidden together by Click.
    engine::Ref<engine::SceneObject> go1;
    engine::Ref<engine::SceneObject> go2;
    int32_t index = 0;

    void Awake() override;
    void OnDestroy() override;

    // Shows `s` (an empty text shows the previous one again); a tip during a running one
    // restarts the fade-in from where it is.
    void ShowTip(const std::string& s);
    // ShowTip on the scene's tip, when the scene has one.
    static void Show(const std::string& s);

    // Shows go1 and the Moon on odd clicks (the first included) and hides them on even ones.
    void Click();
    // Moves the globe to (0, 0, -f).
    void OnValueChanged(float f);
};
