// The content client against the real content service and against fault servers: every
// document fetched and decoded, every way one document can fail, the sound switches, the
// token rules.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "NetTestUtil.h"
#include "ServerProcess.h"
#include "app/content/EarthCore.h"
#include "app/main/ViewSettings.h"
#include "engine/net/WebClient.h"
#include "engine/net/WebRequest.h"
#include "tests/support/TokenForms.h"

using namespace engine;
using namespace net_test;

namespace {

// Runs the content client frame by frame in a test world, against the real service process or a
// FaultServer whose routes each test sets up. The address in ViewSettings and the token in
// EarthCore are shared state that the client works from, so a test sets them before it calls the
// client. FetchAll runs as a routine on the driver and records callbacks and decoding per
// document, while RunFor steps frames until a condition holds or time runs out. Many checks read
// the captured log, since its lines are part of what is tested.
class ContentClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallWebPump(tw.world());
        // Short timeouts keep the silent-server cases quick.
        WebClient::Default().SetTimeouts({1.0, 1.0});
        // The token is static, so one left by an earlier test would otherwise authorise requests
        // here.
        EarthCore::token.reset();
        client = tw.world().CreateObject("EarthWebRequest")->AddComponent<EarthWebRequest>();
        // The driver sits on an object of its own, so its routines keep running when a test
        // destroys the client's object.
        driver = tw.world().CreateObject("driver")->AddComponent<Driver>();
    }
    void TearDown() override { EarthCore::token.reset(); }

    Outcomes FetchAllFrom(const std::string& base) {
        ViewSettings::Current().contentBase = base;
        Outcomes out{};
        bool done = false;
        // The routine fills out and sets done through these pointers, and the frame loop below
        // ends as soon as done is set.
        driver->StartRoutine(FetchAll(&out, &done));
        EXPECT_TRUE(RunFor(tw, [&] { return done; })) << "the five fetches did not end";
        return out;
    }

    // Runs frames until a log line containing `text` appears.
    bool WaitForLog(const std::string& text, double seconds = 5.0) {
        // Returns false when the time is up. The whole captured log is searched, so a line from an
        // earlier step also counts unless the log was cleared.
        return RunFor(
            tw, [&] { return tw.log().Contains(text); }, seconds);
    }

    TestWorld tw;
    EarthWebRequest* client = nullptr;
    Driver* driver = nullptr;
};

// Serves the real documents; `fault` replaces the route of one of them.
void ServeDocuments(FaultServer& server, int faulty,
                    const std::function<void(FaultServer&, const std::string&)>& fault) {
    // The index is the document's place in kDocuments and in Outcomes, so faulty = 1 breaks the
    // document whose result is out[1].
    for (int i = 0; i < 5; ++i) {
        std::string path = kDocuments[i].path;
        if (i == faulty) {
            fault(server, path);
            // The faulty path must not get the normal route as well, or two handlers would compete
            // for it.
            continue;
        }
        std::string body = ReadText(DocumentsDir() / kDocuments[i].file);
        // The body is captured by value because the handler runs long after this loop step has
        // ended.
        server.server.Get(path, [body](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/json");
        });
    }
}

// Builds an installer and not a route, because the fault table is filled before any server exists.
// Status and body are copied into both lambdas for the same reason.
std::function<void(FaultServer&, const std::string&)> Reply(int status, std::string body) {
    return [status, body](FaultServer& s, const std::string& path) {
        s.server.Get(path, [status, body](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, "application/json");
        });
    };
}

struct FaultCase {
    // Becomes part of the generated test name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    std::function<void(FaultServer&, const std::string&)> install;
    bool reachesSuccessCallback;  // the reply passed the envelope and failed in decoding
    // An empty text asks only for some message, as for NeverAnswers, whose wording is left open.
    const char* errorText;        // the text given to onError: exact, or a prefix ending in ": "
    const char* logLine;          // an error line; {url} stands for the document's address
};

