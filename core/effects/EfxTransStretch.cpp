/*
 * Writes the input into a ring and reads it back with two windowed heads whose speed sets the
 * pitch. SetParameters and Process turn a changed amount into new ramp targets, ControlUpdate
 * moves the ramps every fifth sample, and EngineSample starts the heads alternately half a grain
 * apart. A head copies ratio and length when it starts, so a gliding pitch reaches the sound grain
 * by grain. The gate that raises the wet level needs both the switch and the arming count.
 */
#include "core/effects/EfxTransStretch.h"

#include <algorithm>
#include <cmath>

namespace zo::kesk {

namespace {

constexpr float kRampIncrement = 1.0f / 882.0f; // per control update: 100 ms
// The 882 updates of a ramp times 5 samples give 4410 samples, so a change here also changes the
// glide time.
constexpr int kControlPeriod = 5;

constexpr float kUpSemitones[25] = { 0, 0, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5, 5.5f, 6, 6.5f, 7, 7.5f, 8, 8.5f, 9,
    9.5f, 10, 10.5f, 11, 11.5f, 12 };
constexpr float kDownSemitones[25] = { 0, 0, -1, -2, -3, -4, -5, -7, -8, -9, -10, -11, -12, -16, -20, -24, -28, -32,
    -36, -40, -44, -48, -52, -56, -60 };

// A Hann window from 0 at p = 0 through 1 at 0.5 to 0 at 1, and 0 after.
float window(float p)
{
    // Past p = 1, u is held at 0.5, which gives z = -0.25 and a gain of about 0; a finished head
    // therefore stays silent until restarted.
    const float u = p <= 1.0f ? p - 0.5f : 0.5f;
    const float z = 0.25f - std::fabs(u);
    const float z2 = z * z;
    return 0.5f + z * (3.12744f + z2 * (-20.5775f + z2 * 40.6189f));
}

} // namespace

EfxTransStretch::EfxTransStretch()
    : m_ringLeft(new float[kRingLength]())
    , m_ringRight(new float[kRingLength]())
{
    m_shell.amount.current = m_shell.amount.target = 0.5f;
    AmountUpdate(false);
    SwitchUpdate();
    m_levelRamp.Take(0.0f);
}

void EfxTransStretch::AmountTargets(float amount, float& ratio, float& grainLength)
{
    const float b = 2.0f * amount - 1.0f;
    const float c = std::fabs(b) * 24.0f;
    // Subtracting a half floors c for the table lookup. An amount of 0.75 gives c = 12, 6
    // semitones and a ratio of about 1.414. At exactly 0.5, j is -1 and the index falls back to
    // 24, but the weight of 1 lands wholly on entry 0, so the pitch stays unchanged.
    const int32_t j = roundHalfAway(c - 0.5f);
    const int32_t index = j >= 0 && j <= 24 ? j : 24;
    const int32_t k = std::min(roundHalfAway(static_cast<double>(j) + 1.0), 24);
    const float* table = b > 0.0f ? kUpSemitones : kDownSemitones;
    const float s = table[index] + (c - static_cast<float>(j)) * (table[std::max(k, 0)] - table[index]);
    // Rounded to quarter semitones, then converted to octaves.
    const float q = static_cast<float>(roundHalfAway(4.0f * s)) * 0.25f * 0.0833334f;
    const int32_t n = roundHalfAway(q);
    const float f = q - static_cast<float>(n);
    ratio = std::ldexp(1.0f + f * (0.693f + f * (0.242f + f * 0.056f)), n);
    const float milliseconds = b > 0.0f ? 80.0f - std::fabs(b) * 35.0f : 80.0f + std::fabs(b) * 66.0f;
    grainLength = milliseconds * 44.1f;
}

void EfxTransStretch::AmountUpdate(bool glide)
{
    m_amountTaken = m_shell.amount.current;
    float ratio = 1.0f;
    float length = 1.0f;
    AmountTargets(m_amountTaken, ratio, length);
    if (glide) {
        m_ratioRamp.GlideTo(ratio);
        m_lengthRamp.GlideTo(length);
        return;
    }
    m_ratioRamp.Take(ratio);
    m_lengthRamp.Take(length);
    m_ratio = ratio;
    m_grainLength = length;
    m_inverseLength = 1.0f / length;
    // A head faster than real time gains on the writer, so it starts this far behind: at ratio 2
    // it begins about one grain length back and ends near the write point.
    m_lookAhead = roundHalfAway(m_grainLength * std::max(m_ratio - 1.0f, 0.0f));
}

void EfxTransStretch::SwitchUpdate()
{
    const float gate = m_switch * (m_armed ? 1.0f : 0.0f);
    m_levelRamp.GlideTo(gate);
}

// Audio thread: no allocation, no lock.
void EfxTransStretch::SetParameters(float p1, float p2, float)
{
    m_shell.amount.SetTarget(std::clamp(p1, 0.0f, 1.0f));
    m_shell.SetMix(std::clamp(p2, 0.0f, 1.0f));
    if (m_shell.amount.current != m_amountTaken)
        AmountUpdate(true);
}

// Audio thread: no allocation, no lock.
void EfxTransStretch::SetEnabled(bool on)
{
    if (on != m_enabled) {
        m_switch = on ? 1.0f : 0.0f;
        m_shell.Switch(on);
        m_enabled = on;
        SwitchUpdate();
    }
}

void EfxTransStretch::ControlUpdate()
{
    bool changed = false;
    if (m_ratioRamp.Advance(kRampIncrement)) {
        m_ratio = m_ratioRamp.Value();
        changed = true;
    }
    if (m_lengthRamp.Advance(kRampIncrement)) {
        const float length = std::max(m_lengthRamp.Value(), 1.0f);
        m_lengthGrew = length >= m_grainLength;
        m_grainLength = length;
        m_inverseLength = 1.0f / length;
        changed = true;
    }
    if (changed)
        m_lookAhead = roundHalfAway(m_grainLength * std::max(m_ratio - 1.0f, 0.0f));
    m_levelRamp.Advance(kRampIncrement);
    const float v = m_levelRamp.Value();
    m_dryLevel = 1.0f - v * v;
    m_wetLevel = v * (2.0f - v);
}

void EfxTransStretch::StartHead(Head& head, float base)
{
    head.position = base;
    head.speed = m_ratio;
    head.progress = 0.0f;
    head.increment = 1.0f;
    head.length = m_grainLength;
}

void EfxTransStretch::EngineSample(float xLeft, float xRight, float& outLeft, float& outRight)
{
    const int64_t w = m_writeIndex;
    m_writeIndex = (m_writeIndex + 1) % kRingLength;
    if (m_controlCounter == 0)
        ControlUpdate();
    m_controlCounter = (m_controlCounter + 1) % kControlPeriod;
    if (!m_armed && ++m_armingCounter > kArmingLength) {
        m_armed = true;
        SwitchUpdate();
    }
    // The second modulo handles a negative start: w = 100 with a look-ahead of 1985 gives 522403.
    const float base = static_cast<float>(((w - m_lookAhead) % kRingLength + kRingLength) % kRingLength);
    const float before = m_grainPhase;
    m_grainPhase += m_inverseLength;
    // The phase runs from -0.5 to 0.5 once per grain; its wrap starts head 0 and its rise through
    // zero starts head 1, so the two Hann windows sum to about one at a steady length.
    if (m_grainPhase > 0.5f)
        m_grainPhase -= 1.0f;
    if (before > 0.0f && m_grainPhase <= 0.0f)
        StartHead(m_heads[0], base);
    else if (before <= 0.0f && m_grainPhase > 0.0f)
        StartHead(m_heads[1], base);
    // When grains get shorter, running heads move through their window faster to end in time: a
    // length of 3528 against a new 1764 doubles the increment.
    if (!m_lengthGrew) {
        for (Head& head : m_heads) {
            if (head.progress < head.length)
                head.increment = head.length / m_grainLength;
        }
    }
    // Written before the heads read, because a head with no look-ahead starts on this very sample.
    m_ringLeft[w] = xLeft;
    m_ringRight[w] = xRight;
    float wetLeft = 0.0f;
    float wetRight = 0.0f;
    for (Head& head : m_heads) {
        const float p = head.progress / head.length;
        head.progress += head.increment;
        const float read = head.position;
        head.position += head.speed;
        if (head.position >= static_cast<float>(kRingLength))
            head.position -= static_cast<float>(kRingLength);
        else if (head.position < 0.0f)
            head.position += static_cast<float>(kRingLength);
        const float gain = window(p);
        wetLeft += gain * readHermite(m_ringLeft.get(), kRingLength, read);
        wetRight += gain * readHermite(m_ringRight.get(), kRingLength, read);
    }
    outLeft = xLeft * m_dryLevel + m_wetLevel * wetLeft;
    outRight = xRight * m_dryLevel + m_wetLevel * wetRight;
}

// Audio thread: no allocation, no lock.
void EfxTransStretch::Process(int64_t, int32_t* left, int32_t* right, int64_t frames)
{
    if (m_shell.amount.changing && m_shell.amount.current != m_amountTaken)
        AmountUpdate(true);
    m_shell.Run(m_enabled, left, right, frames, [this](float xLeft, float xRight, float& outLeft, float& outRight) {
        EngineSample(xLeft, xRight, outLeft, outRight);
    });
}

} // namespace zo::kesk
