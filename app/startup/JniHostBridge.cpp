/*
 * Carries texts both ways between the view and a Java host. Outgoing words need Open first: it
 * looks up the player class, the activity and its method, and keeps them for later sends. Incoming
 * calls arrive at a registered native function, which converts the strings and queues them. Failed
 * JNI lookups and Java exceptions on the outgoing path go through one helper that clears the
 * pending exception before throwing in C++, since few JNI calls are allowed while one is pending.
 */
#include "app/startup/JniHostBridge.h"

#include <stdexcept>

#include "app/main/ViewSettings.h"
#include "engine/platform/HostMessages.h"

namespace {

// A Java string as UTF-8. Taken as UTF-16 rather than JNI's modified UTF-8, so that characters
// beyond the BMP come out as proper four-byte forms; a lone surrogate becomes U+FFFD.
std::string Utf8Of(JNIEnv* env, jstring s) {
    std::string out;
    if (!s) return out;
    const jsize n = env->GetStringLength(s);
    const jchar* u = env->GetStringChars(s, nullptr);
    if (!u) return out;
    auto put = [&](uint32_t c) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    };
    for (jsize i = 0; i < n; ++i) {
        uint32_t c = u[i];
        // A high surrogate counts only with a low one right behind it, and the i + 1 < n test
        // keeps that look-ahead inside the string.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            // Each half carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600, which put writes as F0 9F 98 80. The extra ++i skips the half already used.
            c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        put(c);
    }
    env->ReleaseStringChars(s, u);
    return out;
}

// The host's call, on whatever thread the host makes it: queue only.
void JNICALL NativeSendMessage(JNIEnv* env, jclass, jstring object, jstring method, jstring message) {
    // The jstring references are valid only during this call, so their text is copied into C++
    // strings before queueing. A null argument arrives as an empty text.
    engine::HostMessages::Send(Utf8Of(env, object), Utf8Of(env, method), Utf8Of(env, message));
}

[[noreturn]] void Fail(JNIEnv* env, const std::string& what) {
    std::string java = TakeJavaException(env);
    throw std::runtime_error(java.empty() ? what : what + ": " + java);
}

}  // namespace

JniHostSettings JniHostSettings::FromView() {
    const ViewSettings& v = ViewSettings::Current();
    // The braces fill the struct by position, so this order must follow the field order in
    // JniHostSettings.
    return JniHostSettings{v.hostPlayerClass, v.hostActivityField};
}

std::string TakeJavaException(JNIEnv* env) {
    jthrowable t = env->ExceptionOccurred();
    if (!t) return {};
    // Cleared before the lookups below, which must not run with an exception pending; t still
    // refers to the exception object.
    env->ExceptionClear();
    std::string text = "a Java exception";
    jclass cls = env->GetObjectClass(t);
    jmethodID toString = cls ? env->GetMethodID(cls, "toString", "()Ljava/lang/String;") : nullptr;
    if (toString) {
        auto s = static_cast<jstring>(env->CallObjectMethod(t, toString));
        // toString is Java code and can throw as well; that second exception is dropped and the
        // generic text stays.
        if (env->ExceptionCheck())
            env->ExceptionClear();
        else if (s)
            text = Utf8Of(env, s);
        if (s) env->DeleteLocalRef(s);
    } else {
        // A failed GetMethodID leaves its own exception pending, which would otherwise surface in
        // the caller's next JNI call.
        env->ExceptionClear();
    }
    if (cls) env->DeleteLocalRef(cls);
    env->DeleteLocalRef(t);
    return text;
}

bool RegisterHostNatives(JNIEnv* env, const std::string& playerClass, std::string& error) {
    jclass cls = env->FindClass(playerClass.c_str());
    if (!cls) {
        error = "player class " + playerClass + " not found: " + TakeJavaException(env);
        return false;
    }
    static const JNINativeMethod methods[] = {
        {const_cast<char*>("nativeSendMessage"),
         const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"),
         reinterpret_cast<void*>(&NativeSendMessage)},
    };
    const bool ok = env->RegisterNatives(cls, methods, 1) == JNI_OK;
    if (!ok) error = "nativeSendMessage not registered on " + playerClass + ": " + TakeJavaException(env);
    env->DeleteLocalRef(cls);
    return ok;
}

JniHostBridge::JniHostBridge(JavaVM* vm, JniHostSettings settings) : _vm(vm), _settings(std::move(settings)) {}

JniHostBridge::~JniHostBridge() {
    JNIEnv* env = nullptr;
    // Only asks for the current thread's environment and, unlike Env, does not attach the thread.
    if (_vm && _vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK) {
        if (androidJavaObject) env->DeleteGlobalRef(androidJavaObject);
        if (androidJavaClass) env->DeleteGlobalRef(androidJavaClass);
    }
}

// A JNIEnv belongs to one thread, so it is fetched for each use and not stored in the bridge.
JNIEnv* JniHostBridge::Env() {
    JNIEnv* env = nullptr;
    if (!_vm) throw std::runtime_error("no Java VM");
    if (_vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK) return env;
    // The view's main thread joins the VM once and stays joined.
    if (_vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK)
        throw std::runtime_error("the view's thread could not join the Java VM");
    return env;
}

bool JniHostBridge::Open(std::string& error) {
    try {
        JNIEnv* env = Env();
        jclass cls = env->FindClass(_settings.playerClass.c_str());
        if (!cls) Fail(env, "player class " + _settings.playerClass + " not found");
        // The local reference is released below; the global one keeps the class usable in later
        // calls and is freed by the destructor, even if a later step of Open fails.
        androidJavaClass = static_cast<jclass>(env->NewGlobalRef(cls));
        env->DeleteLocalRef(cls);
        jfieldID field = env->GetStaticFieldID(androidJavaClass, _settings.activityField.c_str(), "Ljava/lang/Object;");
        if (!field) Fail(env, "static field " + _settings.activityField + " not found on " + _settings.playerClass);
        jobject activity = env->GetStaticObjectField(androidJavaClass, field);
        // A null field raises no Java exception, so there is none to collect and this throws
        // directly.
        if (!activity) throw std::runtime_error(_settings.playerClass + "." + _settings.activityField + " is null");
        jclass activityClass = env->GetObjectClass(activity);
        _send = env->GetMethodID(activityClass, "vistar3DSendMessage", "(Ljava/lang/String;)V");
        env->DeleteLocalRef(activityClass);
        if (!_send) {
            // Fail does not return, so the local reference has to go first. DeleteLocalRef is
            // among the calls JNI permits with an exception pending.
            env->DeleteLocalRef(activity);
            Fail(env, "the activity has no public vistar3DSendMessage(String)");
        }
        // Set last, so a failed Open leaves it null and sending throws. Holding the activity also
        // keeps its class loaded, which _send depends on.
        androidJavaObject = env->NewGlobalRef(activity);
        env->DeleteLocalRef(activity);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

void JniHostBridge::vistar3DSendMessage(const std::string& word) {
    if (!androidJavaObject || !_send) throw std::runtime_error("no host activity");
    JNIEnv* env = Env();
    jstring s = env->NewStringUTF(word.c_str());  // the words are plain ASCII
    if (!s) Fail(env, "no Java string for the word");
    env->CallVoidMethod(androidJavaObject, _send, s);
    // Released before the check because Fail throws, and on an attached native thread local
    // references otherwise pile up until it detaches.
    env->DeleteLocalRef(s);
    // A Java exception does not unwind C++: CallVoidMethod returns normally, and only this check
    // reveals that the host's method failed.
    if (env->ExceptionCheck()) Fail(env, "the host's vistar3DSendMessage threw");
}
