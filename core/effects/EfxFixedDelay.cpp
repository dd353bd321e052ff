/*
 * Plays back a ring buffer per channel as an echo and writes it again with the new input added to
 * the scaled, high-passed feedback. SetBeatGrid places the read position behind the write
 * position, and Process moves both on by the block length. Switching off closes the input but lets
 * the loop run until the tail countdown fades the wet level.
 */
#include "core/effects/EfxFixedDelay.h"

#include <algorithm>

#include "core/dsp/RingCopy.h"

namespace zo::kesk {

EfxFixedDelay::EfxFixedDelay()
    : m_lineLeft(new int32_t[kLineLength]())
    , m_lineRight(new int32_t[kLineLength]())
{
    designBiquad(1, 100.0f, 1.0f, 44100.0f, m_highPass);
}

void EfxFixedDelay::UpdateDelayLength()
{
    const int64_t spb = m_samplesPerBarWhole;
    // A bar of 88200 samples gives 16537. Above 349530 the result would reach the line's length
    // anyway, and the early choice keeps 3 * spb from overflowing.
    m_delayLength = spb > 1048591 / 3 ? kLineLength : std::clamp<int64_t>(3 * spb / 16, 0, kLineLength);
}

// Audio thread: no allocation, no lock.
void EfxFixedDelay::SetParameters(float p1, float p2, float)
{
    m_wet.SetTarget(p2);
    // Q15 feedback: p1 0.5 gives 14744, about 0.45.
    m_feedback = static_cast<int32_t>(3276.0f + (26213.0f - 3276.0f) * std::clamp(p1, 0.0f, 1.0f));
    UpdateDelayLength();
}

// Audio thread: no allocation, no lock.
void EfxFixedDelay::SetBeatGrid(int64_t origin, double samplesPerBar)
{
    EfxBase::SetBeatGrid(origin, samplesPerBar);
    UpdateDelayLength();
    // Adding the length keeps the remainder from going negative: write position 1000 with delay
    // 16537 reads at 49999. A full-length delay reads at the write position itself.
    m_readPosition = (m_writePosition - m_delayLength + kLineLength) % kLineLength;
}

// Audio thread: clears the echo memory and switches off.
void EfxFixedDelay::Reset()
{
    clearSamples(m_lineLeft.get(), kLineLength);
    clearSamples(m_lineRight.get(), kLineLength);
    m_writePosition = 0;
    m_readPosition = (kLineLength - m_delayLength) % kLineLength;
    m_stateLeft = {};
    m_stateRight = {};
    SetEnabled(false);
}

// Audio thread: no allocation, no lock.
void EfxFixedDelay::SetEnabled(bool on)
{
    if (on && !m_enabled) {
        // Must run while m_enabled is still false: the SetEnabled(false) inside Reset would
        // otherwise start a tail.
        Reset();
        m_inputGain = 0x7fff;
        m_tailCountdown = 0;
    } else if (!on && m_enabled) {
        m_tailCountdown = kTailSamples;
        m_inputGain = 0;
    }
    m_enabled = on;
}

void EfxFixedDelay::ReadLine(const int32_t* line, int32_t* work, int32_t* wet, int n)
{
    copyFromRing(line, kLineLength, m_readPosition, work, static_cast<size_t>(n));
    // Copied before the feedback gain, so the first echo is heard unscaled and later ones fall by
    // the feedback each time round.
    copySamples(work, n, wet);
    applyGainQ15Const(work, n, m_feedback);
}

void EfxFixedDelay::WriteLine(int32_t* line, const int32_t* input, int32_t* work, int n)
{
    // A switch changes the input gain over one block, which avoids a step in the line.
    if (m_inputGain == m_previousInputGain)
        addSamplesScaled(input, n, m_inputGain, work);
    else
        addSamplesRamped(input, n, m_previousInputGain, m_inputGain, work);
    copyIntoRing(line, kLineLength, m_writePosition, static_cast<const int32_t*>(work), static_cast<size_t>(n));
}

// Audio thread: no allocation, no lock.
void EfxFixedDelay::Process(int64_t, int32_t* left, int32_t* right, int64_t frames)
{
    if (!m_enabled && m_tailCountdown <= 0 && m_wet.IsSilent())
        return;
    if (frames < 1 || frames > kEffectMaxFrames)
        return;
    const int n = static_cast<int>(frames);
    // Reading comes before writing, because at full delay both positions are the same and the
    // write replaces the oldest samples.
    ReadLine(m_lineLeft.get(), m_workLeft, m_wetLeft, n);
    ReadLine(m_lineRight.get(), m_workRight, m_wetRight, n);
    // The channels' feedback filters in lock-step, as each alone would give.
    biquadMonoPair(m_workLeft, m_workRight, n, m_highPass, m_stateLeft, m_stateRight);
    // Needs the dry input, so it comes before the wet signal is added to left and right.
    WriteLine(m_lineLeft.get(), left, m_workLeft, n);
    WriteLine(m_lineRight.get(), right, m_workRight, n);
    m_wet.Process(m_wetLeft, m_wetRight, n);
    addSamples(m_wetLeft, n, left);
    addSamples(m_wetRight, n, right);
    m_writePosition = (m_writePosition + n) % kLineLength;
    m_readPosition = (m_readPosition + n) % kLineLength;
    if (m_tailCountdown > 0) {
        m_tailCountdown -= n;
        if (m_tailCountdown <= 0)
            m_wet.SetTarget(0.0f);
    }
    m_previousInputGain = m_inputGain;
}

} // namespace zo::kesk
