#include "app/ui/LogCanvas.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Text.h"

using namespace engine;

namespace {

// Local date and time, "2026/12/24 17:05:09".
std::string Now() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local);
    return buf;
}

}  // namespace

LogCanvas* LogCanvas::Instance() {
    // The category browser that holds the overlay comes later; until then nobody has one.
    engine::Log::Info("LogCanvas.Instance: UIContro.logCanvas (the category browser) is not built yet");
    return nullptr;
}

void LogCanvas::Update() {
    _timeLeft -= Time::deltaTime;
    // A frame that took no time (a paused clock) says nothing about the rate.
    if (Time::deltaTime > 0) _accum += Time::timeScale / Time::deltaTime;
    ++_frames;
    if (_timeLeft > 0) return;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2fFPS", double(_accum / float(_frames)));
    fpsFormat = buf;
    if (text1) text1->SetText(fpsFormat);
    _timeLeft = _updateInterval;
    _accum = 0;
    _frames = 0;
}

void LogCanvas::Log(const std::string& s) {
    if (gameObject()->activeInHierarchy()) {
        if (text) text->SetText(text->text() + "\n" + Now() + ":" + s);
    } else {
        engine::Log::Info(Now() + ":" + s);
    }
}

void LogCanvas::LogNew(const std::string& s) {
    if (text1) text1->SetText(s);
}

GLOBE_COMPONENT(LogCanvas, FIELD(text), FIELD(text1), FIELD(_updateInterval));
