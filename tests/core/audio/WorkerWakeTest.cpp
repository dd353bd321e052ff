#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "vekit/base/WakeSignal.h"

// The stream and plot workers sleep on a WakeSignal between jobs.

namespace {

using WakeClock = std::chrono::steady_clock;

} // namespace

// A worker idle for a while is woken at once by a post (the stream workers
// are posted a block request every 300 ms per playing deck). One slow wake of seven
// is allowed for a loaded machine.
TEST(WorkerWake, PostWakesAnIdleWaiterPromptly)
{
    int slow = 0;
    for (int trial = 0; trial < 7; ++trial) {
        WakeSignal signal;
        std::atomic<WakeClock::rep> wokeAt { 0 };
        std::thread waiter([&] {
            if (signal.waitFor(std::chrono::milliseconds(5000)))
                wokeAt = WakeClock::now().time_since_epoch().count();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const WakeClock::time_point postedAt = WakeClock::now();
        signal.post();
        waiter.join();
        ASSERT_NE(wokeAt.load(), 0) << "trial " << trial;
        const auto latency = WakeClock::time_point(WakeClock::duration(wokeAt.load())) - postedAt;
        if (latency > std::chrono::milliseconds(20))
            ++slow;
    }
    EXPECT_LE(slow, 1);
}

// Without a post a wait ends at its time limit; drain takes every post made
// so far, so the next wait finds none.
TEST(WorkerWake, WaitTimesOutAndDrainTakesEveryPost)
{
    WakeSignal signal;
    const WakeClock::time_point start = WakeClock::now();
    EXPECT_FALSE(signal.waitFor(std::chrono::milliseconds(30)));
    EXPECT_GE(WakeClock::now() - start, std::chrono::milliseconds(29));
    for (int i = 0; i < 3; ++i)
        signal.post();
    EXPECT_TRUE(signal.waitFor(std::chrono::milliseconds(0)));
    signal.drain();
    EXPECT_FALSE(signal.waitFor(std::chrono::milliseconds(10)));
}
