#pragma once
// The frame clock. Written only by the frame loop (World::Frame); everything else reads it.
// Each Engine starts it from zero and puts the previous engine's clock back when it ends.
#include <cstdint>

namespace engine {

struct Time {
    static inline float deltaTime = 0.0f;          // scaled seconds of the current frame
    static inline float unscaledDeltaTime = 0.0f;  // real seconds of the current frame
    static inline float smoothDeltaTime = 0.0f;    // deltaTime low-pass filtered
    static inline float timeScale = 1.0f;
    static inline int64_t frameCount = 0;
    static inline double time = 0.0;          // scaled seconds since start
    static inline double unscaledTime = 0.0;  // real seconds since start
    static inline float maximumDeltaTime = 1.0f / 3.0f;
};

struct Application {
    static inline int targetFrameRate = -1;
    static inline bool isHeadless = false;
    static inline bool quitRequested = false;
    static void Quit() { quitRequested = true; }
};

}  // namespace engine
