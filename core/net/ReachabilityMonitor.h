#pragma once

namespace zo::kesk {

// How the platform says the internet can be reached.
enum class Reachability {
    NotReachable,
    ViaWiFi, // any connected interface that is not cellular, wired included
    ViaWWAN, // only cellular interfaces are connected
};

// The platform's report on network reachability. Implementations may watch
// the interfaces on a thread of their own; reachability() is cheap and may
// be called on any thread (the network check calls it once per frame).
class ReachabilityMonitor {
public:
    virtual ~ReachabilityMonitor() = default;

    virtual Reachability reachability() const = 0;
};

} // namespace zo::kesk