// A row's index is the first test parameter. The rows also fix the order of the client's checks:
// NotFound carries state 200 in its body and still fails, so the HTTP status comes before the
// envelope. An array is valid JSON but is reported as a parse failure, whereas an empty body is
// reported as a missing state.
const FaultCase kFaults[] = {
    {"NotFound", Reply(404, R"({"state":200})"), false, "HTTP/1.1 404 Not Found",
     "[SendGetRequest] HTTP 请求失败: {url}, 错误: HTTP/1.1 404 Not Found"},
    {"ServerError", Reply(500, "oops"), false, "HTTP/1.1 500 Internal Server Error",
     "[SendGetRequest] HTTP 请求失败: {url}, 错误: HTTP/1.1 500 Internal Server Error"},
    {"StateWithoutMessage", Reply(200, R"({"state":500})"), false, "业务错误，state=500",
     "[SendGetRequest] 业务失败 (state=500), url: {url}, 消息: 业务错误，state=500"},
    {"NotJson", Reply(200, "<html>busy</html>"), false,
     "JSON 解析失败: ", "[SendGetRequest] JSON 解析失败: {url}, 错误: "},
    {"JsonArray", Reply(200, R"([{"state":200}])"), false,
     "JSON 解析失败: ", "[SendGetRequest] JSON 解析失败: {url}, 错误: "},
    {"EmptyBody", Reply(200, ""), false, "响应格式异常，缺少 state 字段",
     "[SendGetRequest] 响应格式异常: {url}, 缺少 state 字段, 原始响应: "},
    {"NoState", Reply(200, R"({"message":"维护中","content":[]})"), false, "响应格式异常，缺少 state 字段",
     "[SendGetRequest] 响应格式异常: {url}, 缺少 state 字段, 原始响应: {\"message\":\"维护中\",\"content\":[]}"},
    // A content list given as an object, and a null for an integer: no document decodes this.
    {"DoesNotDecode", Reply(200, R"({"state":200,"explainId":null,"content":{"x":1}})"), true,
     "JSON 解析失败: ", "[SendGetRequest] JSON 解析失败: {url}, 错误: "},
    {"NeverAnswers", [](FaultServer& s, const std::string& path) { s.Hang(path); }, false, "",
     "[SendGetRequest] HTTP 请求失败: {url}, 错误: "},
};

// Puts the address in place of the first {url}, whose length is the 5 below. A line without the
// mark comes back unchanged.
std::string WithUrl(std::string line, const std::string& url) {
    auto at = line.find("{url}");
    if (at != std::string::npos) line.replace(at, 5, url);
    return line;
}

// The parameter is a pair: the row in kFaults, then the index of the document that fails.
class OneDocumentFails : public ContentClientTest, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(OneDocumentFails, OnlyThatDocumentTakesTheErrorPath) {
    const FaultCase& fault = kFaults[std::get<0>(GetParam())];
    const int faulty = std::get<1>(GetParam());
    FaultServer server;
    ServeDocuments(server, faulty, fault.install);
    server.Start();

    Outcomes out = FetchAllFrom(server.base());
    // Called once all outcomes are in, so a hanging route stays silent for longer than the
    // client's one-second timeouts.
    server.Release();

