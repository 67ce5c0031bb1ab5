// Replies that are too big or too slow, against fault servers on 127.0.0.1: the size limit
// stops a reply while it is read, the speed floor ends a drip-fed one, the whole-request limit
// an endless one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <sstream>
#include <vector>

#include "NetTestUtil.h"
#include "ServerProcess.h"
#include "app/content/EarthWebRequest.h"
#include "app/main/ViewSettings.h"
#include "engine/net/WebClient.h"
#include "engine/net/WebRequest.h"

using namespace engine;
using namespace net_test;

namespace {

// Serves /bytes?n=N (N bytes of 'x'; chunked, without a length, when chunked=1) and /drip
// (a byte every 100 ms, for ever), and counts the body bytes it managed to send.
struct LimitServer {
    LimitServer() {
        s.server.Get("/bytes", [this](const httplib::Request& req, httplib::Response& res) {
            const size_t n = std::stoull(req.get_param_value("n"));
            auto piece = [this, n](size_t offset, httplib::DataSink& sink) {
                static const std::string block(64 << 10, 'x');
                size_t len = std::min(block.size(), n - offset);
                if (!sink.write(block.data(), len)) return false;
                sent += len;
                return true;
            };
            if (req.get_param_value("chunked") == "1") {
                res.set_chunked_content_provider(
                    "application/json", [this, n, piece, offset = size_t(0)](size_t, httplib::DataSink& sink) mutable {
                        if (stopping || offset >= n) {
                            sink.done();
                            return true;
                        }
                        if (!piece(offset, sink)) return false;
                        offset += std::min<size_t>(64 << 10, n - offset);
                        return true;
                    });
            } else {
                res.set_content_provider(
                    n, "application/json",
                    [piece](size_t offset, size_t, httplib::DataSink& sink) { return piece(offset, sink); });
            }
        });
        s.server.Get("/drip", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
                if (stopping) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return sink.write("x", 1);
            });
        });
        s.Start();
    }
    ~LimitServer() { stopping = true; }
    std::string Url(size_t n, bool chunked) const {
        return s.base() + "/bytes?n=" + std::to_string(n) + (chunked ? "&chunked=1" : "");
    }

    std::atomic<bool> stopping{false};
    std::atomic<size_t> sent{0};
    FaultServer s;  // last: it stops, and its handlers end, before the fields they use go
};

// Runs `program url` and returns what it printed; false when it did not end with status 0.
bool RunProgram(const std::string& program, const std::string& url, std::string& out) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The text after "key: " on the first line that starts with it, or null.
std::optional<std::string> Field(const std::string& out, const std::string& key) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + ": ", 0) == 0) return line.substr(key.size() + 2);
    return std::nullopt;
}

TEST(ReplyLimits, AReplyOverItsLimitIsStoppedWhileItIsRead) {
    WebClient::Default().SetTimeouts({2.0, 5.0});
    LimitServer server;
    struct Case {
        const char* name;
        size_t size;
        bool chunked;
        bool ok;
    };
    const int64_t limit = 4096;
    const Case cases[] = {
        {"declared, at the limit", 4096, false, true},
        {"declared, one byte past it", 4097, false, false},
        {"without a length, at the limit", 4096, true, true},
        {"without a length, far past it", size_t(8) << 20, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.sent = 0;
        auto r = WebRequest::Get(server.Url(c.size, c.chunked));
        r->SetMaxBytes(limit);
        r->Send();
        ASSERT_TRUE(r->WaitForCompletion(10.0));
        if (c.ok) {
            EXPECT_EQ(r->result(), WebResult::Success) << r->error();
            EXPECT_EQ(r->text().size(), c.size);
            continue;
        }
        EXPECT_EQ(r->result(), WebResult::ConnectionError);
        EXPECT_EQ(r->error(), "Reply larger than the limit of 4096 bytes");
        EXPECT_TRUE(r->text().empty()) << "what came before the cut is not handed on";
        EXPECT_LE(r->downloadedBytes(), limit);
        if (!c.chunked) {
            EXPECT_EQ(r->downloadedBytes(), 0) << "a declared length is refused before the body";
        }
    }
    EXPECT_EQ(WebRequest::LimitError(int64_t(16) << 20), "Reply larger than the limit of 16 MB (16777216 bytes)");
}

// A 300 MB document without a length: the client stops at its document limit and fails the
// document with a line naming the limit, and its process never comes near holding the reply.
// The client runs in a process of its own (the probe), where nothing else counts to its peak.
TEST(ReplyLimits, AHugeDocumentEndsInAnErrorAndStaysOutOfMemory) {
    LimitServer server;
    const std::string url = server.Url(size_t(300) << 20, true);
    std::string out;
    ASSERT_TRUE(RunProgram(REPLY_MEMORY_PROBE, url, out)) << out;

    const std::string limit = WebRequest::LimitError(EarthWebRequest::kDocumentMaxBytes);
    EXPECT_EQ(Field(out, "error"), limit) << out;
    EXPECT_EQ(Field(out, "log"), "[SendGetRequest] HTTP 请求失败: " + url + ", 错误: " + limit) << out;
    EXPECT_LT(server.sent.load(), size_t(100) << 20) << "reading stopped at the limit";
    auto peak = Field(out, "peak_mb");
    ASSERT_TRUE(peak) << out;
    EXPECT_LT(std::stod(*peak), 200.0) << out;
}

// The stall timeout alone never ends a reply that drips a byte now and then; the speed floor
// does, and the whole-request limit ends one that keeps above the floor.
TEST(TransferSpeed, ADripFedReplyEndsAtTheFloorOrTheWholeRequestLimit) {
    LimitServer server;
    struct Case {
        const char* name;
        WebTimeouts timeouts;
        const char* error;  // part of the curl error; null: still running after 3 s
    };
    // The drip is 10 bytes a second. The stall windows leave room for a server thread that a
    // busy machine starves for a while: only the limit under test can end the transfer first.
    const Case cases[] = {
        {"stall timeout only", {2.0, 2.5, 1.0, 0.0}, nullptr},
        {"speed floor", {2.0, 1.0, 100.0, 0.0}, "too slow"},
        {"whole-request limit", {2.0, 2.5, 1.0, 1.0}, "timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebClient::Default().SetTimeouts(c.timeouts);
        auto r = WebRequest::Get(server.s.base() + "/drip");
        r->Send();
        const bool ended = r->WaitForCompletion(3.0);
        if (!c.error) {
            EXPECT_FALSE(ended) << r->error();
            EXPECT_GT(r->downloadedBytes(), 0) << "the drip did arrive";
            r->Abort();
            continue;
        }
        ASSERT_TRUE(ended);
        EXPECT_EQ(r->result(), WebResult::ConnectionError);
        EXPECT_NE(r->error().find(c.error), std::string::npos) << r->error();
    }
}

}  // namespace
