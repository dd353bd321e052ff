#include "core/effects/EfxFlangerLFO.h"

#include <algorithm>

#include "core/dsp/ModulationMath.h"

namespace zo::kesk {

namespace {

// LFO period in bars, by rate index.
constexpr float kRates[EfxFlangerLFO::kRateCount]
    = { 16.0f, 8.0f, 4.0f, 2.0f, 1.0f, 0.5f, 0.375f, 0.25f, 0.1875f, 0.125f, 0.0625f };
constexpr int64_t kBlock = 128;
// The taps take the input through a fade-in of this many samples when they
// start: the comb repeats whatever steps in its input every few dozen
// samples, so an input that jumps in from the history's silence would buzz.
constexpr int64_t kInputFadeIn = 256;

// Copies n input samples into out, faded in linearly from `taken` samples
// into the fade.
void fadeInput(const int32_t* in, int64_t n, int64_t taken, int32_t* out)
{
    for (int64_t i = 0; i < n; ++i) {
        const int64_t gain = std::min(taken + i, kInputFadeIn) * 32768 / kInputFadeIn;
        out[i] = static_cast<int32_t>((static_cast<int64_t>(in[i]) * gain) >> 15);
    }
}

} // namespace

EfxFlangerLFO::EfxFlangerLFO()
{
    m_lfo.shape = 4;
    m_lfo.ResetPeriod(4000);
    m_lfo.phase = 0;
    designBiquad(1, 150.0f, 1.0f, 44100.0f, m_highPass);
    Reset();
}

float EfxFlangerLFO::GetCurrentDelay() const
{
    return lerpBipolar(m_lfo.GetValue(), 88.0f, 16.0f);
}

void EfxFlangerLFO::UpdatePeriod()
{
    const float period = static_cast<float>(m_samplesPerBarWhole) * kRates[m_rateIndex];
    m_lfo.SetPeriod(truncateToInt64(period));
}

// Audio thread: no allocation, no lock.
void EfxFlangerLFO::SetParameters(float p1, float p2, float)
{
    m_rateIndex = std::min(static_cast<int32_t>(std::clamp(p1, 0.0f, 1.0f) * 11.0f), kRateCount - 1);
    UpdatePeriod();
    m_wet.SetTarget(0.75f * p2);
    m_dry.SetTarget(1.0f - p2);
}

// Audio thread: no allocation, no lock.
void EfxFlangerLFO::SetBeatGrid(int64_t origin, double samplesPerBar)
{
    EfxBase::SetBeatGrid(origin, samplesPerBar);
    UpdatePeriod();
}

// Audio thread: clears the taps and filters and switches off.
void EfxFlangerLFO::Reset()
{
    for (EfxFlangerTap& tap : m_taps)
        tap.Reset();
    m_stateLeft = {};
    m_stateRight = {};
    m_dry.Reset();
    m_dry.SetTarget(1.0f);
    m_wet.Reset();
    m_wet.SetTarget(0.0f);
    m_tapsRunning = false;
    SetEnabled(false);
}

// Audio thread: the taps start from silence, as new.
void EfxFlangerLFO::RestartTaps()
{
    for (EfxFlangerTap& tap : m_taps)
        tap.Reset();
    m_stateLeft = {};
    m_stateRight = {};
    m_inputTaken = 0;
    m_tapsRunning = true;
}

// Audio thread: no allocation, no lock.
void EfxFlangerLFO::SetEnabled(bool on)
{
    if (!on && m_enabled) {
        m_dry.SetTarget(1.0f);
        m_wet.SetTarget(0.0f);
    }
    m_enabled = on;
}

// Audio thread: no allocation, no lock.
void EfxFlangerLFO::Process(int64_t, int32_t* left, int32_t* right, int64_t frames)
{
    if (!m_enabled && m_wet.IsSilent()) {
        m_tapsRunning = false;
        return;
    }
    if (frames < 1 || frames > kEffectMaxFrames)
        return;
    if (!m_tapsRunning)
        RestartTaps();
    for (int64_t done = 0; done < frames; done += kBlock) {
        const int64_t n = std::min(kBlock, frames - done);
        const int32_t* inLeft = left + done;
        const int32_t* inRight = right + done;
        int32_t fadedLeft[kBlock];
        int32_t fadedRight[kBlock];
        if (m_inputTaken < kInputFadeIn) {
            fadeInput(inLeft, n, m_inputTaken, fadedLeft);
            fadeInput(inRight, n, m_inputTaken, fadedRight);
            inLeft = fadedLeft;
            inRight = fadedRight;
            m_inputTaken += n;
        }
        const float delay = GetCurrentDelay();
        m_taps[0].Prepare(inLeft, n, delay);
        m_taps[0].RenderTap(m_wetLeft + done, n);
        m_taps[1].Prepare(inRight, n, delay);
        m_taps[1].RenderTap(m_wetRight + done, n);
        m_lfo.Advance(n);
    }
    const int count = static_cast<int>(frames);
    biquadStereo(m_wetLeft, m_wetRight, count, m_highPass, m_stateLeft, m_stateRight);
    mixDryWet(m_dry, m_wet, left, right, m_wetLeft, m_wetRight, count);
}

} // namespace zo::kesk
