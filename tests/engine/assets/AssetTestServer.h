#pragma once
// A real HTTP server on 127.0.0.1 that serves a folder, for the catalog's remote side. Faults
// are switched per path: a changed byte, a missing file, a slow trickle, silence, or a reply
// that runs on past the file without a length.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace assets_test {

enum class Fault { None, FlipByte, Truncate, NotFound, ServerError, Trickle, Oversize };

class FolderServer {
public:
    explicit FolderServer(std::filesystem::path folder) : _folder(std::move(folder)) {
        // One request per connection: a client's idle keep-alive connection would otherwise hold
        // the server's stop for its whole timeout.
        _server.set_keep_alive_max_count(1);
        _server.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        for (int i = 0; i < 2000 && !_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FolderServer() {
        _server.stop();
        if (_thread.joinable()) _thread.join();
    }
    FolderServer(const FolderServer&) = delete;
    FolderServer& operator=(const FolderServer&) = delete;

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(_port); }
    int Port() const { return _port; }

    void SetFolder(std::filesystem::path folder) {
        std::lock_guard<std::mutex> lock(_mutex);
        _folder = std::move(folder);
    }
    // `path` is the request path without the leading slash ("catalog.json", "x.bundle").
    void SetFault(const std::string& path, Fault fault) {
        std::lock_guard<std::mutex> lock(_mutex);
        _faults[path] = fault;
    }
    void ClearFaults() {
        std::lock_guard<std::mutex> lock(_mutex);
        _faults.clear();
    }
    int Requests(const std::string& path) const {
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = _counts.find(path);
        return it == _counts.end() ? 0 : it->second;
    }
    int TotalRequests() const { return _total; }

private:
    void Serve(const httplib::Request& req, httplib::Response& res) {
        std::string path = req.matches[1];
        Fault fault = Fault::None;
        std::filesystem::path folder;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            ++_counts[path];
            ++_total;
            if (auto it = _faults.find(path); it != _faults.end()) fault = it->second;
            folder = _folder;
        }
        if (fault == Fault::NotFound || path.find("..") != std::string::npos) {
            res.status = 404;
            return;
        }
        if (fault == Fault::ServerError) {
            res.status = 500;
            return;
        }
        std::ifstream in(folder / path, std::ios::binary);
        if (!in) {
            res.status = 404;
            return;
        }
        auto body =
            std::make_shared<std::string>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (fault == Fault::FlipByte && !body->empty()) (*body)[body->size() / 2] ^= 0x5a;
        if (fault == Fault::Truncate) body->resize(body->size() / 2);
        if (fault == Fault::Trickle) {
            // Small pieces with pauses: the client sees the transfer over many frames.
            res.set_content_provider(body->size(), "application/octet-stream",
                                     [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                         size_t n = std::min<size_t>(length, 1024);
                                         std::this_thread::sleep_for(std::chrono::milliseconds(4));
                                         sink.write(body->data() + offset, n);
                                         return true;
                                     });
            return;
        }
        if (fault == Fault::Oversize) {
            // The file, then 5 MB more, chunked: only a limit on what is read stops it.
            body->append(size_t(5) << 20, '\0');
            res.set_chunked_content_provider("application/octet-stream",
                                             [body, offset = size_t(0)](size_t, httplib::DataSink& sink) mutable {
                                                 if (offset >= body->size()) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 size_t n = std::min<size_t>(body->size() - offset, 64 << 10);
                                                 if (!sink.write(body->data() + offset, n)) return false;
                                                 offset += n;
                                                 return true;
                                             });
            return;
        }
        res.set_content(*body, "application/octet-stream");
    }

    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    mutable std::mutex _mutex;
    std::filesystem::path _folder;
    std::map<std::string, Fault> _faults;
    std::map<std::string, int> _counts;
    std::atomic<int> _total{0};
};

}  // namespace assets_test