    for (int i = 0; i < 5; ++i) {
        const std::string url = server.base() + kDocuments[i].path;
        const Outcome& o = out[i];
        // The other four documents must be untouched: one success, no error and a decoded result,
        // whatever happened to the faulty one.
        if (i != faulty) {
            EXPECT_EQ(o.successes, 1) << i;
            EXPECT_EQ(o.errors, 0) << i << ": " << o.errorText;
            EXPECT_TRUE(o.decoded) << i;
            EXPECT_TRUE(tw.log().Contains("[SendGetRequest] 业务成功 (state=200): " + url)) << i;
            continue;
        }
        EXPECT_EQ(o.errors, 1);
        // Only DoesNotDecode gives both callbacks, one success and then one error, because its
        // envelope is fine and the content is not.
        EXPECT_EQ(o.successes, fault.reachesSuccessCallback ? 1 : 0);
        EXPECT_FALSE(o.decoded);
        std::string expected = fault.errorText;
        // Three ways to compare: "JSON 解析失败: " ends in a colon and a space, so it is matched as a
        // prefix and the parser's own words may follow; "业务错误，state=500" must match exactly; an
        // empty text accepts any message that is not empty.
        if (expected.ends_with(": "))
            EXPECT_TRUE(o.errorText.starts_with(expected)) << o.errorText;
        else if (!expected.empty())
            EXPECT_EQ(o.errorText, expected);
        else
            EXPECT_FALSE(o.errorText.empty());
        EXPECT_TRUE(tw.log().ContainsError(WithUrl(fault.logLine, url))) << tw.log().Joined();
        EXPECT_TRUE(tw.log().Contains("[SendGetRequest] 开始请求: " + url));
        // The success line is tolerated only for a reply that passed the envelope, since it may be
        // logged before decoding fails.
        EXPECT_FALSE(tw.log().Contains("[SendGetRequest] 业务成功 (state=200): " + url) &&
                     !fault.reachesSuccessCallback);
    }
}

// Nine faults times five documents give 45 tests. The range follows the size of kFaults, so a new
// row is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Faults, OneDocumentFails,
                         ::testing::Combine(::testing::Range(0, int(std::size(kFaults))), ::testing::Range(0, 5)),
                         [](const auto& info) {
                             // Gives names such as NotFound_doc0.
                             return std::string(kFaults[std::get<0>(info.param)].name) + "_doc" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST_F(ContentClientTest, AllFiveDocumentsFetchedFromTheServiceAndDecoded) {
    ServerProcess server({"--quiet"});
    ASSERT_TRUE(server.running());
    Outcomes out = FetchAllFrom(server.base());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(out[i].successes, 1) << i;
        EXPECT_EQ(out[i].errors, 0) << i << ": " << out[i].errorText;
        EXPECT_TRUE(out[i].decoded) << i;
        const std::string url = server.base() + kDocuments[i].path;
        // The log states the length in characters, so the file's size in bytes would not do as the
        // expected number.
        size_t chars = CharacterCountOf(ReadText(DocumentsDir() / kDocuments[i].file));
        EXPECT_TRUE(
            tw.log().Contains("[SendGetRequest] HTTP 请求成功: " + url + ", 响应长度: " + std::to_string(chars)));
    }
    EXPECT_FALSE(tw.log().ContainsError("[SendGetRequest]"));
}

TEST_F(ContentClientTest, EveryDocumentFailsOnceWhenThereIsNoService) {
    // Nothing listening, and no address set at all.
    for (std::string base : {"http://127.0.0.1:" + std::to_string(RefusedPort()), std::string()}) {
        // Both rounds log similar lines, so the log is emptied to let the count of five below
        // belong to this address alone.
        tw.log().Clear();
        Outcomes out = FetchAllFrom(base);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(out[i].errors, 1) << base << " " << i;
            EXPECT_EQ(out[i].successes, 0) << base << " " << i;
            EXPECT_FALSE(out[i].errorText.empty());
        }
        // With an empty base the logged address is just the path, so the same search works for
        // both rounds. Exactly five means one line per document, with no retry logged as a second
        // failure.
        EXPECT_EQ(tw.log().CountContaining("[SendGetRequest] HTTP 请求失败: " + base + "/qvrmonew/explore/"), 5)
            << base;
    }
}

TEST_F(ContentClientTest, StateGivenAsTextCountsAsSuccess) {
    std::string knowledge = ReadText(DocumentsDir() / "knowledge.json");
    auto at = knowledge.find("\"state\": 200");
    // The search depends on the spacing in the file. If that changes, the test stops here and does
    // not go on with an unedited document.
    ASSERT_NE(at, std::string::npos);
    // The 12 characters of "state": 200, quotes and space included, are replaced. Only the first
    // match is edited, and the rest of the document stays real so that it still decodes.
    knowledge.replace(at, 12, "\"state\": \"200\"");
    FaultServer server;
    ServeDocuments(server, 1, Reply(200, knowledge));
    server.Start();
    Outcomes out = FetchAllFrom(server.base());
    EXPECT_EQ(out[1].successes, 1);
    EXPECT_EQ(out[1].errors, 0) << out[1].errorText;
    EXPECT_TRUE(out[1].decoded);
    EXPECT_TRUE(tw.log().Contains("[SendGetRequest] 业务成功 (state=200): " + server.base() + kDocuments[1].path));
}

