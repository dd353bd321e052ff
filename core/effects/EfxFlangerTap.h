#pragma once

#include <cstdint>

namespace zo::kesk {

// One channel of the flanger: a short input history read at a swept delay
// plus a 511-sample feedback ring (feedback 0.90625). The history is double
// buffered: after every block its unread tail moves to the other buffer.
// Positions and steps are Q19. Safe on the audio thread.
class EfxFlangerTap {
public:
    static constexpr int64_t kHistoryLength = 8192;
    static constexpr int64_t kRingUsed = 511;
    static constexpr int64_t kStartDelay = 88; // samples of silence the history starts with

    virtual ~EfxFlangerTap() = default;

    // Zeroes the start of the history, the ring and the ring phase.
    void Reset();
    // Sets the steps so that the block's reads end delay samples behind the
    // history's and the ring's ends, then appends the block's input.
    void Prepare(const int32_t* input, int64_t n, float delay);
    // Produces n output samples from the history appended before.
    void RenderTap(int32_t* out, int64_t n);

private:
    int32_t m_historyA[kHistoryLength];
    int32_t m_historyB[kHistoryLength];
    int32_t* m_current = m_historyA;
    int64_t m_writeCount = 0;
    int32_t m_ring[512] = {};
    int64_t m_ringWrite = 0;
    int64_t m_readPhase = 0;
    int64_t m_readStep = 0;
    int64_t m_ringPhase = 0;
    int64_t m_ringStep = 0;
};

} // namespace zo::kesk
