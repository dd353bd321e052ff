#pragma once

#include <string>
#include <vector>

#include "core/net/ReachabilityMonitor.h"

namespace zo::platform::net {

// What reachability needs to know of one network interface.
struct InterfaceState {
    std::string name;
    bool running = false; // up and with a carrier
    bool loopback = false;
    // Holds an IPv4 address, or an IPv6 one that is not link-local.
    bool hasRoutableAddress = false;
    // A wwan-type (mobile broadband) interface.
    bool cellular = false;
};

// Wi-Fi when any connected interface is not cellular (wired included),
// WWAN when only cellular ones are connected, else not reachable.
zo::kesk::Reachability classifyInterfaces(const std::vector<InterfaceState>& interfaces);

// The machine's interfaces now, from getifaddrs and /sys/class/net.
std::vector<InterfaceState> readInterfaces();

} // namespace zo::platform::net
