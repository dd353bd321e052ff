/*
 * Schedules from when the tick was due, not when it began: due at 0 with interval 2, the next
 * comes at 33.3 ms, or at start if later.
 */
#include "vekit/ui/FrameSchedule.h"

#include <algorithm>

namespace zo::vekit {

void FrameSchedule::ticked(Clock::time_point start, int frameInterval, int idleFrameInterval, bool idle)
{
    const Clock::time_point scheduled = m_next;
    const int regular = std::max(frameInterval, 1);
    m_regularNext = std::max(scheduled + kRefresh * regular, start);
    m_next = m_regularNext;
    if (idle && idleFrameInterval > regular)
        m_next = std::max(scheduled + kRefresh * idleFrameInterval, start);
}

} // namespace zo::vekit
