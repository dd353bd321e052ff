// An asked end (a quit signal, the display gone) comes from the end watchdog
// when the main thread does not bring it: the session saved from the
// watchdog's thread while the main thread sits in a driver call, unsaved
// while it is held anywhere else, cut when the main thread's own end makes
// no progress (never while it does, up to a ceiling), and with nothing to
// lose before the session runs.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/shell/application/EndWatchdog.h"
#include "platform/ui/DisplayCallGate.h"
#include "tests/support/HeldWriteGate.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/ProgressBeat.h"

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
            true, 1, "The end made no progress for 4.5 s; Turnova DJ ends now", false },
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

// The watchdog's time as a test moves it. The watchdog looks at it every
// millisecond; once time has passed, the test waits until it has looked
// twice, so that it judged the new time whole (or ended the process).
class VirtualClock {
public:
    EndWatchdog::Clock clock()
    {
        return { [this] {
                    m_looks.fetch_add(1);
                    return EndWatchdog::TimePoint(std::chrono::nanoseconds(m_now.load()));
                },
            std::chrono::milliseconds(1) };
    }
    template <typename Ended> void settle(Ended ended)
    {
        const std::uint64_t before = m_looks.load();
        EXPECT_TRUE(testing_support::waitUntil([&] { return m_looks.load() >= before + 2 || ended(); }));
    }
    template <typename Ended> void pass(std::chrono::milliseconds time, Ended ended)
    {
        m_now.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(time).count());
        settle(ended);
    }

private:
    std::atomic<std::int64_t> m_now { std::chrono::nanoseconds(std::chrono::hours(1)).count() };
    std::atomic<std::uint64_t> m_looks { 0 };
};

// A main thread's end watched on a virtual clock; the main thread is never in
// a driver call, and the end the watchdog would make is recorded.
struct WatchedEnd {
    VirtualClock time;
    DisplayCallGate gate;
    std::mutex mutex;
    std::optional<int> status;
    EndWatchdog watchdog { gate,
        [this](int ending) {
            std::lock_guard<std::mutex> lock(mutex);
            status = ending;
        },
        time.clock() };

    WatchedEnd()
    {
        watchdog.setSave([] {});
    }
    std::optional<int> endStatus()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return status;
    }
    bool ended() { return endStatus().has_value(); }
    void pass(std::chrono::milliseconds time_)
    {
        time.pass(time_, [this] { return ended(); });
    }
    // The main thread turns, or ends a step of its end, and the watchdog sees it.
    void progress()
    {
        zo::vekit::ProgressBeat::beat();
        time.settle([this] { return ended(); });
    }
    // Progress every `every` for `duration`.
    void progressFor(std::chrono::milliseconds duration, std::chrono::milliseconds every)
    {
        for (auto passed = std::chrono::milliseconds(0); passed < duration && !ended(); passed += every) {
            progress();
            pass(every);
        }
    }
};

using namespace std::chrono_literals;

// A quit on a busy machine: the end's steps and the disk's writes come
// slowly, a second apart, for far longer than the end's bound. The end is
// never cut, says on standard output that it saves, and every file reaches
// the disk.
TEST(EndWatchdogTest, ASlowEndThatProgressesFinishesItsSave)
{
    testing_support::ScratchFolder folder;
    testing_support::LogCapture log;
    testing_support::OutputCapture standardOutput(stdout);
    // Let go before the writer's end, which writes what is still queued.
    zo::vekit::BackgroundFileWriter writer;
    testing_support::HeldWriteGate disk;
    WatchedEnd end;
    end.watchdog.ask(EndWatchdog::Cause::kQuitSignal);
    end.watchdog.mainThreadEnds();
    constexpr int kFiles = 12;
    for (int file = 0; file < kFiles; ++file)
        writer.submit(zo::vekit::String((folder / ("file" + std::to_string(file))).c_str()), "saved", "test");
    for (int second = 0; second < 2 * kFiles; ++second) {
        if (second % 2 == 0) {
            // The disk ends one write; the writer's own report is the progress.
            ASSERT_TRUE(disk.writerWaits());
            const unsigned long ended = writer.writesEnded();
            disk.letOneThrough();
            ASSERT_TRUE(testing_support::waitUntil([&] { return writer.writesEnded() > ended; }));
            end.time.settle([&] { return end.ended(); });
        } else {
            end.progress();
        }
        end.pass(1s);
    }
    EXPECT_FALSE(end.ended()) << "a slow end cut while it still progressed";
    for (int file = 0; file < kFiles; ++file)
        EXPECT_TRUE(std::filesystem::exists(folder / ("file" + std::to_string(file))));
    const std::string said = standardOutput.stop();
    EXPECT_NE(said.find("Turnova DJ is saving the session and the library before it ends"), std::string::npos);
    EXPECT_EQ(said.find("it ends now"), std::string::npos);
    EXPECT_EQ(log.count("Turnova DJ ends now"), 0);
}

