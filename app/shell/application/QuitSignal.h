#pragma once

#include <functional>
#include <thread>

namespace zo::kesk {

// SIGINT and SIGTERM ask the main loop to end, as closing the window does.
// The handler only notes the request and writes a byte to a pipe (both safe
// in a signal handler); a thread of its own reads it and calls wake, which
// wakes the main loop at once: the loop's wait for the next event goes on
// through the signal and would notice the request only when the wait ends,
// up to a fifth of a second while an unchanged screen idles. The shell's
// wake also asks the end watchdog (EndWatchdog), which ends the process
// within 5 s should the main loop not turn. One instance at a time; the
// previous handlers come back when it goes.
class QuitSignal {
public:
    // wake: called on the signal's thread once per signal; it must only
    // queue work (for the main loop, the end watchdog).
    explicit QuitSignal(std::function<void()> wake);
    ~QuitSignal();
    QuitSignal(const QuitSignal&) = delete;
    QuitSignal& operator=(const QuitSignal&) = delete;

    // Whether SIGINT or SIGTERM arrived since the process began.
    static bool requested();

private:
    void run();

    std::function<void()> m_wake;
    int m_readEnd = -1;
    int m_writeEnd = -1;
    void (*m_previousInterrupt)(int) = nullptr;
    void (*m_previousTerminate)(int) = nullptr;
    std::thread m_thread;
};

} // namespace zo::kesk
