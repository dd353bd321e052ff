// An asked end (a quit signal, the display gone) comes from the end watchdog
// when the main thread does not bring it: the session saved from the
// watchdog's thread while the main thread sits in a driver call, unsaved
// while it is held anywhere else, cut when the main thread's own end does
// not finish, and with nothing to lose before the session runs.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "app/shell/application/EndWatchdog.h"
#include "platform/ui/DisplayCallGate.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitUntil.h"

namespace {

using zo::kesk::EndWatchdog;
using zo::platform::ui::DisplayCallGate;

// The process's end as the watchdog asks it: recorded, with the thread that
// saved (if any), for the test to wait for.
class Ends {
public:
    EndWatchdog::EndProcess endProcess()
    {
        return [this](int status) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_status = status;
            m_changed.notify_all();
        };
    }
    std::optional<int> waitForStatus()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_status.has_value(); });
        return m_status;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<int> m_status;
};

// A watchdog over a main thread's end that writes files (its save does
// nothing): the end it would make is recorded, not carried out.
struct WritingEnd {
    DisplayCallGate gate;
    Ends ends;
    std::atomic<bool> ended { false };
    EndWatchdog watchdog { gate, [this](int status) {
                              ended.store(true);
                              ends.endProcess()(status);
                          } };

    WritingEnd()
    {
        watchdog.setSave([] {});
    }
    // A file reaches the disk every tenth of a second for the given time,
    // or until the end is cut.
    void writeFilesFor(std::chrono::seconds duration)
    {
        const auto until = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < until && !ended.load()) {
            watchdog.endProgressed();
            testing_support::waitUntil([&] { return ended.load(); }, std::chrono::milliseconds(100));
        }
    }
};

