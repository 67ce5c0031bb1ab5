// globe-content-server: the content service for development and tests. See README.md.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "server/ContentService.h"

namespace fs = std::filesystem;

#ifndef GLOBE_SERVER_SOURCE_ROOT
#define GLOBE_SERVER_SOURCE_ROOT ""
#endif

namespace {

void Usage() {
    std::puts(
        "usage: globe-content-server [--host ADDR] [--port N] [--content DIR] [--streaming DIR]\n"
        "                            [--audio DIR] [--catalog DIR] [--db FILE] [--quiet]\n"
        "  --host ADDR      address to bind (default 127.0.0.1)\n"
        "  --port N         port (default 8765; 0 picks a free one, printed on start)\n"
        "  --content DIR    the five documents (default: the packaged content/documents)\n"
        "  --streaming DIR  category files getExploreContentByCategoey_N.json (default content/streaming)\n"
        "  --audio DIR      audio storage, served under /audioAndlrc (default content/audioAndlrc)\n"
        "  --catalog DIR    remote catalog and bundles, served under /catalog; given again, a\n"
        "                   file is served from the first folder that has it\n"
        "  --db FILE        SQLite file for switches and listening records (default: in memory)\n"
        "  --quiet          no request lines on standard error");
}

// The packaged content: beside the installed program first, then the source tree it was built from.
fs::path DefaultContent(const char* sub) {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (fs::path dir : {exe.parent_path() / "content", exe.parent_path().parent_path() / "content"}) {
            if (fs::is_directory(dir / sub, ec)) return dir / sub;
        }
    }
    std::string root = GLOBE_SERVER_SOURCE_ROOT;
    if (!root.empty()) return fs::path(root) / "content" / sub;
    return fs::path("content") / sub;
}

}  // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1";
    int port = 8765;
    globe_server::ServiceOptions options;
    options.contentDir = DefaultContent("documents");
    options.streamingDir = DefaultContent("streaming");
    options.audioDir = DefaultContent("audioAndlrc");

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "globe-content-server: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--host")
            host = value();
        else if (a == "--port") {
            std::string v = value();
            char* end = nullptr;
            long p = std::strtol(v.c_str(), &end, 10);
            if (!end || *end || p < 0 || p > 65535) {
                std::fprintf(stderr, "globe-content-server: --port takes 0 to 65535\n");
                return 2;
            }
            port = int(p);
        } else if (a == "--content")
            options.contentDir = value();
        else if (a == "--streaming")
            options.streamingDir = value();
        else if (a == "--audio")
            options.audioDir = value();
        else if (a == "--catalog")
            options.catalogDirs.push_back(value());
        else if (a == "--db")
            options.dbFile = value();
        else if (a == "--quiet")
            options.logRequests = false;
        else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else {
            std::fprintf(stderr, "globe-content-server: unknown option %s\n", a.c_str());
            Usage();
            return 2;
        }
    }

    std::error_code ec;
    if (!fs::is_directory(options.contentDir, ec))
        std::fprintf(stderr, "globe-content-server: warning: no content folder %s\n", options.contentDir.c_str());

    // Signals are taken by one thread that stops the server; the pool threads never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    globe_server::ContentService service(options);
    std::string error;
    if (!service.Open(error)) {
        std::fprintf(stderr, "globe-content-server: %s\n", error.c_str());
        return 1;
    }
    httplib::Server server;
    // Replies are written in pieces; without this, each reply on a reused connection waits
    // out the peer's delayed acknowledgement.
    server.set_tcp_nodelay(true);
    // Idle kept-alive connections hold a worker each, and hold up a stop for as long.
    server.set_keep_alive_timeout(2);
    service.Mount(server);

    int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    if (bound < 0) {
        std::fprintf(stderr, "globe-content-server: cannot listen on %s:%d\n", host.c_str(), port);
        return 1;
    }
    std::printf("globe-content-server listening on http://%s:%d\n", host.c_str(), bound);
    std::fflush(stdout);

    std::atomic<bool> ended{false};
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        // stop() is ignored until the listening loop runs; a signal right after start waits for it.
        while (!ended && !server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server.stop();
    });
    bool ok = server.listen_after_bind();
    ended = true;
    // Wake the stopper when the server ended on its own.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return ok ? 0 : 1;
}
