// The player as a real process with a host program on its standard input: the host's JSON
// lines reach the view between frames, the view's words come back one a line on standard
// output (and nothing else does), and BACK_VISTAR ends the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

class HostedPlayer {
public:
    explicit HostedPlayer(std::vector<std::string> args, const fs::path& logFile) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        args.insert(args.begin(), GLOBE_PLAYER);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&_pid, GLOBE_PLAYER, &fa, nullptr, argv.data(), environ) != 0) _pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        _toPlayer = in[1];
        _reader = std::thread([this, fd = out[0]] {
            std::string line;
            char c;
            while (read(fd, &c, 1) == 1) {
                if (c != '\n') {
                    line.push_back(c);
                    continue;
                }
                std::lock_guard lock(_mutex);
                _lines.push_back(line);
                line.clear();
                _changed.notify_all();
            }
            close(fd);
        });
    }
    ~HostedPlayer() {
        if (_toPlayer >= 0) close(_toPlayer);
        if (_pid > 0 && _status < 0) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
        if (_reader.joinable()) _reader.join();
    }
    bool started() const { return _pid > 0; }
    void Send(const std::string& line) {
        const std::string l = line + "\n";
        ASSERT_EQ(write(_toPlayer, l.data(), l.size()), ssize_t(l.size()));
    }
    // Waits for a line on standard output that is exactly `word`.
    bool WaitFor(const std::string& word, std::chrono::seconds limit) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, limit, [&] {
            for (auto& l : _lines)
                if (l == word) return true;
            return false;
        });
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(_mutex);
        return _lines;
    }
    // The exit status, or -1 when it is still running after `limit`.
    int WaitExit(std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int st = 0;
            if (waitpid(_pid, &st, WNOHANG) == _pid) return _status = st;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    pid_t _pid = -1;
    int _toPlayer = -1;
    int _status = -1;
    std::thread _reader;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _lines;
};

std::string ReadAll(const fs::path& f) {
    std::ifstream in(f);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The players of these tests draw without multisampling: they are about the host's words, and a
// sanitized player drawing 4x samples on a software GL takes twice as long on a busy machine.
TEST(PlayerHost, MessagesOnStandardInputAndWordsOnStandardOutput) {
    const fs::path dir = fs::path(GLOBE_TEST_BINARY_DIR) / "player-host";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The back button, a while after the host has had its say.
    std::ofstream(dir / "back.txt") << "wait 12\ntap UIMain/toolbar/btnBack\nwait 2\n";
    HostedPlayer player({"--headless", "--msaa", "0", "--scene", "Earth1.1", "--host", "stdin", "--data-dir",
                         (dir / "writable").string(), "--script", (dir / "back.txt").string()},
                        dir / "log.txt");
    ASSERT_TRUE(player.started());
    ASSERT_TRUE(player.WaitFor("SUCCESS", std::chrono::seconds(60))) << ReadAll(dir / "log.txt");

    const std::vector<std::string> messages = {
        R"({"ID":1001,"Data":{"token":"player-secret-token"}})",
        R"({"ID":"1002","Data":{"bgm":false}})",
        R"({"ID":1003,"Data":{"sound":"True"}})",
        R"({"ID":1004,"Data":{"EarthRotate":true}})",
        R"({"ID":1007,"Data":null})",
        R"({"ID":1005})",
        "not json",
        R"({"ID":1002,"Data":{"bgm":"maybe"}})",
        std::string(300000, '{'),
    };
    for (const auto& m : messages) player.Send(m);

    ASSERT_TRUE(player.WaitFor("BACK_VISTAR", std::chrono::seconds(60))) << ReadAll(dir / "log.txt");
    const int status = player.WaitExit(std::chrono::seconds(30));
    ASSERT_NE(status, -1) << "BACK_VISTAR ends the run";
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(player.Lines(), (std::vector<std::string>{"SUCCESS", "BACK_VISTAR"}))
        << "standard output carries the words and nothing else";

    const std::string log = ReadAll(dir / "log.txt");
    EXPECT_EQ(Count(log, "接收客户端消息："), int(messages.size())) << log;
    EXPECT_EQ(Count(log, "客户端消息处理失败"), 3) << log;
    EXPECT_EQ(Count(log, "player-secret-token"), 0) << "the token never reaches the log";
    EXPECT_LT(log.find("接收客户端消息：{\"ID\":1004"), log.find("接收客户端消息：{\"ID\":1007")) << "in arrival order";
}

// A named pipe serves as the host's line too, and a host that closes it may open it again.
TEST(PlayerHost, MessagesFromANamedPipeAcrossTwoWriters) {
    const fs::path dir = fs::path(GLOBE_TEST_BINARY_DIR) / "player-host-pipe";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path fifo = dir / "host";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    HostedPlayer player({"--headless", "--msaa", "0", "--scene", "Earth1.1", "--frames", "900", "--host-pipe",
                         fifo.string(), "--data-dir", (dir / "writable").string()},
                        dir / "log.txt");
    ASSERT_TRUE(player.started());
    ASSERT_TRUE(player.WaitFor("SUCCESS", std::chrono::seconds(60))) << ReadAll(dir / "log.txt");
    // The globe keeps spinning, so frames keep coming and the counted ones end the run soon (a
    // still globe's player sleeps between its markers' steps).
    for (const char* m : {R"({"ID":1004,"Data":{"EarthRotate":true}})", R"({"ID":1003,"Data":{"sound":false}})"}) {
        std::ofstream writer(fifo);  // waits for the player's reader, as a host's writer does
        writer << m << "\n";
    }
    const int status = player.WaitExit(std::chrono::seconds(120));
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string log = ReadAll(dir / "log.txt");
    EXPECT_NE(log.find("接收客户端消息：{\"ID\":1004"), std::string::npos) << log;
    EXPECT_NE(log.find("接收客户端消息：{\"ID\":1003"), std::string::npos) << "the second writer is heard too";
    EXPECT_EQ(log.find("客户端消息处理失败"), std::string::npos) << log;
}

TEST(PlayerHost, WithoutAHostTheViewSaysSoAndRuns) {
    const fs::path dir = fs::path(GLOBE_TEST_BINARY_DIR) / "player-no-host";
    fs::remove_all(dir);
    fs::create_directories(dir);
    HostedPlayer player({"--headless", "--msaa", "0", "--fast", "--scene", "Earth1.1", "--frames", "400", "--data-dir",
                         (dir / "writable").string()},
                        dir / "log.txt");
    ASSERT_TRUE(player.started());
    const int status = player.WaitExit(std::chrono::seconds(120));
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string log = ReadAll(dir / "log.txt");
    EXPECT_NE(log.find("[error] 连接安卓端失败："), std::string::npos) << log;
    EXPECT_NE(log.find("[error] vistar3DSendMessage SUCCESS 失败"), std::string::npos) << log;

    // With no host app to close the view, the back button still ends the player.
    std::ofstream(dir / "back.txt") << "wait 6\ntap UIMain/toolbar/btnBack\nwait 60\n";
    HostedPlayer back({"--headless", "--msaa", "0", "--scene", "Earth1.1", "--data-dir", (dir / "writable").string(),
                       "--script", (dir / "back.txt").string()},
                      dir / "back-log.txt");
    ASSERT_TRUE(back.started());
    ASSERT_NE(back.WaitExit(std::chrono::seconds(45)), -1) << "the back button ends the run\n"
                                                           << ReadAll(dir / "back-log.txt");
}

}  // namespace