// A stand-in main thread held for good inside a driver call of its gate; it
// stays there once taken over, so it and its gate live as long as the test
// program.
DisplayCallGate& gateHeldInACall()
{
    auto* gate = new DisplayCallGate;
    std::atomic<bool> inCall { false };
    std::thread([gate, &inCall] {
        const DisplayCallGate::Call call(*gate);
        inCall.store(true);
        for (;;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }).detach();
    testing_support::waitUntil([&] { return inCall.load(); }, std::chrono::minutes(1), std::chrono::milliseconds(1));
    return *gate;
}

enum class MainThread { kHeldInACall, kHeldElsewhere, kEndingForever };

struct WatchdogCase {
    const char* name;
    EndWatchdog::Cause cause;
    MainThread mainThread;
    bool sessionRuns;
    int status;
    const char* line;
    bool saved;
};

TEST(EndWatchdogTest, AnAskedEndComesWhateverHoldsTheMainThread)
{
    using Cause = EndWatchdog::Cause;
    const WatchdogCase cases[] = {
        { "a quit signal, the main thread in a driver call", Cause::kQuitSignal, MainThread::kHeldInACall, true, 1,
            "it is held in the display's driver; the session is saved without it", true },
        { "the display gone, the main thread in a driver call", Cause::kDisplayGone, MainThread::kHeldInACall, true, 1,
            "The main thread did not answer within 0.5 s", true },
        { "the display gone, the main thread held elsewhere", Cause::kDisplayGone, MainThread::kHeldElsewhere, true, 1,
            "The main thread did not answer within 1.5 s; Turnova DJ ends without saving the session", false },
        { "a quit signal, the main thread's own end never finishing", Cause::kQuitSignal, MainThread::kEndingForever,
            true, 1, "The end did not finish within 4.5 s; Turnova DJ ends now", false },
        { "a quit signal before the session runs", Cause::kQuitSignal, MainThread::kHeldElsewhere, false, 0,
            "Quit requested during the start; Turnova DJ ends", false },
    };
    for (const WatchdogCase& watchdogCase : cases) {
        SCOPED_TRACE(watchdogCase.name);
        testing_support::LogCapture log;
        DisplayCallGate outside;
        DisplayCallGate& gate = watchdogCase.mainThread == MainThread::kHeldInACall ? gateHeldInACall() : outside;
        Ends ends;
        std::atomic<bool> saved { false };
        std::atomic<bool> savedOnWatchdogThread { false };
        const auto testThread = std::this_thread::get_id();
        {
            EndWatchdog watchdog(gate, ends.endProcess());
            if (watchdogCase.sessionRuns) {
                watchdog.setSave([&] {
                    savedOnWatchdogThread.store(std::this_thread::get_id() != testThread);
                    saved.store(true);
                });
            }
            if (watchdogCase.mainThread == MainThread::kEndingForever)
                watchdog.mainThreadEnds();
            watchdog.ask(watchdogCase.cause);
            EXPECT_EQ(ends.waitForStatus(), watchdogCase.status);
        }
        EXPECT_EQ(log.count(watchdogCase.line), 1);
        EXPECT_EQ(saved.load(), watchdogCase.saved);
        EXPECT_EQ(savedOnWatchdogThread.load(), watchdogCase.saved);
        EXPECT_EQ(log.count("session saved"), watchdogCase.saved ? 1 : 0);
    }
}

// A save that does not finish (a disk that stalls) does not hold the end:
// the process ends at the cause's end bound, saying so (a gone display's
// within 2 s of the loss).
TEST(EndWatchdogTest, ASaveThatDoesNotFinishIsCutAtTheEndBound)
{
    const struct {
        EndWatchdog::Cause cause;
        const char* line;
    } cases[] = {
        { EndWatchdog::Cause::kDisplayGone, "The session's save did not finish within 1.8 s; Turnova DJ ends now" },
        { EndWatchdog::Cause::kQuitSignal, "The session's save did not finish within 4.5 s; Turnova DJ ends now" },
    };
    for (const auto& saveCase : cases) {
        SCOPED_TRACE(saveCase.line);
        testing_support::LogCapture log;
        DisplayCallGate& gate = gateHeldInACall();
        Ends ends;
        {
            EndWatchdog watchdog(gate, ends.endProcess());
            // Left running on its thread, as the process's end would leave it.
            watchdog.setSave([] {
                for (;;)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            });
            watchdog.ask(saveCase.cause);
            EXPECT_EQ(ends.waitForStatus(), 1);
        }
        EXPECT_EQ(log.count(saveCase.line), 1);
        EXPECT_EQ(log.count("session saved"), 0);
    }
}

// The display gone while the main thread saves in its own end (the X
// library's loss handler, or the loop's end after the window went): the end
// is cut 1.8 s after the loss, also while files still reach the disk and
// when a quit signal came first, so the process ends within 2 s.
TEST(EndWatchdogTest, AGoneDisplaysEndIsCutAtItsBoundWhileFilesStillReachTheDisk)
{
    for (const bool signalFirst : { false, true }) {
        SCOPED_TRACE(signalFirst ? "after a quit signal" : "the display gone alone");
        testing_support::LogCapture log;
        WritingEnd end;
        if (signalFirst)
            end.watchdog.ask(EndWatchdog::Cause::kQuitSignal);
        end.watchdog.mainThreadEnds();
        end.watchdog.ask(EndWatchdog::Cause::kDisplayGone);
        // Far longer than the bound.
        end.writeFilesFor(std::chrono::seconds(30));
        EXPECT_TRUE(end.ended.load()) << "not cut while files still reached the disk";
        EXPECT_EQ(end.ends.waitForStatus(), 1);
        EXPECT_EQ(log.count("The end did not finish within 1.8 s; Turnova DJ ends now"), 1);
    }
}

// The main thread's own end that still writes files (a slow disk, a long
// queue) is not cut while a file more reaches the disk at least every end
// bound; once the writes stall, it is cut an end bound after the last one.
TEST(EndWatchdogTest, AnEndThatKeepsWritingIsCutOnlyOnceItStalls)
{
    testing_support::LogCapture log;
    WritingEnd end;
    end.watchdog.ask(EndWatchdog::Cause::kQuitSignal);
    end.watchdog.mainThreadEnds();
    // Twice the end bound: the end goes on.
    end.writeFilesFor(std::chrono::seconds(9));
    EXPECT_FALSE(end.ended.load()) << "cut while files still reached the disk";
    // The disk stalls.
    EXPECT_EQ(end.ends.waitForStatus(), 1);
    EXPECT_EQ(log.count("The end did not finish within 4.5 s of its last written file; Turnova DJ ends now"), 1);
}

// Unasked, or with the main thread's end finished in time (the process
// ended, here the watchdog's destruction), it ends nothing.
TEST(EndWatchdogTest, NothingEndsWithoutAnAsk)
{
    DisplayCallGate gate;
    Ends ends;
    std::atomic<int> saves { 0 };
    {
        EndWatchdog watchdog(gate, ends.endProcess());
        watchdog.setSave([&] { saves.fetch_add(1); });
    }
    {
        EndWatchdog watchdog(gate, ends.endProcess());
        watchdog.mainThreadEnds();
        watchdog.ask(EndWatchdog::Cause::kQuitSignal);
    }
    EXPECT_EQ(saves.load(), 0);
}

// The gate hands the main thread's state to another thread only while the
// main thread is inside a driver call, and never while the main thread
// keeps it from inside one (the X library's handler).
TEST(EndWatchdogTest, TheGateHandsOverOnlyFromInsideACall)
{
    DisplayCallGate gate;
    EXPECT_FALSE(gate.takeOver());
    {
        const DisplayCallGate::Call call(gate);
        EXPECT_TRUE(gate.keepOnMainThread());
        EXPECT_FALSE(gate.takeOver());
    }
    EXPECT_FALSE(gate.takeOver());
    EXPECT_TRUE(gate.keepOnMainThread());

    DisplayCallGate& held = gateHeldInACall();
    EXPECT_TRUE(held.takeOver());
    EXPECT_FALSE(held.takeOver());
    EXPECT_FALSE(held.keepOnMainThread());
}

// A main thread whose state was taken over while it was in the driver does
// not come back from the call: the taker owns that state until the end.
TEST(EndWatchdogTest, ATakenOverMainThreadStaysInTheCall)
{
    struct StandIn {
        DisplayCallGate gate;
        std::atomic<bool> inCall { false };
        std::atomic<bool> release { false };
        std::atomic<bool> left { false };
    };
    // It never leaves the call: it lives as long as the test program.
    auto* standIn = new StandIn;
    std::thread([standIn] {
        {
            const DisplayCallGate::Call call(standIn->gate);
            standIn->inCall.store(true);
            while (!standIn->release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        standIn->left.store(true);
    }).detach();
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return standIn->inCall.load(); }, std::chrono::minutes(1), std::chrono::milliseconds(1)));
    ASSERT_TRUE(standIn->gate.takeOver());
    standIn->release.store(true);
    EXPECT_FALSE(testing_support::waitUntil(
        [&] { return standIn->left.load(); }, std::chrono::milliseconds(200), std::chrono::milliseconds(1)));
}

} // namespace
