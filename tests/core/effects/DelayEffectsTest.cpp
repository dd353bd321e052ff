/*
 * Runs clicks, noise and silence through the bar-synced delay and flanger and compares exact
 * samples, peaks and echo positions. Each test sets the beat grid first, because the delay length
 * and the sweep period are derived from the bar, then switches the effect on and processes
 * buffers. The tail tests share a helper that leaves a delay full of noise and switched off.
 * Checks made after a switch-off or after the end of the tail skip 512 samples, which leaves the
 * wet path time to fade.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "EffectTestSignals.h"
#include "core/effects/EfxFixedDelay.h"
#include "core/effects/EfxFlangerLFO.h"

using namespace zo::kesk;
using namespace effect_test;

namespace {

// An impulse train: one full-scale-ish click at the start.
Stereo click(size_t frames, size_t at = 1000)
{
    Stereo s(frames);
    s.left[at] = s.right[at] = kFull / 2;
    return s;
}

// The strict comparison keeps the earliest of equally loud samples. The index `from` must lie
// inside x, since it is the first candidate.
size_t loudestAfter(const std::vector<int32_t>& x, size_t from)
{
    size_t best = from;
    for (size_t i = from; i < x.size(); ++i)
        if (std::abs(x[i]) > std::abs(x[best]))
            best = i;
    return best;
}

// At 120 BPM with full feedback: a buffer of noise in, then switched off.
void fillAndSwitchOff(EfxFixedDelay& d)
{
    d.SetBeatGrid(0, kBar120);
    switchOn(d, 1.0f, 1.0f);
    // 4096 frames are shorter than the 16537-sample delay, so the first echo comes only after the
    // switch-off.
    Stereo s = noise(4096, 0.5);
    run(d, s);
    d.SetEnabled(false);
}

} // namespace

TEST(EfxFixedDelay, DelayLengthFollowsTheBar)
{
    struct Row {
        double samplesPerBar;
        int64_t length;
    };
    // The delay is 3/16 of a bar, cut to a whole sample: 88200 * 3 / 16 = 16537.5 gives 16537. At
    // 30 BPM the result would be 66150, but the length stops at 65536; a bar of one sample or none
    // gives 0.
    for (const Row& row : { Row { kBar120, 16537 }, Row { 240.0 / 128.0 * 44100.0, 15503 },
             Row { 240.0 / 30.0 * 44100.0, 65536 }, Row { 1.0, 0 }, Row { 0.0, 0 } }) {
        EfxFixedDelay d;
        d.SetBeatGrid(0, row.samplesPerBar);
        EXPECT_EQ(d.GetDelayLength(), row.length) << row.samplesPerBar;
    }
}

TEST(EfxFixedDelay, FirstEchoHasTheInputLevel)
{
    EfxFixedDelay d;
    d.SetBeatGrid(0, kBar120);
    switchOn(d, 0.0f, 1.0f);
    Stereo s = click(40000);
    run(d, s);
    // Searching from 1200 skips the dry click at 1000, which is as loud as its echo.
    const size_t echo = loudestAfter(s.left, 1200);
    EXPECT_EQ(echo, 1000u + 16537u);
    EXPECT_NEAR(s.left[echo], kFull / 2, 2);
}

TEST(EfxFixedDelay, TailRingsTwentySecondsAndASwitchOnClearsIt)
{
    EfxFixedDelay d;
    fillAndSwitchOff(d);
    EXPECT_TRUE(d.HasTail());
    EXPECT_EQ(d.GetTailCountdown(), EfxFixedDelay::kTailSamples);
    Stereo silence(20000);
    run(d, silence, 256, 4096);
    // The noise started 4096 frames before this buffer, so its first echo lies at 16537 - 4096 =
    // 12441, inside the measured window.
    EXPECT_GT(peak(silence.left, 12000, 8000), 0.01); // the echoes sound on
    // Switched on again: the echo memory is cleared.
    switchOn(d, 1.0f, 1.0f);
    Stereo quiet(40000);
    run(d, quiet);
    EXPECT_EQ(peak(quiet.left, 0, quiet.size()), 0.0);
}

TEST(EfxFixedDelay, AfterTheTailTheWetFadesOut)
{
    EfxFixedDelay d;
    fillAndSwitchOff(d);
    Stereo tail(static_cast<size_t>(EfxFixedDelay::kTailSamples) + 4096);
    run(d, tail, 256, 4096);
    EXPECT_EQ(peak(tail.left, static_cast<size_t>(EfxFixedDelay::kTailSamples) + 512, 3000), 0.0);
}

TEST(EfxFlangerLFO, SweepPeriodsAndStart)
{
    struct Row {
        float p1;
        int64_t period;
    };
    // Periods are fractions of the 88200-sample bar in whole samples: 16 bars at p1 = 0, half a
    // bar at 0.5, and 88200 / 16 = 5512 at both 10/11 and 1.
    for (const Row& row : { Row { 0.0f, 88200 * 16 }, Row { 10.0f / 11.0f, 88200 / 16 }, Row { 1.0f, 88200 / 16 },
             Row { 0.5f, 88200 / 2 }, Row { 0.6f, 88200 * 3 / 8 } }) {
        EfxFlangerLFO f;
        f.SetBeatGrid(0, kBar120);
        f.SetParameters(row.p1, 0.5f, 0.0f);
        EXPECT_EQ(f.GetLfoPeriod(), row.period) << row.p1;
        EXPECT_FLOAT_EQ(f.GetCurrentDelay(), 52.0f) << row.p1;
    }
}

TEST(EfxFlangerLFO, NoWetPassesTheDrySignal)
{
    EfxFlangerLFO f;
    f.SetBeatGrid(0, kBar120);
    switchOn(f, 0.5f, 0.0f);
    Stereo s = noise(8192, 0.5);
    const Stereo input = s;
    run(f, s);
    EXPECT_EQ(s.left, input.left);
}

TEST(EfxFlangerLFO, CombsTheSignalAndFadesOutAfterSwitchOff)
{
    EfxFlangerLFO f;
    f.SetBeatGrid(0, kBar120);
    switchOn(f, 1.0f, 1.0f);
    Stereo s = noise(44100, 0.3);
    const Stereo input = s;
    run(f, s, 64);
    EXPECT_GT(rms(s.left, 4096, 40000), 0.01);
    EXPECT_NE(s.left, input.left);
    f.SetEnabled(false);
    Stereo after = noise(4096, 0.3, 5);
    const Stereo afterIn = after;
    run(f, after);
    // The first 512 samples may still hold the fading comb; from there on the output must equal
    // the input bit for bit.
    EXPECT_EQ(std::vector<int32_t>(after.left.begin() + 512, after.left.end()),
        std::vector<int32_t>(afterIn.left.begin() + 512, afterIn.left.end()));
}
