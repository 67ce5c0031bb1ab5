// The main manager on the real globe scene: its creation, and the configuration routine
// against a fault-injecting content server on 127.0.0.1, each document falling back alone
// to its configuration text from the packaged catalog.
#include <gtest/gtest.h>
#include <httplib.h>

#include <array>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "app/AppComponents.h"
#include "app/assets/AAManager.h"
#include "app/content/EarthWebRequest.h"
#include "app/globe/EarthExtention.h"
#include "app/main/MainManager.h"
#include "app/main/ViewSettings.h"
#include "app/startup/HostBridge.h"
#include "engine/assets/Assets.h"
#include "engine/core/Time.h"
#include "engine/net/WebClient.h"
#include "engine/testing/TestWorld.h"
#include "tests/support/SceneLookups.h"

using namespace engine;

namespace {

struct Reply {
    Reply() = default;
    Reply(int s, std::string b, bool quiet) : status(s), body(std::move(b)), silent(quiet) {}
    static Reply Trickling() {
        Reply r;
        r.trickle = true;
        return r;
    }
    static Reply HeldUntilReleased(std::string body) {
        Reply r(200, std::move(body), false);
        r.held = true;
        return r;
    }
    int status = 200;
    std::string body;
    bool silent = false;   // accepts and never answers
    bool trickle = false;  // answers one byte a second, for ever
    bool held = false;     // answers once the server is released
};

// Answers each path as told; paths it was not told about get 404.
class ContentServer {
public:
    ContentServer() {
        _server.set_keep_alive_max_count(1);
        _server.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            Reply reply;
            {
                std::unique_lock<std::mutex> lock(_mutex);
                auto it = _replies.find(req.path);
                if (it == _replies.end()) {
                    res.status = 404;
                    return;
                }
                reply = it->second;
                if (reply.silent) {
                    _wake.wait_for(lock, std::chrono::seconds(10), [this] { return _stopping; });
                    return;
                }
                if (reply.held) {
                    _wake.wait_for(lock, std::chrono::seconds(30), [this] { return _stopping || _released; });
                    if (_stopping) return;
                }
            }
            if (reply.trickle) {
                res.set_chunked_content_provider("application/json", [this](size_t, httplib::DataSink& sink) {
                    std::unique_lock<std::mutex> lock(_mutex);
                    if (_wake.wait_for(lock, std::chrono::seconds(1), [this] { return _stopping; })) return false;
                    lock.unlock();
                    return sink.write(" ", 1);
                });
                return;
            }
            res.status = reply.status;
            res.set_content(reply.body, "application/json");
        });
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        for (int i = 0; i < 2000 && !_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ContentServer() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        _server.stop();
        _thread.join();
    }
    void Set(const std::string& path, Reply reply) {
        std::lock_guard<std::mutex> lock(_mutex);
        _replies[path] = std::move(reply);
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(_port); }
    // The held replies go out now.
    void Release() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _released = true;
        }
        _wake.notify_all();
    }

private:
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopping = false;
    bool _released = false;
    std::map<std::string, Reply> _replies;
};

const char* const kPaths[5] = {"/qvrmonew/explore/get3DList", "/qvrmonew/explore/getExploreContentKN",
                               "/qvrmonew/explore/getExploreContentSC", "/qvrmonew/explore/getExploreContentMOON",
                               "/qvrmonew/explore/getExploreContentLine"};

// Small documents that no configuration text resembles.
const std::string kServiceDocs[5] = {
    R"({"state": 200, "message": "ok", "content": [{"name": "服务端3D", "modelUrl": "MG_DGDS"}], "success": true})",
    R"({"state": 200, "content": [{"id": 1, "categoryName": "服务端KN"}]})",
    R"({"state": 200, "content": [{"id": 2, "categoryName": "服务端SC", "allData": [{"name": "x", "lat": "1", "lng": "2"}]}]})",
    R"({"state": 200, "name": "服务端月球"})",
    R"({"state": 200, "content": [{"id": 3, "lineName": "服务端路线", "state": 1}]})",
};

// A test world whose engine keeps this file's asset cache and gives up on a silent service
// quickly. The configuration deadline runs on the frame clock, which these tests step faster
// than real time; it is set far off, so that only the tests of the deadline meet it.
struct MainTestWorld : TestWorld {
    MainTestWorld() {
        Assets::SetCacheFolder(std::filesystem::path(GLOBE_TEST_BINARY_DIR) / "main-manager-test-cache");
        WebClient::Default().SetTimeouts({2.0, 0.4});
        ViewSettings::Current().configDeadline = 600.0;
    }
};

