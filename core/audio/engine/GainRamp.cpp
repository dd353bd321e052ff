/*
 * Turns linear gains and fader positions into 8.24 targets and applies them to audio buffers. The
 * setters end in Store, which publishes the target; Apply and MixInto compare it with the gain the
 * previous buffer ended on, ramp if they differ, and then record it as current. A ramp therefore
 * spans exactly one buffer, whatever its length.
 */
#include "core/audio/engine/GainRamp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/dsp/DspPrimitives.h"

namespace zo::kesk {

int32_t gainToDbFixed(int32_t gain)
{
    // Widening first gives the lowest int32 a valid magnitude. Unity lands on index 16777216 >> 13
    // = 2048, and gains past the table share its last entry.
    const int64_t index = std::min<int64_t>(std::llabs(static_cast<int64_t>(gain)) >> 13, kGainToDbTableSize - 1);
    return gainToDbTable()[index];
}

int32_t floatToFixed25(float db)
{
    // int32 holds just under 64 dB at this scale, so SetFader's lowest value, -62.72 dB, still
    // fits.
    return saturateToInt32(static_cast<double>(db * 33554432.0f));
}

void GainRamp::Reset()
{
    m_current.store(0, std::memory_order_relaxed);
    m_target.store(0, std::memory_order_relaxed);
    m_first.store(true, std::memory_order_relaxed);
}

void GainRamp::Store(int32_t target)
{
    m_target.store(target, std::memory_order_relaxed);
    // The exchange clears the flag, so one call after a Reset makes current equal to target and
    // the next buffer plays without a ramp.
    if (m_first.exchange(false, std::memory_order_relaxed))
        m_current.store(target, std::memory_order_relaxed);
}

void GainRamp::SetTarget(float x)
{
    // NaN fails both comparisons and leaves silence.
    int32_t target = 0;
    if (x >= 1.0f)
        target = kUnityGain;
    else if (x > 0.0f)
        target = static_cast<int32_t>(x * 16777216.0f);
    Store(target);
}

void GainRamp::SetGain(float x)
{
    // From 128.0 up the product no longer fits int32 and saturates.
    Store(x > 0.0f ? saturateToInt32(static_cast<double>(x * 16777216.0f)) : 0);
}

void GainRamp::SetFader(float position, float gain)
{
    const double p = position;
    int32_t target = 0;
    if (p >= 0.02) {
        int32_t entry = kUnityGain;
        if (p < 1.0) {
            const float db = static_cast<float>((1.0 - p) * -64.0);
            // The shift leaves steps of 1/64 dB and the offset makes the index positive: position
            // 0.5 is -32 dB, -2048 after the shift, entry 2048.
            entry = dbToGainTable()[(floatToFixed25(db) >> 19) + 4096];
        }
        if (gain == 1.0f)
            target = entry;
        else if (p >= 1.0)
            target = saturateToInt32(static_cast<double>(gain * 16777216.0f));
        else
            target = saturateToInt32(static_cast<double>(static_cast<float>(entry) * gain));
    }
    Store(target);
}

float GainRamp::GetTarget() const
{
    return static_cast<float>(Target()) * (1.0f / 16777216.0f);
}

// Audio thread: no allocation, no lock.
void GainRamp::Apply(int32_t* left, int32_t* right, int frames)
{
    // Read once, so both channels follow the same ramp even if a setter runs meanwhile; the newer
    // target waits for the next buffer.
    const int32_t target = Target();
    const int32_t current = Current();
    if (current == target) {
        applyGainFixedSaturated(left, frames, current);
        applyGainFixedSaturated(right, frames, current);
    } else {
        applyGainRampDbSaturated(left, frames, current, target);
        applyGainRampDbSaturated(right, frames, current, target);
        m_current.store(target, std::memory_order_relaxed);
    }
}

// Audio thread: no allocation, no lock.
void GainRamp::MixInto(const int32_t* srcLeft, const int32_t* srcRight, int frames, int32_t* dstLeft, int32_t* dstRight)
{
    const int32_t target = Target();
    const int32_t current = Current();
    if (current == target) {
        mixSamplesFixedGainSaturated(srcLeft, frames, current, dstLeft);
        mixSamplesFixedGainSaturated(srcRight, frames, current, dstRight);
    } else {
        mixSamplesGainRampDbSaturated(srcLeft, frames, current, target, dstLeft);
        mixSamplesGainRampDbSaturated(srcRight, frames, current, target, dstRight);
        // Stores the target this buffer ramped to, not a fresh read, so the next ramp starts where
        // this one ended.
        m_current.store(target, std::memory_order_relaxed);
    }
}

} // namespace zo::kesk
