/*
 * Keeps a reachability value current by listening for the kernel's link and address events. The
 * constructor binds a netlink socket, takes a first reading and starts a thread; the thread sleeps
 * in poll and repeats the reading after events. The value is an atomic, so readers need no lock.
 * An eventfd wakes the thread when the object is destroyed.
 */
#include "platform/net/NetlinkReachabilityMonitor.h"

#include <array>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/InterfaceState.h"
#include "vekit/base/Logger.h"

namespace zo::platform::net {

NetlinkReachabilityMonitor::NetlinkReachabilityMonitor()
{
    m_netlink = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (m_netlink >= 0) {
        sockaddr_nl address {};
        address.nl_family = AF_NETLINK;
        // Subscribes to link changes and to IPv4 and IPv6 address changes, the inputs the
        // classification depends on.
        address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
        if (::bind(m_netlink, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(m_netlink);
            m_netlink = -1;
        }
    }
    // Read after binding: a change during the reading is then queued on the socket and picked up
    // by the thread.
    refresh();
    if (m_netlink < 0) {
        zo::logger::Logger::instance().log("No netlink route socket: network reachability is not followed\n");
        return;
    }
    // Made before the thread starts, since watch polls it from its first round.
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { watch(); });
}

NetlinkReachabilityMonitor::~NetlinkReachabilityMonitor()
{
    if (m_thread.joinable()) {
        // An eventfd takes writes of eight bytes, added to its counter; any value above zero makes
        // it readable.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof(one));
        // Joined before the descriptors are closed, so the thread never polls a closed one.
        m_thread.join();
    }
    if (m_wake >= 0) {
        ::close(m_wake);
    }
    if (m_netlink >= 0) {
        ::close(m_netlink);
    }
}

void NetlinkReachabilityMonitor::refresh()
{
    m_reachability.store(classifyInterfaces(readInterfaces()));
}

void NetlinkReachabilityMonitor::watch()
{
    // A message longer than the buffer is cut short, which does no harm because the contents are
    // not parsed.
    std::array<char, 8192> buffer {};
    for (;;) {
        std::array<pollfd, 2> watched { pollfd { m_netlink, POLLIN, 0 }, pollfd { m_wake, POLLIN, 0 } };
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            continue; // interrupted by a signal
        }
        // Checked before the events, so that quitting does not wait for another reading.
        if ((watched[1].revents & POLLIN) != 0) {
            return;
        }
        // Only that something changed matters: drain the events, then read
        // the interfaces afresh.
        bool changed = false;
        // The socket is non-blocking, so recv fails once the queue is empty and ends the loop. A
        // burst of events thus costs one refresh.
        while (::recv(m_netlink, buffer.data(), buffer.size(), 0) > 0) {
            changed = true;
        }
        if (changed) {
            refresh();
        }
    }
}

} // namespace zo::platform::net
