/*
 * Lets the upload code start and cancel repeating timers in the main loop's timer list.
 */
#pragma once

#include <functional>
#include <utility>

#include "app/mix_upload/MixUploadPorts.h"
#include "app/shell/delegate/MainLoopTimers.h"

namespace zo::kesk {

// The upload bridge's repeating timers on the shell's main-loop timers.
class ShellUploadTimers : public UploadTimers {
public:
    // The timers are held by reference and must outlive this object; now must read the clock their
    // deadlines use.
    ShellUploadTimers(MainLoopTimers& timers, std::function<double()> now)
        : m_timers(timers)
        , m_now(std::move(now))
    {
    }
    int startRepeating(double seconds, std::function<void()> tick) override
    {
        return m_timers.schedule(m_now(), seconds, std::move(tick));
    }
    void cancel(int id) override { m_timers.cancel(id); }

private:
    MainLoopTimers& m_timers;
    std::function<double()> m_now;
};

} // namespace zo::kesk
