/*
 * Records both channels into a pair of rings while the effect is off, then stops writing and plays
 * the recording backwards with two crossfading read heads. SetEnabled and the arming counter both
 * lead to GateUpdate, which opens playback only when the switch is on and enough input has passed.
 * Process refreshes tempo, loop and glide targets once per buffer before the shell runs
 * EngineSample. StartGrain restarts the heads in turn as grains end, placing them relative to the
 * write position saved when the gate opened.
 */
#include "core/effects/EfxReverseGrain.h"

#include <algorithm>
#include <cmath>

namespace zo::kesk {

namespace {

// Each step constant is the reciprocal of its length (1 / 500 = 0.002, 1 / 5000 = 0.0002), so the
// two of a pair have to change together.
constexpr int64_t kRampLength = 500;
constexpr float kRampStepBase = 0.002f;
constexpr float kCrossfadeCap = 5100.0f;
constexpr int64_t kCrossfadeGlide = 5000;
constexpr float kCrossfadeGlideStep = 0.0002f;
constexpr int64_t kNothingWritten = -99999999;

// The crossfade curve, index 0..99.
constexpr float kCurve[100] = { 0.0f, 0.000305176f, 0.00125122f, 0.00280762f, 0.00500488f, 0.00784302f, 0.0112915f,
    0.0153809f, 0.0200806f, 0.0254211f, 0.0314026f, 0.0379944f, 0.0451965f, 0.0530396f, 0.0615234f, 0.0706177f,
    0.0803223f, 0.0906372f, 0.101593f, 0.113129f, 0.125305f, 0.138062f, 0.151428f, 0.165405f, 0.179932f, 0.195068f,
    0.210754f, 0.22699f, 0.243805f, 0.261108f, 0.278961f, 0.297302f, 0.316132f, 0.335449f, 0.355194f, 0.375366f,
    0.395935f, 0.416901f, 0.438171f, 0.459808f, 0.481689f, 0.503815f, 0.526184f, 0.548706f, 0.57135f, 0.594086f,
    0.616821f, 0.639526f, 0.66217f, 0.684692f, 0.707062f, 0.728668f, 0.749176f, 0.768616f, 0.787018f, 0.804321f,
    0.820587f, 0.835876f, 0.85022f, 0.863647f, 0.87619f, 0.887878f, 0.898743f, 0.908813f, 0.918152f, 0.926758f,
    0.934692f, 0.941986f, 0.948639f, 0.954681f, 0.960175f, 0.96521f, 0.969757f, 0.973785f, 0.977417f, 0.980743f,
    0.983551f, 0.986115f, 0.988373f, 0.990295f, 0.992035f, 0.993469f, 0.994751f, 0.995758f, 0.996674f, 0.997437f,
    0.997986f, 0.998505f, 0.998901f, 0.999146f, 0.99939f, 0.999634f, 0.999695f, 0.999756f, 0.999817f, 0.999847f,
    0.999878f, 0.999908f, 0.999939f, 0.999939f };

float curve(float u)
{
    u = std::clamp(u, 0.0f, 1.0f);
    // Subtracting almost a half turns the rounding into a floor: u = 0.5 gives 49.5, so j = 49 and
    // f = 0.5, halfway between entries 49 and 50. At u = 1 both indices are 99.
    const int32_t j = roundHalfAway(99.0 * u - 0.499999);
    const float f = 99.0f * u - static_cast<float>(j);
    const int32_t a = std::clamp(j, 0, 99);
    const int32_t b = std::clamp(j + 1, 0, 99);
    return kCurve[b] * f + kCurve[a] * (1.0f - f);
}

// log2 from the float's exponent and a quadratic in its mantissa.
float fastLog2(float x)
{
    int exponent = 0;
    const float fraction = std::frexp(x, &exponent); // 0.5 .. 1
    // For x = 6 the fraction is 0.75 and the exponent 3, so m = 0.5 and the result is about 2.587
    // against a true 2.585. Powers of two come out exact.
    const float m = 2.0f * fraction - 1.0f;
    return static_cast<float>(exponent - 1) + m * (1.34625f - 0.346247f * m);
}

// Onset shape of the wet and dry levels.
float shape(float y)
{
    const float v = std::min(y, 1.0f);
    return v * (2.0f - std::fabs(v));
}

} // namespace

EfxReverseGrain::EfxReverseGrain()
    : m_ringLeft(new float[kRingLength]())
    , m_ringRight(new float[kRingLength]())
{
    ResetEngine();
    m_shell.amount.current = m_shell.amount.target = 0.0f;
    m_rate = 0.99f * m_shell.amount.current + 0.01f;
    TempoUpdate(false);
}

void EfxReverseGrain::ResetEngine()
{
    m_onOff = m_onOffTarget = m_ramp = 0.0f;
    m_heads[0] = m_heads[1] = {};
    m_armingCounter = 0;
    m_armed = false;
    m_writeIndex = 0;
    m_highestWritten = 0;
    m_headSpeed = 1.0f;
    m_onOffCoefficient = 1.0f - std::pow(0.01f, 1.0f / 550.25f);
}

// Picks a power of two of sixteenths near the recorded length and halves it when it overshoots. At
// 2 beats per second a sixteenth is 5513 samples; 75000 recorded samples hold 13, log2(12) rounds
// to 4, and 16 * 5513 = 88208 is too long, so the loop becomes 44104 and the crossfade is capped
// at 5100.
void EfxReverseGrain::LoopFor(int64_t recorded, float tempo, int64_t& loop, float& crossfade)
{
    const float bpm = tempo * 60.0f;
    // A tempo beyond any music still gives a sixteenth of one sample.
    const int64_t sixteenth = std::max<int64_t>(roundHalfAway(44100.0f / (bpm / 15.0f)), 1);
    const int64_t n = recorded / sixteenth;
    const int32_t k = std::clamp(roundHalfAway(fastLog2(static_cast<float>(std::max<int64_t>(n - 1, 1)))), 0, 20);
    loop = (int64_t { 1 } << k) * sixteenth;
    if (loop > recorded)
        loop = roundHalfAway(static_cast<double>(loop) * 0.5);
    crossfade = std::min(static_cast<float>(roundHalfAway(static_cast<double>(loop) * 0.5)), kCrossfadeCap);
}

void EfxReverseGrain::TempoUpdate(bool atPlaybackStart)
{
    m_armingLength = roundHalfAway(4.0 / m_tempo * 44100.0) - 1;
    LoopFor(m_recordedLength, m_tempo, m_loopLength, m_crossfadeTarget);
    if (atPlaybackStart) {
        m_loopLength = std::min(m_loopLength, m_recordedLength);
        m_crossfadeTarget
            = std::min(static_cast<float>(roundHalfAway(static_cast<double>(m_loopLength) * 0.5)), kCrossfadeCap);
    }
    // Each call restarts the glide from the current value, and Process calls this per buffer, so
    // buffers shorter than 5000 samples approach the target by a fraction each time: about a tenth
    // of the rest for 512 samples.
    m_crossfadeCounter = kCrossfadeGlide;
    m_crossfadeStep = (m_crossfade - m_crossfadeTarget) * kCrossfadeGlideStep;
}

void EfxReverseGrain::GateUpdate()
{
    m_gate = m_switch * (m_armed ? 1.0f : 0.0f);
    m_playing = roundHalfAway(m_gate) != 0;
    m_rampCounter = kRampLength;
    m_rampStep = (m_ramp - m_gate) * kRampStepBase;
    m_onOffTarget = m_gate;
    // Closing the gate rewinds the recording but leaves m_recordedLength and the heads alone,
    // because they are still used while the grain level fades.
    if (!m_playing) {
        m_highestWritten = kNothingWritten;
        m_writeIndex = 0;
        return;
    }
    m_headFade = 0.0f;
    m_headFadeCounter = 0;
    m_headToggle = 0;
    m_readOffset = 0;
    m_grainCounter = 0;
    // Has to precede TempoUpdate, which derives the loop from it.
    m_recordedLength = m_highestWritten;
    TempoUpdate(true);
    m_writeSnapshot = m_writeIndex;
    // Head 0 starts alone at the write position: with m_headFade at 0, head 1 is not heard until
    // StartGrain flips the toggle.
    m_heads[0].position = static_cast<float>(m_writeSnapshot);
    m_heads[0].step = -m_headSpeed;
    m_heads[1].step = 0.0f;
    m_readOffset = roundHalfAway(static_cast<double>(m_grainPeriod) * m_rate);
}

void EfxReverseGrain::StartGrain()
{
    const int64_t span = m_loopLength - m_grainPeriod;
    int64_t offset = m_readOffset;
    // The offset counts back from the snapshot and wraps inside the loop. With a loop of 88208, a
    // period of 5100 and a rate of 1, offsets climb by 5100 up to 86700, which exceeds the span of
    // 83108 and becomes 3592. A wrapped offset is not advanced here, so the next grain starts
    // there again.
    if (m_readOffset > span) {
        offset = m_readOffset = m_readOffset - span;
    } else if (m_readOffset < 0) {
        offset = m_readOffset = m_readOffset + span;
    } else {
        m_readOffset += roundHalfAway(static_cast<double>(m_grainPeriod) * m_rate);
    }
    // Keep the offset inside the recording whatever the loop did.
    m_readOffset = std::clamp<int64_t>(m_readOffset, -kRingLength, kRingLength);
    m_headToggle ^= 1;
    m_headFadeCounter = m_grainLength;
    m_headFadeSlope = (static_cast<float>(m_headToggle) - m_headFade) / static_cast<float>(m_grainLength);
    Head& head = m_heads[m_headToggle];
    // May be negative, as % keeps the sign of its left side; EngineSample wraps it.
    head.position = static_cast<float>((m_writeSnapshot - offset) % kRingLength);
    head.step = -m_headSpeed;
}

void EfxReverseGrain::EngineSample(float xLeft, float xRight, float& outLeft, float& outRight)
{
    if (!m_armed && ++m_armingCounter > m_armingLength) {
        m_armed = true;
        GateUpdate();
    }
    if (m_controlCounter == 0) {
        // A one-pole smoother run every 5 samples; it covers 99 % of the way in about 550 updates,
        // or 62 ms. The tiny constant keeps it from settling into denormal values.
        m_onOff = m_onOff + m_onOffCoefficient * (m_onOffTarget - m_onOff + 1e-18f);
        m_wetLevel = shape(m_onOff * 1.75f);
        m_dryLevel = shape((1.0f - m_onOff) * 1.75f);
    }
    m_controlCounter = (m_controlCounter + 1) % 5;
    if (m_rampCounter > 0) {
        m_ramp = std::clamp(static_cast<float>(m_rampCounter) * m_rampStep + m_gate, 0.0f, 1.0f);
        --m_rampCounter;
    }
    const float grainGain = curve(m_ramp);
    const float dryGain = curve(1.0f - m_ramp);
    bool grainEnded = false;
    if (!m_playing) {
        m_ringLeft[m_writeIndex] = xLeft;
        m_ringRight[m_writeIndex] = xRight;
        m_highestWritten = std::max(m_highestWritten, m_writeIndex);
        m_writeIndex = (m_writeIndex + 1) % kRingLength;
    } else if (++m_grainCounter > m_grainPeriod - 2) {
        grainEnded = true;
        m_grainCounter = 0;
    }
    if (m_crossfadeCounter > 0) {
        m_crossfade = static_cast<float>(m_crossfadeCounter) * m_crossfadeStep + m_crossfadeTarget;
        --m_crossfadeCounter;
        m_grainLength = std::max<int64_t>(roundHalfAway(m_crossfade), 1);
    }
    // A loop shorter than a sixteenth has nothing to play: its heads stay
    // silent. Otherwise they read on after a switch-off while the grain
    // level fades.
    const bool audible = m_loopLength > 0;
    // Runs before m_grainPeriod is renewed at the end of the sample, so the wrap still uses the
    // period that has just elapsed.
    if (grainEnded && audible)
        StartGrain();
    if (m_headFadeCounter > 0) {
        m_headFade += m_headFadeSlope;
        --m_headFadeCounter;
    }
    float grainLeft = 0.0f;
    float grainRight = 0.0f;
    if (audible) {
        float valueLeft[2];
        float valueRight[2];
        for (int h = 0; h < 2; ++h) {
            Head& head = m_heads[h];
            head.position += head.step;
            if (head.position <= 0.0f)
                head.position += static_cast<float>(kRingLength - 1);
            if (head.position > static_cast<float>(kRingLength - 1))
                head.position = 0.0f;
            head.position = std::clamp(head.position, 0.0f, static_cast<float>(kRingLength - 2));
            valueLeft[h] = readHermite(m_ringLeft.get(), kRingLength, head.position);
            valueRight[h] = readHermite(m_ringRight.get(), kRingLength, head.position);
        }
        const float xf = std::clamp(m_headFade, 0.0f, 1.0f);
        grainLeft = valueLeft[0] + xf * (valueLeft[1] - valueLeft[0]);
        grainRight = valueRight[0] + xf * (valueRight[1] - valueRight[0]);
    }
    // The wet path is itself a crossfade from the live input to the grains, so the input stays
    // present in it until m_ramp has risen.
    outLeft = xLeft * m_dryLevel + m_wetLevel * (xLeft * dryGain + grainGain * grainLeft);
    outRight = xRight * m_dryLevel + m_wetLevel * (xRight * dryGain + grainGain * grainRight);
    if (grainEnded)
        m_grainPeriod = std::max<int64_t>(roundHalfAway(m_crossfade), 1);
}

// Audio thread: no allocation, no lock.
void EfxReverseGrain::SetParameters(float p1, float p2, float)
{
    m_shell.amount.SetTarget(std::clamp(p1, 0.0f, 1.0f));
    m_shell.SetMix(std::clamp(p2, 0.0f, 1.0f));
    m_rate = 0.99f * m_shell.amount.current + 0.01f;
}

// Audio thread: no allocation, no lock.
void EfxReverseGrain::SetEnabled(bool on)
{
    // GateUpdate would take a new snapshot and restart the heads, so a repeated call with the same
    // state must not reach it.
    if (on != m_enabled) {
        m_switch = on ? 1.0f : 0.0f;
        m_shell.Switch(on);
        m_enabled = on;
        GateUpdate();
    }
    m_enabled = on;
}

// Audio thread: no allocation, no lock.
void EfxReverseGrain::Process(int64_t, int32_t* left, int32_t* right, int64_t frames)
{
    // Before a grid (samples per bar 1) a quarter bar has no whole sample:
    // the last tempo stays.
    const int64_t quarter = m_samplesPerBarWhole / 4;
    if (quarter > 0)
        m_tempo = 44100.0f / static_cast<float>(quarter);
    TempoUpdate(false);
    if (m_shell.amount.changing)
        m_rate = 0.99f * m_shell.amount.current + 0.01f;
    m_shell.Run(m_enabled, left, right, frames, [this](float xLeft, float xRight, float& outLeft, float& outRight) {
        EngineSample(xLeft, xRight, outLeft, outRight);
    });
}

} // namespace zo::kesk
