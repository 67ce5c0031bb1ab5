// The host's messages on the real globe scene: sent from threads of their own while the frames
// run, as the host's call does it, and applied between frames.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/audio/AudioManager.h"
#include "app/content/EarthCore.h"
#include "app/globe/CamOp.h"
#include "app/main/MainManager.h"
#include "app/startup/CrossPlatform.h"
#include "app/startup/SaveCore.h"
#include "app/ui/UIMain.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/platform/HostMessages.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "tests/support/GlobeScene.h"
#include "tests/support/Interaction.h"

using namespace engine;

namespace {

// The content service's two sound-switch addresses; each request's Authorization is kept.
class SwitchService {
public:
    SwitchService() {
        auto keep = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(_mutex);
            _auth.push_back(req.path + " " + req.get_header_value("Authorization"));
            res.set_content(R"({"state":200,"content":{"isOpenAcoustics":1,"isOpenBackgroundSound":1}})",
                            "application/json");
        };
        _server.Post("/testqvrfour/explore/getEarthAcoustics", keep);
        _server.Post("/testqvrfour/explore/saveEarthAcoustics", keep);
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~SwitchService() {
        WebClient::Default().CloseIdleConnections();
        _server.stop();
        _thread.join();
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(_port); }
    std::vector<std::string> Auth() {
        std::lock_guard lock(_mutex);
        return _auth;
    }

private:
    httplib::Server _server;
    std::thread _thread;
    std::mutex _mutex;
    std::vector<std::string> _auth;
    int _port = 0;
};

// Degrees between two rotations.
float Between(const Quaternion& a, const Quaternion& b) {
    return Vector3::Angle(a * Vector3::forward(), b * Vector3::forward()) +
           Vector3::Angle(a * Vector3::up(), b * Vector3::up());
}

// What the host's messages may change.
struct Live {
    bool bgm, click, spin, storedBgm, storedSound;
    std::string token;
    int topic;
    bool operator==(const Live&) const = default;
};

Live Now() {
    AudioManager* am = AudioManager::Instance;
    return Live{am->Bgm,
                am->ClickSound,
                CamOp::Intance->IsModleContinuousRotate,
                SaveCore::Instance().GetBgm(),
                SaveCore::Instance().GetSound(),
                EarthCore::token ? *EarthCore::token : "<none>",
                UIMain::Instance->GetCurIndex(1)};
}

class HostBridgeScene : public ::testing::Test {
protected:
    void SetUp() override { EarthCore::token.reset(); }
    void TearDown() override { EarthCore::token.reset(); }
    // Sends each text from a thread of its own, as the host does, while frames run; returns
    // once every message has been delivered.
    void FromHost(const std::vector<std::string>& texts) {
        std::atomic<bool> sent = false;
        std::thread host([&] {
            for (const std::string& t : texts) {
                HostMessages::Send("CrossPlatform", "ReceiveMsg", t);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            sent = true;
        });
        while (!sent || HostMessages::PendingCount() > 0) g.Frames(1);
        host.join();
    }
    void FromHost(const std::string& text) { FromHost(std::vector<std::string>{text}); }

    globe_test::GlobeScene g;
};

TEST_F(HostBridgeScene, EveryKindFromTheHostThreadWhileFramesRun) {
    SwitchService service;
    g.Prepare("host-bridge");
    ViewSettings::Current().contentBase = service.Base();
    ASSERT_TRUE(g.Load());
    AudioManager* am = AudioManager::Instance;
    CamOp* cam = CamOp::Intance;
    MainManager* mm = g.mm;
    UIMain* ui = g.ui;
    ASSERT_TRUE(am && cam && mm && ui);
    EXPECT_EQ(g.host->words, std::vector<std::string>{"SUCCESS"}) << "the host hears SUCCESS once per start";

    // The token: the next sound-switch request carries it, a later one the one that replaced it.
    FromHost(R"({"ID":1001,"Data":{"token":"tok-first"}})");
    ASSERT_TRUE(g.StepUntil([&] { return !service.Auth().empty(); }, 600)) << "the switch fetch goes out";
    EXPECT_EQ(service.Auth()[0], "/testqvrfour/explore/getEarthAcoustics tok-first");
    g.Frames(5);
    FromHost(R"({"ID":1001,"Data":{"token":"tok-second"}})");
    ASSERT_TRUE(Succeeded(g.tw->Tap("UIMain/toolbar/btnSetting")));
    ASSERT_TRUE(Succeeded(g.tw->Tap("UIMain/panelSetting/bg/btnSound")));
    ASSERT_TRUE(g.StepUntil([&] { return service.Auth().size() >= 2; }, 600));
    EXPECT_EQ(service.Auth()[1], "/testqvrfour/explore/saveEarthAcoustics tok-second");
    ASSERT_TRUE(Succeeded(g.tw->Tap("UIMain/panelSetting/bg/btnSound")));  // back on
    ASSERT_TRUE(Succeeded(g.tw->Tap("UIMain/panelSetting/backdrop")));
    EXPECT_FALSE(g.tw->log().Contains("tok-first")) << "the token never reaches the log";
    EXPECT_FALSE(g.tw->log().Contains("tok-second"));

    // The switches: "ID" as text, booleans as text in any case; nothing is stored.
    ASSERT_TRUE(am->Bgm && am->IsBgmPlaying());
    FromHost(R"({"ID":"1002","Data":{"bgm":false}})");
    EXPECT_FALSE(am->Bgm);
    EXPECT_FALSE(am->IsBgmPlaying());
    FromHost(R"({"ID":1002,"Data":{"bgm":"True"}})");
    EXPECT_TRUE(am->Bgm);
    EXPECT_TRUE(am->IsBgmPlaying());
    FromHost(R"({"ID":1003,"Data":{"sound":"false"}})");
    EXPECT_FALSE(am->ClickSound);
    EXPECT_TRUE(SaveCore::Instance().GetSound()) << "a host switch is live only";
    FromHost(R"({"ID":1003,"Data":{"sound":true}})");

    // The self-spin turns the globe until the next touch.
    cam->IsModleContinuousRotate = false;
    FromHost(R"({"ID":1004,"Data":{"EarthRotate":true}})");
    ASSERT_TRUE(cam->IsModleContinuousRotate);
    const Quaternion before = mm->earth->transform().rotation();
    g.Frames(10);
    EXPECT_GT(Between(mm->earth->transform().rotation(), before), 0.1f) << "the globe turns by itself";
    ASSERT_TRUE(Succeeded(g.tw->Tap(Vector2{1272, 8})));
    g.Frames(2);
    EXPECT_FALSE(cam->IsModleContinuousRotate) << "a touch stops the self-spin";

    // Kinds the view does not serve, and messages that do not read, change nothing; the
    // next good one still works.
    const Live rest = Now();
    const int errorsBefore = g.tw->log().CountContaining("客户端消息处理失败");
    const std::vector<std::string> nothing = {
        R"({"ID":1005,"Data":{"bgm":false}})",
        R"({"ID":1006})",
        R"({"ID":424242,"Data":{"EarthRotate":true}})",
        "not json {",
        R"({"Data":{"bgm":false}})",
        R"({"ID":1002})",
        R"({"ID":1004,"Data":{"spin":true}})",
        R"({"ID":1002,"Data":{"bgm":"off"}})",
        R"({"ID":1001,"Data":{"token":["x"]}})",
        "{\"ID\":1003,\"Data\":{\"sound\":\"f\xc3\x28lse\"}}",
        R"({"ID":1004,"Data":{"EarthRotate":true},"pad":")" + std::string(1 << 20, 'x') + "\"}",
    };
    FromHost(nothing);
    EXPECT_EQ(Now(), rest);
    EXPECT_EQ(g.tw->log().CountContaining("客户端消息处理失败"), errorsBefore + 8) << "each bad message is one error";
    FromHost(R"({"ID":1004,"Data":{"EarthRotate":true}})");
    EXPECT_TRUE(cam->IsModleContinuousRotate) << "later messages are handled";

