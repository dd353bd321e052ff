/*
 * Reads the machine's network interfaces and reduces them to one reachability value. The reading
 * merges the entries of getifaddrs, which come one per address, into one state per interface name,
 * and adds the cellular flag at the end. The classification works on that list alone and touches
 * no system call, so it can be run on made-up lists.
 */
#include "platform/net/InterfaceState.h"

#include <algorithm>
#include <arpa/inet.h>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "vekit/base/Logger.h"

namespace zo::platform::net {

namespace {

bool isLinkLocal(const sockaddr_in6& address)
{
    // Tests the first ten bits for fe80::/10: febf:: still matches, fec0:: does not.
    return address.sin6_addr.s6_addr[0] == 0xfe && (address.sin6_addr.s6_addr[1] & 0xc0) == 0x80;
}

// The kernel marks mobile broadband devices with DEVTYPE=wwan; older
// drivers only name them so.
bool isCellular(const std::string& name)
{
    // Names such as wwp0s20 are settled here without reading a file.
    if (name.rfind("wwan", 0) == 0 || name.rfind("ww", 0) == 0) {
        return true;
    }
    std::ifstream uevent("/sys/class/net/" + name + "/uevent");
    std::string line;
    // A file that cannot be opened yields no lines, and the interface counts as not cellular.
    while (std::getline(uevent, line)) {
        if (line == "DEVTYPE=wwan") {
            return true;
        }
    }
    return false;
}

// The returned reference holds only until the next call, as push_back may move the entries.
InterfaceState& entryFor(std::vector<InterfaceState>& interfaces, const std::string& name)
{
    auto found = std::find_if(
        interfaces.begin(), interfaces.end(), [&](const InterfaceState& state) { return state.name == name; });
    if (found != interfaces.end()) {
        return *found;
    }
    interfaces.push_back(InterfaceState { name });
    return interfaces.back();
}

} // namespace

zo::kesk::Reachability classifyInterfaces(const std::vector<InterfaceState>& interfaces)
{
    bool cellular = false;
    for (const InterfaceState& state : interfaces) {
        // Without the loopback test a machine with no network would count as reachable through
        // 127.0.0.1.
        if (!state.running || state.loopback || !state.hasRoutableAddress) {
            continue;
        }
        if (!state.cellular) {
            // One such interface decides, whatever its place in the list: wwan0 followed by eth0
            // still gives ViaWiFi.
            return zo::kesk::Reachability::ViaWiFi;
        }
        cellular = true;
    }
    return cellular ? zo::kesk::Reachability::ViaWWAN : zo::kesk::Reachability::NotReachable;
}

std::vector<InterfaceState> readInterfaces()
{
    std::vector<InterfaceState> interfaces;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        zo::logger::Logger::instance().log("getifaddrs failed: network taken as not reachable\n");
        // The empty list classifies as NotReachable.
        return interfaces;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr) {
            continue;
        }
        InterfaceState& state = entryFor(interfaces, entry->ifa_name);
        // Flags are combined with "or", so a later entry for the same interface cannot undo what
        // an earlier one set.
        state.running = state.running || ((entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0);
        state.loopback = state.loopback || (entry->ifa_flags & IFF_LOOPBACK) != 0;
        // An interface can be listed without an address; its flags above still count.
        if (entry->ifa_addr == nullptr) {
            continue;
        }
        if (entry->ifa_addr->sa_family == AF_INET) {
            state.hasRoutableAddress = true;
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            const auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            state.hasRoutableAddress = state.hasRoutableAddress || !isLinkLocal(*address);
        }
    }
    freeifaddrs(list);
    // Done after merging, so that the uevent file is read at most once per interface and not once
    // per address.
    for (InterfaceState& state : interfaces) {
        state.cellular = !state.loopback && isCellular(state.name);
    }
    return interfaces;
}

} // namespace zo::platform::net
