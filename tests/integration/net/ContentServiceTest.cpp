// The content service's own endpoints, over real HTTP against the real process.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "NetTestUtil.h"
#include "ServerProcess.h"
#include "engine/net/WebClient.h"
#include "engine/net/WebRequest.h"

using namespace engine;
using namespace net_test;
using nlohmann::json;

namespace {

// Sends real HTTP requests to a running server process and compares statuses, headers and bodies
// with the files in the source tree. The fixture starts one process for its whole suite and shares
// it through a static pointer, so its tests all talk to the same server. A request goes through
// Run, which sends it and waits; Post builds on Run, checks the status and parses the reply as
// JSON. The last test stands outside the fixture because it needs a process with its own content
// folder.
class ContentServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new ServerProcess({"--quiet"}); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    // A fatal failure here skips the test body, so a process that did not start shows up as such
    // and not as a row of timeouts.
    void SetUp() override { ASSERT_TRUE(server->running()); }

    // Blocks for up to five seconds. A timeout is recorded but not fatal, so the caller still gets
    // the same request back and goes on with its own checks.
    static std::shared_ptr<WebRequest> Run(std::shared_ptr<WebRequest> r) {
        r->Send();
        EXPECT_TRUE(r->WaitForCompletion(5.0)) << r->url();
        return r;
    }
    static json Post(const std::string& path, const WebForm& form, int expectedStatus = 200) {
        auto r = Run(WebRequest::Post(server->base() + path, form));
        EXPECT_EQ(r->responseCode(), expectedStatus) << path << " " << r->text();
        // The last argument turns parse exceptions off: a body that is not JSON gives a discarded
        // value, for which is_object() is false.
        return json::parse(r->text(), nullptr, false);
    }

    static ServerProcess* server;
};
ServerProcess* ContentServiceTest::server = nullptr;

TEST_F(ContentServiceTest, ServesTheFiveDocumentsAsPackaged) {
    for (const auto& doc : kDocuments) {
        auto r = Run(WebRequest::Get(server->base() + doc.path));
        EXPECT_EQ(r->result(), WebResult::Success) << doc.path << " " << r->error();
        // The body is compared with the file as text, so the same JSON with other spacing or key
        // order would fail.
        EXPECT_EQ(r->text(), ReadText(DocumentsDir() / doc.file)) << doc.path;
        EXPECT_EQ(r->GetResponseHeader("content-type"), "application/json; charset=utf-8");
    }
}

TEST_F(ContentServiceTest, AuthorisedEndpointsRefuseARequestWithoutAToken) {
    WebForm form;
    // One form serves all three paths: the first two fields are the switches, the last two belong
    // to the listening record.
    form.AddField("isOpenAcoustics", 1)
        .AddField("isOpenBackgroundSound", 1)
        .AddField("explainId", 1)
        .AddField("listeningDuration", 1);
    for (const char* path : {"/testqvrfour/explore/getEarthAcoustics", "/testqvrfour/explore/saveEarthAcoustics",
                             "/learning/earth/saveExploreEarthListeningRecord"}) {
        json reply = Post(path, form, 401);
        // Post has checked the HTTP status; this checks the copy of it inside the JSON. The
        // default 0 makes a missing field fail.
        EXPECT_EQ(reply.value("state", 0), 401) << path;
    }
    // A token with malformed switches is a bad request, not a change.
    auto bad = WebRequest::Post(server->base() + "/testqvrfour/explore/saveEarthAcoustics",
                                WebForm().AddField("isOpenAcoustics", "on").AddField("isOpenBackgroundSound", 1));
    // With a header present the answer has to come from the form check, where "on" stands in place
    // of a number.
    bad->SetRequestHeader("Authorization", "t");
    Run(bad);
    EXPECT_EQ(bad->responseCode(), 400);
}

