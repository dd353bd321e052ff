#pragma once

#include <atomic>
#include <thread>

#include "core/net/ReachabilityMonitor.h"

namespace zo::platform::net {

// Reachability of the machine: reads the interfaces with getifaddrs when
// made and again on every netlink link or address event, on a thread of its
// own. Without a netlink socket (a sandbox) it keeps its first reading.
class NetlinkReachabilityMonitor : public zo::kesk::ReachabilityMonitor {
public:
    NetlinkReachabilityMonitor();
    ~NetlinkReachabilityMonitor() override;

    NetlinkReachabilityMonitor(const NetlinkReachabilityMonitor&) = delete;
    NetlinkReachabilityMonitor& operator=(const NetlinkReachabilityMonitor&) = delete;

    zo::kesk::Reachability reachability() const override { return m_reachability.load(); }

private:
    void refresh();
    void watch();

    std::atomic<zo::kesk::Reachability> m_reachability { zo::kesk::Reachability::NotReachable };
    int m_netlink = -1;
    int m_wake = -1; // eventfd that ends the watch
    std::thread m_thread;
};

} // namespace zo::platform::net
