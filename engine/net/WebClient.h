#pragma once
// The libcurl multi handle that runs every WebRequest, and its once-a-frame pump.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/WebRequest.h"

namespace engine {

class World;

struct WebTimeouts {
    double connectSeconds = 10.0;
    // No byte sent or received for this long ends a transfer.
    double stallSeconds = 20.0;
};

class WebClient {
public:
    WebClient();
    ~WebClient();
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    // The current engine's client, created on first use and ended with the engine.
    static WebClient& Default();

    void SetTimeouts(WebTimeouts t) { _timeouts = t; }
    const WebTimeouts& timeouts() const { return _timeouts; }

    // Advances every transfer without blocking, then delivers streamed chunks and completions.
    void Pump();
    // Pumps, waiting on the sockets between pumps, until `request` is done or `maxSeconds`
    // (when >= 0) have passed. For tools and tests; the frame loop never calls it.
    bool WaitForCompletion(WebRequest& request, double maxSeconds = -1);
    // Same, for every request in flight.
    bool WaitForAll(double maxSeconds = -1);

    // Closes the connections kept open for reuse; only while nothing is in flight (false
    // otherwise). A server that is about to stop then has no idle client holding its workers.
    bool CloseIdleConnections();

    int ActiveCount() const;
    bool HasActive() const { return ActiveCount() > 0; }

private:
    friend class WebRequest;
    struct Entry;
    struct Completion {
        std::weak_ptr<WebRequest> req;
        WebResult result;
        std::string error;
    };
    void Add(WebRequest& r);
    void Remove(WebRequest& r);
    void Detach(WebRequest& r);
    void Complete(WebRequest& r, WebResult result, std::string error);
    void Poll(int maxMilliseconds);
    void FinishTransfer(Entry& e, int curlCode);

    void* _multi = nullptr;
    WebTimeouts _timeouts;
    std::vector<std::unique_ptr<Entry>> _entries;  // transfers in flight
    std::vector<Completion> _completions;          // ended, waiting for delivery in the next pump
};

// Pumps the default client in the world's Pump phase, after LateUpdate and before rendering.
// Returns the hook id (World::RemovePhaseHook).
int InstallWebPump(World& world);

}  // namespace engine
