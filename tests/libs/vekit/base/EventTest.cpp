/*
 * Checks that Event wakes a waiting thread and times out without a signal, and that MutexToken
 * lets one thread in at a time.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "vekit/base/Event.h"
#include "vekit/base/MutexToken.h"

namespace {

TEST(Event, WakesAWaitingThread)
{
    Event event;
    std::atomic<bool> ready { false };
    std::atomic<bool> woke { false };
    std::thread waiter([&] {
        ready = true;
        while (!woke) {
            if (event.waitFor(20)) {
                woke = true;
            }
        }
    });
    while (!ready) {
        std::this_thread::yield();
    }
    // Signals repeatedly, since ready is set before the waiter reaches waitFor and a single signal
    // could come too early.
    while (!woke) {
        event.signal();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    waiter.join();
    EXPECT_TRUE(woke);
}

TEST(Event, TimedWaitWithoutSignalTimesOut)
{
    Event event;
    EXPECT_FALSE(event.waitFor(10));
}

TEST(MutexToken, SerialisesItsHolders)
{
    MutexToken token;
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 10000; ++i) {
            token.lock();
            ++counter;
            token.unlock();
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    // Two threads add 10000 each to a plain int; overlapping increments could lose some.
    EXPECT_EQ(counter, 20000);
    EXPECT_TRUE(token.tryLock());
    token.unlock();
}

} // namespace
