// The JNI host in a real JVM: the view opens the player class and its activity by name, its
// words reach the Java activity, the host's Java threads send messages through the registered
// native entry while frames run, and every JNI failure is logged and outlived.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jni.h>

#include <string>

#include "app/audio/AudioManager.h"
#include "app/content/EarthCore.h"
#include "app/globe/CamOp.h"
#include "app/startup/CrossPlatform.h"
#include "app/startup/JniHostBridge.h"
#include "engine/platform/HostMessages.h"
#include "tests/support/GlobeScene.h"
#include "tests/support/Interaction.h"

// The JVM signals itself (SIGSEGV for its null checks and safepoints): the sanitizer leaves
// those signals to it. The leak checker cannot walk the JVM's threads, so it stays off here
// (CMakeLists.txt sets the same for the ctest runs).
extern "C" const char* __asan_default_options() {
    return "handle_segv=0:allow_user_segv_handler=1:handle_sigbus=0:handle_sigfpe=0:detect_leaks=0";
}

using namespace engine;

namespace {

// One JVM per process: the invocation API allows no second.
JavaVM* Vm() {
    static JavaVM* vm = [] {
        void* lib = dlopen(GLOBE_LIBJVM, RTLD_NOW | RTLD_GLOBAL);
        if (!lib) return static_cast<JavaVM*>(nullptr);
        using Create = jint (*)(JavaVM**, void**, void*);
        auto create = reinterpret_cast<Create>(dlsym(lib, "JNI_CreateJavaVM"));
        if (!create) return static_cast<JavaVM*>(nullptr);
        static std::string cp = std::string("-Djava.class.path=") + GLOBE_JAVA_CLASSES;
        JavaVMOption options[] = {{cp.data(), nullptr}, {const_cast<char*>("-Xrs"), nullptr}};
        JavaVMInitArgs args{JNI_VERSION_1_8, 2, options, JNI_FALSE};
        JavaVM* made = nullptr;
        JNIEnv* env = nullptr;
        if (create(&made, reinterpret_cast<void**>(&env), &args) != JNI_OK) return static_cast<JavaVM*>(nullptr);
        std::string error;
        if (!RegisterHostNatives(env, "org/globeview/host/GlobeViewPlayer", error))
            return static_cast<JavaVM*>(nullptr);
        return made;
    }();
    return vm;
}

JNIEnv* Env() {
    JNIEnv* env = nullptr;
    Vm()->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    return env;
}

// Calls a static method of the test activity: void name() / boolean name() / String name().
void Call(const char* name, const char* sig = "()V", jint arg = 0) {
    JNIEnv* env = Env();
    jclass cls = env->FindClass("TestActivity");
    ASSERT_NE(cls, nullptr);
    jmethodID m = env->GetStaticMethodID(cls, name, sig);
    ASSERT_NE(m, nullptr) << name;
    env->CallStaticVoidMethod(cls, m, arg);
    ASSERT_FALSE(env->ExceptionCheck());
    env->DeleteLocalRef(cls);
}
bool Done() {
    JNIEnv* env = Env();
    jclass cls = env->FindClass("TestActivity");
    bool b = env->CallStaticBooleanMethod(cls, env->GetStaticMethodID(cls, "sendersDone", "()Z"));
    env->DeleteLocalRef(cls);
    return b;
}
std::string Words() {
    JNIEnv* env = Env();
    jclass cls = env->FindClass("TestActivity");
    auto s = static_cast<jstring>(
        env->CallStaticObjectMethod(cls, env->GetStaticMethodID(cls, "wordsText", "()Ljava/lang/String;")));
    const char* c = env->GetStringUTFChars(s, nullptr);
    std::string out = c;
    env->ReleaseStringUTFChars(s, c);
    env->DeleteLocalRef(s);
    env->DeleteLocalRef(cls);
    return out;
}

TEST(HostJni, TheViewAndAJavaHostTalkBothWays) {
    ASSERT_NE(Vm(), nullptr) << "the JVM at " << GLOBE_LIBJVM << " did not start";
    EarthCore::token.reset();
    globe_test::GlobeScene g;
    g.Prepare("host-jni");
    Call("install");
    // The two names come from the view's settings, at their defaults here.
    HostBridge::Install(std::make_shared<JniHostBridge>(Vm(), JniHostSettings::FromView()));
    ASSERT_TRUE(g.Load());
    EXPECT_EQ(Words(), "SUCCESS") << "SUCCESS reaches the activity once per start";

    // Every kind from a Java thread of the host's; then two at once while frames run.
    Call("sendEveryKind");
    g.Frames(2);
    EXPECT_TRUE(EarthCore::token && *EarthCore::token == "jvm-token-\xF0\x9F\x8C\x8D") << "UTF-16 in, UTF-8 out";
    EXPECT_FALSE(AudioManager::Instance->Bgm);
    EXPECT_TRUE(CamOp::Intance->IsModleContinuousRotate);
    EXPECT_TRUE(g.tw->log().ContainsError("客户端消息处理失败"));
    EXPECT_FALSE(g.tw->log().Contains("jvm-token"));
    Call("sendFromTwoThreads", "(I)V", 40);
    while (!Done() || HostMessages::PendingCount() > 0) g.Frames(1);
    for (int h = 0; h < 2; ++h) {
        int last = -1;
        for (int i = 0; i < 40; ++i) {
            const std::string tag = "\"from\":\"j" + std::to_string(h) + "-" + std::to_string(i) + "\"";
            ASSERT_EQ(g.tw->log().CountContaining(tag), 1) << tag;
            EXPECT_GT(g.tw->log().IndexOf(tag), last);
            last = g.tw->log().IndexOf(tag);
        }
    }
    EXPECT_TRUE(AudioManager::Instance->ClickSound);

    // A host method that throws: logged with the Java exception, cleared, the view goes on.
    Call("setThrowNext", "()V");
    CrossPlatform::Instance->LoadSuccess();
    EXPECT_TRUE(g.tw->log().ContainsError("java.lang.IllegalStateException: host fell over")) << g.tw->log().Joined();
    EXPECT_FALSE(Env()->ExceptionCheck());
    g.Frames(2);

    // The back button: exactly BACK_VISTAR, after SUCCESS.
    ASSERT_TRUE(Succeeded(g.tw->Tap("UIMain/toolbar/btnBack")));
    EXPECT_EQ(Words(), "SUCCESS,BACK_VISTAR");

    // What the host may get wrong: each ends in an error line at creation, then SUCCESS fails.
    struct Case {
        const char* what;
        JniHostSettings settings;
        const char* install;
        const char* logged;
    };
    const Case cases[] = {
        {"no activity", {}, "uninstall", "currentActivity is null"},
        {"class missing", {"no/such/Player", "currentActivity"}, "install", "player class no/such/Player not found"},
        {"field missing", {"org/globeview/host/GlobeViewPlayer", "activity"}, "install", "static field activity"},
        {"method missing", {}, "installPlainObject", "no public vistar3DSendMessage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Call(c.install);
        HostBridge::Install(std::make_shared<JniHostBridge>(Vm(), c.settings));
        g.tw->log().Clear();
        CrossPlatform::Instance->LoadSuccess();
        CrossPlatform::Instance->BackToPlatform();
        EXPECT_TRUE(g.tw->log().ContainsError("连接安卓端失败：")) << g.tw->log().Joined();
        EXPECT_TRUE(g.tw->log().ContainsError(c.logged)) << g.tw->log().Joined();
        EXPECT_TRUE(g.tw->log().ContainsError("vistar3DSendMessage SUCCESS 失败"));
        EXPECT_FALSE(g.tw->log().Contains("BACK_VISTAR")) << "without an activity BACK_VISTAR is skipped quietly";
        EXPECT_FALSE(Env()->ExceptionCheck());
        g.Frames(1);
    }
    Call("install");
    HostBridge::Install(nullptr);
    EarthCore::token.reset();
}

}  // namespace
