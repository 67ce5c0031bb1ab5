#pragma once
// The Android host over JNI: the player class opened by name, its static current-activity
// field read, and the activity's public "vistar3DSendMessage(String)" called with each word.
// Every JNI failure (class or field or method missing, a Java exception from the host's method)
// is cleared and turned into a C++ exception with its message, which the view logs and
// outlives. The host's own calls come in through the native entry RegisterHostNatives puts on
// the player class; they only queue (engine/platform/HostMessages.h).
//
// The default names are the ones of android/src/org/globeview/host/GlobeViewPlayer.java; a
// host that keeps the class elsewhere says so in the settings.
#include <jni.h>

#include <string>

#include "app/startup/HostBridge.h"

struct JniHostSettings {
    std::string playerClass = "org/globeview/host/GlobeViewPlayer";  // JNI form, '/' between parts
    std::string activityField = "currentActivity";                   // static, of type Object

    // The view's settings "hostPlayerClass" and "hostActivityField" (app/main/ViewSettings.h).
    static JniHostSettings FromView();
};

class JniHostBridge : public HostBridge {
public:
    explicit JniHostBridge(JavaVM* vm, JniHostSettings settings = {});
    ~JniHostBridge() override;
    bool Open(std::string& error) override;
    void vistar3DSendMessage(const std::string& word) override;

private:
    JNIEnv* Env();
    JavaVM* _vm;
    JniHostSettings _settings;
    jclass androidJavaClass = nullptr;    // global reference
    jobject androidJavaObject = nullptr;  // global reference to the activity
    jmethodID _send = nullptr;
};

// Puts the native entry nativeSendMessage(String, String, String) on the player class. Call it
// where the class loader can see the host's classes (JNI_OnLoad on Android). False with `error`
// when the class or the declaration is missing; any Java exception is cleared.
bool RegisterHostNatives(JNIEnv* env, const std::string& playerClass, std::string& error);

// The pending Java exception's text ("java.lang.X: message"), cleared; empty when none.
std::string TakeJavaException(JNIEnv* env);