    // Back to the resting globe, whatever "Data" holds.
    cam->IsModleContinuousRotate = false;
    mm->earth->transform().parent()->SetRotation(Quaternion::Euler({0, 30, 0}));
    mm->earth->transform().SetRotation(Quaternion::Euler({10, 60, 0}));
    cam->SetPathPos(4);
    ASSERT_TRUE(Succeeded(g.tw->Tap("UIMain/btnMenuTopic")));
    ASSERT_TRUE(Succeeded(g.tw->Tap("UIMain/panelTopic/bg/btnLine")));
    ASSERT_NE(ui->GetCurIndex(1), rest.topic);
    ui->panelTop->SetActive(true);
    auto* overlay = mm->earthOther->GetComponent<MeshRenderer>();
    ASSERT_NE(overlay, nullptr);
    mm->SetEarthTex("zhongguo");
    ASSERT_NE(overlay->sharedMaterial()->GetTexture("_Texture0"), nullptr);
    SceneObject* marker = mm->FindCountry("zhongguo");
    ASSERT_NE(marker, nullptr);
    mm->ImgScale(marker, 2.0f, 0.5f);
    g.Frames(3);
    ASSERT_TRUE(mm->sequence.IsActive());
    FromHost(R"({"ID":1007,"Data":"whatever it holds"})");
    EXPECT_LT(Between(mm->earth->transform().parent()->rotation(), Quaternion::identity()), 0.01f);
    // The self-spin is on again and has had its frame.
    EXPECT_LT(Between(mm->earth->transform().rotation(), Quaternion::identity()), 2.0f);
    EXPECT_TRUE(cam->IsModleContinuousRotate);
    EXPECT_FLOAT_EQ(cam->PathPos(), 0);
    EXPECT_EQ(ui->GetCurIndex(1), rest.topic);
    EXPECT_FALSE(ui->panelTop->activeSelf());
    EXPECT_FALSE(am->asItem->source().IsPlaying());
    EXPECT_FALSE(am->asItemBg->source().IsPlaying());
    EXPECT_EQ(overlay->sharedMaterial()->GetTexture("_Texture0"), nullptr);
    EXPECT_FALSE(mm->sequence.IsActive());

