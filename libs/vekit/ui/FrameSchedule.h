#pragma once

#include <chrono>

namespace zo::vekit {

// When the main loop's next tick is due, on the caller's clock: every
// frameInterval refreshes of 60 Hz, or every idleFrameInterval while the
// screen idles (nothing drawn, nothing moving, nothing waiting for the
// ticks). An event (input, a wake request, a heartbeat) brings an idling
// loop's next tick back to the regular interval, so what it carries is
// answered within a frame. Ticks are due on a schedule: a late tick
// shortens the wait for the next one, never below nothing.
class FrameSchedule {
public:
    using Clock = std::chrono::steady_clock;
    // One display refresh at 60 Hz.
    static constexpr std::chrono::microseconds kRefresh { 16667 };

    // The first tick is due at start.
    explicit FrameSchedule(Clock::time_point start)
        : m_next(start)
        , m_regularNext(start)
    {
    }

    Clock::time_point nextTick() const { return m_next; }
    bool isDue(Clock::time_point now) const { return now >= m_next; }
    // Whether the next tick comes later than the regular interval's.
    bool isIdling() const { return m_next > m_regularNext; }
    void eventArrived()
    {
        if (m_regularNext < m_next)
            m_next = m_regularNext;
    }
    // The tick due at nextTick() began at start; idle: whether the screen
    // may idle until the next one. Intervals below 1 count as 1.
    void ticked(Clock::time_point start, int frameInterval, int idleFrameInterval, bool idle);

private:
    Clock::time_point m_next;
    // When the next tick would come at the regular interval.
    Clock::time_point m_regularNext;
};

} // namespace zo::vekit
