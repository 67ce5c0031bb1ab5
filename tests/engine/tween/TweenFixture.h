#pragma once
// A private manager stepped by hand at the test world's 1/60 s.
#include <gtest/gtest.h>

#include "engine/tween/TweenManager.h"

namespace engine::testing_tween {

class TweenTestBase : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60.0f;

    void Frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) m.Step(dt, dt);
    }

    // A float target that counts the writes it receives.
    struct Target {
        float value = 0.0f;
        int writes = 0;
    };
    TweenHandle ToLinear(Target& t, float end, float duration) {
        return m
            .To([&t] { return t.value; },
                [&t](float v) {
                    t.value = v;
                    ++t.writes;
                },
                end, duration)
            .SetEase(Ease::Linear);
    }

    TweenManager m;
};

}  // namespace engine::testing_tween