// The host bridge for one test: its words, and the desktop bridge back afterwards.
struct RecordedHost {
    RecordedHost() { HostBridge::Install(words); }
    ~RecordedHost() { HostBridge::Install(nullptr); }
    std::shared_ptr<RecordingHostBridge> words = std::make_shared<RecordingHostBridge>();
};

class MainManagerTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterAppComponents(); }

    // Loads the globe scene and runs frames until the routes document (the last one) is in;
    // configFrames counts them.
    MainManager* RunConfiguration(TestWorld& tw) {
        InstallWebPump(tw.world());
        EXPECT_TRUE(tw.LoadScene("Earth1.1")) << tw.log().Joined();
        MainManager* mm = MainManager::Instance;
        if (!mm) return nullptr;
        for (configFrames = 0; configFrames < 4000 && !mm->lineRoot.content; ++configFrames) {
            tw.Step();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        EXPECT_TRUE(mm->lineRoot.content.has_value()) << tw.log().Joined();
        return mm;
    }
    int configFrames = 0;

    // Which documents hold the service's version, by row.
    static std::array<bool, 5> FromService(const MainManager& mm) {
        auto first3D = [&] {
            return mm._3dRoot.content && !mm._3dRoot.content->empty() ? mm._3dRoot.content->front().name : std::nullopt;
        };
        auto firstCategory = [](const Entities::Root& r) {
            return r.content && !r.content->empty() ? r.content->front().categoryName : std::nullopt;
        };
        auto firstLine = [&] {
            return mm.lineRoot.content && !mm.lineRoot.content->empty() ? mm.lineRoot.content->front().lineName
                                                                        : std::nullopt;
        };
        return {first3D() == "服务端3D", firstCategory(mm.knRoot) == "服务端KN", firstCategory(mm.scRoot) == "服务端SC",
                mm.moon.name == "服务端月球", firstLine() == "服务端路线"};
    }

    // The documents as the packaged configuration texts decode.
    static void ExpectPackaged(const MainManager& mm, int row) {
        switch (row) {
            case 0:
                EXPECT_EQ(mm._3dRoot, AAManager::Get3DConfig().Value());
                break;
            case 1:
                EXPECT_EQ(mm.knRoot, AAManager::GetKNConfig().Value());
                break;
            case 2:
                EXPECT_EQ(mm.scRoot, AAManager::GetSCConfig().Value());
                break;
            case 3:
                EXPECT_EQ(mm.moon, AAManager::GetMoonConfig().Value());
                break;
            case 4: {
                auto h = Assets::LoadAsync<TextAsset>("getExploreContent_Line");
                EXPECT_EQ(mm.lineRoot, AAManager::GetLineConfig(h.WaitForCompletion()->text).Value());
                h.Release();
                break;
            }
        }
    }
};

