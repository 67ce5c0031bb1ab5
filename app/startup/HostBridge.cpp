/*
 * Holds the process-wide bridge behind a function-local static and hands it out by reference; with
 * none installed, callers get a fallback whose sends throw.
 */
#include "app/startup/HostBridge.h"

#include <cstdio>

#include "engine/core/Log.h"

namespace {
std::shared_ptr<HostBridge>& Installed() {
    static std::shared_ptr<HostBridge> bridge;
    return bridge;
}
unsigned g_generation = 0;
}  // namespace

HostBridge& HostBridge::Current() {
    static NoHostBridge none;
    // The reference carries no ownership: an Install that drops the last pointer ends this bridge,
    // so ask again after each one.
    if (auto& b = Installed()) return *b;
    return none;
}

void HostBridge::Install(std::shared_ptr<HostBridge> bridge) {
    Installed() = std::move(bridge);
    ++g_generation;
}

unsigned HostBridge::Generation() {
    return g_generation;
}

bool NoHostBridge::Open(std::string& error) {
    error = "no host app: this build has no Android host activity";
    return false;
}

void NoHostBridge::vistar3DSendMessage(const std::string&) {
    throw std::runtime_error("no host activity to call vistar3DSendMessage on");
}

void DesktopHostBridge::vistar3DSendMessage(const std::string& word) {
    std::printf("%s\n", word.c_str());
    std::fflush(stdout);
    if (word == "BACK_VISTAR" && _onBack) _onBack();
}
