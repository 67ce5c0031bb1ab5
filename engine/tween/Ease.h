#pragma once
// Easing curves: map normalised time (0..1) to normalised progress. Every built-in curve gives
// exactly 0 at 0 and exactly 1 at 1, so a finished tween lands on its end value bit for bit.
#include <functional>

namespace engine {

enum class Ease {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

// A custom curve: normalised time in, normalised progress out (may leave 0..1 to overshoot).
using EaseFunction = std::function<float(float)>;

// Times outside 0..1 are clamped first.
float EvaluateEase(Ease ease, float t);

}  // namespace engine
