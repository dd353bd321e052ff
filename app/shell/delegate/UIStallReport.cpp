/*
 * Adds up neighbouring stalls and logs them as one line; a burst opens with its first stall and
 * closes in frame or end, so it stays unlogged until one of them closes it.
 */
#include "app/shell/delegate/UIStallReport.h"

#include <cmath>

#include "vekit/base/Logger.h"

namespace zo::kesk {

void UIStallReport::stall(int64_t position, double wallSeconds, double cpuSeconds)
{
    if (m_count == 0) {
        // Back-dated to where the first stall began: a stall of 0.5 seconds ending at 441000 gives
        // 441000 - 22050 = 418950.
        m_start = position - static_cast<int64_t>(std::llround(wallSeconds * 44100.0));
        m_longestWall = 0.0;
        m_longestCpu = 0.0;
        m_totalWall = 0.0;
    }
    ++m_count;
    m_last = position;
    m_totalWall += wallSeconds;
    if (wallSeconds > m_longestWall) {
        m_longestWall = wallSeconds;
        m_longestCpu = cpuSeconds;
    }
}

void UIStallReport::frame(int64_t position)
{
    if (m_count > 0 && position - m_last >= kBurstGapSamples) {
        end();
    }
}

void UIStallReport::end()
{
    if (m_count == 0) {
        return;
    }
    auto& logger = zo::logger::Logger::instance();
    if (m_count == 1) {
        logger.logf(
            "---------- UI Stall of %.3f seconds (own CPU %.3f seconds) -------------\n", m_longestWall, m_longestCpu);
    } else {
        logger.logf("---------- UI Stall of %.3f seconds (own CPU %.3f seconds), the longest of %d in %.1f seconds, "
                    "%.3f seconds stalled in all -------------\n",
            m_longestWall, m_longestCpu, m_count, static_cast<double>(m_last - m_start) / 44100.0, m_totalWall);
    }
    // Only the count is cleared; the next burst's first stall resets the rest.
    m_count = 0;
}

} // namespace zo::kesk
