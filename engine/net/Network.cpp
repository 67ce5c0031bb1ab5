/*
 * Answers whether some non-loopback interface is up, running and holding an IPv4 or IPv6 address,
 * unless an answer was pinned, which is kept as a service of the current engine and wins over the
 * system's list.
 */
#include "engine/net/Network.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <optional>

#include "engine/core/Engine.h"

namespace engine {

namespace {
struct ReachabilityOverride {
    std::optional<NetworkReachability> value;
};

std::optional<NetworkReachability>& Override() {
    return Engine::Current().Service<ReachabilityOverride>().value;
}
}  // namespace

NetworkReachability Network::Reachability() {
    if (Override()) return *Override();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
    bool found = false;
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        // An interface without an address has a null ifa_addr, so this test must come before the
        // family is read.
        if (!a->ifa_addr) continue;
        int family = a->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        unsigned flags = a->ifa_flags;
        found = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    // The loop stops early but does not return, so the list is freed on either outcome.
    freeifaddrs(list);
    return found ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}

void Network::OverrideReachability(NetworkReachability value) {
    Override() = value;
}
void Network::ClearOverride() {
    Override().reset();
}

}  // namespace engine
