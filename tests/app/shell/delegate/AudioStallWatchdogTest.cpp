/*
 * Scripts a series of audio positions for the app delegate and counts how often it restarts the
 * audio output. Each step sets the fake session's position and runs a heartbeat, or hibernates or
 * wakes the core. The first reading of a position is only a reference. Later equal readings raise
 * a count, and the fourth of them restarts the output and starts the count again.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/shell/delegate/CAppDelegate.h"
#include "tests/app/shell/support/FakeShellSession.h"

namespace {

struct WatchdogCase {
    const char* name;
    // Heartbeat positions; -1 hibernates, -2 wakes up (at the current position).
    std::vector<int64_t> steps;
    int restarts;
};

class AudioStallWatchdogTest : public testing::TestWithParam<WatchdogCase> { };

TEST_P(AudioStallWatchdogTest, RestartsAfterFourFrozenIntervals)
{
    shell_test::FakeShellSession session;
    zo::kesk::CAppDelegate core(session, {});
    for (int64_t step : GetParam().steps) {
        if (step == -1) {
            core.Hibernate();
        } else if (step == -2) {
            core.wakeup();
        } else {
            // The position moves even while the core hibernates, so a later wakeup finds the new
            // value.
            session.position = step;
            core.Heartbeat();
        }
    }
    EXPECT_EQ(session.count("restartAudioOutput"), GetParam().restarts);
}

// Nine readings of 500 make eight equal intervals and so two restarts. Eight readings make seven:
// one restart and three intervals left over.
INSTANTIATE_TEST_SUITE_P(Positions, AudioStallWatchdogTest,
    testing::Values(WatchdogCase { "fifthEqualReadingRestarts", { 500, 500, 500, 500, 500 }, 1 },
        WatchdogCase { "fourEqualReadingsDoNot", { 500, 500, 500, 500 }, 0 },
        WatchdogCase { "sixthCountsOneAgain", { 500, 500, 500, 500, 500, 500, 500, 500 }, 1 },
        WatchdogCase { "nineReadingsRestartTwice", { 500, 500, 500, 500, 500, 500, 500, 500, 500 }, 2 },
        WatchdogCase { "changeBetweenSecondAndThirdResets", { 500, 500, 500, 600, 600, 600, 600 }, 0 },
        WatchdogCase { "positionZeroNeverCounts", { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 0 },
        WatchdogCase { "nothingWhileHibernating", { 500, 500, 500, -1, 500, 500, 500, 500, 500 }, 0 },
        // The position at wakeup is the reference of the next heartbeat,
        // whatever the background did to it; the count itself is kept.
        WatchdogCase { "wakeupRemembersItsPosition", { 500, -1, 800, -2, 800, 800, 800, 800 }, 1 },
        WatchdogCase { "wakeupKeepsTheCount", { 500, 500, 500, -1, -2, 500, 500 }, 1 }),
    [](const testing::TestParamInfo<WatchdogCase>& info) { return std::string(info.param.name); });

} // namespace
