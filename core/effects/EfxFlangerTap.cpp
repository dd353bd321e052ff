/*
 * Renders a swept delay by reading a short input history at a fractional speed and adding feedback
 * from a ring of its own output. For each block Prepare sets the read speeds and appends input,
 * then RenderTap produces the samples and drops the history already read. The two must alternate
 * with the same n, as both positions carry over between blocks.
 */
#include "core/effects/EfxFlangerTap.h"

#include <algorithm>

#include "core/dsp/DspPrimitives.h"

namespace zo::kesk {

namespace {

constexpr int64_t kOne = int64_t { 1 } << 19;

int64_t ringIndex(int64_t phase)
{
    // The remainder keeps the sign of the phase, so position -1 has to be moved to 510.
    const int64_t k = (phase >> 19) % EfxFlangerTap::kRingUsed;
    return k < 0 ? k + EfxFlangerTap::kRingUsed : k;
}

} // namespace

void EfxFlangerTap::Reset()
{
    clearSamples(m_current, static_cast<int>(kStartDelay));
    m_writeCount = kStartDelay;
    clearSamples(m_ring, 512);
    m_ringWrite = kStartDelay;
    m_ringPhase = 0;
}

// Audio thread: no allocation, no lock.
void EfxFlangerTap::Prepare(const int32_t* input, int64_t n, float delay)
{
    // n must be above zero, as both steps divide by it. The read step uses the count before the
    // append: with n 128, 88 samples held and delay 88 it is 1.0, and with delay 16 it is 200 /
    // 128 = 1.5625.
    const float blockLength = static_cast<float>(n);
    m_readStep
        = static_cast<int64_t>((blockLength + static_cast<float>(m_writeCount) - delay) / blockLength * 524288.0f);
    const int64_t distance = (m_ringWrite + 512 - (m_ringPhase >> 19)) % kRingUsed;
    m_ringStep = static_cast<int64_t>((blockLength + static_cast<float>(distance) - delay) / blockLength * 524288.0f);
    // Without room for the whole block, the input is dropped and the count stays.
    if (kHistoryLength - m_writeCount > n) {
        copySamples(input, static_cast<int>(n), m_current + m_writeCount);
        m_writeCount += n;
    }
}

// Audio thread: no allocation, no lock.
void EfxFlangerTap::RenderTap(int32_t* out, int64_t n)
{
    for (int64_t i = 0; i < n; ++i) {
        // Stops one short of the last sample, because the interpolation also needs the following
        // one.
        const int64_t at = std::clamp<int64_t>(m_readPhase >> 19, 0, kHistoryLength - 2);
        const int32_t x = crossfadeQ15(m_current + at, static_cast<int32_t>((m_readPhase >> 4) & 0x7fff));
        const int64_t k = ringIndex(m_ringPhase);
        const int64_t next = k + 1 == kRingUsed ? 0 : k + 1; // k is already inside the ring
        const int32_t r
            = crossfadeQ15Values(m_ring[k], m_ring[next], static_cast<int32_t>((m_ringPhase >> 4) & 0x7fff));
        // 29696 / 32768 is the feedback of 0.90625. The unsigned sum wraps on overflow, where a
        // signed one would be undefined.
        const int32_t y = static_cast<int32_t>(
            static_cast<uint32_t>(x) + static_cast<uint32_t>((static_cast<int64_t>(r) * 29696) >> 15));
        out[i] = y;
        m_ring[m_ringWrite] = y;
        m_ringWrite = m_ringWrite + 1 == kRingUsed ? 0 : m_ringWrite + 1; // stays in 0 .. kRingUsed - 1
        m_readPhase += m_readStep;
        m_ringPhase += m_ringStep;
    }
    if ((m_ringPhase >> 19) > kRingUsed)
        m_ringPhase -= 512 * kOne;
    // Keep the ring phase near the ring even after odd steps.
    m_ringPhase = std::clamp<int64_t>(m_ringPhase, -512 * kOne, 1024 * kOne);
    // Keeps one sample before the read position. At position 128 with 216 samples held, k is 127,
    // so 89 samples move over and the position becomes 1.
    const int64_t k = (m_readPhase >> 19) - 1;
    if (k > 0) {
        if (m_writeCount - k >= 1) {
            int32_t* other = m_current == m_historyA ? m_historyB : m_historyA;
            const int64_t from = std::min(k, kHistoryLength);
            std::copy(m_current + from, m_current + m_writeCount, other);
            m_current = other;
            m_writeCount -= k;
        }
        m_readPhase -= k * kOne;
    }
    // The read never runs before the history's start or past its end.
    m_readPhase = std::clamp<int64_t>(m_readPhase, 0, (kHistoryLength - 2) * kOne);
}

} // namespace zo::kesk