TEST_F(ContentClientTest, ADestroyedClientReportsNothing) {
    FaultServer server;
    // The first document never gets an answer, so a request is still open when the client goes.
    ServeDocuments(server, 0, [](FaultServer& s, const std::string& path) { s.Hang(path); });
    server.Start();
    ViewSettings::Current().contentBase = server.base();
    Outcomes out{};
    bool done = false;
    // FetchAllFrom would wait for the end, but here the client has to be destroyed in the middle.
    driver->StartRoutine(FetchAll(&out, &done));
    // A few frames let the fetches get going before the object is destroyed.
    tw.Step(3);
    Destroy(client->gameObject());
    // The routine must still end, or whoever waits for the fetches would wait forever once the
    // client is gone.
    ASSERT_TRUE(RunFor(
        tw, [&] { return done; }, 5.0));
    server.Release();
    for (const auto& o : out) EXPECT_EQ(o.successes + o.errors, 0);
    // The open request must leave the shared web client too, not just lose its callbacks.
    EXPECT_EQ(WebClient::Default().ActiveCount(), 0);
}

TEST_F(ContentClientTest, SoundSwitchesAreKeptPerTokenAndNeedAuthorization) {
    ServerProcess server({"--quiet"});
    ASSERT_TRUE(server.running());
    ViewSettings::Current().contentBase = server.base();
    const std::string getUrl = server.base() + "/testqvrfour/explore/getEarthAcoustics";
    const std::string saveUrl = server.base() + "/testqvrfour/explore/saveEarthAcoustics";

    // The value -1 is neither on nor off, so a switch that was never delivered cannot pass as one.
    int calls = 0, music = -1, click = -1;
    // Starts one fetch and runs frames until its callback comes. The counter is reset first, so
    // that an earlier call does not end the wait at once.
    auto fetch = [&] {
        calls = 0;
        client->getEarthAcoustics([&](int a, int b) {
            ++calls;
            music = a;
            click = b;
        });
        return RunFor(
            tw, [&] { return calls > 0; }, 5.0);
    };

    EarthCore::token = "token-A";
    client->saveEarthAcoustics(1, 0);
    // The save must have been answered before the fetch starts, or the two requests could overtake
    // each other.
    ASSERT_TRUE(WaitForLog("设置开关状态,url:" + saveUrl + ",isOpenAcoustics:1,isOpenBackgroundSound:0, 返回:"));
    ASSERT_TRUE(fetch());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(music, 1);
    EXPECT_EQ(click, 0);
    EXPECT_TRUE(tw.log().Contains("获取开关状态,url:" + getUrl + ",返回:"));

    // Another login has its own switches, both on until saved.
    EarthCore::token = "token-B";
    ASSERT_TRUE(fetch());
    EXPECT_EQ(music, 1);
    EXPECT_EQ(click, 1);

    // Without the header the service refuses and keeps what it had.
    WebForm form;
    form.AddField("isOpenAcoustics", 0).AddField("isOpenBackgroundSound", 1);
    // Sent without the client, which sends nothing while there is no token.
    auto anonymous = WebRequest::Post(saveUrl, form);
    anonymous->Send();
    ASSERT_TRUE(anonymous->WaitForCompletion(5.0));
    EXPECT_EQ(anonymous->responseCode(), 401);
    EXPECT_EQ(anonymous->result(), WebResult::ProtocolError);
    EarthCore::token = "token-A";
    ASSERT_TRUE(fetch());
    // The refused form held 0 and 1, the opposite of the stored 1 and 0, so a change by the
    // refused request would show in both values.
    EXPECT_EQ(music, 1);
    EXPECT_EQ(click, 0);
}

