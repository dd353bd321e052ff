/*
 * Checks against the real clock that a HeartbeatThread sleeps before its first call, goes on
 * calling at each interval, and that stopping or destroying it ends the calls without waiting out
 * the interval.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/shell/application/HeartbeatThread.h"

namespace {

using namespace std::chrono_literals;

TEST(HeartbeatThreadTest, PostsAfterEachIntervalAndStopsAtOnce)
{
    std::atomic<int> beats { 0 };
    zo::kesk::HeartbeatThread heartbeat([&beats] { ++beats; }, 20ms);
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (beats < 3 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_GE(beats.load(), 3);
    heartbeat.stop();
    const int stopped = beats;
    // Three 20 ms intervals fit in this pause, so a thread still running would raise the count.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(beats.load(), stopped) << "nothing is posted after stop";
}

TEST(HeartbeatThreadTest, StoppingDoesNotWaitOutTheSleep)
{
    std::atomic<int> beats { 0 };
    const auto begin = std::chrono::steady_clock::now();
    {
        zo::kesk::HeartbeatThread heartbeat([&beats] { ++beats; }, 60s);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
    EXPECT_EQ(beats.load(), 0) << "the sleep comes first";
}

} // namespace