    // Two host threads at once: every message arrives once, each thread's in its order.
    std::vector<std::thread> hosts;
    for (int h = 0; h < 2; ++h)
        hosts.emplace_back([h] {
            for (int i = 0; i < 50; ++i)
                HostMessages::Send("CrossPlatform", "ReceiveMsg",
                                   R"({"ID":1003,"Data":{"sound":)" + std::string(i % 2 ? "true" : "false") +
                                       R"(},"from":")" + std::to_string(h) + "-" + std::to_string(i) + "\"}");
        });
    for (int i = 0; i < 5; ++i) g.Frames(1);
    for (auto& t : hosts) t.join();
    while (HostMessages::PendingCount() > 0) g.Frames(1);
    for (int h = 0; h < 2; ++h) {
        int last = -1;
        for (int i = 0; i < 50; ++i) {
            const std::string tag = "\"from\":\"" + std::to_string(h) + "-" + std::to_string(i) + "\"";
            ASSERT_EQ(g.tw->log().CountContaining(tag), 1) << tag;
            const int at = g.tw->log().IndexOf(tag);
            EXPECT_GT(at, last) << tag;
            last = at;
        }
    }
    EXPECT_TRUE(am->ClickSound) << "each thread's last message says on";
}

// Messages for objects or methods that are not there are dropped with a line; the older
// entry takes no token; a host that fails, or none at all, leaves the view running.
TEST_F(HostBridgeScene, WrongAddressesOlderEntryAndFailingHosts) {
    g.Prepare("host-bridge");
    ASSERT_TRUE(g.Load());
    HostMessages::Send("NoSuchObject", "ReceiveMsg", R"({"ID":1006})");
    HostMessages::Send("CrossPlatform", "NoSuchMethod", R"({"ID":1006})");
    HostMessages::Send("AndroidVSVistar", "ReceiveAndroidMsg", R"({"ID":1001,"Data":{"token":"older"}})");
    HostMessages::Send("AndroidVSVistar", "ReceiveAndroidMsg", R"({"ID":1003,"Data":{"sound":false}})");
    g.Frames(1);
    EXPECT_EQ(HostMessages::PendingCount(), 0u);
    EXPECT_TRUE(g.tw->log().Contains("NoSuchObject.ReceiveMsg (11 bytes) dropped: no active object"));
    EXPECT_TRUE(g.tw->log().Contains("CrossPlatform.NoSuchMethod (11 bytes) dropped: the object has no such method"));
    EXPECT_FALSE(EarthCore::token.has_value()) << "the older entry takes no token";
    EXPECT_FALSE(AudioManager::Instance->ClickSound);
    EXPECT_TRUE(g.tw->log().Contains("接收安卓消息："));

    // A host whose method throws: logged, and the view goes on.
    struct Throwing : HostBridge {
        void vistar3DSendMessage(const std::string&) override { throw std::runtime_error("host fell over"); }
    };
    HostBridge::Install(std::make_shared<Throwing>());
    CrossPlatform::Instance->BackToPlatform();
    EXPECT_TRUE(g.tw->log().ContainsError("vistar3DSendMessage BACK_VISTAR 失败：host fell over"));
    g.Frames(3);

    // No host at all: reaching it fails once with an error, SUCCESS fails with an error, and
    // BACK_VISTAR goes nowhere without a line beyond "退出".
    HostBridge::Install(nullptr);
    g.tw->log().Clear();
    CrossPlatform::Instance->LoadSuccess();
    EXPECT_TRUE(g.tw->log().ContainsError("连接安卓端失败："));
    EXPECT_TRUE(g.tw->log().ContainsError("vistar3DSendMessage SUCCESS 失败"));
    g.tw->log().Clear();
    ASSERT_TRUE(Succeeded(g.tw->Tap("UIMain/toolbar/btnBack")));
    EXPECT_TRUE(g.tw->log().Contains("退出"));
    for (const LogRecord& r : g.tw->log().Records()) EXPECT_NE(r.level, LogLevel::Error) << r.text;
    g.Frames(3);
}

}  // namespace