TEST_F(ContentClientTest, NothingIsSentBeforeATokenArrivesAndEachTokenIsSentAsItIs) {
    FaultServer server;
    std::string reply = R"({"state":200,"content":{"isOpenAcoustics":1,"isOpenBackgroundSound":0}})";
    // The handler reads reply by reference, which lets the last loop change the answer without a
    // new route.
    server.server.Post("/testqvrfour/explore/getEarthAcoustics", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(reply, "application/json");
    });
    // Handlers are tried in the order they were added, so this catch-all has to come after the
    // specific route.
    server.server.Post(
        ".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    server.Start();
    ViewSettings::Current().contentBase = server.base();

    int calls = 0;
    auto onSwitches = [&](int, int) { ++calls; };
    client->getEarthAcoustics(onSwitches);
    client->saveEarthAcoustics(0, 0);
    driver->StartRoutine(client->UploadExploreRecord_Request(3001, 10, 5));
    // The condition never holds, so this runs for the full 0.3 seconds and gives a request sent by
    // mistake time to arrive.
    RunFor(
        tw, [] { return false; }, 0.3);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(calls, 0);
    // One line for each of the three calls above, which shows that each was made and stopped at
    // the missing token.
    EXPECT_EQ(tw.log().CountContaining("SetRequestHeader Authorization: value is null"), 3);
    EXPECT_FALSE(tw.log().Contains("获取开关状态"));
    EXPECT_FALSE(tw.log().Contains("设置开关状态"));
    EXPECT_FALSE(tw.log().Contains("音频上报"));

    for (std::string token : {"first token", "第二个 token"}) {
        EarthCore::token = token;
        calls = 0;
        client->getEarthAcoustics(onSwitches);
        ASSERT_TRUE(RunFor(
            tw, [&] { return calls == 1; }, 5.0));
        auto seen = server.Requests();
        ASSERT_FALSE(seen.empty());
        EXPECT_TRUE(seen.back().hasAuthorization);
        // The header must equal the token exactly, with its space and its non-ASCII characters
        // neither trimmed nor encoded. The last request is the one just made, as the list also
        // holds earlier ones.
        EXPECT_EQ(seen.back().authorization, token);
    }

    // Replies that cannot be read leave the switches alone: no callback, an error line.
    for (std::string bad : {"not json", R"({"content":{"isOpenAcoustics":1}})",
                            R"({"content":{"isOpenAcoustics":"1","isOpenBackgroundSound":0}})", R"([1,0])"}) {
        // In turn: no JSON at all, one switch missing, a switch given as text, and an array where
        // an object is expected.
        reply = bad;
        calls = 0;
        tw.log().Clear();
        client->getEarthAcoustics(onSwitches);
        ASSERT_TRUE(WaitForLog("获取开关状态,url:")) << bad;
        // Two more frames after the log line, so that a callback arriving late would still be
        // counted.
        tw.Step(2);
        EXPECT_EQ(calls, 0) << bad;
        EXPECT_TRUE(tw.log().ContainsError("获取开关状态失败")) << bad;
    }
}