TEST_F(MainManagerTest, CreationSetsTheFrameRateTheInstanceAndTheSpeedTable) {
    MainTestWorld tw;
    globe_test::RecordSceneLookups lookups;
    Application::targetFrameRate = -1;
    ASSERT_TRUE(tw.LoadScene("Earth1.1")) << tw.log().Joined();
    MainManager* mm = MainManager::Instance;
    ASSERT_NE(mm, nullptr);
    EXPECT_EQ(Application::targetFrameRate, 60);
    EXPECT_EQ(mm->gameObject()->name, "MainManager");
    EXPECT_NE(mm->aAManager.get(), nullptr);
    EXPECT_NE(mm->earthWebRequest.get(), nullptr);
    EXPECT_NE(mm->audioManager.get(), nullptr);

    // The same names and speeds, in the same order, as the default content set's own table.
    std::vector<std::pair<std::string, int32_t>> expected;
    std::ifstream table(std::string(GLOBE_TEST_SOURCE_DIR) + "/content/src/speed_names.tsv");
    std::string line;
    std::getline(table, line);  // the header
    while (std::getline(table, line))
        if (auto tab = line.find('\t'); tab != std::string::npos)
            expected.emplace_back(line.substr(0, tab), std::stoi(line.substr(tab + 1)));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(mm->dicSpeed, expected);
    EXPECT_EQ(mm->dicSpeed.front(), (std::pair<std::string, int32_t>{"孟加拉虎", 20}));
    EXPECT_EQ(mm->dicSpeed.back(), (std::pair<std::string, int32_t>{"尼亚加拉瀑布", 12}));
    EXPECT_EQ(mm->dicSpeed[42], (std::pair<std::string, int32_t>{"双峰骆驼", 5}));
    EXPECT_EQ(mm->dicSpeed[43], (std::pair<std::string, int32_t>{"爱因斯坦", 15}));
    EXPECT_EQ(mm->dicSpeed[44], (std::pair<std::string, int32_t>{"郑和", 4}));
    EXPECT_EQ(mm->dicSpeed[45], (std::pair<std::string, int32_t>{"孔子", 8}));
    EXPECT_EQ(mm->dicSpeed[46], (std::pair<std::string, int32_t>{"美式橄榄球", 10}));
    std::set<std::string> names;
    for (auto& [name, speed] : mm->dicSpeed) names.insert(name);
    EXPECT_EQ(names.size(), mm->dicSpeed.size()) << "every name once";
    int32_t speed = 0;
    EXPECT_TRUE(mm->TryGetSpeed("斑马", speed));
    EXPECT_EQ(speed, 36);
    EXPECT_FALSE(mm->TryGetSpeed("斑马 ", speed)) << "whole names, compared exactly";

    // Leaving the scene clears the instance, so a reloaded scene never sees a stale one.
    ASSERT_TRUE(tw.LoadScene("EmptyScene"));
    EXPECT_EQ(MainManager::Instance, nullptr);
}

TEST_F(MainManagerTest, WithNoServiceEveryDocumentComesFromItsConfigurationText) {
    MainTestWorld tw;
    globe_test::RecordSceneLookups lookups;
    // A port nothing listens on: every request is refused.
    ViewSettings::Current().contentBase = [] {
        ContentServer closed;
        return closed.Base();
    }();
    MainManager* mm = RunConfiguration(tw);
    ASSERT_NE(mm, nullptr);
    for (int row = 0; row < 5; ++row) ExpectPackaged(*mm, row);
    // The five refusals are taken together and the five texts load side by side: the start
    // waits a few frames once, not a few frames for each document in turn.
    EXPECT_LE(configFrames, 8);
    const LogCapture& log = tw.log();
    EXPECT_LT(log.IndexOf("InitConfig 开始"), log.IndexOf("开始请求 get3DList"));
    EXPECT_TRUE(log.ContainsError("get3DList 网络失败: "));
    EXPECT_TRUE(log.Contains("get3DList 协程返回, success1 = False"));
    EXPECT_FALSE(log.Contains("get3DList 网络成功"));
    ASSERT_TRUE(mm->txt3DHandle.IsValid());
    EXPECT_TRUE(mm->txtLineHandle.IsValid());
    EXPECT_EQ(Assets::ReferenceCount("getExploreContent_KN"), 1);
}

