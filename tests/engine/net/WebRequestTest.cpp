// WebRequest against real servers on 127.0.0.1, plain and TLS, and against local files.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/net/Network.h"
#include "engine/net/WebClient.h"
#include "engine/net/WebRequest.h"
#include "engine/testing/TestWorld.h"
#include "tests/integration/net/ServerProcess.h"

using namespace engine;
using net_test::FaultServer;

namespace {

// The tests share the process-wide WebClient::Default, so SetUp replaces whatever timeouts an
// earlier test left there. One second for connecting and for stalling lets a dead transfer fail
// well inside the five seconds that Run waits.
class WebRequestTest : public ::testing::Test {
protected:
    void SetUp() override { WebClient::Default().SetTimeouts({1.0, 1.0}); }
    // Sends the request, blocks until it completes and hands back the same pointer for chaining.
    // It uses EXPECT_TRUE because the ASSERT macros do not compile in a function that returns a
    // value.
    static std::shared_ptr<WebRequest> Run(std::shared_ptr<WebRequest> r) {
        r->Send();
        EXPECT_TRUE(r->WaitForCompletion(5.0)) << r->url();
        return r;
    }
};

TEST_F(WebRequestTest, GetAndPostCarryWhatTheyShould) {
    FaultServer s;
    s.server.Get("/text",
                 [](const httplib::Request&, httplib::Response& res) { res.set_content("你好", "text/plain"); });
    // The body claims state 200 while the status is 404: the result must follow the HTTP status,
    // not the content.
    s.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(R"({"state":200})", "application/json");
    });
    s.server.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/text"); });
    // Echoes content type, custom header, raw body and the decoded field, split by bars, so one
    // string shows both what was sent and how a server reads it.
    s.server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Content-Type") + "|" + req.get_header_value("X-Test") + "|" + req.body +
                            "|" + req.get_param_value("word"),
                        "text/plain");
    });
    s.Start();

    auto text = Run(WebRequest::Get(s.base() + "/text"));
    EXPECT_EQ(text->result(), WebResult::Success);
    EXPECT_EQ(text->responseCode(), 200);
    EXPECT_EQ(text->text(), "你好");
    EXPECT_EQ(text->method(), "GET");

    auto missing = Run(WebRequest::Get(s.base() + "/missing"));
    EXPECT_EQ(missing->result(), WebResult::ProtocolError);
    EXPECT_EQ(missing->responseCode(), 404);
    EXPECT_EQ(missing->error(), "HTTP/1.1 404 Not Found");

    // The redirect is followed within the one request, so the text is that of /text.
    auto moved = Run(WebRequest::Get(s.base() + "/moved"));
    EXPECT_EQ(moved->result(), WebResult::Success);
    EXPECT_EQ(moved->text(), "你好");

    auto post = WebRequest::Post(s.base() + "/echo", WebForm().AddField("word", "大 & =").AddField("n", 7));
    ASSERT_TRUE(post->SetRequestHeader("X-Test", "值 1"));
    Run(post);
    EXPECT_EQ(post->result(), WebResult::Success);
    EXPECT_EQ(post->text(), "application/x-www-form-urlencoded|值 1|word=%E5%A4%A7%20%26%20%3D&n=7|大 & =");
    // Upload size counts the encoded body, here 30 bytes, not the shorter unescaped text.
    EXPECT_EQ(post->uploadedBytes(), int64_t(std::string("word=%E5%A4%A7%20%26%20%3D&n=7").size()));

    // An empty form is still sent as a form: the content type is there, and the three bars have
    // nothing between them.
    auto emptyForm = Run(WebRequest::Post(s.base() + "/echo", WebForm()));
    EXPECT_EQ(emptyForm->text(), "application/x-www-form-urlencoded|||");
}

