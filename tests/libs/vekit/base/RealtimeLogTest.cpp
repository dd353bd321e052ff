#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/AtomicQueue.h"
#include "vekit/base/Command.h"
#include "vekit/base/ControlBridge.h"
#include "vekit/base/DrainPace.h"
#include "vekit/base/RealtimeLog.h"

using testing::ElementsAre;
using zo::logger::DrainPace;
using zo::logger::RealtimeEvent;
using zo::logger::RealtimeLog;

namespace {

// Waits for the logger's own drain to deliver lines, up to ten seconds (a
// quiet drain looks once a second).
std::vector<std::string> waitForLines(testing_support::LogCapture& log)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 500 && lines.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lines = log.take();
    }
    return lines;
}

} // namespace

TEST(RealtimeLog, ReportingTakesNoLockAndAllocatesNothing)
{
    RealtimeLog::drain();
    AtomicQueue<int> queue;
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(queue.push(i));
    {
        testing_support::AllocationGuard guard;
        // The overflow path of a real-time producer.
        for (int i = 0; i < 1000; ++i) {
            if (!queue.push(i))
                RealtimeLog::report(RealtimeEvent::kAtomicQueueOverflow, i, -i);
        }
        EXPECT_EQ(guard.count(), 0u);
        EXPECT_EQ(guard.lockCount(), 0u);
    }
    EXPECT_EQ(RealtimeLog::pending(RealtimeEvent::kAtomicQueueOverflow), 1000u);
    RealtimeLog::drain();
    EXPECT_EQ(RealtimeLog::pending(RealtimeEvent::kAtomicQueueOverflow), 0u);
}

TEST(RealtimeLog, TheGuardSeesLocks)
{
    if (!testing_support::locksAreCounted())
        GTEST_SKIP() << "locks are not counted under this sanitizer";
    std::mutex mutex;
    testing_support::AllocationGuard guard;
    {
        std::lock_guard<std::mutex> lock(mutex);
    }
    EXPECT_EQ(guard.lockCount(), 1u);
}

TEST(RealtimeLog, ABurstBecomesOneLineWithItsCount)
{
    struct Row {
        uint32_t count;
        const char* line;
    };
    const Row rows[] = {
        { 1, "ERROR: AtomicQueue overflow\n" },
        { 2, "ERROR: AtomicQueue overflow (2 times)\n" },
        { 4000000000u, "ERROR: AtomicQueue overflow (4000000000 times)\n" },
    };
    for (const Row& row : rows) {
        char line[255];
        RealtimeLog::formatLine(RealtimeEvent::kAtomicQueueOverflow, row.count, 0, 0, line, sizeof line);
        EXPECT_STREQ(line, row.line) << row.count;
    }
    char tiny[8];
    RealtimeLog::formatLine(RealtimeEvent::kAtomicQueueOverflow, 9, 0, 0, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "ERROR: ");
    RealtimeLog::formatLine(RealtimeEvent::kCount, 1, 0, 0, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "");
}

TEST(RealtimeLog, TheStartedLoggerDrainsByItself)
{
    RealtimeLog::drain();
    testing_support::LogCapture log;
    for (int i = 0; i < 50; ++i)
        RealtimeLog::report(RealtimeEvent::kAtomicQueueOverflow);
    EXPECT_THAT(waitForLines(log), ElementsAre("ERROR: AtomicQueue overflow (50 times)\n"));

    // Reports from another thread while the drain runs: every one is counted once.
    std::thread producer([] {
        for (int i = 0; i < 100000; ++i)
            RealtimeLog::report(RealtimeEvent::kAtomicQueueOverflow);
    });
    producer.join();
    RealtimeLog::drain();
    uint64_t total = 0;
    for (const std::string& line : log.take()) {
        unsigned long long count = 1;
        std::sscanf(line.c_str(), "ERROR: AtomicQueue overflow (%llu times)", &count);
        total += count;
    }
    EXPECT_EQ(total, 100000u);
}

// A full queue fed from a thread that may block (the controller's, the
// main thread) is counted as the audio thread's reports are: a burst of
// failed posts is one line with its count, not a line each.
TEST(RealtimeLog, ABurstOfFailedPostsIsOneLineWithItsCount)
{
    RealtimeLog::drain();
    testing_support::LogCapture log;
    ControlBridge bridge([] { return 0.0; });
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(bridge.pushCommand(Command(kCmdJogTurn, 0)));
    EXPECT_FALSE(bridge.pushCommand(Command(kCmdJogTurn, 0)));
    EXPECT_THAT(waitForLines(log), ElementsAre("ERROR: AtomicQueue overflow\n"));

    const int burst = 9211;
    for (int i = 0; i < burst; ++i)
        EXPECT_FALSE(bridge.pushCommand(Command(kCmdJogTurn, 0)));
    RealtimeLog::drain();
    const std::vector<std::string> lines = log.take();
    // The logger's own drain may split the burst once.
    EXPECT_GE(lines.size(), 1u);
    EXPECT_LE(lines.size(), 2u);
    uint64_t total = 0;
    for (const std::string& line : lines) {
        unsigned long long count = 1;
        std::sscanf(line.c_str(), "ERROR: AtomicQueue overflow (%llu times)", &count);
        total += count;
    }
    EXPECT_EQ(total, static_cast<uint64_t>(burst));
}

// The drain looks quickly while reports come and once a second after a
// second of nothing; a report brings the quick looks back at once.
TEST(RealtimeLog, TheDrainSlowsDownWhileNothingIsReported)
{
    DrainPace pace;
    std::vector<std::chrono::milliseconds> waits;
    for (int look = 0; look < DrainPace::kQuietAfter + 2; ++look)
        waits.push_back(pace.next(0));
    EXPECT_EQ(waits.front(), DrainPace::kQuick);
    EXPECT_EQ(waits[DrainPace::kQuietAfter - 2], DrainPace::kQuick);
    EXPECT_EQ(waits[DrainPace::kQuietAfter - 1], DrainPace::kQuiet) << "a second of empty looks";
    EXPECT_EQ(waits.back(), DrainPace::kQuiet);

    EXPECT_EQ(pace.next(3), DrainPace::kQuick) << "lines were logged";
    EXPECT_EQ(pace.next(0), DrainPace::kQuick) << "one empty look is not yet quiet";
    EXPECT_EQ(DrainPace::kQuick * DrainPace::kQuietAfter, DrainPace::kQuiet);
}

// A burst of stream underruns is one line naming the longest: a hole in the
// output is told apart from one the player made by that length.
TEST(RealtimeLog, AStreamUnderrunBurstNamesItsLongestSilence)
{
    RealtimeLog::drain();
    testing_support::LogCapture log;
    for (const int64_t frames : { 512, 4410, 1024 })
        RealtimeLog::report(RealtimeEvent::kStreamUnderrun, frames, 1);
    RealtimeLog::drain();
    RealtimeLog::report(RealtimeEvent::kStreamUnderrun, 256, 0);
    RealtimeLog::drain();
    // The logger's own drain may split the first burst: its longest is still told.
    std::vector<std::string> lines = log.take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "AUDIO: underrun, a deck's stream came late: 256 frames of silence on deck output 0\n");
    lines.pop_back();
    EXPECT_THAT(lines, testing::Contains(testing::HasSubstr(": 4410 frames of silence on deck output 1")));
    if (lines.size() == 1) {
        EXPECT_EQ(lines[0],
            "AUDIO: underrun, a deck's stream came late: 4410 frames of silence on deck output 1 (3 times)\n");
    }
}
