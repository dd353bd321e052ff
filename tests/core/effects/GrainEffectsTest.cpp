#include <cmath>

#include <gtest/gtest.h>

#include "EffectTestSignals.h"
#include "core/effects/EfxReverseGrain.h"
#include "core/effects/EfxTransStretch.h"

using namespace zo::kesk;
using namespace effect_test;

TEST(EfxReverseGrain, LoopAndCrossfadeOfTwoSecondsAt120Bpm)
{
    int64_t loop = 0;
    float crossfade = 0.0f;
    EfxReverseGrain::LoopFor(88200, 2.0f, loop, crossfade);
    EXPECT_EQ(loop, 44104);
    EXPECT_EQ(crossfade, 5100.0f);
    // A recording shorter than a sixteenth leaves a loop of half a sixteenth
    // (the per-buffer update) and a tempo beyond any music still a sixteenth
    // of one sample.
    EfxReverseGrain::LoopFor(100, 2.0f, loop, crossfade);
    EXPECT_EQ(loop, 2757);
    EfxReverseGrain::LoopFor(1000, 44100.0f, loop, crossfade);
    EXPECT_GT(loop, 0);
}

TEST(EfxReverseGrain, ArmsAfterOneBarAndPlaysBackwards)
{
    EfxReverseGrain r;
    r.SetBeatGrid(0, kBar120);
    switchOn(r, 1.0f, 1.0f); // within the first bar: waits for arming
    Stereo early = sine(44100, 441.0, 0.5);
    const Stereo earlyIn = early;
    run(r, early);
    EXPECT_FALSE(r.IsPlaying());
    EXPECT_EQ(std::vector<int32_t>(early.left.begin() + 512, early.left.end()),
        std::vector<int32_t>(earlyIn.left.begin() + 512, earlyIn.left.end()));
    // A rising ramp recorded; after arming the output falls back through it.
    Stereo ramp(88200);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp.left[i] = ramp.right[i] = static_cast<int32_t>(i * 64);
    run(r, ramp, 256, 44100);
    EXPECT_TRUE(r.IsArmed());
    EXPECT_TRUE(r.IsPlaying());
    EXPECT_GT(r.GetLoopLength(), 0);
    Stereo silence(44100);
    run(r, silence, 256, 132300);
    size_t falling = 0;
    for (size_t i = 20000; i < 30000; ++i)
        falling += silence.left[i] < silence.left[i - 1];
    EXPECT_GT(falling, 8000u);
}

TEST(EfxReverseGrain, NoGridAndNothingRecordedStayInsideTheRings)
{
    EfxReverseGrain r; // samples per bar 1: a quarter bar has no sample
    r.SetBeatGrid(0, 1.0);
    Stereo s = noise(4096, 0.5);
    run(r, s);
    EXPECT_EQ(r.GetTempo(), 2.0f);
    // Armed after the default bar, switched on, off and at once on again:
    // nothing recorded in between.
    Stereo fill = noise(88200, 0.5);
    run(r, fill, 4096, 4096);
    ASSERT_TRUE(r.IsArmed());
    switchOn(r, 0.5f, 1.0f);
    r.SetEnabled(false);
    switchOn(r, 0.5f, 1.0f);
    EXPECT_LE(r.GetLoopLength(), 0);
    Stereo after = noise(44100, 0.5, 4);
    run(r, after, 1024, 100000);
    EXPECT_LT(peak(after.left, 2048, 40000), 1.01);
}

TEST(EfxTransStretch, RatiosAndGrainsOfTheAmount)
{
    struct Row {
        float p1;
        float ratio;
        float grainMs;
    };
    for (const Row& row : { Row { 0.5f, 1.0f, 80.0f }, Row { 1.0f, 2.0f, 45.0f }, Row { 0.25f, 0.5f, 113.0f },
             Row { 0.75f, std::exp2(0.5f), 62.5f }, Row { 0.0f, 1.0f / 32.0f, 146.0f } }) {
        float ratio = 0.0f;
        float length = 0.0f;
        EfxTransStretch::AmountTargets(row.p1, ratio, length);
        EXPECT_NEAR(ratio, row.ratio, row.ratio * 0.002f) << row.p1;
        EXPECT_NEAR(length, row.grainMs * 44.1f, 1.0f) << row.p1;
    }
}

namespace {

// Dominant frequency of a sine through a transpose settled at p1.
double transposed(float p1, double frequency)
{
    EfxTransStretch t;
    switchOn(t, p1, 1.0f);
    Stereo s = sine(88200, frequency, 0.5);
    run(t, s);
    return tone_analysis::dominantFrequency(s.left, 44100, 32768, frequency / 4.0, frequency * 2.5);
}

} // namespace

TEST(EfxTransStretch, ShiftsThePitch)
{
    EXPECT_NEAR(transposed(1.0f, 440.0), 880.0, 880.0 * 0.02);
    EXPECT_NEAR(transposed(0.5f, 440.0), 440.0, 440.0 * 0.02);
    // Down an octave the two heads read half a grain of source apart, which
    // combs some tones; a 1 kHz sine shows the shift cleanly.
    EXPECT_NEAR(transposed(0.25f, 1000.0), 500.0, 500.0 * 0.02);
}

TEST(EfxTransStretch, UnityReproducesTheInput)
{
    EfxTransStretch t;
    switchOn(t, 0.5f, 1.0f);
    Stereo s = sine(44100, 440.0, 0.5);
    const Stereo input = s;
    run(t, s);
    double worst = 0.0;
    for (size_t i = 22050; i < s.size(); ++i)
        worst = std::max(worst, std::fabs(double(s.left[i]) - input.left[i]) / kFull);
    EXPECT_LT(worst, 0.02);
}

TEST(EfxTransStretch, SwitchOnBeforeArmingWaits)
{
    EfxTransStretch t;
    EXPECT_FALSE(t.IsArmed());
    switchOn(t, 1.0f, 1.0f);
    Stereo s = sine(6400, 440.0, 0.5);
    const Stereo input = s;
    run(t, s, 64);
    EXPECT_FALSE(t.IsArmed());
    EXPECT_EQ(std::vector<int32_t>(s.left.begin() + 256, s.left.end()),
        std::vector<int32_t>(input.left.begin() + 256, input.left.end()));
    Stereo later = sine(44100, 440.0, 0.5);
    run(t, later, 64, 6400);
    EXPECT_TRUE(t.IsArmed());
    EXPECT_NEAR(tone_analysis::dominantFrequency(later.left, 11025, 32768, 150.0, 1000.0), 880.0, 880.0 * 0.02);
}
