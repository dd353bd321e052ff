#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/audio/SilentDevicePace.h"
#include "tests/support/WaitUntil.h"

using zo::platform::audio::SilentDevicePace;
using namespace std::chrono_literals;

TEST(SilentDevicePace, RestsOnlyWhileQuietAndForAtMostItsBound)
{
    SilentDevicePace pace;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(pace.rest(10min)) << "not quiet: no rest";
    pace.setQuiet(true);
    EXPECT_TRUE(pace.rest(20ms));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 20ms);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 10min);
}

TEST(SilentDevicePace, LeavingTheQuietWakesARestAtOnce)
{
    SilentDevicePace pace;
    // Wakes left from before the rest do not cut it short.
    pace.wake();
    pace.wake();
    pace.setQuiet(true);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(pace.rest(20ms));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 20ms) << "the earlier wakes were spent before resting";
    std::atomic<bool> rested { false };
    std::thread device([&] {
        pace.rest(10min);
        rested = true;
    });
    pace.setQuiet(false);
    EXPECT_TRUE(testing_support::waitUntil([&] { return rested.load(); }));
    device.join();

    // A device that stops wakes a rest although the application stays quiet.
    pace.setQuiet(true);
    rested = false;
    std::thread stopping([&] {
        pace.rest(10min);
        rested = true;
    });
    // Woken until it returns: a wake sent before the rest began is spent by it.
    EXPECT_TRUE(testing_support::waitUntil([&] {
        pace.wake();
        return rested.load();
    }));
    stopping.join();
}