TEST_F(WebRequestTest, FailuresEndInAnErrorNeverInAWait) {
    FaultServer s;
    // Following this redirect would let a remote server make the client read a local file, so it
    // has to end as an error.
    s.server.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "file:///etc/hostname");
    });
    s.server.Get("/stall", [](const httplib::Request&, httplib::Response& res) {
        // Headers and a first byte, then nothing more.
        res.set_content_provider(1000, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
            // One of the 1000 promised bytes goes out, then the handler sleeps 1.5 s. That is
            // longer than the 1 s stall timeout, so the client has to give up first.
            if (offset == 0) return sink.write("x", 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            return false;
        });
    });
    s.Start();
    // Declared outside the loop so that the port stays held while its case runs.
    net_test::SilentPort silent;

    struct Case {
        const char* name;
        std::string url;
    } cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(net_test::RefusedPort()) + "/"},
        {"accepts and never answers", "http://127.0.0.1:" + std::to_string(silent.port()) + "/"},
        {"stalls after the first byte", s.base() + "/stall"},
        {"redirect to a local file", s.base() + "/to-file"},
        {"no scheme", "/qvrmonew/explore/get3DList"},
        {"other scheme", "ftp://127.0.0.1/x"},
        {"empty", ""},
        {"missing file", "file:///nonexistent/globe/none.json"},
    };
    for (const auto& c : cases) {
        auto r = WebRequest::Get(c.url);
        r->Send();
        // Even an empty or malformed URL fails after Send has returned, so a caller can handle
        // immediate and late failures in the same way.
        EXPECT_FALSE(r->IsDone()) << c.name << ": never completed inside Send";
        ASSERT_TRUE(r->WaitForCompletion(5.0)) << c.name;
        EXPECT_EQ(r->result(), WebResult::ConnectionError) << c.name;
        EXPECT_FALSE(r->error().empty()) << c.name;
    }
    // Failed transfers must also leave the shared client; a leftover here would upset later tests
    // that count active ones.
    EXPECT_EQ(WebClient::Default().ActiveCount(), 0);
}

TEST_F(WebRequestTest, ReadsLocalFiles) {
    std::filesystem::path dir = std::filesystem::path(GLOBE_TEST_BINARY_DIR) / "test-tmp" / "net-file";
    std::filesystem::create_directories(dir);
    // Binary mode keeps the newline as one byte on every platform, so the text can be compared
    // exactly. The name holds a space and non-ASCII characters, and goes into the file URL
    // unescaped.
    std::ofstream(dir / "大 熊猫.lrc", std::ios::binary) << "[00:01.00]你好\n";
    auto r = Run(WebRequest::Get("file://" + (dir / "大 熊猫.lrc").string()));
    EXPECT_EQ(r->result(), WebResult::Success) << r->error();
    EXPECT_EQ(r->text(), "[00:01.00]你好\n");
}

TEST_F(WebRequestTest, StreamedChunksArriveBeforeTheTransferEnds) {
    // Written by the chunk callback and read by the server's handler thread, hence atomic.
    std::atomic<bool> firstSeen{false};
    const std::string first(4000, 'a'), second(3000, 'b');
    FaultServer s;
    s.server.Get("/audio", [&](const httplib::Request&, httplib::Response& res) {
        // The declared length of 4000 + 3000 bytes is what lets the client report totalBytes and a
        // progress before the end.
        res.set_content_provider(first.size() + second.size(), "audio/mpeg",
                                 [&](size_t offset, size_t, httplib::DataSink& sink) {
                                     // The second part is held back until the client reports the
                                     // first, for about one second at most (500 waits of 2 ms), so
                                     // a client that buffers everything fails the test instead of
                                     // hanging it.
                                     if (offset == 0) return sink.write(first.data(), first.size());
                                     // The rest only once the client has seen the start.
                                     for (int i = 0; i < 500 && !firstSeen; ++i)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                     return sink.write(second.data(), second.size());
                                 });
    });
    s.Start();

    std::string received;
    float progressAtFirst = -1;
    // Declared before it is assigned because the callback captures it by reference and asks it for
    // its state while chunks arrive.
    std::shared_ptr<WebRequest> r;
    r = WebRequest::GetAudio(s.base() + "/audio", [&](std::span<const uint8_t> chunk, std::string&) {
        received.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        // The first 4000 bytes may come in several chunks, so this tests the running total.
        // Setting firstSeen lets the server go on and keeps the block from running twice.
        if (!firstSeen && received.size() >= first.size()) {
            EXPECT_FALSE(r->IsDone());
            progressAtFirst = r->downloadProgress();
            EXPECT_EQ(r->totalBytes(), int64_t(first.size() + second.size()));
            firstSeen = true;
        }
        return true;
    });
    Run(r);
    EXPECT_EQ(r->result(), WebResult::Success);
    EXPECT_EQ(received, first + second);
    // 4000 of 7000 bytes had arrived, a progress of about 0.571.
    EXPECT_NEAR(progressAtFirst, 4.0f / 7.0f, 0.01f);
    // Streamed bytes go to the callback and are not kept as text as well.
    EXPECT_TRUE(r->text().empty());
    EXPECT_FLOAT_EQ(r->GetDownloadStatus().Percent(), 1.0f);

    // Returning false stops the transfer, and the text put into error becomes the request's own
    // error.
    auto refused = WebRequest::GetAudio(s.base() + "/audio", [](std::span<const uint8_t>, std::string& error) {
        error = "not MPEG audio";
        return false;
    });
    // The server must not wait for this client, which never sets the flag itself.
    firstSeen = true;
    Run(refused);
    EXPECT_EQ(refused->result(), WebResult::DataProcessingError);
    EXPECT_EQ(refused->error(), "not MPEG audio");
}

