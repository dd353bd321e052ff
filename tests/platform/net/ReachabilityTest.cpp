/*
 * Checks how a list of network interfaces is reduced to one reachability value, first with
 * hand-made lists and then against the machine's own interfaces. The second test compares the
 * monitor with the same classifier, so it holds whatever network the machine has.
 */
#include <gtest/gtest.h>
#include <vector>

#include "platform/net/InterfaceState.h"
#include "platform/net/NetlinkReachabilityMonitor.h"

using zo::kesk::Reachability;
using zo::platform::net::classifyInterfaces;
using zo::platform::net::InterfaceState;

TEST(Reachability, ConnectedNonCellularInterfacesAreWiFiAndWwanOnlyIsCellular)
{
    const InterfaceState loopback { "lo", true, true, true, false };
    const InterfaceState wired { "eth0", true, false, true, false };
    // This and the next entry each differ from wired in a single flag, so case 2 shows that either
    // flag alone rules an interface out.
    const InterfaceState wiredDown { "eth0", false, false, true, false };
    const InterfaceState wiredNoAddress { "eth0", true, false, false, false };
    const InterfaceState cellular { "wwan0", true, false, true, true };
    struct Case {
        std::vector<InterfaceState> interfaces;
        Reachability expected;
    };
    const std::vector<Case> cases {
        { {}, Reachability::NotReachable },
        { { loopback }, Reachability::NotReachable },
        { { loopback, wiredDown, wiredNoAddress }, Reachability::NotReachable },
        { { loopback, wired }, Reachability::ViaWiFi },
        { { loopback, cellular }, Reachability::ViaWWAN },
        { { cellular, wired }, Reachability::ViaWiFi },
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // The index names the failing row: 5 is the one where wired wins although cellular is
        // listed first.
        EXPECT_EQ(classifyInterfaces(cases[i].interfaces), cases[i].expected) << "case " << i;
    }
}

TEST(Reachability, TheMachineMonitorReadsTheInterfacesAndStopsCleanly)
{
    // Read just before the monitor is built, because both must see the same interfaces for the
    // comparison to hold.
    const auto interfaces = zo::platform::net::readInterfaces();
    zo::platform::net::NetlinkReachabilityMonitor monitor;
    EXPECT_EQ(monitor.reachability(), classifyInterfaces(interfaces));
}
