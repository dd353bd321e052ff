#pragma once

#include <cstdint>

namespace zo::kesk {

// The log's account of UI stalls: one line per burst of them, not one per
// frame (a busy machine can stall every other second for minutes). A burst
// ends once a stall is followed by kBurstGapSamples of engine time without
// one; its line gives the longest stall's wall time and the part of it that
// was the frame's own CPU time (the rest it waited for a core), and, for
// more than one stall, their count, the burst's span and the time stalled
// in all. Main thread only.
class UIStallReport {
public:
    // Five seconds at 44100 Hz.
    static constexpr int64_t kBurstGapSamples = 5 * 44100;

    // A frame that ended at engine position `position` after `wallSeconds`
    // of which `cpuSeconds` were its own CPU time.
    void stall(int64_t position, double wallSeconds, double cpuSeconds);
    // A frame without a stall: the open burst is logged once its last
    // stall is kBurstGapSamples behind.
    void frame(int64_t position);
    // Logs the open burst, if any.
    void end();

    bool burstOpen() const { return m_count > 0; }

private:
    int m_count = 0;
    int64_t m_start = 0;
    int64_t m_last = 0;
    double m_longestWall = 0.0;
    double m_longestCpu = 0.0;
    double m_totalWall = 0.0;
};

} // namespace zo::kesk