TEST_F(ContentClientTest, ListeningRecordsAreStored) {
    std::filesystem::path dir = std::filesystem::path(GLOBE_TEST_BINARY_DIR) / "test-tmp" / "net-records";
    // Rows left from an earlier run would break the exact count below.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string db = (dir / "service.sqlite").string();
    ServerProcess server({"--quiet", "--db", db});
    ASSERT_TRUE(server.running());
    ViewSettings::Current().contentBase = server.base();
    EarthCore::token = "token-record";

    // The two entry points are tried side by side: this one is simply called, while the next
    // returns a routine that the driver has to run.
    client->UploadExploreRecord(3001, 12, 7);
    driver->StartRoutine(client->UploadExploreRecord_Request(3002, 12, 7));
    // Both replies must be logged before the database is opened, since only then has the service
    // answered both uploads.
    ASSERT_TRUE(RunFor(
        tw, [&] { return tw.log().CountContaining("返回:") == 2; }, 5.0));
    const std::string url = server.base() + "/learning/earth/saveExploreEarthListeningRecord";
    EXPECT_TRUE(tw.log().Contains("音频上报,url:" + url + ",explainId:3002,duration:12,durationEn:7返回:"));

    sqlite3* handle = nullptr;
    // Opened read-only because the service process is still running and has the same file in use.
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(handle, "SELECT explainId, listeningDuration, listeningDurationEn FROM listening_records", -1,
                       &st, nullptr);
    std::vector<std::array<int, 3>> rows;
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.push_back({sqlite3_column_int(st, 0), sqlite3_column_int(st, 1), sqlite3_column_int(st, 2)});
    // The statement goes first: sqlite3_close refuses to close a connection that still has one
    // open.
    sqlite3_finalize(st);
    sqlite3_close(handle);
    // The two uploads run at the same time, so the order of their rows is not fixed.
    std::sort(rows.begin(), rows.end());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::array<int, 3>{3001, 12, 7}));
    EXPECT_EQ(rows[1], (std::array<int, 3>{3002, 12, 7}));
}

TEST_F(ContentClientTest, TheTokenIsInNoLogLineOfAWholeSession) {
    const std::string token = "Bearer s3cr3t-7f2c9a";
    EarthCore::token = token;
    // A service that echoes the header back into its replies, its failures included.
    FaultServer echo;
    auto echoed = [](const httplib::Request& req) { return req.get_header_value("Authorization"); };
    echo.server.Post(
        "/testqvrfour/explore/getEarthAcoustics", [&](const httplib::Request& req, httplib::Response& res) {
            // The second switch is left out, which sends the reply down the client's failure path
            // with the token inside it.
            res.set_content(R"({"state":200,"message":")" + echoed(req) + R"(","content":{"isOpenAcoustics":1}})",
                            "application/json");
        });
    echo.server.Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
        res.set_content("saved for " + echoed(req), "text/plain");
    });
    // A business error whose message carries the token, so the token reaches the client's error
    // text as well.
    ServeDocuments(echo, 0, Reply(200, R"({"state":403,"message":"token )" + token + R"( expired"})"));
    echo.Start();

    Outcomes out = FetchAllFrom(echo.base());
    EXPECT_EQ(out[0].errors, 1);
    client->getEarthAcoustics([](int, int) {});
    client->saveEarthAcoustics(1, 1);
    driver->StartRoutine(client->UploadExploreRecord_Request(1, 2, 3));
    // All three lines must be there before the address changes, so that each kind of echoed reply
    // has been logged.
    ASSERT_TRUE(RunFor(tw, [&] {
        return tw.log().Contains("获取开关状态失败") && tw.log().Contains("设置开关状态") &&
               tw.log().Contains("音频上报");
    }));

    ServerProcess real({"--quiet"});
    ASSERT_TRUE(real.running());
    Outcomes fromService = FetchAllFrom(real.base());
    EXPECT_TRUE(fromService[4].decoded);
    int calls = 0;
    client->getEarthAcoustics([&](int, int) { ++calls; });
    client->saveEarthAcoustics(0, 1);
    // The log is not cleared in this test, so the save to the echo server still counts as the
    // first of the two lines.
    ASSERT_TRUE(RunFor(tw, [&] { return calls == 1 && tw.log().CountContaining("设置开关状态") == 2; }));

    for (const auto& record : tw.log().Records()) {
        EXPECT_EQ(record.text.find(token), std::string::npos) << record.text;
        // The core of the token is searched for on its own, since hiding just the "Bearer " part
        // would pass the check above.
        EXPECT_EQ(record.text.find("s3cr3t"), std::string::npos) << record.text;
    }
}

