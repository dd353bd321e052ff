/*
 * Follows the level of the mono sum in dB with straight-line attack and release ramps and turns
 * that envelope into one gain shared by both channels. SetParameters derives threshold, ratio and
 * make-up. For each sample Process is in attack, release or idle, as the two countdowns tell, and
 * StartAttack leads back into attack from any of them. m_slope carries the ramp from one sample,
 * and one call, to the next.
 */
#include "core/effects/EfxCompressor.h"

#include <algorithm>
#include <cstdlib>

#include "core/dsp/DspPrimitives.h"

namespace zo::kesk {

namespace {

int32_t divideOrZero(int64_t a, int64_t b)
{
    return b == 0 ? 0 : static_cast<int32_t>(a / b);
}

// Level of an 8.24 sample in table dB.
int32_t levelOf(int32_t sample)
{
    // Widened first, because the magnitude of INT32_MIN does not fit in 32 bits. Unity, 2^24,
    // gives index 2048.
    const int64_t magnitude = std::llabs(static_cast<int64_t>(sample)) >> 13;
    return gainToDbTable()[std::min<int64_t>(magnitude, kGainToDbTableSize - 1)];
}

int32_t mulGain(int32_t sample, int32_t gain)
{
    return static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(sample) * gain >> 24)));
}

} // namespace

// Audio thread: no allocation, no lock.
void EfxCompressor::SetParameters(float p1, float p2, float)
{
    const float depth = std::clamp(p2, 0.0f, 1.0f);
    const int32_t d = static_cast<int32_t>(depth * 40.0f * 33554432.0f);
    const double ratio = p1;
    // A shift of s means a ratio of 2^s:1, so p1 0 gives 1 (2:1) and 0.5 gives 3 (8:1).
    m_ratioShift = ratio > 0.8 ? 16 : static_cast<int32_t>(std::clamp(p1, 0.0f, 1.0f) * 4.0f + 1.0f);
    m_threshold = -d;
    // With p2 0.5 and p1 0, d is 20 dB and the make-up 10 dB. An envelope at 0 dB is then 20 dB
    // over, and Process gets 10 - 20 + 10 = 0 dB.
    m_makeUp = d - (d >> m_ratioShift);
}

// Audio thread: starts as if it had just seen a full-scale peak.
void EfxCompressor::SetEnabled(bool on)
{
    if (on && !m_enabled) {
        m_envelope = 0;
        m_attackCountdown = 0;
        m_releaseCountdown = m_releaseLength;
        m_peak = m_threshold;
        m_slope = divideOrZero(m_threshold, m_releaseLength);
    }
    m_enabled = on;
}

void EfxCompressor::StartAttack(int32_t level)
{
    m_peak = level;
    // The ramp starts from the present envelope, so a higher peak during an attack or release
    // bends the curve without a jump.
    m_slope = divideOrZero(static_cast<int64_t>(level) - m_envelope, m_attackLength);
    m_attackCountdown = m_attackLength;
}

// Audio thread: no allocation, no lock.
void EfxCompressor::Process(int64_t, int32_t* left, int32_t* right, int64_t frames)
{
    if (!m_enabled)
        return;
    const int32_t* toGain = dbToGainTable();
    for (int64_t i = 0; i < frames; ++i) {
        const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(left[i]) + static_cast<uint32_t>(right[i]));
        const int32_t level = levelOf(sum >> 1);
        if (m_attackCountdown >= 1) {
            if (m_peak < level) {
                StartAttack(level);
            } else if (--m_attackCountdown == 0) {
                m_slope = divideOrZero(static_cast<int64_t>(m_threshold) - m_envelope, m_releaseLength);
                m_peak = m_threshold;
                m_releaseCountdown = m_releaseLength;
            }
        } else if (m_releaseCountdown >= 1) {
            if (m_envelope < level) {
                StartAttack(level);
            } else if (--m_releaseCountdown == 0) {
                // Lands exactly on the threshold, as the integer division for the slope drops a
                // remainder.
                m_envelope = m_threshold;
                m_slope = 0;
            }
        } else if (m_threshold < level) {
            StartAttack(level);
        }
        m_envelope = static_cast<int32_t>(
            std::clamp<int64_t>(static_cast<int64_t>(m_envelope) + m_slope, INT32_MIN, INT32_MAX));
        int64_t g = m_makeUp;
        if (m_envelope > m_threshold) {
            const int64_t over = static_cast<int64_t>(m_envelope) - m_threshold;
            g = m_makeUp - over + (over >> m_ratioShift);
        }
        // Shifting 2^25 per dB by 19 leaves 64 entries per dB around 0 dB at 4096, so -10 dB reads
        // entry 3456.
        const int64_t index = std::clamp<int64_t>((g >> 19) + 4096, 0, kDbToGainTableSize - 1);
        left[i] = mulGain(left[i], toGain[index]);
        right[i] = mulGain(right[i], toGain[index]);
    }
}

} // namespace zo::kesk
