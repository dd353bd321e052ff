/*
 * Maps ticks to samples and back along a straight line through the anchor. SampleToTick and
 * WithBpm share TicksSinceAnchor, so a tempo change rounds the position just as a query does.
 */
#include "core/audio/engine/BeatClock.h"

#include <cmath>

#include "vekit/base/BeatTicks.h"
#include "vekit/base/SaturatingCast.h"

namespace zo::kesk {

namespace {

// Samples that `ticks` take at `bpm` (not 0), truncated.
int64_t ticksToSamples(int64_t ticks, float bpm)
{
    return zo::vekit::saturateToInt64(static_cast<double>(ticks) * (1.0 / static_cast<double>(zo::vekit::kTicksPerBeat))
        * 60.0 / static_cast<double>(bpm) * 44100.0);
}

} // namespace

int64_t BeatClock::TickToSample(int64_t tick) const
{
    // A stopped clock has no samples per tick; the early return also avoids dividing by zero.
    if (m_bpm == 0.0f)
        return m_anchorSample;
    return m_anchorSample + ticksToSamples(tick - m_anchorTick, m_bpm);
}

int64_t BeatClock::TicksSinceAnchor(int64_t sample) const
{
    // At 120 bpm, 22050 samples give 2048 here, then 245760 and finally 4096 ticks, one beat.
    const float distance = static_cast<float>(sample - m_anchorSample);
    const float beats = distance * static_cast<float>(zo::vekit::kTicksPerBeat) / 44100.0f;
    const float q = m_bpm * beats;
    return zo::vekit::saturateToInt64(static_cast<double>(q) / 60.0);
}

int64_t BeatClock::SampleToTick(int64_t sample) const
{
    return m_anchorTick + TicksSinceAnchor(sample);
}

BeatClock BeatClock::WithBpm(int64_t sample, float newBpm) const
{
    if (newBpm == 0.0f)
        return BeatClock(sample, m_anchorTick, 0.0f);
    const int64_t ticks = TicksSinceAnchor(sample);
    // The tick anchor stays and the sample anchor moves. Going from 120 to 60 bpm 22050 samples
    // after an anchor at 0 puts it at 22050 - 44100 = -22050.
    return BeatClock(sample - ticksToSamples(ticks, newBpm), m_anchorTick, newBpm);
}

} // namespace zo::kesk