TEST_F(ContentServiceTest, CategoryEndpointsAnswerFromTheCategoryFiles) {
    json page1 = Post("/learning/earth/getExploreContentByCategoey",
                      WebForm().AddField("categoryId", 3).AddField("page", 1).AddField("pageSize", 2));
    ASSERT_TRUE(page1.is_object());
    EXPECT_EQ(page1["state"], 200);
    const json& list = page1["content"]["EarthExplainList"];
    ASSERT_EQ(list.size(), 2u);
    // The paged answer joins the narration lines into one text.
    EXPECT_TRUE(list[0]["audioText"].is_string());
    // The expected values are read from the content file itself, so editing the content does not
    // break the test.
    json file = json::parse(ReadText(std::filesystem::path(GLOBE_TEST_SOURCE_DIR) /
                                     "content/streaming/getExploreContentByCategoey_3.json"));
    const json& all = file["content"]["EarthExplainList"];
    EXPECT_EQ(list[0]["name"], all[0]["name"]);
    // hasMore is a number, not a boolean. With a page size of 2, a category of three entries gives
    // 1 on page 1 and one of exactly two gives 0.
    EXPECT_EQ(page1["content"]["hasMore"], all.size() > 2 ? 1 : 0);

    // A well-formed id with no category is 404, while an id that is not a number is 400.
    EXPECT_EQ(Post("/learning/earth/getExploreContentByCategoey", WebForm().AddField("categoryId", 77), 404)["state"],
              404);
    EXPECT_EQ(Post("/learning/earth/getExploreContentByCategoey", WebForm().AddField("categoryId", "x"), 400)["state"],
              400);

    json categories = Post("/learning/earth/getCategoryList", WebForm());
    ASSERT_TRUE(categories["content"].is_array());
    // A lower bound, so that added categories do not break the test.
    EXPECT_GE(categories["content"].size(), 12u);

    json search = Post("/learning/earth/getExploreContentBySearch", WebForm().AddField("searchWord", "中国"));
    const json& groups = search["content"]["TypeList"];
    // The answer has one group for type 0 and one for type 1, in that order, and keeps both when
    // nothing matches, as the second search shows.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]["type"], 0);
    ASSERT_FALSE(groups[0]["EarthExplainList"].empty());
    EXPECT_EQ(groups[0]["EarthExplainList"][0]["name"], "中国");
    // Search leaves the narration as a list of lines, unlike the paged answer above, where it is
    // one string.
    EXPECT_TRUE(groups[0]["EarthExplainList"][0]["audioText"].is_array());
    EXPECT_EQ(groups[1]["type"], 1);
    json none = Post("/learning/earth/getExploreContentBySearch", WebForm().AddField("searchWord", "zzzz-none"));
    EXPECT_TRUE(none["content"]["TypeList"][0]["EarthExplainList"].empty());
    EXPECT_TRUE(none["content"]["TypeList"][1]["EarthExplainList"].empty());
}

TEST_F(ContentServiceTest, AudioStorageStreamsNarrationAndServesLyrics) {
    const std::filesystem::path dir = std::filesystem::path(GLOBE_TEST_SOURCE_DIR) / "content/audioAndlrc";
    auto lyric = Run(WebRequest::Get(server->base() + "/audioAndlrc/adeliqie_zh.lrc"));
    EXPECT_EQ(lyric->result(), WebResult::Success);
    EXPECT_EQ(lyric->text(), ReadText(dir / "adeliqie_zh.lrc"));

    std::string streamed;
    int chunks = 0;
    // The callback writes to the two locals above, which is why Run has to wait for the end before
    // they are read.
    auto audio = WebRequest::GetAudio(server->base() + "/audioAndlrc/adeliqie_zh.mp3",
                                      [&](std::span<const uint8_t> chunk, std::string&) {
                                          streamed.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
                                          ++chunks;
                                          return true;
                                      });
    Run(audio);
    EXPECT_EQ(audio->result(), WebResult::Success);
    EXPECT_EQ(audio->GetResponseHeader("Content-Type"), "audio/mpeg");
    EXPECT_EQ(streamed, ReadText(dir / "adeliqie_zh.mp3"));
    // How the body is split depends on the transport, so only the joined bytes and a minimum of
    // one chunk are fixed.
    EXPECT_GE(chunks, 1);
    EXPECT_TRUE(audio->text().empty());  // streamed, not kept
    EXPECT_EQ(audio->totalBytes(), int64_t(streamed.size()));

    auto missing = Run(WebRequest::Get(server->base() + "/audioAndlrc/none.mp3"));
    EXPECT_EQ(missing->result(), WebResult::ProtocolError);
    auto escape = Run(WebRequest::Get(server->base() + "/audioAndlrc/../documents/moon.json"));
    // The path climbs out of the audio folder. Any kind of failure will do here; no particular
    // status is required.
    EXPECT_NE(escape->result(), WebResult::Success);
}

TEST(ContentServiceFolders, MissingDocumentsAnswer404InTheEnvelope) {
    std::filesystem::path empty = std::filesystem::path(GLOBE_TEST_BINARY_DIR) / "test-tmp" / "net-empty-content";
    // Does nothing when the folder is left from an earlier run.
    std::filesystem::create_directories(empty);
    ServerProcess server({"--quiet", "--content", empty.string()});
    ASSERT_TRUE(server.running());
    auto r = WebRequest::Get(server.base() + kDocuments[0].path);
    r->Send();
    ASSERT_TRUE(r->WaitForCompletion(5.0));
    EXPECT_EQ(r->responseCode(), 404);
    EXPECT_EQ(json::parse(r->text(), nullptr, false).value("state", 0), 404);
}

}  // namespace