TEST_F(WebRequestTest, TexturesGoThroughTheInstalledDecoder) {
    FaultServer s;
    // Returns the path as the body, so the URL picks what the decoder will see: /PNG yields the
    // bytes "PNG".
    s.server.Get("/(.*)", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.matches[1].str(), "image/png");
    });
    s.Start();
    // Without a decoder a texture request still succeeds, but gives raw bytes and no texture.
    auto plain = Run(WebRequest::GetTexture(s.base() + "/PNG"));
    EXPECT_EQ(plain->result(), WebResult::Success);
    EXPECT_FALSE(plain->hasTexture());
    EXPECT_EQ(plain->text(), "PNG");

    // The decoder is static and so applies to later texture requests until it is replaced. It
    // returns an untyped shared pointer, so texture<int>() must name the type that was really
    // stored.
    WebRequest::SetTextureDecoder([](std::span<const uint8_t> bytes, std::string& error) -> std::shared_ptr<void> {
        if (std::string(bytes.begin(), bytes.end()) != "PNG") {
            error = "not a PNG";
            return nullptr;
        }
        return std::make_shared<int>(42);
    });
    auto good = Run(WebRequest::GetTexture(s.base() + "/PNG"));
    auto bad = Run(WebRequest::GetTexture(s.base() + "/GIF"));
    // The same bytes that the decoder rejects pass through a plain Get, which does not consult it.
    auto text = Run(WebRequest::Get(s.base() + "/GIF"));
    // Removed before the checks, because a failing ASSERT_TRUE leaves the test at once and would
    // keep the decoder installed for others.
    WebRequest::SetTextureDecoder(nullptr);
    EXPECT_EQ(good->result(), WebResult::Success);
    ASSERT_TRUE(good->hasTexture());
    EXPECT_EQ(*good->texture<int>(), 42);
    EXPECT_EQ(bad->result(), WebResult::DataProcessingError);
    EXPECT_EQ(bad->error(), "not a PNG");
    EXPECT_EQ(text->result(), WebResult::Success);
}

