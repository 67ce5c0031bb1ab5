#pragma once
// A developer overlay: the frame rate averaged over each interval, and a running log. The
// category browser holds it; it stays switched off in the child's screens.
#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Text;
}

class LogCanvas : public engine::Behaviour {
public:
    // The overlay the category browser holds (its logCanvas).
    static LogCanvas* Instance();

    engine::Ref<engine::Text> text;   // the log
    engine::Ref<engine::Text> text1;  // the frame rate, or a message
    float _updateInterval = 1;
    float _accum = 0;
    int32_t _frames = 0;
    float _timeLeft = 1;
    std::string fpsFormat;

    void Update() override;

    // Appends a timed line to the overlay's log while it is shown; to the engine log otherwise.
    void Log(const std::string& s);
    // Shows `s` in place of the frame rate.
    void LogNew(const std::string& s);
};
