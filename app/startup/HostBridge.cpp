/*
 * Routes host messages to the installed bridge, or to a built-in desktop one when none is
 * installed.
 */
#include "app/startup/HostBridge.h"

#include <cstdio>

#include "engine/core/Log.h"

namespace {
std::shared_ptr<HostBridge>& Installed() {
    static std::shared_ptr<HostBridge> bridge;
    return bridge;
}
}  // namespace

HostBridge& HostBridge::Current() {
    static DesktopHostBridge desktop;
    // The reference shares no ownership: a later Install may destroy the bridge behind it, so
    // fetch it anew for each use.
    if (auto& b = Installed()) return *b;
    return desktop;
}

void HostBridge::Install(std::shared_ptr<HostBridge> bridge) {
    Installed() = std::move(bridge);
}

void DesktopHostBridge::vistar3DSendMessage(const std::string& word) {
    engine::Log::Info("vistar3DSendMessage：" + word);
    std::printf("%s\n", word.c_str());
    // Stdout into a pipe is usually buffered in blocks; without the flush a waiting reader would
    // get the word late.
    std::fflush(stdout);
}