TEST_F(WebRequestTest, TlsPeersAreVerified) {
    // Builds a self-signed certificate in memory, valid for one hour from now, so no key file is
    // needed.
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    // This name still belongs to the certificate and must not be freed on its own. Using it as the
    // issuer too is what makes the certificate self-signed.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    // Signing comes last because the signature covers the fields set above.
    X509_sign(cert, key, EVP_sha256());
    {
        // The inner block destroys the server before the key and certificate it was given are
        // freed below.
        httplib::SSLServer tls(cert, key);
        tls.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
        // Binding first makes the port known before the thread starts; listening blocks, so it
        // needs a thread of its own.
        int port = tls.bind_to_any_port("127.0.0.1");
        std::thread th([&] { tls.listen_after_bind(); });
        while (!tls.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        auto r = Run(WebRequest::Get("https://127.0.0.1:" + std::to_string(port) + "/"));
        // The client has not been told to trust this certificate, so the request must fail in the
        // handshake and hand over none of the body.
        EXPECT_EQ(r->result(), WebResult::ConnectionError);
        EXPECT_NE(r->error().find("certificate"), std::string::npos) << r->error();
        EXPECT_TRUE(r->text().empty());
        // Connections are closed before the stop so that one kept alive cannot delay the shutdown.
        // The join must follow, since destroying a joinable thread ends the program.
        WebClient::Default().CloseIdleConnections();
        tls.stop();
        th.join();
    }
    X509_free(cert);
    EVP_PKEY_free(key);
}

TEST_F(WebRequestTest, AbortAndReleaseInFlight) {
    FaultServer s;
    s.Hang("/hang");
    s.Start();
    int completions = 0;
    auto r = WebRequest::Get(s.base() + "/hang");
    r->SetOnComplete([&](WebRequest& done) {
        ++completions;
        EXPECT_EQ(done.result(), WebResult::ConnectionError);
    });
    r->Send();
    // Pumping once gets the transfer under way, so Abort acts on a running request rather than one
    // still waiting to start.
    WebClient::Default().Pump();
    r->Abort();
    EXPECT_TRUE(r->WaitForCompletion(1.0));
    EXPECT_EQ(r->error(), "Request aborted");
    // A further pump must not deliver the completion a second time.
    WebClient::Default().Pump();
    EXPECT_EQ(completions, 1);

    // Dropping the last reference ends the transfer; nothing is delivered afterwards.
    auto dropped = WebRequest::Get(s.base() + "/hang");
    // The handler holds no shared pointer to its own request; that would form a cycle, and the
    // reset below would not drop the last reference.
    dropped->SetOnComplete([&](WebRequest&) { ++completions; });
    dropped->Send();
    WebClient::Default().Pump();
    dropped.reset();
    EXPECT_EQ(WebClient::Default().ActiveCount(), 0);
    WebClient::Default().Pump();
    EXPECT_EQ(completions, 1);
    s.Release();
}

TEST_F(WebRequestTest, HeadersAreCheckedAndTheirValuesNeverLogged) {
    LogCapture log;
    auto r = WebRequest::Get("http://127.0.0.1/");
    EXPECT_FALSE(r->SetRequestHeader("Authorization", nullptr));
    // A line break in a value would start a second header, so the whole value is refused rather
    // than cut.
    EXPECT_FALSE(r->SetRequestHeader("Authorization", "hunter2\r\nX-Evil: 1"));
    EXPECT_FALSE(r->SetRequestHeader("Bad Name", "hunter2"));
    EXPECT_FALSE(r->SetRequestHeader("", "hunter2"));
    EXPECT_TRUE(r->SetRequestHeader("Authorization", "hunter2"));
    // Four refusals give four records; the accepted header adds none.
    EXPECT_EQ(log.Records().size(), 4u);
    EXPECT_TRUE(log.ContainsError("SetRequestHeader Authorization: value is null"));
    // A record may name the header, but its value stays out even when the call is refused.
    EXPECT_EQ(log.Joined().find("hunter2"), std::string::npos);
}

// A routine waits on a request like on any other operation; the pump runs in its frame phase.
class Fetcher : public Behaviour {
public:
    // The URL is taken by value so that the coroutine frame owns it; a reference could outlive the
    // temporary the caller passes.
    Routine Fetch(std::string url) {
        request = WebRequest::Get(std::move(url));
        request->Send();
        co_await request;
        resumedInFrame = Time::frameCount;
    }
    std::shared_ptr<WebRequest> request;
    // -1 means not resumed yet, which the test's loop uses as its signal to go on.
    int64_t resumedInFrame = -1;
};

TEST_F(WebRequestTest, RoutinesAwaitRequestsPumpedByTheFrame) {
    FaultServer s;
    s.server.Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    s.Start();
    TestWorld tw;
    // The loop below never pumps or waits on the client itself, so the request can finish only
    // through this pump, run by Step.
    InstallWebPump(tw.world());
    auto* f = tw.world().CreateObject("fetcher")->AddComponent<Fetcher>();
    f->StartRoutine(f->Fetch(s.base() + "/x"));
    // The short sleep gives the server thread time to answer; the limit of 5000 steps makes a
    // routine that never resumes fail instead of looping forever.
    for (int i = 0; i < 5000 && f->resumedInFrame < 0; ++i) {
        tw.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(f->resumedInFrame, 0);
    EXPECT_EQ(f->request->text(), "ok");
}

TEST(Network, ReachabilityCanBePinned) {
    Network::OverrideReachability(NetworkReachability::NotReachable);
    EXPECT_EQ(Network::Reachability(), NetworkReachability::NotReachable);
    // The override is static state, so leaving it set would affect later tests too.
    Network::ClearOverride();
    NetworkReachability real = Network::Reachability();
    // The real answer depends on the machine running the test, so either value is accepted.
    EXPECT_TRUE(real == NetworkReachability::NotReachable || real == NetworkReachability::ReachableViaLocalAreaNetwork);
}

}  // namespace
