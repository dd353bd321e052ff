#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "EffectTestSignals.h"
#include "core/effects/EfxGate.h"
#include "core/effects/EfxPan.h"
#include "core/effects/EfxPump.h"
#include "core/effects/EfxRingMod.h"

using namespace zo::kesk;
using namespace effect_test;

TEST(EfxGate, StepsAndEnvelopeAt120Bpm)
{
    EfxGate g;
    g.SetBeatGrid(0, kBar120);
    switchOn(g, 0.3f, 1.0f);
    EXPECT_EQ(g.GetStep(), 11025);
    EXPECT_EQ(g.GetGateLength(), 7350);
    EXPECT_EQ(EfxGate::Envelope(0, 7350), 0);
    EXPECT_EQ(EfxGate::Envelope(256, 7350), 32767);
    EXPECT_EQ(EfxGate::Envelope(7093, 7350), 32767);
    EXPECT_GT(EfxGate::Envelope(7094, 7350), 32000);
    EXPECT_LT(EfxGate::Envelope(7349, 7350), 200);
    EXPECT_EQ(EfxGate::Envelope(7350, 7350), 0);
    EXPECT_EQ(EfxGate::GateLengthOf(22050), 14700);
    EXPECT_EQ(EfxGate::GateLengthOf(600), 512);
}

TEST(EfxGate, GatesTheSignalOnTheStepGrid)
{
    EfxGate g;
    g.SetBeatGrid(0, kBar120);
    switchOn(g, 0.3f, 1.0f);
    Stereo s = sine(88200, 200.0, 0.5);
    run(g, s);
    // After the wet fade-in: open in the first two thirds of each step,
    // closed (noise only, filtered and small) in the last third.
    EXPECT_GT(rms(s.left, 11025 + 1000, 5000), 0.3);
    EXPECT_LT(rms(s.left, 11025 + 7400, 3000), 0.05);
    EXPECT_GT(rms(s.left, 22050 + 1000, 5000), 0.3);
}

TEST(EfxGate, NoiseTableIsTheLehmerSequence)
{
    const int32_t* t = EfxGate::NoiseTable();
    EXPECT_EQ(t[0], 16807);
    EXPECT_EQ(t[1], 282475249);
    EXPECT_EQ(t[2], 1622650073);
    for (int i = 0; i < EfxGate::kNoiseLength; i += 997)
        EXPECT_GT(t[i], 0);
}

TEST(EfxGate, LongerStepWaitsForItsGrid)
{
    EfxGate g;
    g.SetBeatGrid(0, kBar120);
    switchOn(g, 0.6f, 1.0f); // 16 steps of 5512
    // Past the 10 s in which a grid change realigns the steps.
    const int64_t settled = 6 * 88200;
    Stereo s = sine(static_cast<size_t>(settled), 200.0, 0.5);
    run(g, s);
    EXPECT_EQ(g.GetStep(), 5512);
    // In the middle of an odd 16th: the 8-step grid is a 16th away.
    g.UpdateParameters(0.3f, 1.0f, 0.0f);
    Stereo more = sine(5512 + 2000, 200.0, 0.5);
    run(g, more, 256, settled + 2000);
    EXPECT_EQ(g.GetStep(), 5512); // still the 16-step rhythm
    Stereo rest = sine(11025, 200.0, 0.5);
    run(g, rest, 256, settled + 9512);
    EXPECT_EQ(g.GetStep(), 11025);
}

// Within 10 s of a grid change a longer step waits for a trigger about one
// new step before its boundary; meanwhile the old step runs on.
TEST(EfxGate, WithinTenSecondsOfAGridChangeALongerStepWaits)
{
    EfxGate g;
    g.SetBeatGrid(0, kBar120);
    switchOn(g, 0.6f, 1.0f);
    Stereo s = sine(8192, 200.0, 0.5);
    run(g, s);
    g.UpdateParameters(0.3f, 1.0f, 0.0f);
    Stereo rest = sine(88200, 200.0, 0.5);
    run(g, rest, 256, 8192);
    EXPECT_EQ(g.GetStep(), 5512);
}

