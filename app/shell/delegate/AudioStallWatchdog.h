#pragma once

#include <cstdint>

namespace zo::kesk {

// Notices an audio output that stopped producing buffers: fed the engine's
// sample position once a second, it asks for a restart on the fourth
// heartbeat in a row that finds the same positive position as the one
// before it (four frozen intervals), and again after every further four.
// A position of 0 or less (engine not started) never counts.
class AudioStallWatchdog {
public:
    static constexpr uint32_t kFrozenHeartbeatsBeforeRestart = 4;

    // True when the output should be restarted now.
    bool heartbeat(int64_t samplePosition);
    // Starts afresh from position (engine start, return from the
    // background) so a frozen background position does not count; the count
    // is kept.
    void remember(int64_t samplePosition) { m_lastPosition = samplePosition; }
    uint32_t stallCount() const { return m_stallCount; }

private:
    int64_t m_lastPosition = 0;
    uint32_t m_stallCount = 0;
};

} // namespace zo::kesk