TEST_F(ContentClientTest, TheTokenIsInNoLogLineHoweverTheServiceEchoesIt) {
    // The service answers every request with the text `echo` holds: the token in one form.
    FaultServer echo;
    std::mutex mutex;
    std::string echoed;
    auto reply = [&](const std::string& before, const std::string& after) {
        // The two text parts are copied because they are gone once reply returns, while the lock
        // and the echoed text are shared by reference with the test.
        return [&, before, after](const httplib::Request&, httplib::Response& res) {
            // Handlers run on the server's threads while the test changes the text between rounds.
            std::lock_guard lock(mutex);
            res.set_content(before + echoed + after, "application/json");
        };
    };
    echo.server.Post("/testqvrfour/explore/getEarthAcoustics",
                     reply(R"({"state":200,"message":"token )", R"( ok","content":{"isOpenAcoustics":1}})"));
    echo.server.Post("/testqvrfour/explore/saveEarthAcoustics", reply("saved for ", ""));
    echo.server.Get(kDocuments[0].path, reply(R"({"state":403,"message":"token )", R"( expired"})"));
    // A reply without a state, so the raw body goes into the error line, not just a message taken
    // from it.
    echo.server.Get(kDocuments[1].path, reply(R"({"message":"no state for )", R"("})"));
    echo.Start();
    ViewSettings::Current().contentBase = echo.base();

    for (const std::string& token : test_support::kTokenShapes) {
        EarthCore::token = token;
        for (const auto& [name, form] : test_support::Encodings(token)) {
            SCOPED_TRACE(token + " / " + name);
            {
                std::lock_guard lock(mutex);
                echoed = form;
            }
            // The waits and checks below look for the same words in every round, so lines from the
            // last form must be gone.
            tw.log().Clear();
            int errors = 0;
            client->getEarthAcoustics([](int, int) {});
            client->saveEarthAcoustics(1, 0);
            // No success callback is given: both documents are answered with replies that must end
            // in an error.
            client->GetRequest(echo.base() + kDocuments[0].path, nullptr, [&](const std::string&) { ++errors; });
            client->GetRequest(echo.base() + kDocuments[1].path, nullptr, [&](const std::string&) { ++errors; });
            ASSERT_TRUE(RunFor(tw, [&] {
                return errors == 2 && tw.log().Contains("获取开关状态,url:") && tw.log().Contains("设置开关状态");
            }));
            // A raw quote breaks the JSON: the reply is then shown as it came, token hidden.
            EXPECT_TRUE(tw.log().ContainsError("token *** expired")) << tw.log().Joined();
            EXPECT_TRUE(tw.log().Contains("saved for ***")) << tw.log().Joined();
            // Every encoding is looked for, not only the one echoed this time, because the client
            // might log the token in another form than it received.
            for (const auto& record : tw.log().Records())
                for (const auto& [other, shown] : test_support::Encodings(token))
                    EXPECT_EQ(record.text.find(shown), std::string::npos) << other << ": " << record.text;
        }
    }
    // Hiding follows the current token: once a new one is set, Redact gives the old text back
    // unchanged.
    EarthCore::token = "the next token";
    EXPECT_EQ(Log::Redact(test_support::kTokenShapes.back()), test_support::kTokenShapes.back())
        << "a replaced token is no longer hidden";
}

