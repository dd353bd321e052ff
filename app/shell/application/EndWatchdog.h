#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace zo::platform::ui {
class DisplayCallGate;
}

namespace zo::kesk {

// Ends the process when an end was asked (SIGINT or SIGTERM, the display
// gone) and the main thread does not end it, because a driver or a library
// holds it (Mesa's swap spins for good when the X server dies under it at
// the wrong moment): nothing here waits for the main loop to turn.
//
// It tells a slow end from a stuck one by the process's progress
// (ProgressBeat: the main loop's turns and the steps of its end, the file
// writer's finished writes, the catalog's text as it grows). After a quit
// signal, the bounds count from the later of the ask and the last progress:
// the main thread gets the answer bound to begin its own end
// (mainThreadEnds: the loop left), then its state is taken over while it
// sits in a call into the display's driver (DisplayCallGate), the session
// saved on a thread of its own and the process ended (status 1); when it
// cannot be taken over by the take-over bound the process ends unsaved (the
// last periodic save stands; status 1). An end begun on the main thread is
// cut once it makes no progress for the end bound; one that goes on is
// told on standard output after kSavingNotice and is never cut before the
// ceiling, which bounds a process whose progress never ends. A gone
// display's bounds count from the loss whatever progresses (the window is
// gone: nobody sees a slow end). Every cut is said on standard output.
// Before the session runs (no save given) a quit signal's end has nothing to
// lose: status 0.
class EndWatchdog {
public:
    enum class Cause { kQuitSignal, kDisplayGone };
    struct Bounds {
        std::chrono::milliseconds answer;
        std::chrono::milliseconds takeOver;
        std::chrono::milliseconds end;
        std::chrono::milliseconds ceiling;
    };
    static Bounds boundsFor(Cause cause);
    // An end that takes longer says on standard output that it saves.
    static constexpr std::chrono::milliseconds kSavingNotice { 2000 };

    using TimePoint = std::chrono::steady_clock::time_point;
    // The watchdog's time, looked at every `look` once an end was asked:
    // the steady clock in the program, a test's own clock in a test.
    struct Clock {
        std::function<TimePoint()> now;
        std::chrono::milliseconds look;
        static Clock steady();
    };
    // Ends the process: std::_Exit once the log has ended (tests give their own).
    using EndProcess = std::function<void(int status)>;

    EndWatchdog(zo::platform::ui::DisplayCallGate& gate, EndProcess endProcess, Clock clock = Clock::steady());
    ~EndWatchdog();
    EndWatchdog(const EndWatchdog&) = delete;
    EndWatchdog& operator=(const EndWatchdog&) = delete;

    // Any thread but a signal handler: the end was asked. Bounds count from
    // the first ask; a later cause with shorter bounds shortens them.
    void ask(Cause cause);
    // Main thread: its own end is under way (also when nothing asked it:
    // the window closed, which is told after kSavingNotice but never cut).
    void mainThreadEnds();
    // Main thread, outside display calls: what saves the session while it
    // runs; empty before and after.
    void setSave(std::function<void()> save);

    // The process's end as the application has it: the log ended, standard
    // output flushed, std::_Exit.
    [[noreturn]] static void endProcessNow(int status);

private:
    void run();
    // Looks at the progress since the last look.
    void lookAtProgress(TimePoint now);
    // Since when no progress counts for the bounds.
    TimePoint quietSince() const;
    TimePoint cutAt() const;
    // How long to wait before the next look: a look's time, or less to
    // meet a deadline.
    std::chrono::nanoseconds lookUntil(TimePoint now, TimePoint deadline) const;
    // Takes the session over from the main thread held in the driver and
    // saves it; false when the save could not end in time.
    bool saveWithoutMainThread(std::unique_lock<std::mutex>& lock);
    void end(std::unique_lock<std::mutex>& lock, int status);

    zo::platform::ui::DisplayCallGate& m_gate;
    EndProcess m_endProcess;
    Clock m_clock;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<TimePoint> m_askedAt;
    std::optional<Bounds> m_bounds;
    Cause m_cause = Cause::kQuitSignal;
    std::optional<TimePoint> m_endBegan;
    bool m_savingSaid = false;
    std::uint64_t m_beats = 0;
    std::optional<TimePoint> m_progressedAt;
    bool m_stop = false;
    std::function<void()> m_save;
    std::thread m_thread;
};

} // namespace zo::kesk
