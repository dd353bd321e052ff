/*
 * Compares each sample position with the previous one: after a first 500, four more 500s return
 * true, while 501 or 0 clears the count.
 */
#include "app/shell/delegate/AudioStallWatchdog.h"

namespace zo::kesk {

bool AudioStallWatchdog::heartbeat(int64_t samplePosition)
{
    bool restart = false;
    if (samplePosition >= 1 && samplePosition == m_lastPosition) {
        if (++m_stallCount >= kFrozenHeartbeatsBeforeRestart) {
            restart = true;
            m_stallCount = 0;
        }
    } else {
        m_stallCount = 0;
    }
    m_lastPosition = samplePosition;
    return restart;
}

} // namespace zo::kesk