TEST_F(ContentClientTest, RepliesAreLoggedAsShortExcerptsWithTheirSize) {
    // Documents have a size limit of their own; whether a reply reaches the excerpt or ends in
    // that limit's error, no line about it is long.
    for (size_t size : {size_t(1) << 20, size_t(50) << 20}) {
        SCOPED_TRACE(size);
        // The tag takes 6 bytes, so the body is exactly size bytes long, which the size note below
        // relies on.
        const std::string body = "<html>" + std::string(size - 6, 'x');
        // The text inside is size - 30 bytes long, so its own size note differs from that of the
        // two plain bodies.
        const std::string message = R"({"state":500,"message":")" + std::string(size - 30, 'y') + R"("})";
        FaultServer server;
        server.server.Get(kDocuments[0].path,
                          [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "text/html"); });
        server.server.Get(kDocuments[1].path, [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(message, "application/json");
        });
        server.server.Post(
            ".*", [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "text/plain"); });
        server.Start();
        EarthCore::token = "token-excerpt";
        tw.log().Clear();
        std::vector<std::string> errors;
        for (int doc : {0, 1})
            client->GetRequest(server.base() + kDocuments[doc].path, nullptr,
                               [&](const std::string& e) { errors.push_back(e); });
        ViewSettings::Current().contentBase = server.base();
        client->saveEarthAcoustics(1, 1);
        // Longer than the usual wait, because the second round moves bodies of about 50 MiB.
        ASSERT_TRUE(RunFor(
            tw, [&] { return errors.size() == 2 && tw.log().Contains("设置开关状态"); }, 30.0));
        for (const auto& record : tw.log().Records())
            EXPECT_LT(record.text.size(), 1000u) << record.text.substr(0, 400);
        // The error text handed to a callback is held to the same limit as the log lines.
        for (const std::string& e : errors) EXPECT_LT(e.size(), 1000u) << "callers log what they are given";
        const std::string sizeNote = "共 " + std::to_string(size) + " 字节";
        // Only the 1 MiB round has a fixed outcome. The larger one may end in the size limit's
        // error, so there just the line lengths are checked.
        if (size == (size_t(1) << 20)) {
            EXPECT_TRUE(tw.log().ContainsError("原始响应: <html>xxx")) << tw.log().Joined();
            EXPECT_TRUE(tw.log().ContainsError("消息: yyy")) << tw.log().Joined();
            // Two bodies have exactly this size, the HTML document and the reply to the save, so
            // the first round expects "共 1048576 字节" twice.
            EXPECT_EQ(tw.log().CountContaining(sizeNote), 2) << tw.log().Joined();
        }
    }
}

TEST_F(ContentClientTest, AReplyWithAForgedLineStaysOneEvent) {
    // Looks like the start of a real log line, so a line break printed in front of it would make
    // one reply look like two events.
    const std::string forged = "2026-01-01 00:00:00.000 加载完成 FORGED-LINE";
    FaultServer server;
    // The line breaks come raw in a body, and JSON-escaped inside a service message.
    server.server.Get("/no-state", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}\n" + forged + "\r\n", "application/json");
    });
    server.server.Get("/message", [&](const httplib::Request&, httplib::Response& res) {
        // In a raw string \n stays a backslash and a letter, so the breaks and the escape
        // character appear only once the client has parsed the JSON.
        res.set_content(R"({"state":500,"message":"busy\n)" + forged + R"(\r\u001b[2K"})", "application/json");
    });
    server.server.Get("/not-json", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("busy\n" + forged + "\n", "text/plain");
    });
    server.server.Post(
        ".*", [&](const httplib::Request&, httplib::Response& res) { res.set_content("ok\n" + forged, "text/plain"); });
    server.Start();
    ViewSettings::Current().contentBase = server.base();
    EarthCore::token = "token-forged";

    std::vector<std::string> errors;
    for (const char* path : {"/no-state", "/message", "/not-json"})
        client->GetRequest(server.base() + path, nullptr, [&](const std::string& e) { errors.push_back(e); });
    client->saveEarthAcoustics(0, 0);
    ASSERT_TRUE(RunFor(tw, [&] { return errors.size() == 3 && tw.log().Contains("设置开关状态"); }));

    // One for each of the three documents and one for the save: the forged text is kept, but
    // inside the record of the reply that brought it.
    EXPECT_EQ(tw.log().CountContaining("FORGED-LINE"), 4) << tw.log().Joined();
    for (const auto& record : tw.log().Records()) {
        EXPECT_EQ(record.text.find_first_of("\n\r\x1b"), std::string::npos) << record.text;
        // Searching backwards from position 0 can match only at the start, so this asks that no
        // record begins with the forged text.
        EXPECT_NE(record.text.rfind(forged, 0), 0u) << record.text;
    }
    // Callers may log these texts themselves, so the control characters must be gone here as well.
    for (const std::string& e : errors) EXPECT_EQ(e.find_first_of("\n\r\x1b"), std::string::npos) << e;
}

}  // namespace
