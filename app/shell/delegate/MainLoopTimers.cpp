/*
 * Keeps repeating callbacks by id with their next due times on a clock the caller passes in;
 * nothing runs until the caller, told the earliest deadline, calls runDue.
 */
#include "app/shell/delegate/MainLoopTimers.h"

#include <algorithm>
#include <vector>

namespace zo::kesk {

int MainLoopTimers::schedule(double now, double interval, Callback callback)
{
    const int id = m_nextId++;
    m_timers[id] = Timer { interval, now + interval, std::move(callback) };
    return id;
}

void MainLoopTimers::cancel(int id)
{
    m_timers.erase(id);
}

std::optional<double> MainLoopTimers::nextDeadline() const
{
    std::optional<double> next;
    for (const auto& [id, timer] : m_timers) {
        if (!next || timer.due < *next) {
            next = timer.due;
        }
    }
    return next;
}

void MainLoopTimers::runDue(double now)
{
    // Only due times and ids are collected, since callbacks may change the map: a cancelled timer
    // fails the lookup below, and one scheduled meanwhile waits for a later call.
    std::vector<std::pair<double, int>> due;
    for (const auto& [id, timer] : m_timers) {
        if (timer.due <= now) {
            due.emplace_back(timer.due, id);
        }
    }
    std::sort(due.begin(), due.end());
    for (const auto& [when, id] : due) {
        auto found = m_timers.find(id);
        if (found == m_timers.end()) {
            continue;
        }
        Timer& timer = found->second;
        // Due 1.0, interval 0.1: at now 1.05 the next is 1.1; at 1.25 the missed turns are dropped
        // and it is 1.35.
        timer.due = std::max(timer.due + timer.interval, now);
        if (timer.due <= now) {
            timer.due = now + timer.interval;
        }
        // A copy: the callback may cancel its own timer.
        Callback callback = timer.callback;
        callback();
    }
}

} // namespace zo::kesk
