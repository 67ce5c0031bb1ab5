#pragma once
// The scene's end of the host bridge, both ways. The host's messages arrive at ReceiveMsg
// (the host names the object "CrossPlatform" and the method "ReceiveMsg"; the engine queues
// them and delivers them between frames). The loading pipeline tells the host that the globe
// is up ("SUCCESS"); the back and cancel buttons hand control back ("BACK_VISTAR").
#include <functional>
#include <memory>
#include <string>

#include "app/startup/HostBridge.h"
#include "engine/core/Component.h"

class CrossPlatform : public engine::Behaviour {
public:
    // Set in Awake, cleared in OnDestroy.
    static CrossPlatform* Instance;

    void Awake() override;
    void OnDestroy() override;

    // One host message (app/startup/HostMessage.h): logged, read whole, then applied. A
    // message that does not read, or whose kind needs a scene part that is not there, is
    // logged as an error and changes nothing.
    void ReceiveMsg(const std::string& args);
    // Logs "加载成功" and sends "SUCCESS".
    void LoadSuccess();
    // Logs "退出" and sends "BACK_VISTAR".
    void BackToPlatform();
    // Runs after BackToPlatform when no host could hear the word: the desktop player, with no
    // host app behind it, closes its window there, as a host would close the view.
    static inline std::function<void()> onBackWithoutHost;
};

// The same messages under the older method name, without the token: kinds 1002, 1003, 1004
// and 1007 only. Its object in the globe scene is "AndroidVSVistar".
class AndroidVSVistar : public engine::Behaviour {
public:
    void ReceiveAndroidMsg(const std::string& args);
};

// The host side of the bridge: the activity reached through HostBridge::Current(), opened on
// first use and kept while that host stays installed. A failure to reach it is logged once,
// at creation; then "SUCCESS" fails with an error line and "BACK_VISTAR" is skipped quietly.
class CrossPlatformAndroid {
public:
    static CrossPlatformAndroid& Instance();
    void LoadSuccess();
    void BackToAndroid();
    bool HasActivity() const { return androidJavaObject != nullptr; }

private:
    CrossPlatformAndroid() = default;
    void Send(const char* word);

    HostBridge* androidJavaObject = nullptr;  // the opened host, null without an activity
    unsigned _generation = 0;
    static std::unique_ptr<CrossPlatformAndroid> _instance;
};

// An iOS host is not served: nothing reaches it.
class CrossPlatformIOS {
public:
    CrossPlatformIOS() = default;
};
