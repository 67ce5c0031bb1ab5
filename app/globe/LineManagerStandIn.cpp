// Stand-ins for the route animation until it lands: each says what it was asked.
#include "app/globe/LineManager.h"
#include "engine/core/Log.h"

using engine::Log;

void LineManager::PlayLine(int32_t id, const std::string& lineName) {
    Log::Info("LineManager.PlayLine (stand-in): " + std::to_string(id) + " " + lineName);
}

// No route animation runs yet, so nothing ever waits for one to end.
bool LineManager::IsLineAni() const {
    Log::Info("LineManager.IsLineAni (stand-in): no route animation");
    return false;
}

void LineManager::HideAllLine() {
    Log::Info("LineManager.HideAllLine (stand-in)");
}
