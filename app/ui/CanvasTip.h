#pragma once
// A short tip over the globe ("已切换至世界美景", "敬请期待"): faded in, held about a second,
// then gone. One in the globe scene, reached through Instance (set in Awake, cleared in
// OnDestroy).
#include <string>

#include "engine/core/Component.h"

class CanvasTip : public engine::Behaviour {
public:
    static CanvasTip* Instance;

    void Awake() override;
    void OnDestroy() override;

    // Shows `s` (an empty text shows the previous one again); a tip during a running one
    // restarts the fade-in from where it is.
    void ShowTip(const std::string& s);
};
