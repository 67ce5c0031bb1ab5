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

// How long a transfer may take, for every request of a client (the deployment settings feed
// them). A silent server trips the stall timeout; one that trickles a byte now and then never
// stalls, so the speed floor catches it; one that keeps just above the floor for ever is ended
// by the whole-request limit.
struct WebTimeouts {
    double connectSeconds = 10.0;
    // No byte sent or received for this long ends a transfer; it is also the window over which
    // the speed floor is measured.
    double stallSeconds = 20.0;
    // Fewer bytes a second than this, for the whole stall time, ends a transfer. The slowest
    // mobile link worth waiting on still moves some ten times more; 1 or 2 bytes a second is
    // a broken or hostile server, not a slow one.
    double minBytesPerSecond = 1024.0;
    // Start to end of one transfer; 0 means no limit. Five minutes covers the largest remote
    // bundle on a slow link and still frees a caller that a drip-fed reply would hold for ever.
    double requestSeconds = 300.0;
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
