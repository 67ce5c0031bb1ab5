/*
 * Turns "loading finished" and "leave" into words for the current HostBridge, logging each first.
 * Both go through Send, which catches whatever the bridge throws, so callers learn of a failure
 * only from the log.
 */
#include "app/startup/CrossPlatform.h"

#include <exception>

#include "app/startup/HostBridge.h"
#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"

using engine::Log;

CrossPlatform* CrossPlatform::Instance = nullptr;

namespace {
// A host that fails must not take the view down with it.
void Send(const char* word) {
    try {
        HostBridge::Current().vistar3DSendMessage(word);
    } catch (const std::exception& e) {
        Log::Error(std::string("vistar3DSendMessage ") + word + " 失败: " + Log::Outside(e.what()));
    } catch (...) {
        Log::Error(std::string("vistar3DSendMessage ") + word + " 失败");
    }
}
}  // namespace

void CrossPlatform::Awake() {
    Instance = this;
}

void CrossPlatform::OnDestroy() {
    // Another instance may have taken over in its own Awake; destroying this one must not clear
    // that pointer.
    if (Instance == this) Instance = nullptr;
}

void CrossPlatform::LoadSuccess() {
    Log::Info("加载成功");
    Send("SUCCESS");
}

void CrossPlatform::BackToPlatform() {
    Log::Info("退出");
    Send("BACK_VISTAR");
}

GLOBE_COMPONENT(CrossPlatform);
