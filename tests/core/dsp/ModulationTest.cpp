/*
 * Checks the conversion formulas as plain input and output pairs, including range ends and NaN,
 * and drives the small stateful sound parts through short call sequences. Within a test a later
 * expectation often rests on the state left by earlier calls, so lines can't be reordered freely;
 * tests share no objects. Audio buffers are int32 samples with 1 << 24 as 1.0 and are processed in
 * place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/dsp/CubicInterpolation.h"
#include "core/dsp/DriveGain.h"
#include "core/dsp/GainSmoother.h"
#include "core/dsp/ModulationMath.h"
#include "core/dsp/ScaleQuantizer.h"
#include "core/dsp/SynthEnvelope.h"
#include "core/dsp/SynthFilter.h"
#include "core/dsp/SynthLfo.h"

using namespace zo::kesk;

TEST(ModulationMath, KnobTimesFollowTheTable)
{
    EXPECT_NEAR(knobToSeconds(0.5f), 0.64491f, 1e-5f);
    EXPECT_FLOAT_EQ(knobToSeconds(1.0f), 10.0f);
    EXPECT_FLOAT_EQ(knobToSeconds(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(knobToSeconds(-0.5f), 0.0f);
    EXPECT_FLOAT_EQ(knobToSeconds(NAN), 0.0f);
    // The round trip may be off by up to 1/128 of the knob's travel, so the two directions need
    // not be exact inverses.
    for (float k = 0.05f; k < 1.0f; k += 0.0625f)
        EXPECT_NEAR(secondsToKnob(knobToSeconds(k)), k, 1.0f / 128) << k;
    EXPECT_FLOAT_EQ(secondsToKnob(10.0f), 1.0f);
    EXPECT_FLOAT_EQ(secondsToKnob(0.0f), 0.0f);
}

TEST(ModulationMath, PitchCurveAndInterpolation)
{
    EXPECT_FLOAT_EQ(pitchCurve(1.0f), 1200.0f);
    EXPECT_FLOAT_EQ(pitchCurve(0.523f), 100.0f);
    EXPECT_FLOAT_EQ(pitchCurve(-0.523f), -100.0f);
    // Past the end of the knob the curve gives 0 cents; it does not hold the 1200 of the end
    // point.
    EXPECT_FLOAT_EQ(pitchCurve(1.5f), 0.0f);
    EXPECT_NEAR(centsToRatio(1200.0f), 2.0f, 1e-6f);
    EXPECT_NEAR(interpolateLog(1.0f, 20.0f, 20000.0f), 20000.0f, 0.1f);
    // Halfway on a log scale is the geometric mean, about 632 Hz, not the arithmetic 10010 Hz.
    EXPECT_NEAR(interpolateLog(0.5f, 20.0f, 20000.0f), std::sqrt(20.0f * 20000.0f), 0.1f);
    EXPECT_FLOAT_EQ(normalizeToRange(5.0f, 0.0f, 10.0f), 0.5f);
    EXPECT_FLOAT_EQ(normalizeToRange(50.0f, 0.0f, 10.0f), 1.0f);
    // An empty range must give 0 rather than divide by zero.
    EXPECT_FLOAT_EQ(normalizeToRange(5.0f, 3.0f, 3.0f), 0.0f);
    EXPECT_FLOAT_EQ(lerpBipolar(-1.0f, 2.0f, 4.0f), 2.0f);
}

TEST(SynthLfo, ShapesAndPeriod)
{
    SynthLfo lfo;
    lfo.ResetPeriod(0);
    EXPECT_FLOAT_EQ(lfo.GetValue(), 1.0f);

    lfo.ResetPeriod(4000);
    lfo.shape = 4;
    lfo.phase = 1000;
    EXPECT_FLOAT_EQ(lfo.GetValue(), 1.0f);
    lfo.phase = 3000;
    EXPECT_FLOAT_EQ(lfo.GetValue(), -1.0f);
    lfo.shape = 3;
    EXPECT_FLOAT_EQ(lfo.GetValue(), 1.0f);
    lfo.shape = 7;
    EXPECT_FLOAT_EQ(lfo.GetValue(), 0.0f);

    lfo.shape = 6;
    lfo.phase = 1000;
    lfo.SetPeriod(8000); // keeps the relative phase
    EXPECT_EQ(lfo.phase, 2000);
    // 8000 / 4 = 2000, and the phase shrinks with it from 2000 to 500.
    lfo.ModulateRate(1.0f); // a quarter of the period
    EXPECT_EQ(lfo.period, 2000);
    EXPECT_EQ(lfo.phase, 500);
    // 500 + 1700 = 2200 wraps at the modulated period to 200.
    lfo.Advance(1700);
    EXPECT_EQ(lfo.phase, 200);
    // 500 is the rest of 10500 over the modulated period of 2000; over 4000 it would be 2500.
    lfo.SyncToTime(10500, 4000);
    EXPECT_EQ(lfo.phase, 500);
}

TEST(SynthEnvelope, StagesAndRelease)
{
    SynthEnvelope env;
    env.Configure({ 0.0f, 0.0f, 0.5f, 0.6f, 0.5f });
    env.Trigger();
    EXPECT_FLOAT_EQ(env.GetValue(), 1.0f); // zero attack starts at full level

    SynthEnvelope slow;
    slow.Configure({ 0.5f, 0.0f, 0.5f, 0.6f, 0.5f });
    slow.Trigger();
    const int64_t attack = slow.attack;
    ASSERT_GT(attack, 1000);
    // The release is set ahead, counted from the trigger; advancing by that same count is enough
    // to enter the stage.
    slow.SetReleaseAt(attack / 2);
    slow.Advance(attack / 2);
    EXPECT_EQ(slow.stage, SynthEnvelope::Release);
    slow.Advance(1);
    // Released during its attack: the release starts from the sustain level.
    EXPECT_NEAR(slow.GetValue(), 0.6f, 0.001f);
    // One sample of the release has already passed, so this runs just beyond its end.
    slow.Advance(slow.release);
    EXPECT_TRUE(slow.IsEnded());
    EXPECT_FLOAT_EQ(slow.GetValue(), 0.0f);

    SynthEnvelope full;
    full.Configure({ 0.3f, 0.0f, 0.3f, 0.5f, 0.3f });
    full.Trigger();
    full.Advance(full.attack + full.decay + 10);
    EXPECT_EQ(full.stage, SynthEnvelope::Sustain);
    EXPECT_FLOAT_EQ(full.GetValue(), 0.5f);
}

TEST(SynthFilter, CutoffMovesOneOctavePerSet)
{
    SynthFilter filter;
    filter.Set(SynthFilter::LowPass, 1.0f, 0.0f);
    EXPECT_NEAR(filter.cutoff, 20000.0f, 1.0f);

    // Without clearing, the next Set would glide down from 20000 Hz instead of starting at 100 Hz.
    filter.Clear();
    // Knob for 100 Hz, then for 10000 Hz.
    const float knob100 = std::log2(100.0f / 20.0f) / std::log2(1000.0f);
    // Inverts 20 x 1000^knob: 10000 Hz is a knob of about 0.9.
    const float knob10k = std::log2(10000.0f / 20.0f) / std::log2(1000.0f);
    filter.Set(SynthFilter::LowPass, knob100, 0.0f);
    EXPECT_NEAR(filter.cutoff, 100.0f, 0.1f);
    int calls = 0;
    // The limit of 20 calls ends the loop if the cutoff stops rising.
    while (filter.cutoff < 9999.0f && calls < 20) {
        filter.Set(SynthFilter::LowPass, knob10k, 0.0f);
        ++calls;
    }
    // Six doublings take 100 Hz to 6400 Hz; the seventh stops at the 10000 Hz target.
    EXPECT_EQ(calls, 7);

    // A low-pass passes DC at unity; an unknown type outputs silence.
    SynthFilter lowPass;
    lowPass.Set(SynthFilter::LowPass, 0.5f, 0.0f);
    std::vector<int32_t> dc(4000, 1 << 24);
    lowPass.Process(dc.data(), static_cast<int32_t>(dc.size()));
    EXPECT_NEAR(dc.back(), 1 << 24, 1 << 12);
    SynthFilter none;
    none.Set(9, 0.5f, 0.0f);
    std::vector<int32_t> tone(64, 1 << 24);
    none.Process(tone.data(), 64);
    EXPECT_EQ(tone[63], 0);
}

TEST(GainSmoother, FirstTargetAtOnceThenRamp)
{
    GainSmoother smoother;
    smoother.Reset();
    EXPECT_TRUE(smoother.IsSilent());
    smoother.SetTarget(1.0f);
    std::vector<int32_t> left(256, 1 << 24), right(256, 1 << 24);
    smoother.Process(left.data(), right.data(), 256);
    // Full gain is 32767/32768, which leaves 1 << 24 short by 512, within the tolerance of 1024.
    EXPECT_NEAR(left[0], 1 << 24, 1 << 10); // unity at once
    EXPECT_EQ(smoother.current, 0x7fff);

    smoother.SetTarget(0.0f);
    // Process overwrote the buffers, so they are refilled to make the samples show the gain
    // directly.
    std::fill(left.begin(), left.end(), 1 << 24);
    std::fill(right.begin(), right.end(), 1 << 24);
    smoother.Process(left.data(), right.data(), 256);
    EXPECT_GT(left[0], 1 << 23);
    // The fade spans the whole block: still audible one sample before the end, exactly 0 on the
    // last.
    EXPECT_GT(left[254], 0);
    EXPECT_EQ(left[255], 0);
    EXPECT_EQ(right[255], 0);
    EXPECT_TRUE(smoother.IsSilent());
}

TEST(ScaleQuantizer, ScalesAndDrive)
{
    ScaleQuantizer quantizer;
    quantizer.SetScale(4);
    quantizer.SetBaseNote(52);
    EXPECT_EQ(quantizer.Quantize(0.0f), 52);
    EXPECT_EQ(quantizer.Quantize(0.99f), 64);
    // Input above 1 is held at the top, one octave over the base note: 52 + 12 = 64.
    EXPECT_EQ(quantizer.Quantize(5.0f), 64);
    EXPECT_EQ(quantizer.Quantize(NAN), 52);
    quantizer.SetScale(99);
    EXPECT_EQ(quantizer.Quantize(0.5f), 64);

    DriveGain drive;
    int32_t unchanged[1] = { 3 << 24 };
    // Before an amount is set even samples above 1.0 pass without being clipped.
    drive.Apply(unchanged, 1);
    EXPECT_EQ(unchanged[0], 3 << 24);
    drive.SetAmount(1.0f);
    int32_t samples[3] = { 1 << 20, 1 << 23, -(1 << 23) };
    // Full drive multiplies by 5 and clips at 1.0: 0.5 x 5 = 2.5 comes out as 1 << 24, while 1 <<
    // 20 stays in range.
    drive.Apply(samples, 3);
    EXPECT_EQ(samples[0], 5 << 20);
    EXPECT_EQ(samples[1], 1 << 24);
    EXPECT_EQ(samples[2], -(1 << 24));
}

TEST(CubicInterpolation, ReproducesACubicExactly)
{
    auto cubic = [](float x) { return 0.5f * x * x * x - x * x + 0.25f * x + 0.1f; };
    // Four points fix a cubic completely, so any deviation is rounding. The position t counts from
    // y[0], so the values tried lie between the first two points, not the middle two.
    const float y[4] = { cubic(0), cubic(1), cubic(2), cubic(3) };
    for (float t : { 0.0f, 0.25f, 0.5f, 0.9f }) {
        float fast = 0.0f, precise = 0.0f;
        interpolateCubic(y, t, fast);
        interpolateCubicPrecise(y, t, precise);
        EXPECT_NEAR(fast, cubic(t), 1e-5f) << t;
        EXPECT_NEAR(precise, cubic(t), 1e-6f) << t;
    }
}
