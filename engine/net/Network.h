#pragma once
// Whether the device has a network to reach anything over. A hint for the user interface
// ("请检查网络"), never a reason to skip a request: a reachable network can still fail.
namespace engine {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

class Network {
public:
    // Desktop: reachable when some interface other than loopback is up and has an address.
    static NetworkReachability Reachability();
    // Tests and the headless runner pin the answer; Clear goes back to asking the system.
    static void OverrideReachability(NetworkReachability value);
    static void ClearOverride();
};

}  // namespace engine
