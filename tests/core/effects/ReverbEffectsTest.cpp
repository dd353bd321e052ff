/*
 * Checks the two reverberating effects: how knobs map to tail length and tuning, and what happens
 * to the audio around switching on and off. The common pattern is to excite an effect with noise,
 * switch it off, then feed silence and watch both the output level and the tail countdown. The
 * countdown starts at switch-off and is worked down by processing, so these tests depend on the
 * order of calls.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "EffectTestSignals.h"
#include "core/effects/EfxReverb.h"
#include "core/effects/EfxZurOdez.h"

using namespace zo::kesk;
using namespace effect_test;

TEST(EfxReverb, TailLengthsAndPrimeLines)
{
    struct Row {
        float p1;
        int64_t tail;
    };
    // The tail is 0.2 s plus 20 s times p1, capped at 10 s. For 0.1 that is 2.2 s or 97020
    // samples, and 0.49 just reaches the cap of 441000.
    for (const Row& row : { Row { 0.0f, 8820 }, Row { 0.49f, 441000 }, Row { 1.0f, 441000 }, Row { 0.1f, 97020 } }) {
        EfxReverb r;
        r.SetParameters(row.p1, 1.0f, 0.0f);
        EXPECT_NEAR(r.GetTailLength(), row.tail, 1) << row.p1;
    }
    EfxReverb r;
    r.SetParameters(0.5f, 1.0f, 0.0f);
    const int32_t primes[8] = { 7549, 7121, 6719, 6343, 5987, 5653, 5333, 5023 };
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(r.GetLineDelay(k), primes[k]) << k;
}

// A 100-frame buffer goes through untouched and does not use up the tail. Had it been counted, the
// countdown would read 8720 instead of 8820.
TEST(EfxReverb, OddBufferPassesUnchangedAndKeepsTheTail)
{
    EfxReverb r;
    switchOn(r, 0.0f, 1.0f);
    Stereo s = noise(4096, 0.5);
    run(r, s);
    r.SetEnabled(false);
    EXPECT_EQ(r.GetTailCountdown(), 8820);
    Stereo odd = noise(100, 0.5, 3);
    const Stereo input = odd;
    r.Process(4096, odd.left.data(), odd.right.data(), 100);
    EXPECT_EQ(odd.left, input.left);
    EXPECT_EQ(r.GetTailCountdown(), 8820);
}

TEST(EfxReverb, RingsAfterTheInputStopsAndDecays)
{
    EfxReverb r;
    switchOn(r, 0.05f, 1.0f); // 1.2 s
    Stereo s = noise(22050, 0.5);
    run(r, s);
    Stereo silence(44100 * 2);
    run(r, silence, 256, 22050);
    const double early = rms(silence.left, 0, 4410);
    // This window starts 1.5 s into the silence, beyond the 1.2 s tail length.
    const double late = rms(silence.left, 44100 + 22050, 4410);
    EXPECT_GT(early, 1e-3);
    EXPECT_LT(late, early / 10.0);
    // Switched off: the tail runs its course, then the effect stops.
    r.SetEnabled(false);
    // Read after switching off, when the countdown has been set. The extra 256 frames guarantee
    // that full buffers alone cover the tail, since a shorter last one may not count.
    Stereo tail(static_cast<size_t>(r.GetTailCountdown()) + 256);
    run(r, tail);
    EXPECT_LE(r.GetTailCountdown(), 0);
    Stereo after = noise(1024, 0.5, 9);
    const Stereo afterIn = after;
    run(r, after);
    EXPECT_EQ(after.left, afterIn.left);
}

TEST(EfxZurOdez, TuningLevelAndTail)
{
    EfxZurOdez low;
    low.SetParameters(0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(low.GetTunedFrequency(), 77.8, 0.1);
    EXPECT_EQ(low.GetOutputGainTarget(), 0.0f);
    EXPECT_EQ(low.GetTailCountdown(), static_cast<int32_t>(4.5f * 44100.0f));
    EfxZurOdez high;
    high.SetParameters(1.0f, 1.0f, 0.0f);
    EXPECT_NEAR(high.GetTunedFrequency(), 6645.0, 1.0);
    // The tail grows from 4.5 s with both knobs at 0 to 9.103 s, or 401442 samples, with both at
    // 1.
    EXPECT_EQ(high.GetTailCountdown(), static_cast<int32_t>((4.603f + 4.5f) * 44100.0f));
}

TEST(EfxZurOdez, FirstSwitchOnJumpsAndTheTankRings)
{
    EfxZurOdez z;
    switchOn(z, 0.3f, 1.0f);
    Stereo s = noise(22050, 0.5);
    const Stereo input = s;
    run(z, s);
    // The first switch-on takes the gains at once: from the first sample
    // the output carries the dry input plus the tank, starting silent.
    EXPECT_EQ(s.left[0], input.left[0]);
    // From here the input is silent, so whatever is measured on either channel comes from the
    // tank.
    z.SetEnabled(false);
    Stereo silence(44100);
    run(z, silence, 256, 22050);
    EXPECT_GT(rms(silence.left, 0, 4410), 1e-4);
    EXPECT_GT(rms(silence.right, 0, 4410), 1e-4);
}

// Zero level makes the tank inaudible but does not shorten its life. The tail still has to be
// counted down, here over 4.5 s (198450 samples) plus 1024.
TEST(EfxZurOdez, WithoutLevelItStillRunsItsTail)
{
    EfxZurOdez z;
    switchOn(z, 0.5f, 0.0f);
    Stereo s = noise(4096, 0.5);
    const Stereo input = s;
    run(z, s);
    EXPECT_EQ(s.left, input.left); // output gain 0: dry only
    z.SetEnabled(false);
    EXPECT_TRUE(z.HasTail());
    Stereo rest(static_cast<size_t>(4.5 * 44100) + 1024);
    run(z, rest);
    EXPECT_LT(z.GetTailCountdown(), 1);
}

// Parameters that reach a Zurodez that was never switched on leave the
// track's audio alone.
TEST(EfxZurOdez, ParametersBeforeTheFirstSwitchOnKeepTheAudio)
{
    EfxZurOdez z;
    // Called without SetEnabled, unlike switchOn. The full level makes it obvious if the output
    // gain takes effect too early.
    z.UpdateParameters(0.5f, 1.0f, 0.0f);
    Stereo s = noise(4096, 0.5);
    const Stereo input = s;
    run(z, s);
    EXPECT_EQ(s.left, input.left);
}
