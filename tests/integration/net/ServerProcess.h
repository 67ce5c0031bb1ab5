#pragma once
// Test servers on 127.0.0.1: the content service as a real process, a fault server with
// handlers of the test's own, and ports that refuse or never answer.
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/WebClient.h"

namespace net_test {

#ifdef GLOBE_CONTENT_SERVER
// globe-content-server started with `args` and --port 0; the port is read from its first line.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args, const std::filesystem::path& logFile = {}) {
        // Everything the child needs is made before fork: other threads may hold locks.
        std::vector<std::string> all = {GLOBE_CONTENT_SERVER, "--port", "0"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string log = logFile.empty() ? "/dev/null" : logFile.string();
        int out[2];
        if (pipe(out) != 0) return;
        _pid = fork();
        if (_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0) dup2(err, STDERR_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        char line[256] = {};
        if (f && std::fgets(line, sizeof line, f)) {
            std::string text = line;
            auto at = text.rfind(':');
            if (at != std::string::npos) _port = std::atoi(text.c_str() + at + 1);
        }
        if (f) std::fclose(f);
    }
    ~ServerProcess() {
        if (_pid <= 0) return;
        engine::WebClient::Default().CloseIdleConnections();
        kill(_pid, SIGTERM);
        // A connection kept alive by a client may hold the service's workers for a while.
        for (int i = 0; i < 50; ++i) {
            if (waitpid(_pid, nullptr, WNOHANG) == _pid) return;
            usleep(10000);
        }
        kill(_pid, SIGKILL);
        waitpid(_pid, nullptr, 0);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port() const { return _port; }
    bool running() const { return _port > 0; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(_port); }

private:
    pid_t _pid = -1;
    int _port = 0;
};
#endif

// An in-process cpp-httplib server on a free port; the test adds its routes before Start.
// Every request's method, path and Authorization header are recorded.
class FaultServer {
public:
    struct Seen {
        std::string method, path, authorization;
        bool hasAuthorization = false;
    };

    FaultServer() {
        server.set_tcp_nodelay(true);
        server.set_logger([this](const httplib::Request& req, const httplib::Response&) {
            std::lock_guard lock(_mutex);
            _seen.push_back(
                {req.method, req.path, req.get_header_value("Authorization"), req.has_header("Authorization")});
        });
    }
    ~FaultServer() {
        engine::WebClient::Default().CloseIdleConnections();
        Release();
        server.stop();
        if (_thread.joinable()) _thread.join();
    }
    void Start() {
        _port = server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { server.listen_after_bind(); });
        // stop() is ignored until the listening loop runs, so a quick test must not outrun it.
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A handler that holds its connection open without answering until the server ends.
    void Hang(const std::string& path) {
        server.Get(path, [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(_hangMutex);
            _hangCv.wait_for(lock, std::chrono::seconds(20), [this] { return _released; });
            res.set_content("{}", "application/json");
        });
    }
    void Release() {
        std::lock_guard lock(_hangMutex);
        _released = true;
        _hangCv.notify_all();
    }
    std::vector<Seen> Requests() {
        std::lock_guard lock(_mutex);
        return _seen;
    }
    int port() const { return _port; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(_port); }

    httplib::Server server;

private:
    std::thread _thread;
    int _port = 0;
    std::mutex _mutex;
    std::vector<Seen> _seen;
    std::mutex _hangMutex;
    std::condition_variable _hangCv;
    bool _released = false;
};

// A port with nothing listening on it: bound once to learn a free number, then closed.
inline int RefusedPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// A socket that listens and never accepts: connections complete in the kernel's backlog and
// then nothing is ever read or written.
class SilentPort {
public:
    SilentPort() {
        _fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(_fd, 16);
        socklen_t len = sizeof a;
        getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &len);
        _port = ntohs(a.sin_port);
    }
    ~SilentPort() { close(_fd); }
    int port() const { return _port; }

private:
    int _fd = -1;
    int _port = 0;
};

}  // namespace net_test