TEST(EfxPump, PeriodsAndRamps)
{
    EfxPump p;
    p.SetBeatGrid(0, kBar120);
    p.SetParameters(0.0f, 1.0f, 0.0f);
    EXPECT_EQ(p.GetPeriod(), 22050);
    EXPECT_EQ(p.GetHoldLength(), 10897);
    EXPECT_EQ(p.GetRiseLength(), 10897);
    EXPECT_EQ(p.GainAt(0), 0);
    EXPECT_EQ(p.GainAt(10896), 0);
    EXPECT_EQ(p.GainAt(10897 + 10896), 32763);
    EXPECT_EQ(p.GainAt(22049), 127);
    p.SetParameters(0.9f, 1.0f, 0.0f);
    EXPECT_EQ(p.GetPeriod(), 1378);
    EXPECT_EQ(p.GainAt(1377), 0); // ends during the hold
    p.SetParameters(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(p.GetFloor(), 32767);
    for (int64_t k : { 0, 5000, 15000, 22049 })
        EXPECT_EQ(p.GainAt(k), 32767) << k;
}

TEST(EfxPump, DucksFromTheBarStart)
{
    EfxPump p;
    p.SetBeatGrid(0, kBar120);
    switchOn(p, 0.0f, 1.0f);
    Stereo s = sine(22050, 441.0, 0.5);
    run(p, s);
    EXPECT_EQ(peak(s.left, 0, 10897), 0.0);
    EXPECT_GT(peak(s.left, 20000, 1500), 0.45);
}

TEST(EfxPan, TargetsAndOutOfRangePosition)
{
    EfxPan p;
    p.SetParameters(0.25f, 1.0f, 0.0f);
    EXPECT_EQ(p.GetTargetLeft(), 32767);
    EXPECT_EQ(p.GetTargetRight(), 16383);
    p.SetParameters(1.5f, 1.0f, 0.0f);
    EXPECT_EQ(p.GetTargetLeft(), 32767);
    EXPECT_EQ(p.GetTargetRight(), 16383);
    p.SetParameters(0.75f, 0.5f, 0.0f);
    EXPECT_EQ(p.GetTargetLeft(), 8191);
    EXPECT_EQ(p.GetTargetRight(), 16383);
}

TEST(EfxPan, GlidesToTheTargetOverOneBuffer)
{
    EfxPan p;
    switchOn(p, 0.0f, 1.0f); // left only
    Stereo s = sine(1024, 441.0, 0.5);
    run(p, s);
    EXPECT_GT(peak(s.right, 0, 100), 0.1); // gliding
    EXPECT_EQ(peak(s.right, 256, 768), 0.0);
    EXPECT_GT(peak(s.left, 256, 768), 0.49);
}

TEST(EfxRingMod, WithoutDepthDelaysByHalfABuffer)
{
    EfxRingMod r;
    switchOn(r, 0.5f, 0.0f);
    Stereo s = sine(4096, 441.0, 0.5);
    const Stereo input = s;
    run(r, s, 256);
    for (size_t i = 128; i < s.size(); i += 31)
        EXPECT_EQ(s.left[i], input.left[i - 128]) << i;
}

TEST(EfxRingMod, FullDepthOnTinyBuffersStaysInsideTheHistory)
{
    EfxRingMod r;
    switchOn(r, 1.0f, 1.0f);
    // Long buffers first, so that stale history lies beyond the short ones.
    Stereo s = sine(4096, 441.0, 0.5);
    run(r, s, 2048);
    // Every output of a 7-frame buffer is one of the last 14 inputs.
    int32_t value = 1;
    std::vector<int32_t> previous(7, 0);
    for (int buffer = 0; buffer < 200; ++buffer) {
        Stereo b(7);
        for (size_t i = 0; i < 7; ++i)
            b.left[i] = b.right[i] = value++;
        const Stereo input = b;
        r.Process(0, b.left.data(), b.right.data(), 7);
        // (The first one's older half is what the long buffers left.)
        for (int32_t out : b.left) {
            const bool current = std::find(input.left.begin(), input.left.end(), out) != input.left.end();
            const bool before = std::find(previous.begin(), previous.end(), out) != previous.end();
            ASSERT_TRUE(buffer == 0 || current || before) << "buffer " << buffer << " read " << out;
        }
        previous = input.left;
    }
    Stereo big = sine(4096, 441.0, 0.5);
    const Stereo bigInput = big;
    run(r, big, 4096); // above 2048 frames: unprocessed
    EXPECT_EQ(big.left, bigInput.left);
}
