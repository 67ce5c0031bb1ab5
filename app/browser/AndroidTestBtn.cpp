/*
 * Ties the browser scene to its host: startup settles the packaged folder, a press on the way back
 * goes out through HostBridge, and incoming host text is logged and checked for being JSON.
 */
#include "app/browser/AndroidTestBtn.h"

#include <simdjson.h>

#include <chrono>
#include <ctime>

#include "app/startup/HostBridge.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSourceComponent.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/Paths.h"
#include "engine/scene/ComponentRegistry.h"

using engine::Log;

AndroidTestBtn* AndroidTestBtn::Instance = nullptr;

void AndroidTestBtn::Awake() {
    Instance = this;
    // The browser's files and bundles sit in the packaged folder of local files.
    if (fileRoot.empty()) fileRoot = (engine::Paths::PackagedDataDir() / "streaming").string();
}

void AndroidTestBtn::OnDestroy() {
    // Another instance may have taken the pointer in its own Awake, so only the current holder
    // clears it.
    if (Instance == this) Instance = nullptr;
}

void AndroidTestBtn::OnClickBtn() {
    // A scene without the ClickSound object, or without an audio source on it, skips the sound;
    // the message to the host goes out either way.
    if (engine::SceneObject* click = engine::SceneObject::Find("ClickSound"))
        if (auto* source = click->GetComponent<engine::AudioSourceComponent>()) source->source().Play();
    HostBridge::Current().vistar3DSendMessage("BACK_VISTAR");
}

void AndroidTestBtn::LoadSuccess() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
    Log::Info(std::string("vistar3DSendMessage：SUCCESS") + stamp);
}

void AndroidTestBtn::ReceiveAndroidMsg(const std::string& args) {
    Log::Info("接收安卓消息：" + Log::Outside(args));
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    if (parser.parse(args).get(doc) != simdjson::SUCCESS) Log::Error("接收安卓消息：not valid JSON");
}

GLOBE_COMPONENT(AndroidTestBtn, FIELD(fileRoot));
