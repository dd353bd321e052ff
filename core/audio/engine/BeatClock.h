#pragma once

#include <cstdint>

namespace zo::kesk {

// Converts between engine samples (44100 Hz) and musical ticks (4096 per
// beat) for one tempo: the anchor tick sounds at the anchor sample and the
// clock runs at bpm beats per minute from there; bpm 0 is a stopped clock.
// Part of the arithmetic is in single precision on purpose: decks compare
// positions computed by different clocks and must round alike.
class BeatClock {
public:
    BeatClock() = default;
    BeatClock(int64_t anchorSample, int64_t anchorTick, float bpm)
        : m_anchorSample(anchorSample)
        , m_anchorTick(anchorTick)
        , m_bpm(bpm)
    {
    }

    int64_t TickToSample(int64_t tick) const;
    // Inexact beyond 2^24 samples from the anchor (the distance passes
    // through a float).
    int64_t SampleToTick(int64_t sample) const;
    // The same musical position at `sample`, running at newBpm from there.
    BeatClock WithBpm(int64_t sample, float newBpm) const;

    float GetBpm() const { return m_bpm; }
    void SetBpm(float bpm) { m_bpm = bpm; }
    void SetSample(int64_t sample) { m_anchorSample = sample; }
    void SetTick(int64_t tick) { m_anchorTick = tick; }
    // Shifts the musical position by that many ticks.
    void AddTicks(int64_t ticks) { m_anchorTick += ticks; }

    int64_t GetAnchorSample() const { return m_anchorSample; }
    int64_t GetAnchorTick() const { return m_anchorTick; }

    bool operator==(const BeatClock&) const = default;

private:
    // Ticks between the anchor and `sample`, as SampleToTick counts them.
    int64_t TicksSinceAnchor(int64_t sample) const;

    int64_t m_anchorSample = 0;
    int64_t m_anchorTick = 0;
    float m_bpm = 0.0f;
};

} // namespace zo::kesk