// An end that makes no progress (held in a step, a disk that hangs) is cut
// an end bound after its last progress, and says so on standard output.
TEST(EndWatchdogTest, AnEndThatMakesNoProgressIsCutAtItsBound)
{
    for (const auto progressing : { 0ms, 10000ms }) {
        SCOPED_TRACE(progressing == 0ms ? "stuck from the start" : "stalled after ten seconds");
        testing_support::LogCapture log;
        testing_support::OutputCapture standardOutput(stdout);
        WatchedEnd end;
        end.watchdog.ask(EndWatchdog::Cause::kQuitSignal);
        end.watchdog.mainThreadEnds();
        end.progressFor(progressing, 1000ms);
        if (progressing != 0ms)
            end.progress();
        end.pass(4400ms);
        EXPECT_FALSE(end.ended());
        end.pass(100ms);
        EXPECT_TRUE(end.ended());
        EXPECT_EQ(end.endStatus(), 1);
        EXPECT_EQ(log.count("The end made no progress for 4.5 s; Turnova DJ ends now"), 1);
        EXPECT_NE(standardOutput.stop().find("Turnova DJ's end made no progress for 4.5 s; it ends now, its save "
                                             "unfinished"),
            std::string::npos);
    }
}

// Progress that never ends (a loop that turns without ending, a queue that
// never empties) is cut at the ceiling.
TEST(EndWatchdogTest, AnEndWhoseProgressNeverEndsIsCutAtTheCeiling)
{
    testing_support::LogCapture log;
    testing_support::OutputCapture standardOutput(stdout);
    WatchedEnd end;
    end.watchdog.ask(EndWatchdog::Cause::kQuitSignal);
    end.watchdog.mainThreadEnds();
    end.progressFor(39s, 1s);
    EXPECT_FALSE(end.ended());
    end.progressFor(2s, 1s);
    EXPECT_TRUE(end.ended());
    EXPECT_EQ(end.endStatus(), 1);
    EXPECT_EQ(log.count("The end did not finish within 40 s, the longest an end may take"), 1);
    EXPECT_NE(standardOutput.stop().find("Turnova DJ's end did not finish within 40 s"), std::string::npos);
}

// A main loop that still turns after a quit signal (slow turns on a busy
// machine) is not taken for one held: it ends unsaved only once it stops
// turning for the take-over bound.
TEST(EndWatchdogTest, AMainLoopThatStillTurnsIsNotTakenForHeld)
{
    testing_support::LogCapture log;
    WatchedEnd end;
    end.watchdog.ask(EndWatchdog::Cause::kQuitSignal);
    end.progressFor(10s, 1s);
    end.progress();
    end.pass(3400ms);
    EXPECT_FALSE(end.ended());
    end.pass(100ms);
    EXPECT_EQ(end.endStatus(), 1);
    EXPECT_EQ(log.count("The main thread did not answer within 3.5 s; Turnova DJ ends without saving"), 1);
}

// The display gone while the main thread saves in its own end (the X
// library's loss handler, or the loop's end after the window went): the end
// is cut 1.8 s after the loss, also while the end still progresses and
// when a quit signal came first, so the process ends within 2 s.
TEST(EndWatchdogTest, AGoneDisplaysEndIsCutAtItsBoundWhateverProgresses)
{
    for (const bool signalFirst : { false, true }) {
        SCOPED_TRACE(signalFirst ? "after a quit signal" : "the display gone alone");
        testing_support::LogCapture log;
        WatchedEnd end;
        if (signalFirst)
            end.watchdog.ask(EndWatchdog::Cause::kQuitSignal);
        end.watchdog.mainThreadEnds();
        end.watchdog.ask(EndWatchdog::Cause::kDisplayGone);
        end.progressFor(1700ms, 100ms);
        EXPECT_FALSE(end.ended());
        end.progressFor(200ms, 100ms);
        EXPECT_EQ(end.endStatus(), 1);
        EXPECT_EQ(log.count("The end did not finish within 1.8 s; Turnova DJ ends now"), 1);
    }
}

// An end nobody asked (the window closed) is told after two seconds and
// never cut, however long it takes.
TEST(EndWatchdogTest, AClosedWindowsEndIsToldButNeverCut)
{
    testing_support::OutputCapture standardOutput(stdout);
    WatchedEnd end;
    end.watchdog.mainThreadEnds();
    end.pass(1900ms);
    EXPECT_EQ(standardOutput.text().find("is saving the session"), std::string::npos);
    end.pass(200ms);
    end.pass(10min);
    EXPECT_FALSE(end.ended());
    const std::string said = standardOutput.stop();
    EXPECT_NE(said.find("Turnova DJ is saving the session and the library before it ends"), std::string::npos);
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
