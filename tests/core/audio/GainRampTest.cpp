/*
 * Checks the fixed-point gain stage, in which 1 << 24 stands for unity, and the peak meter.
 * Setters only store a target; the next processed buffer carries the gain there, and the buffer
 * after that runs at the new value. The meter tests feed buffers of known level and read the
 * highest one still held.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/audio/engine/AudioTrackMeter.h"
#include "core/audio/engine/GainRamp.h"
#include "core/dsp/DspPrimitives.h"

using namespace zo::kesk;

TEST(GainRamp, FirstTargetJumpsLaterTargetsGlideInDb)
{
    GainRamp ramp;
    ramp.Reset();
    // A ramp without an earlier target has nothing to glide from, so current and target both
    // become 0.5 * 2^24 = 8388608.
    ramp.SetTarget(0.5f);
    EXPECT_EQ(ramp.Current(), 8388608);
    EXPECT_EQ(ramp.Target(), 8388608);

    ramp.SetTarget(1.0f);
    EXPECT_EQ(ramp.Current(), 8388608); // the second target waits for a buffer
    std::vector<int32_t> left(256, 1 << 24), right(256, -(1 << 24));
    ramp.Apply(left.data(), right.data(), 256);
    EXPECT_EQ(ramp.Current(), 1 << 24);
    // The first sample is at the old gain, then the gain rises evenly in dB.
    EXPECT_EQ(left[0], dbToGainTable()[(gainToDbFixed(8388608) >> 19) + 4096]);
    EXPECT_EQ(right[0], -left[0]);
    for (int i = 1; i < 256; ++i) {
        ASSERT_GE(left[i], left[i - 1]) << i;
        // The input is 1 << 24, so the output divided by 2^24 is the gain itself. Halfway, at i =
        // 128, the expected level is -6.0206 * 0.5 = -3.01 dB.
        const double db = 20.0 * std::log10(left[i] / 16777216.0);
        ASSERT_NEAR(db, -6.0206 * (1.0 - i / 256.0), 0.03) << i;
    }
    // The buffer after the ramp runs at the target.
    std::vector<int32_t> l2(4, 1000), r2(4, 1000);
    ramp.Apply(l2.data(), r2.data(), 4);
    EXPECT_EQ(l2[3], 1000);

    // Mixing glides the same way and adds.
    GainRamp mix;
    mix.SetTarget(1.0f);
    mix.SetTarget(0.5f);
    // The destinations start at 1 rather than 0, so the first result of 2^24 + 1 shows that mixing
    // adds to what is there.
    std::vector<int32_t> src(64, 1 << 24), dl(64, 1), dr(64, 1);
    mix.MixInto(src.data(), src.data(), 64, dl.data(), dr.data());
    EXPECT_EQ(dl[0], (1 << 24) + 1);
    EXPECT_LT(dl[63], (1 << 24));
    // The last sample is still one step short of the target; the ramp lands on 1 << 23 only after
    // the buffer.
    EXPECT_GT(dl[63], (1 << 23));
    EXPECT_EQ(mix.Current(), 1 << 23);
}

TEST(GainRamp, SetterTable)
{
    struct Case {
        const char* name;
        void (*set)(GainRamp&);
        int32_t target;
    };
    // SetTarget limits its value to 0..1, while SetGain may go above unity: 1.5 * 2^24 = 25165824.
    // The fader is linear in dB: 0.5 gives -32 dB, or 421424, and its second argument scales that
    // linearly, so 0.5 halves it to 210712. NaN ends as 0 in both setters tried with it.
    const Case cases[] = {
        { "target 1.5 clamps", [](GainRamp& r) { r.SetTarget(1.5f); }, 16777216 },
        { "target -1", [](GainRamp& r) { r.SetTarget(-1.0f); }, 0 },
        { "target NaN", [](GainRamp& r) { r.SetTarget(std::nanf("")); }, 0 },
        { "gain 1.5", [](GainRamp& r) { r.SetGain(1.5f); }, 25165824 },
        { "gain 0", [](GainRamp& r) { r.SetGain(0.0f); }, 0 },
        { "gain 1000 saturates", [](GainRamp& r) { r.SetGain(1000.0f); }, INT32_MAX },
        { "fader 0.5", [](GainRamp& r) { r.SetFader(0.5f, 1.0f); }, 421424 },
        { "fader 0.01 off", [](GainRamp& r) { r.SetFader(0.01f, 1.0f); }, 0 },
        { "fader 1 x 0.25", [](GainRamp& r) { r.SetFader(1.0f, 0.25f); }, 4194304 },
        { "fader 1", [](GainRamp& r) { r.SetFader(1.0f, 1.0f); }, 16777216 },
        { "fader 0.5 x 0.5", [](GainRamp& r) { r.SetFader(0.5f, 0.5f); }, 210712 },
        { "fader NaN", [](GainRamp& r) { r.SetFader(std::nanf(""), 1.0f); }, 0 },
    };
    for (const Case& c : cases) {
        // A fresh ramp for each case, since a later target would leave Current at the old gain
        // until a buffer ran.
        GainRamp r;
        c.set(r);
        EXPECT_EQ(r.Target(), c.target) << c.name;
        EXPECT_EQ(r.Current(), c.target) << c.name << " (first target taken at once)";
    }
    GainRamp r;
    r.SetTarget(0.25f);
    EXPECT_FLOAT_EQ(r.GetTarget(), 0.25f);
}

TEST(GainRamp, ZeroTargetGlidesToMinus64DbThenSilence)
{
    GainRamp r;
    r.SetTarget(1.0f);
    // Zero has no finite dB value, so the glide heads for a floor, about 0.00063 of unity, and the
    // next buffer makes the step to exact zero.
    r.SetTarget(0.0f);
    std::vector<int32_t> l(128, 1 << 24), rr(128, 1 << 24);
    r.Apply(l.data(), rr.data(), 128);
    EXPECT_GT(l[127], 0); // -64 dB is not silence
    std::vector<int32_t> l2(8, 1 << 24), r2(8, 1 << 24);
    r.Apply(l2.data(), r2.data(), 8);
    EXPECT_EQ(l2[0], 0);
}

TEST(AudioTrackMeter, PeaksAndRingWrap)
{
    AudioTrackMeter meter;
    EXPECT_EQ(meter.ReadDb(), 0.0f); // disabled
    meter.SetEnabled(true);
    EXPECT_TRUE(std::isinf(meter.ReadDb()));

    std::vector<int32_t> half(256, 8388608);
    meter.Update(half.data(), half.data(), 256);
    EXPECT_NEAR(meter.ReadDb(), -6.0206f, 1e-3f);

    // Mid of opposite channels cancels; a mono update uses |L|.
    std::vector<int32_t> neg(256, -8388608);
    AudioTrackMeter mid;
    mid.SetEnabled(true);
    // The two channels are summed before the peak is taken, so 8388608 and -8388608 give 0 and a
    // level of minus infinity.
    mid.Update(half.data(), neg.data(), 256);
    EXPECT_TRUE(std::isinf(mid.ReadDb()));
    mid.Update(neg.data(), nullptr, 256);
    EXPECT_NEAR(mid.ReadDb(), -6.0206f, 1e-3f);

    // 19 more quiet buffers keep the loud one; the 21st update overwrites it.
    std::vector<int32_t> quiet(16, 1 << 20);
    // The loud buffer and these 19 make twenty held peaks, whatever their frame counts.
    for (int i = 0; i < 19; ++i)
        meter.Update(quiet.data(), quiet.data(), 16);
    EXPECT_NEAR(meter.ReadDb(), -6.0206f, 1e-3f);
    meter.Update(quiet.data(), quiet.data(), 16);
    // 1 << 20 is a sixteenth of unity, which is -24.08 dB.
    EXPECT_NEAR(meter.ReadDb(), -24.08f, 1e-2f);

    meter.SetEnabled(false);
    meter.Update(half.data(), half.data(), 16);
    // Enabling again does not clear the held peaks, so the old reading returns.
    meter.SetEnabled(true);
    EXPECT_NEAR(meter.ReadDb(), -24.08f, 1e-2f); // no update while disabled
}
