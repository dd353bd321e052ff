#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace zo::kesk {

// Repeating timers of the main loop, on a clock in seconds that the loop
// passes in: the loop sleeps until nextDeadline and then runs what is due.
// A timer cancelled from a callback (its own included) does not run again.
// Main thread only.
class MainLoopTimers {
public:
    using Callback = std::function<void()>;

    // Returns the timer's id (never 0); first due interval seconds after now.
    int schedule(double now, double interval, Callback callback);
    // Nothing for an unknown id or 0.
    void cancel(int id);
    bool isScheduled(int id) const { return m_timers.count(id) != 0; }
    std::size_t count() const { return m_timers.size(); }
    std::optional<double> nextDeadline() const;
    // Runs every timer due at now once, in order of due time, and moves each
    // to its next due time (a late loop does not run a timer twice).
    void runDue(double now);

private:
    struct Timer {
        double interval = 0;
        double due = 0;
        Callback callback;
    };
    std::map<int, Timer> m_timers;
    int m_nextId = 1;
};

} // namespace zo::kesk