TEST_F(MainManagerTest, EachFailingDocumentFallsBackAloneAndTheOthersComeFromTheService) {
    struct Case {
        int row;
        Reply reply;
        bool fallsBack;
        std::vector<const char*> logged;  // the failure leaves an error line with one of these
    };
    const std::vector<Case> cases = {
        {0, {404, "not here", false}, true, {"HTTP 请求失败"}},
        {1, {500, R"({"state": 200})", false}, true, {"HTTP 请求失败"}},
        // Coordinates as numbers: the scenic document's exact decoding refuses them.
        {2,
         {200, R"({"state": 200, "content": [{"id": 2, "allData": [{"name": "x", "lat": 39.9}]}]})", false},
         true,
         {"JSON 解析失败"}},
        {3, {200, R"({"state": 500})", false}, true, {"业务错误，state=500"}},
        {4, {200, "<html>not json</html>", false}, true, {"JSON 解析失败", "响应格式异常"}},
        {0, {200, R"([{"state": 200}])", false}, true, {"JSON 解析失败", "响应格式异常"}},
        {1, {200, "", true}, true, {"HTTP 请求失败"}},
        // The knowledge document decodes converting, so a state given as text is still a success.
        {1, {200, R"({"state": "200", "content": [{"id": 1, "categoryName": "服务端KN"}]})", false}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + ": " + c.reply.body);
        ContentServer server;
        for (int row = 0; row < 5; ++row) server.Set(kPaths[row], {200, kServiceDocs[row], false});
        server.Set(kPaths[c.row], c.reply);
        MainTestWorld tw;
        ViewSettings::Current().contentBase = server.Base();
        globe_test::RecordSceneLookups lookups;
        MainManager* mm = RunConfiguration(tw);
        ASSERT_NE(mm, nullptr);
        std::array<bool, 5> fromService = FromService(*mm);
        for (int row = 0; row < 5; ++row) {
            bool expectService = row != c.row || !c.fallsBack;
            EXPECT_EQ(fromService[row], expectService) << "row " << row;
            if (!expectService) ExpectPackaged(*mm, row);
        }
        if (!c.logged.empty()) {
            bool found = false;
            for (const char* text : c.logged) found |= tw.log().ContainsError(text);
            EXPECT_TRUE(found) << tw.log().Joined();
        }
        bool firstFailed = c.row == 0 && c.fallsBack;
        EXPECT_EQ(tw.log().Contains("get3DList 协程返回, success1 = True"), !firstFailed);
        EXPECT_EQ(tw.log().Contains("get3DList 网络成功"), !firstFailed);
        // Only the failed row loaded its configuration text.
        EXPECT_EQ(Assets::ReferenceCount("getExploreContent_KN"), c.row == 1 && c.fallsBack ? 1 : 0);
        EXPECT_EQ(Assets::ReferenceCount("get3DList"), firstFailed ? 1 : 0);
    }
}

// A service that never answers, or answers a byte a second, holds the start for the one
// configuration deadline and no longer: every document then comes from its configuration text,
// falling back in row order, and the host still hears "SUCCESS".
TEST_F(MainManagerTest, ASlowServiceHoldsTheStartOnlyUntilTheDeadline) {
    for (bool trickle : {false, true}) {
        SCOPED_TRACE(trickle ? "one byte a second" : "silent");
        ContentServer server;
        for (const char* path : kPaths) server.Set(path, trickle ? Reply::Trickling() : Reply(200, "", true));
        RecordedHost host;
        MainTestWorld tw;
        ViewSettings::Current().contentBase = server.Base();
        ViewSettings::Current().configDeadline = 1.0;
        // Only the deadline can end these transfers: the stall time is a minute off.
        WebClient::Default().SetTimeouts({2.0, 60.0});
        globe_test::RecordSceneLookups lookups;
        MainManager* mm = RunConfiguration(tw);
        ASSERT_NE(mm, nullptr);
        // The frame clock's second is 60 frames; the scene's start and the five texts take a few.
        EXPECT_LE(configFrames, 60 + 30);

        const LogCapture& log = tw.log();
        int previous = -1;
        for (int row = 0; row < 5; ++row) {
            ExpectPackaged(*mm, row);
            int at = log.IndexOf("[SendGetRequest] HTTP 请求失败: " + server.Base() + kPaths[row] +
                                 ", 错误: no complete reply within the configuration deadline of 1 s");
            EXPECT_GT(at, previous) << "row " << row << "\n" << log.Joined();
            previous = at;
        }
        EXPECT_TRUE(log.Contains("InitConfig 截止时间 1 s 已到: 5 个文档改用配置文本"));
        EXPECT_TRUE(log.ContainsError("get3DList 网络失败: no complete reply within the configuration deadline"));
        EXPECT_TRUE(log.Contains("get3DList 协程返回, success1 = False"));

        for (int i = 0; i < 2000 && host.words->words.empty(); ++i) tw.Step();
        EXPECT_EQ(host.words->words, std::vector<std::string>{"SUCCESS"});
    }
}

