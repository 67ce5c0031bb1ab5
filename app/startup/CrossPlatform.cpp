#include "app/startup/CrossPlatform.h"

#include <exception>

#include "app/audio/AudioManager.h"
#include "app/content/EarthCore.h"
#include "app/globe/CamOp.h"
#include "app/main/MainManager.h"
#include "app/startup/HostMessage.h"
#include "engine/core/Log.h"
#include "engine/platform/HostMessages.h"
#include "engine/scene/ComponentRegistry.h"

using engine::Log;

CrossPlatform* CrossPlatform::Instance = nullptr;
std::unique_ptr<CrossPlatformAndroid> CrossPlatformAndroid::_instance;

namespace {

// The raw text for the log line, with the token masked in every place it shows: after its
// key (also in a broken message) and, for a key written with escapes, wherever its value stands.
std::string ForLog(const std::string& args, const std::optional<HostMessage>& m) {
    std::string shown = HostMessageForLog(args);
    if (m && m->id == 1001 && !m->token.empty())
        for (size_t at = shown.find(m->token); at != std::string::npos; at = shown.find(m->token, at))
            shown.replace(at, m->token.size(), Log::RedactedMark);
    return shown;
}

// Applies one message that has been read. False with `error` when the scene part it acts on
// is not there; then nothing was changed.
bool Apply(const HostMessage& m, bool takesToken, std::string& error) {
    switch (m.id) {
        case 1001:
            if (takesToken) EarthCore::token = m.token;
            return true;
        case 1002:
        case 1003:
            if (!AudioManager::Instance) {
                error = "no audio manager in the scene";
                return false;
            }
            if (m.id == 1002)
                AudioManager::Instance->SetBgmFromHost(m.flag);
            else
                AudioManager::Instance->SetClickSoundFromHost(m.flag);
            return true;
        case 1004:
            if (!CamOp::Intance) {
                error = "no globe camera in the scene";
                return false;
            }
            CamOp::Intance->IsModleContinuousRotate = m.flag;
            return true;
        case 1007:
            if (!MainManager::Instance) {
                error = "no main manager in the scene";
                return false;
            }
            MainManager::Instance->ReturnEarthDefault();
            return true;
        default:
            return true;  // 1005, 1006 and every other kind are not for the view
    }
}

void Handle(const std::string& args, const char* logPrefix, bool takesToken) {
    std::string error;
    std::optional<HostMessage> m = ReadHostMessage(args, error);
    Log::Info(logPrefix + ForLog(args, m));
    if (m && Apply(*m, takesToken, error)) return;
    Log::Error("客户端消息处理失败：" + Log::Outside(error));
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

void CrossPlatform::ReceiveMsg(const std::string& args) {
    Handle(args, "接收客户端消息：", /*takesToken=*/true);
}

void CrossPlatform::LoadSuccess() {
    Log::Info("加载成功");
    CrossPlatformAndroid::Instance().LoadSuccess();
}

void CrossPlatform::BackToPlatform() {
    Log::Info("退出");
    CrossPlatformAndroid::Instance().BackToAndroid();
}

void AndroidVSVistar::ReceiveAndroidMsg(const std::string& args) {
    Handle(args, "接收安卓消息：", /*takesToken=*/false);
}

CrossPlatformAndroid& CrossPlatformAndroid::Instance() {
    // A newly installed host is a new run of the bridge.
    if (_instance && _instance->_generation == HostBridge::Generation()) return *_instance;
    _instance.reset(new CrossPlatformAndroid);
    _instance->_generation = HostBridge::Generation();
    HostBridge& host = HostBridge::Current();
    std::string error;
    try {
        if (host.Open(error))
            _instance->androidJavaObject = &host;
        else
            Log::Error("连接安卓端失败：" + Log::Outside(error));
    } catch (const std::exception& e) {
        Log::Error("连接安卓端失败：" + Log::Outside(e.what()));
    } catch (...) {
        Log::Error("连接安卓端失败");
    }
    return *_instance;
}

void CrossPlatformAndroid::Send(const char* word) {
    // A host that fails must not take the view down with it.
    try {
        if (!androidJavaObject) throw std::runtime_error("no host activity");
        androidJavaObject->vistar3DSendMessage(word);
    } catch (const std::exception& e) {
        Log::Error(std::string("vistar3DSendMessage ") + word + " 失败：" + Log::Outside(e.what()));
    } catch (...) {
        Log::Error(std::string("vistar3DSendMessage ") + word + " 失败");
    }
}

void CrossPlatformAndroid::LoadSuccess() {
    Send("SUCCESS");
}

void CrossPlatformAndroid::BackToAndroid() {
    if (androidJavaObject)
        Send("BACK_VISTAR");
    else if (CrossPlatform::onBackWithoutHost)
        CrossPlatform::onBackWithoutHost();
}

GLOBE_COMPONENT(CrossPlatform);
GLOBE_COMPONENT(AndroidVSVistar);
GLOBE_HOST_METHOD(CrossPlatform, ReceiveMsg);
GLOBE_HOST_METHOD(AndroidVSVistar, ReceiveAndroidMsg);
