/*
 * Checks how a stored reachability number is read back, and how a check against a fake monitor
 * updates it and reports the change. In the numbers used here 0 is unreachable, 1 is WiFi and 2 is
 * WWAN. The number is static state shared by the tests, so the first one relies on running before
 * anything has set it.
 */
#include <gtest/gtest.h>
#include <vector>

#include "core/net/NetworkCheck.h"
#include "core/net/NetworkStatus.h"
#include "platform/net/FakeReachabilityMonitor.h"

using zo::kesk::NetworkCheck;
using zo::kesk::NetworkStatus;
using zo::kesk::Reachability;

TEST(NetworkStatus, StartsNotReachable)
{
    // First test of the binary: nothing has reported yet.
    EXPECT_EQ(NetworkStatus::status(), 0);
    EXPECT_FALSE(NetworkStatus::isReachable());
    EXPECT_FALSE(NetworkStatus::isReachableViaWiFi());
}

TEST(NetworkStatus, TestsFollowTheStoredValue)
{
    struct Case {
        int32_t status;
        bool reachable;
        bool viaWiFi;
    };
    for (const Case& c : { Case { 1, true, true }, Case { 2, true, false }, Case { 0, false, false } }) {
        NetworkStatus::setStatus(c.status);
        EXPECT_EQ(NetworkStatus::isReachable(), c.reachable) << c.status;
        EXPECT_EQ(NetworkStatus::isReachableViaWiFi(), c.viaWiFi) << c.status;
    }
}

TEST(NetworkCheck, StoresChangesAndTellsTheSessionOnce)
{
    // Clears what the previous test left, so that the first check below finds no change.
    NetworkStatus::setStatus(0);
    zo::platform::net::FakeReachabilityMonitor monitor;
    std::vector<int32_t> told;
    NetworkCheck check(monitor, [&](int32_t status) { told.push_back(status); });

    EXPECT_FALSE(check.check());
    monitor.setReachability(Reachability::ViaWWAN);
    EXPECT_TRUE(check.check());
    EXPECT_EQ(NetworkStatus::status(), 2);
    EXPECT_TRUE(NetworkStatus::isReachable());
    EXPECT_FALSE(NetworkStatus::isReachableViaWiFi());
    EXPECT_FALSE(check.check());
    monitor.setReachability(Reachability::ViaWiFi);
    EXPECT_TRUE(check.check());
    monitor.setReachability(Reachability::NotReachable);
    EXPECT_TRUE(check.check());
    // Five checks ran but three told the callback: the two that returned false added nothing.
    EXPECT_EQ(told, (std::vector<int32_t> { 2, 1, 0 }));
}