// What the deadline decided stays decided: a document whose reply comes after it keeps its
// configuration text. The rows are taken in their order, whatever order their replies came in.
TEST_F(MainManagerTest, AReplyAfterTheDeadlineChangesNothing) {
    ContentServer server;
    for (int row = 0; row < 5; ++row) server.Set(kPaths[row], {200, kServiceDocs[row], false});
    server.Set(kPaths[2], Reply::HeldUntilReleased(kServiceDocs[2]));
    MainTestWorld tw;
    ViewSettings::Current().contentBase = server.Base();
    // Twenty seconds on the frame clock: time enough in real time for the other four replies.
    ViewSettings::Current().configDeadline = 20.0;
    WebClient::Default().SetTimeouts({2.0, 60.0});
    globe_test::RecordSceneLookups lookups;
    MainManager* mm = RunConfiguration(tw);
    ASSERT_NE(mm, nullptr);
    EXPECT_EQ(FromService(*mm), (std::array<bool, 5>{true, true, false, true, true}));
    ExpectPackaged(*mm, 2);

    const LogCapture& log = tw.log();
    const std::string scenic = server.Base() + kPaths[2];
    const int failed = log.IndexOf("[SendGetRequest] HTTP 请求失败: " + scenic +
                                   ", 错误: no complete reply within the configuration deadline of 20 s");
    ASSERT_GE(failed, 0) << log.Joined();
    EXPECT_TRUE(log.Contains("InitConfig 截止时间 20 s 已到: 1 个文档改用配置文本"));
    // The Moon document was in long before the scenic one gave up, and is taken after it.
    EXPECT_GT(log.IndexOf("[SendGetRequest] HTTP 请求成功: " + server.Base() + kPaths[3]), failed);
    EXPECT_LT(log.IndexOf("[SendGetRequest] 开始请求: " + server.Base() + kPaths[4]),
              log.IndexOf("[SendGetRequest] HTTP 请求成功: " + server.Base() + kPaths[0]))
        << "all five are asked for before the first reply is taken";

    const Entities::Root fallback = mm->scRoot;
    server.Release();
    for (int i = 0; i < 120; ++i) {
        tw.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(mm->scRoot, fallback);
    EXPECT_FALSE(log.Contains("[SendGetRequest] 业务成功 (state=200): " + scenic));
}

TEST_F(MainManagerTest, WithoutAWebClientTheConfigurationEndsWithAnErrorLine) {
    MainTestWorld tw;
    SceneObject* obj = tw.world().CreateObject("Main");
    auto* mm = obj->AddComponent<MainManager>();
    RoutineHandle r = mm->StartRoutine(mm->InitConfig());
    tw.Step(2);
    EXPECT_FALSE(r.IsRunning());
    EXPECT_TRUE(tw.log().ContainsError("earthWebRequest 为空！"));
    EXPECT_FALSE(tw.log().Contains("开始请求 get3DList"));
    EXPECT_FALSE(mm->knRoot.content.has_value());
}

TEST_F(MainManagerTest, TheGlobeHelpersFindCountriesInTheLiveControllersKnowledgeRecords) {
    TestWorld tw;
    EXPECT_EQ(EarthExtention::GetCountryList("m1"), nullptr);
    SceneObject* obj = tw.world().CreateObject("Main");
    auto* mm = obj->AddComponent<MainManager>();
    Entities::CountryList china;
    china.name = "中国";
    china.modelUrl = "m1";
    Entities::Content knowledge;
    knowledge.allCountryData = std::vector{Entities::AllCountryData{"亚洲", std::vector{china}}};
    mm->knRoot.content = std::vector{knowledge};
    const Entities::CountryList* hit = EarthExtention::GetCountryList("m1");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit, &mm->knRoot.content->front().allCountryData->front().countryList->front());
    EXPECT_EQ(EarthExtention::GetCountryList("m2"), nullptr);

    // A controller that is gone leaves no records behind.
    tw.world().Destroy(obj);
    tw.Step();
    EXPECT_EQ(MainManager::Instance, nullptr);
    EXPECT_EQ(EarthExtention::GetCountryList("m1"), nullptr);
}

TEST_F(MainManagerTest, ReleaseHandleReleasesEveryHandleOnce) {
    MainTestWorld tw;
    globe_test::RecordSceneLookups lookups;
    MainManager* mm = RunConfiguration(tw);
    ASSERT_NE(mm, nullptr);
    // Another holder of the same text keeps it referenced across both releases.
    auto other = Assets::LoadAsync<TextAsset>("getExploreContent_KN");
    EXPECT_EQ(Assets::ReferenceCount("getExploreContent_KN"), 2);
    mm->ReleaseHandle();
    mm->ReleaseHandle();
    EXPECT_EQ(Assets::ReferenceCount("getExploreContent_KN"), 1);
    EXPECT_EQ(Assets::ReferenceCount("get3DList"), 0);
    EXPECT_EQ(tw.log().CountContaining("释放资源"), 4) << "each call logs, and asks the asset loader too";
    other.Release();
}

}  // namespace
