#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/WaitUntil.h"
#include "vekit/base/WakeSignal.h"

// The stream and plot workers sleep on a WakeSignal between jobs.

namespace {

using WakeClock = std::chrono::steady_clock;
using testing_support::kGenerousWait;

// Whether the thread of this process sleeps in the kernel (state S of its
// stat line, the letter after the command name's closing parenthesis).
bool isAsleep(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

} // namespace

// A worker asleep in the kernel between jobs is woken by a post, not by the
// end of its wait (the stream workers' wait is 500 ms: a worker that noticed
// work only then would leave a deck's reads that late). The waiter is seen
// asleep before the post; its wait's limit is the generous one, so a wake
// that did not come from the post fails the test however loaded the machine,
// and how soon the scheduler then runs it is no part of the check.
TEST(WorkerWake, PostWakesASleepingWaiter)
{
    for (int trial = 0; trial < 7; ++trial) {
        WakeSignal signal;
        std::atomic<pid_t> waiterId { 0 };
        std::atomic<bool> posted { false };
        std::atomic<bool> wokenByPost { false };
        std::thread waiter([&] {
            waiterId = ::gettid();
            wokenByPost
                = signal.waitFor(std::chrono::duration_cast<std::chrono::milliseconds>(kGenerousWait)) && posted.load();
        });
        const bool asleep = testing_support::waitUntil([&] { return waiterId != 0 && isAsleep(waiterId); });
        posted = true;
        signal.post();
        waiter.join();
        ASSERT_TRUE(asleep) << "trial " << trial;
        EXPECT_TRUE(wokenByPost) << "trial " << trial;
    }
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
