/*
 * Chops stereo input with a repeating Q15 envelope, adds filtered noise shaped by the same
 * envelope, and mixes the result with the dry signal. SetParameters and SetBeatGrid only leave a
 * step waiting in m_pendingStep; SetEnabled or Schedule puts it in force through TakeStep. Process
 * cuts each buffer where m_countdown runs out and calls Schedule there. It returns early while no
 * step is in force, so the first step has to be pending when SetEnabled switches on.
 */
#include "core/effects/EfxGate.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/dsp/ModulationMath.h"

namespace zo::kesk {

namespace {

constexpr int64_t kResyncSamples = 441000; // 10 s

const std::array<int32_t, EfxGate::kNoiseLength>& noiseTable()
{
    static const std::array<int32_t, EfxGate::kNoiseLength> table = [] {
        std::array<int32_t, EfxGate::kNoiseLength> t {};
        uint64_t x = 1;
        for (auto& value : t) {
            // The product stays below 2^46 and the remainder fits an int32_t: 1 gives 16807, then
            // 282475249.
            x = x * 16807 % 2147483647;
            value = static_cast<int32_t>(x);
        }
        return t;
    }();
    return table;
}

// Built before main so that the audio thread never runs its construction.
[[maybe_unused]] const auto& g_noiseAtStart = noiseTable();

} // namespace

EfxGate::EfxGate()
{
    m_dry.SetTarget(1.0f);
    m_wet.SetTarget(0.0f);
}

const int32_t* EfxGate::NoiseTable()
{
    return noiseTable().data();
}

int64_t EfxGate::GateLengthOf(int64_t step)
{
    const float twoThirds = static_cast<float>(step) * 2.0f / 3.0f;
    // The minimum of 512 keeps the 256-sample attack and release of Envelope from overlapping; a
    // step of 600 alone would give 400.
    return std::max<int64_t>(512, truncateToInt64(twoThirds));
}

int32_t EfxGate::Envelope(int32_t n, int64_t gateLength)
{
    if (n <= 255)
        return n * 32767 / 256;
    if (n >= gateLength)
        return 0;
    if (n < gateLength - 256)
        return 32767;
    return static_cast<int32_t>((gateLength - n) * 32767 / 256);
}

void EfxGate::TakeStep(int64_t step)
{
    m_step = step;
    m_gateLength = GateLengthOf(step);
    m_pendingStep = 0;
}

// Audio thread: no allocation, no lock.
void EfxGate::SetParameters(float p1, float p2, float)
{
    const float x = std::clamp(p1, 0.0f, 1.0f);
    m_stepsPerBar = x < 0.25f ? 4 : x < 0.5f ? 8 : x < 0.75f ? 16 : 32;
    m_pendingStep = m_samplesPerBarWhole / m_stepsPerBar;
    designBiquad(0, interpolateLog(x, 200.0f, 16000.0f), 8.0f, 44100.0f, m_noiseFilter);
    m_wetAmount = std::clamp(p2, 0.0f, 1.0f);
    m_wet.SetTarget(m_wetAmount);
    m_dry.SetTarget(1.0f - m_wetAmount);
}

// Audio thread: no allocation, no lock.
void EfxGate::SetBeatGrid(int64_t origin, double samplesPerBar)
{
    EfxBase::SetBeatGrid(origin, samplesPerBar);
    if (m_samplesPerBarWhole != m_lastSamplesPerBar) {
        m_lastSamplesPerBar = m_samplesPerBarWhole;
        m_resyncCountdown = kResyncSamples;
        if (m_stepsPerBar != 0)
            m_pendingStep = m_samplesPerBarWhole / m_stepsPerBar;
    }
}

// Audio thread: no allocation, no lock.
void EfxGate::SetEnabled(bool on)
{
    if (!on && m_enabled) {
        m_dry.SetTarget(1.0f);
        m_wet.SetTarget(0.0f);
    } else if (on && !m_enabled) {
        m_dry.SetTarget(1.0f - m_wetAmount);
        m_wet.SetTarget(m_wetAmount);
        if (m_pendingStep != 0) {
            TakeStep(m_pendingStep);
            // Makes the next Process call that runs the gate trigger at its first sample.
            m_countdown = 0;
        }
    }
    m_enabled = on;
}

void EfxGate::Schedule(int64_t p)
{
    const int64_t f = m_pendingStep;
    if (f > 0) {
        // After a bar length change, the new step starts only from a trigger about one new step
        // before a boundary: for f = 1000, d must be 751 to 1249. Otherwise the old step repeats,
        // until a trigger fits or the resync time runs out.
        if (m_resyncCountdown > 0) {
            const int64_t d = NextStepBoundary(p, f) - p;
            if (f - f / 4 < d && d < f + f / 4) {
                m_countdown = d;
                TakeStep(f);
                m_resyncCountdown = 0;
            } else {
                m_countdown = m_step;
            }
        } else {
            const float ratio = m_step > 0 ? static_cast<float>(f) / static_cast<float>(m_step) : 0.0f;
            // A step about two or four times longer waits for a trigger on its own grid, or at
            // most 32 samples before it, as truncated steps drift: going from 5512 to 11025, a
            // trigger at 5512 waits and one at 11024 switches.
            const bool doubling = f > m_step && ((ratio > 1.99f && ratio < 2.01f) || (ratio > 3.98f && ratio < 4.02f));
            const int64_t r = (p - BarStartOf(p)) % f;
            if (!(doubling && r != 0 && r + 32 < f))
                TakeStep(f);
        }
    }
    if (m_countdown <= 0 && m_step > 0) {
        const int64_t next = NextStepBoundary(p, m_step);
        m_countdown = next - p;
        // A boundary less than half a step away is skipped, so that a trigger just before it
        // causes no very short step.
        if (m_countdown < m_step / 2)
            m_countdown = NextStepBoundary(next, m_step) - p;
    }
    // A grid that gives no boundary ahead still moves on by one step.
    if (m_countdown < 1)
        m_countdown = std::max<int64_t>(m_step, 1);
    m_envelopePosition = 0;
}

// Audio thread: no allocation, no lock.
void EfxGate::Process(int64_t position, int32_t* left, int32_t* right, int64_t frames)
{
    if (frames < 1 || frames > kEffectMaxFrames)
        return;
    // After a switch-off the gate runs on until the wet gain has faded.
    if (!m_enabled && m_wet.IsSilent())
        return;
    if (m_step <= 0 || m_samplesPerBarWhole <= 0)
        return;
    m_resyncCountdown = m_resyncCountdown > 0 ? m_resyncCountdown - frames : 0;
    // Rewinds ahead of a buffer that would reach the table's end, so the loop below needs no wrap.
    if (m_noisePosition + frames >= kNoiseLength)
        m_noisePosition = 0;
    const int32_t* noise = noiseTable().data();
    int64_t done = 0;
    while (done < frames) {
        const int64_t p = position + done;
        if (m_countdown <= 0)
            Schedule(p);
        const int64_t n = std::min(m_countdown, frames - done);
        for (int64_t i = done; i < done + n; ++i) {
            const int64_t e = Envelope(m_envelopePosition, m_gateLength);
            m_gatedLeft[i] = static_cast<int32_t>(static_cast<int64_t>(left[i]) * e >> 15);
            m_gatedRight[i] = static_cast<int32_t>(static_cast<int64_t>(right[i]) * e >> 15);
            m_noise[i] = static_cast<int32_t>(static_cast<int64_t>(noise[m_noisePosition] >> 8) * e >> 15);
            // Stops before overflow: a negative n would pass the attack test in Envelope.
            if (m_envelopePosition < INT32_MAX)
                ++m_envelopePosition;
            ++m_noisePosition;
        }
        m_countdown -= n;
        done += n;
    }
    const int count = static_cast<int>(frames);
    biquadMono(m_noise, count, m_noiseFilter, m_noiseState);
    addSamplesScaled(m_noise, count, 4096, m_gatedLeft); // x 0.125
    addSamplesScaled(m_noise, count, 4096, m_gatedRight);
    mixDryWet(m_dry, m_wet, left, right, m_gatedLeft, m_gatedRight, count);
}

} // namespace zo::kesk
