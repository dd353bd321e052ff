#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace zo::platform::ui {
class DisplayCallGate;
}

namespace zo::kesk {

// Ends the process when an end was asked (SIGINT or SIGTERM, the display
// gone) and the main thread does not end it in time, because a driver or a
// library holds it (Mesa's swap spins for good when the X server dies under
// it at the wrong moment): nothing here waits for the main loop to turn.
// Once asked, its thread gives the main thread the cause's answer bound to
// begin its own end (mainThreadEnds: the loop left, or the lost display's
// save begun), then takes the main thread's state over while the main thread
// sits in a call into the display's driver (DisplayCallGate), saves the
// session itself (until the end bound at most) and ends the process (status 1). When it cannot take it
// over by the cause's take-over bound it ends the process unsaved (the last
// periodic save stands; status 1), and an end begun on the main thread that
// has not finished by the end bound is cut there, unless a quit signal's end
// still writes (endProgressed): a quit on a slow disk loses no file. Before the session runs
// (no save given) a quit signal's end has nothing to lose: status 0.
class EndWatchdog {
public:
    enum class Cause { kQuitSignal, kDisplayGone };
    struct Bounds {
        std::chrono::milliseconds answer;
        std::chrono::milliseconds takeOver;
        std::chrono::milliseconds end;
    };
    static Bounds boundsFor(Cause cause);
    // Ends the process: std::_Exit once the log has ended (tests give their own).
    using EndProcess = std::function<void(int status)>;

    EndWatchdog(zo::platform::ui::DisplayCallGate& gate, EndProcess endProcess);
    ~EndWatchdog();
    EndWatchdog(const EndWatchdog&) = delete;
    EndWatchdog& operator=(const EndWatchdog&) = delete;

    // Any thread but a signal handler: the end was asked. Bounds count from
    // the first ask; a later cause with shorter bounds shortens them.
    void ask(Cause cause);
    // Main thread: its own end is under way.
    void mainThreadEnds();
    // Main thread, during its own end: a file more reached the disk. An end
    // asked by a quit signal that keeps writing (a slow disk, a long queue)
    // is not cut while it does: the end bound then counts from the last such
    // report. A gone display's end is cut at its bound all the same.
    void endProgressed();
    // Main thread, outside display calls: what saves the session while it
    // runs; empty before and after.
    void setSave(std::function<void()> save);

    // The process's end as the application has it: the log ended, standard
    // output flushed, std::_Exit.
    [[noreturn]] static void endProcessNow(int status);

private:
    void run();
    void end(std::unique_lock<std::mutex>& lock, int status, const char* line);

    zo::platform::ui::DisplayCallGate& m_gate;
    EndProcess m_endProcess;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::chrono::steady_clock::time_point> m_askedAt;
    std::optional<Bounds> m_bounds;
    Cause m_cause = Cause::kQuitSignal;
    bool m_mainThreadEnds = false;
    std::optional<std::chrono::steady_clock::time_point> m_progressedAt;
    bool m_stop = false;
    std::function<void()> m_save;
    std::thread m_thread;
};

} // namespace zo::kesk
