#pragma once
// A real HTTP server on 127.0.0.1 for tests that need a content service: routes are set on
// `server` first, then Start() binds a free port and serves on a thread of its own until the
// object ends. Every path without a route answers 404, so the view falls back as it would.
//
//     globe_test::LocalService svc;
//     svc.server.Get("/path", [](const httplib::Request&, httplib::Response& res) { ... });
//     svc.Start();
//     ViewSettings::Current().contentBase = svc.Base();
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/net/WebClient.h"

namespace globe_test {

class LocalService {
public:
    httplib::Server server;

    LocalService() = default;
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;
    ~LocalService() {
        // The client's kept-alive connections would hold the server's threads at stop.
        engine::WebClient::Default().CloseIdleConnections();
        server.stop();
        if (_thread.joinable()) _thread.join();
    }

    void Start() {
        _port = server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(_port); }

private:
    std::thread _thread;
    int _port = 0;
};

}  // namespace globe_test
