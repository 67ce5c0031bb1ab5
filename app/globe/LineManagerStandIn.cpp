// Stand-ins for the route animation until it lands: each says what it was asked.
#include "app/globe/LineManager.h"
#include "engine/core/Log.h"

using engine::Log;

void LineManager::PlayLine(int32_t id, const std::string& lineName) {
    Log::Info("LineManager.PlayLine (stand-in): " + std::to_string(id) + " " + lineName);
}

void LineManager::HideAllLine() {
    Log::Info("LineManager.HideAllLine (stand-in)");
}
