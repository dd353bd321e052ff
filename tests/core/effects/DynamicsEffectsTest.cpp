#include <cmath>

#include <gtest/gtest.h>

#include "EffectTestSignals.h"
#include "core/effects/EfxCompressor.h"
#include "core/effects/EfxLimiter.h"

using namespace zo::kesk;
using namespace effect_test;

namespace {

double dbOf(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// Output level in dB relative to the input of a steady sine through a
// compressor switched on with p1, p2.
double compressedDb(float p1, float p2, double amplitude)
{
    EfxCompressor c;
    switchOn(c, p1, p2);
    Stereo s = sine(44100, 441.0, amplitude);
    const Stereo input = s;
    run(c, s);
    return dbOf(peak(s.left, 22050, 22050) / peak(input.left, 22050, 22050));
}

} // namespace

TEST(EfxCompressor, ParameterMapping)
{
    struct Row {
        float p1, p2;
        int32_t shift;
        double thresholdDb, makeUpDb;
    };
    const Row rows[] = {
        { 0.0f, 1.0f, 1, -40.0, 20.0 },
        { 0.3f, 0.5f, 2, -20.0, 15.0 },
        { 0.6f, 0.0f, 3, 0.0, 0.0 },
        { 0.79f, 1.0f, 4, -40.0, 37.5 },
        { 0.8f, 1.0f, 16, -40.0, 40.0 }, // 0.8f is above 0.8 in double
        { 0.9f, 1.0f, 16, -40.0, 40.0 },
        { 5.0f, 2.0f, 16, -40.0, 40.0 },
    };
    for (const Row& row : rows) {
        EfxCompressor c;
        c.SetParameters(row.p1, row.p2, 0.0f);
        EXPECT_EQ(c.GetRatioShift(), row.shift) << row.p1;
        EXPECT_NEAR(c.GetThreshold() / 33554432.0, row.thresholdDb, 1e-3) << row.p1;
        EXPECT_NEAR(c.GetMakeUp() / 33554432.0, row.makeUpDb, 1e-3) << row.p1;
    }
}

TEST(EfxCompressor, TwoToOneAtMinus40KeepsFullScaleAndLiftsQuietSines)
{
    EXPECT_NEAR(compressedDb(0.0f, 1.0f, 1.0), 0.0, 1.0);
    EXPECT_NEAR(compressedDb(0.0f, 1.0f, 0.01), 20.0, 1.0);
    // p2 = 0: threshold and make-up 0 dB, quieter signals pass.
    EXPECT_NEAR(compressedDb(0.5f, 0.0f, 0.5), 0.0, 0.1);
    // Limiting ratio: the loud part comes out near threshold + make-up.
    EXPECT_NEAR(compressedDb(0.9f, 0.5f, 1.0), 0.0, 1.5);
}

TEST(EfxCompressor, OffPassesTheBuffer)
{
    EfxCompressor c;
    c.SetParameters(0.0f, 1.0f, 0.0f);
    Stereo s = sine(4096, 441.0, 0.01);
    const Stereo input = s;
    run(c, s);
    EXPECT_EQ(s.left, input.left);
}

TEST(EfxLimiter, LowersByHalfAndDelays31Samples)
{
    EfxLimiter l;
    Stereo s = sine(8192, 441.0, 1.9);
    const Stereo input = s;
    run(l, s, 100);
    for (size_t i = 0; i < 31; ++i)
        EXPECT_EQ(s.left[i], 0) << i;
    for (size_t i = 31; i < s.size(); i += 97) {
        const double expected = input.left[i - 31] * 0.50118;
        EXPECT_NEAR(s.left[i], expected, std::abs(expected) * 1e-5 + 2.0) << i;
    }
}

TEST(EfxLimiter, ImpulseOfFourComesOutNearFullScale)
{
    EfxLimiter l;
    Stereo s(4096);
    s.left[1000] = s.right[1000] = 4 * kFull;
    run(l, s, 256);
    EXPECT_NEAR(s.left[1031] / double(kFull), 1.0009, 0.002);
    EXPECT_LT(l.GetLastGain(), 1.0f); // still releasing (0.2 s)
    // Smoothly lowered before the peak.
    EXPECT_EQ(s.left[1030], 0);
}

// A limiter at rest passes silence without computing it: whatever the
// length of the silence, a burst after it comes out exactly as from a
// limiter that computed every sample (one call with sound in it is never
// at rest).
TEST(EfxLimiter, SilenceAtRestLeavesTheLimiterAsComputingItWould)
{
    // Shorter than the 0.2-s release's way back to the threshold (the
    // limiter is not at rest), and long enough for it.
    for (const size_t silence : { size_t { 3000 }, size_t { 200000 }, size_t { 200013 }, size_t { 200031 } }) {
        Stereo signal(silence + 4096);
        const Stereo burst = sine(2048, 441.0, 3.0); // limited: 1.5 x full scale
        for (size_t i = 0; i < burst.size(); ++i) {
            signal.left[i] = signal.left[silence + 2048 + i] = burst.left[i];
            signal.right[i] = signal.right[silence + 2048 + i] = burst.right[i];
        }
        Stereo computed = signal;
        EfxLimiter everySample;
        run(everySample, computed, static_cast<int64_t>(computed.size()));
        Stereo blocks = signal;
        EfxLimiter resting;
        run(resting, blocks, 256);
        EXPECT_EQ(blocks.left, computed.left) << silence;
        EXPECT_EQ(blocks.right, computed.right) << silence;
        EXPECT_EQ(resting.GetLastGain(), everySample.GetLastGain()) << silence;
    }
}

TEST(EfxLimiter, ProcessesWhetherOnOrOff)
{
    EfxLimiter on;
    EfxLimiter off;
    on.SetEnabled(true);
    Stereo a = sine(2048, 1000.0, 0.5);
    Stereo b = a;
    run(on, a);
    run(off, b);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(b.left[0], 0);
}
