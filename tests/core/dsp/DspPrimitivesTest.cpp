#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/dsp/DspPrimitives.h"

using namespace zo::kesk;

namespace {

std::vector<int32_t> ramp(int n, int32_t start = 1000, int32_t step = 12345)
{
    std::vector<int32_t> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = start + i * step * (i % 2 ? -1 : 1);
    return v;
}

} // namespace

TEST(GainTables, KeyEntries)
{
    EXPECT_EQ(dbToGainTable()[4096], 16777216);
    EXPECT_EQ(dbToGainTable()[2048], 421424); // -32 dB
    EXPECT_EQ(dbToGainTable()[8191], std::numeric_limits<int32_t>::max()); // +63.98 dB saturates
    EXPECT_EQ(dbToGainTable()[0], 10585); // -64 dB: 10^-3.2 x 2^24
    EXPECT_EQ(gainToDbTable()[0], std::numeric_limits<int32_t>::min());
    EXPECT_EQ(gainToDbTable()[1], std::numeric_limits<int32_t>::min());
    EXPECT_EQ(gainToDbTable()[2048], 0); // unity
    EXPECT_EQ(gainToDbTable()[1024], static_cast<int32_t>(std::trunc(20.0 * std::log10(0.5) * 33554432.0)));
    // 8.0 and above read the last entry, +18.06 dB.
    EXPECT_NEAR(gainToDbTable()[16384] / 33554432.0, 18.0618, 1e-3);
}

TEST(DspConstantGain, UnityTestsAndRounding)
{
    const std::vector<int32_t> source = ramp(13);
    struct Case {
        const char* name;
        void (*apply)(int32_t*, int, int32_t);
        int32_t gain;
        bool unchanged;
    };
    const Case cases[] = {
        { "fixed unity", applyGainFixed, 16777216, true },
        { "q15 32767", applyGainQ15Const, 32767, true },
        { "q15 32640", applyGainQ15Const, 32640, true },
        { "q15 32639", applyGainQ15Const, 32639, false },
        { "fixed half", applyGainFixed, 8388608, false },
    };
    for (const Case& c : cases) {
        std::vector<int32_t> buf = source;
        c.apply(buf.data(), static_cast<int>(buf.size()), c.gain);
        if (c.unchanged) {
            EXPECT_EQ(buf, source) << c.name;
        } else {
            EXPECT_NE(buf, source) << c.name;
        }
    }
    // 32639 << 9 = 16711168; 3 x that >> 24 = 2.988 rounds to 3, -3 to -3.
    int32_t odd[] = { 3, -3, 1 << 24 };
    applyGainQ15Const(odd, 3, 32639);
    EXPECT_EQ(odd[0], 3);
    EXPECT_EQ(odd[1], -3);
    EXPECT_EQ(odd[2], 16711168);
    // Rounded half: 3 x 0.5 = 1.5 -> 2; -3 x 0.5 = -1.5 -> -1.
    int32_t half[] = { 3, -3 };
    applyGainFixed(half, 2, 8388608);
    EXPECT_EQ(half[0], 2);
    EXPECT_EQ(half[1], -1);
}

TEST(DspConstantGain, MixingForms)
{
    int32_t src[] = { 1 << 24, -(1 << 24), 3 };
    int32_t dst[] = { 10, 10, 10 };
    mixSamplesFixedGain(src, 3, 8388608, dst);
    EXPECT_EQ(dst[0], 10 + (1 << 23));
    EXPECT_EQ(dst[1], 10 - (1 << 23));
    EXPECT_EQ(dst[2], 12);

    int32_t unity[] = { 0, 0, 0 };
    addSamplesScaled(src, 3, 32700, unity); // counts as unity: added unchanged
    EXPECT_EQ(unity[0], 1 << 24);
    EXPECT_EQ(unity[2], 3);
    int32_t scaled[] = { 0, 0, 0 };
    addSamplesScaled(src, 3, 16384, scaled); // 16384 << 9 = 0.5
    EXPECT_EQ(scaled[0], 1 << 23);
    EXPECT_EQ(scaled[1], -(1 << 23));
}

// The Q15 gains are taken in 32-bit pieces; every sample, including the
// full-scale ends and the halves' borders, must come out as the 64-bit
// product x * (q << 9) rounded and shifted by 24 would give, wrapped to 32 bits.
TEST(DspConstantGain, Q15GainsMatchTheWideProduct)
{
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    std::vector<int32_t> samples = { 0, 1, -1, 2, -2, 16383, 16384, -16384, 32767, -32768, 65535, 65536, -65535, -65536,
        0x7fff8000, static_cast<int32_t>(0x80008000u), 0x00017fff, static_cast<int32_t>(0xffff8000u), kMin, kMin + 1,
        kMax, kMax - 1, 123456789, -987654321 };
    for (int i = 0; i < 1000; ++i)
        samples.push_back(static_cast<int32_t>(static_cast<uint32_t>(i) * 2654435761u));
    const auto wide = [](int32_t x, int32_t gainQ15) {
        const int64_t gain = static_cast<int64_t>(static_cast<int16_t>(static_cast<uint16_t>(gainQ15))) * 512;
        return static_cast<int32_t>(
            static_cast<uint32_t>(static_cast<uint64_t>((x * gain + (int64_t(1) << 23)) >> 24)));
    };
    // Bit 15 set: the low half read as a negative gain.
    for (const int32_t gainQ15 : { 0, 1, 2, 127, 128, 16384, 23170, 32512, 32639, 0x8000, 0xc000, 0xff00 }) {
        std::vector<int32_t> applied = samples;
        applyGainQ15Const(applied.data(), static_cast<int>(applied.size()), gainQ15);
        std::vector<int32_t> added(samples.size(), 7);
        addSamplesScaled(samples.data(), static_cast<int>(samples.size()), gainQ15, added.data());
        for (size_t i = 0; i < samples.size(); ++i) {
            const int32_t expected = wide(samples[i], gainQ15);
            ASSERT_EQ(applied[i], expected) << "gain " << gainQ15 << " sample " << samples[i];
            ASSERT_EQ(added[i], static_cast<int32_t>(static_cast<uint32_t>(expected) + 7u))
                << "gain " << gainQ15 << " sample " << samples[i];
        }
    }
}

TEST(DspQ15Ramp, SmootherSteps)
{
    // 0 -> 32767 over 1000 samples: 255 ramp samples 0, 128, ... 32512, then
    // 32640 (unity) on the rest.
    std::vector<int32_t> buf(1000, 1 << 20);
    int32_t end = -1;
    applyGainRampQ15(buf.data(), 1000, 0, 32767, &end);
    EXPECT_EQ(end, 32640);
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(buf[i], static_cast<int32_t>((int64_t(1 << 20) * (i * 128)) >> 15)) << i;
    EXPECT_EQ(buf[254], (int64_t(1 << 20) * 32512) >> 15);
    for (int i = 255; i < 1000; ++i)
        ASSERT_EQ(buf[i], 1 << 20) << i;

    std::vector<int32_t> down(100, 1 << 20);
    applyGainRampQ15(down.data(), 100, 32767, 0, &end);
    EXPECT_EQ(end, 32640 - 100 * 128);

    // The additive form skips the constant remainder when the target is 0.
    std::vector<int32_t> src(300, 1 << 15);
    std::vector<int32_t> dst(300, 7);
    addSamplesRamped(src.data(), 300, 128 * 10, 0, dst.data(), &end);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(dst[0], 7 + 1280);
    EXPECT_EQ(dst[9], 7 + 128);
    for (int i = 10; i < 300; ++i)
        ASSERT_EQ(dst[i], 7) << i;
}

TEST(DspLinearRamps, StepsNeverReachTarget)
{
    std::vector<int32_t> buf(4, 1 << 24);
    applyGainRampFixed(buf.data(), 4, 0, 1 << 24);
    EXPECT_EQ(buf, (std::vector<int32_t> { 0, 1 << 22, 1 << 23, 3 << 22 }));

    std::vector<int32_t> q(4, 1 << 15);
    applyGainQ15(q.data(), 4, 0, 32000);
    EXPECT_EQ(q, (std::vector<int32_t> { 0, 8000, 16000, 24000 }));

    // from == to is the constant form (rounded, unity skipped).
    std::vector<int32_t> same = { 3, -3 };
    applyGainRampFixed(same.data(), 2, 8388608, 8388608);
    EXPECT_EQ(same, (std::vector<int32_t> { 2, -1 }));
}

TEST(DspDbRamp, UnityPolarityAndGlide)
{
    const std::vector<int32_t> source = ramp(64);
    std::vector<int32_t> buf = source;
    applyGainRampDb(buf.data(), 64, 16777216, 16777216);
    EXPECT_EQ(buf, source);

    // Both gains negative: polarity inverted.
    buf = source;
    applyGainRampDb(buf.data(), 64, -16777216, -16777216);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(buf[i], static_cast<int32_t>((-static_cast<int64_t>(source[i]) * 16777216) >> 24)) << i;

    // 0 dB down to -12 dB over 8 samples moves 1.5 dB per sample.
    std::vector<int32_t> unit(8, 1 << 24);
    const int32_t quarter = dbToGainTable()[4096 - 12 * 64]; // about 0.251
    applyGainRampDb(unit.data(), 8, 1 << 24, quarter);
    EXPECT_EQ(unit[0], 1 << 24);
    for (int i = 1; i < 8; ++i) {
        const double expectedDb = -1.5 * i;
        EXPECT_NEAR(20.0 * std::log10(unit[i] / 16777216.0), expectedDb, 0.03) << i;
    }

    std::vector<int32_t> dst(8, 5);
    std::vector<int32_t> one(8, 1 << 24);
    mixSamplesGainRampDb(one.data(), 8, 1 << 24, quarter, dst.data());
    std::vector<int32_t> applied(8, 1 << 24);
    applyGainRampDb(applied.data(), 8, 1 << 24, quarter);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(dst[i], applied[i] + 5);
}

TEST(DspConversions, Table)
{
    const int32_t left[] = { 16777216, 33554432, -33554432, 512 };
    const int32_t right[] = { -16777216, 0, 1023, -1 };
    int16_t out[8];
    fixedStereoToInt16(left, right, 4, out);
    const int16_t expected[] = { 32767, -32768, 32767, 0, -32768, 1, 1, -1 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;

    const int16_t pcm[] = { 100, -100, -32768, 32767, 3, 4 };
    int32_t l[3], r[3];
    int16StereoToFixed(pcm, 3, l, r);
    EXPECT_EQ(l[0], 100 << 9);
    EXPECT_EQ(r[0], -100 * 512);
    EXPECT_EQ(l[1], -32768 * 512);
    float mid[3];
    int16PairsToFloat(pcm, 3, mid);
    EXPECT_EQ(mid[0], 0.0f);
    EXPECT_EQ(mid[1], -1.0f); // (-1) >> 1 rounds toward minus infinity
    EXPECT_EQ(mid[2], 3.0f);

    const float floats[] = { 0.5f, -0.99999994f, 1000.0f, -1000.0f, std::nanf("") };
    int32_t fixed[5];
    floatToFixedSamples24(floats, 5, fixed);
    EXPECT_EQ(fixed[0], 8388608);
    EXPECT_EQ(fixed[1], -16777215);
    EXPECT_EQ(fixed[2], std::numeric_limits<int32_t>::max());
    EXPECT_EQ(fixed[3], std::numeric_limits<int32_t>::min());
    EXPECT_EQ(fixed[4], 0);
    const float sixteen[] = { 1.5f, -1.9f };
    floatToFixedSamples(sixteen, 2, fixed);
    EXPECT_EQ(fixed[0], 768);
    EXPECT_EQ(fixed[1], -972);

    const int32_t back[] = { 8388608, -16777216 };
    float f[2];
    fixedToFloatSamples(back, 2, f);
    EXPECT_EQ(f[0], 0.5f);
    EXPECT_EQ(f[1], -1.0f);

    const int16_t s16[] = { 32767, -32768 };
    int16ToFloatScaled(s16, 2, f);
    EXPECT_FLOAT_EQ(f[0], 32767.0f * 32769.0f / 1073741824.0f);
    EXPECT_NEAR(f[1], -1.0f, 1e-4f);
    EXPECT_NEAR(dbToLinear(-6.0206f), 0.5f, 1e-5f);
}

TEST(DspBuffers, MaxAbsDiffAndMonoSum)
{
    int16_t a[16] = {}, b[16] = {};
    b[3] = 9;
    b[9] = -20; // beyond the first 8 values of a 15-value count? No: 15 rounds to 8.
    EXPECT_EQ(maxAbsDiff16(a, b, 7), 0);
    EXPECT_EQ(maxAbsDiff16(a, b, 8), 9);
    EXPECT_EQ(maxAbsDiff16(a, b, 15), 9);
    EXPECT_EQ(maxAbsDiff16(a, b, 16), 20);
    a[0] = 32767;
    b[0] = -32768; // a difference beyond 16 bits saturates instead of wrapping
    EXPECT_EQ(maxAbsDiff16(a, b, 8), 32767);

    const int32_t l[] = { 3, -3 }, r[] = { 5, -5 };
    int32_t m[2];
    monoSum(l, r, 2, m);
    EXPECT_EQ(m[0], 1 + 2);
    EXPECT_EQ(m[1], -2 + -3);

    int32_t rev[] = { 1, 2, 3 };
    reverseSamples(rev, 3);
    EXPECT_EQ(rev[0], 3);
    EXPECT_EQ(rev[2], 1);
    EXPECT_EQ(crossfadeQ15Values(1 << 20, 0, 0), (int64_t(32767) << 20) >> 15);
    const int32_t pair[2] = { 0, 1 << 20 };
    EXPECT_EQ(crossfadeQ15(pair, 32767), (int64_t(32767) << 20) >> 15);

    int16_t plot[] = { 4, -7, 12, 0 };
    int16_t hi = 99, lo = 99;
    plotMinMaxInt16(plot, 0, hi, lo);
    EXPECT_EQ(hi, 99);
    plotMinMaxInt16(plot, 4, hi, lo);
    EXPECT_EQ(hi, 12);
    EXPECT_EQ(lo, -7);
}

TEST(DspBiquad, DesignClampsAndRejects)
{
    auto design = [](int mode, float f, float q, float rate) {
        BiquadCoeffs c;
        c.c[0] = 77; // must be cleared
        designBiquad(mode, f, q, rate, c);
        return std::vector<int32_t>(c.c, c.c + 5);
    };
    const std::vector<int32_t> zeros(5, 0);
    EXPECT_EQ(design(0, 1000, 0.7f, 0), zeros);
    EXPECT_EQ(design(3, 1000, 0.7f, 44100), zeros);
    // 30000 Hz is above 44100 / 2.01 = 21940.3 Hz: both designs clamp there.
    EXPECT_EQ(design(0, 30000, 0.7f, 44100), design(0, 40000, 0.7f, 44100));
    EXPECT_NE(design(0, 21000, 0.7f, 44100), design(0, 30000, 0.7f, 44100));

    // Quarter of the rate: w = pi/2, c = 0, s = 1, alpha = 1/(2q).
    const double alpha = 1.0 / (2.0 * 0.5);
    const double a0 = 1.0 + alpha;
    const std::vector<int32_t> lowPass = design(0, 11025, 0.5f, 44100);
    // cos(pi/2) is 6e-17 in double, so the truncation may land one below.
    EXPECT_NEAR(lowPass[0], 0.5 / a0 * 16777216.0, 1.0);
    EXPECT_NEAR(lowPass[1], 1.0 / a0 * 16777216.0, 1.0);
    EXPECT_EQ(lowPass[2], lowPass[0]);
    EXPECT_NEAR(lowPass[3], 0, 1); // -a1/a0 with a1 = -2 cos(pi/2)
    EXPECT_EQ(lowPass[4], -static_cast<int32_t>((1.0 - alpha) / a0 * 16777216.0));
    const std::vector<int32_t> bandPass = design(2, 11025, 0.5f, 44100);
    EXPECT_EQ(bandPass[1], 0);
    EXPECT_EQ(bandPass[2], -bandPass[0]);
}

TEST(DspBiquad, FilteringKeepsStateAcrossCalls)
{
    BiquadCoeffs k;
    designBiquad(0, 500, 0.707f, 44100, k);
    // A DC step through a low pass settles on the input level.
    std::vector<int32_t> left(4096, 1 << 22), right(4096, -(1 << 22));
    BiquadState sl, sr;
    biquadStereo(left.data(), right.data(), 4096, k, sl, sr);
    EXPECT_NEAR(left.back(), 1 << 22, 512); // coefficient truncation: 1e-4
    EXPECT_NEAR(right.back(), -(1 << 22), 512);
    EXPECT_EQ(sl.y1, left.back());
    EXPECT_EQ(sl.x1, 1 << 22);

    // Two halves give the same result as one whole buffer.
    std::vector<int32_t> whole = ramp(200), halves = whole;
    BiquadState s1, s2;
    biquadMono(whole.data(), 200, k, s1);
    biquadMono(halves.data(), 100, k, s2);
    biquadMono(halves.data() + 100, 100, k, s2);
    EXPECT_EQ(whole, halves);

    // Mono truncates toward minus infinity, stereo rounds.
    BiquadCoeffs half;
    half.c[0] = 8388608;
    int32_t mono[] = { 3, -3 };
    int32_t l[] = { 3 }, r[] = { -3 };
    BiquadState a, b, c;
    biquadMono(mono, 2, half, a);
    biquadStereo(l, r, 1, half, b, c);
    EXPECT_EQ(mono[0], 1);
    EXPECT_EQ(mono[1], -2);
    EXPECT_EQ(l[0], 2);
    EXPECT_EQ(r[0], -1);
}

// The pair in lock-step gives each channel what biquadMono gives it alone,
// bit for bit: designed filters, a filter whose sums wrap, full-scale input,
// and state carried across calls of uneven length.
TEST(DspBiquad, MonoPairMatchesTwoMonoRuns)
{
    BiquadCoeffs highPass, bandPass, wrapping;
    designBiquad(1, 100, 0.707f, 44100, highPass);
    designBiquad(2, 3000, 4.0f, 44100, bandPass);
    wrapping.c[0] = std::numeric_limits<int32_t>::max();
    wrapping.c[1] = std::numeric_limits<int32_t>::min();
    wrapping.c[2] = 123456789;
    wrapping.c[3] = std::numeric_limits<int32_t>::max();
    wrapping.c[4] = -987654321;
    uint32_t noise = 2463534242u;
    std::vector<int32_t> left(1000), right(1000);
    for (size_t i = 0; i < left.size(); ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        left[i] = static_cast<int32_t>(noise);
        right[i] = i % 7 == 0 ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(noise >> 3);
    }
    for (const BiquadCoeffs* k : { &highPass, &bandPass, &wrapping }) {
        std::vector<int32_t> monoLeft = left, monoRight = right, pairLeft = left, pairRight = right;
        BiquadState monoLeftState, monoRightState, pairLeftState, pairRightState;
        for (const auto& [from, count] : { std::pair { 0, 1 }, { 1, 256 }, { 257, 743 } }) {
            biquadMono(monoLeft.data() + from, count, *k, monoLeftState);
            biquadMono(monoRight.data() + from, count, *k, monoRightState);
            biquadMonoPair(pairLeft.data() + from, pairRight.data() + from, count, *k, pairLeftState, pairRightState);
        }
        EXPECT_EQ(pairLeft, monoLeft);
        EXPECT_EQ(pairRight, monoRight);
        EXPECT_NE(pairLeft, left); // the filter did something
    }
}

TEST(DspModulation, SineModulatedRead)
{
    std::vector<int32_t> src(1024);
    for (int i = 0; i < 1024; ++i)
        src[i] = i;
    std::vector<int32_t> dst(16);
    // Depth 0: a plain read from the centre.
    sineModulatedRead(src.data(), 16, 0, dst.data(), 512, 2.0f, 0.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(dst[i], 256 + i);
    // Frequency 0 uses a period of 1 sample: sin(i) x 128 x depth.
    sineModulatedRead(src.data(), 4, 0, dst.data(), 512, 0.0f, 1.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dst[i], static_cast<int32_t>(256.0 + i + 128.0 * std::sin(static_cast<double>(i))));
}

// From the -64 dB floor (gain 0 reads INT32_MIN) to the loudest gain, or
// back, in 1, 2 or 4096 samples: the step is formed in 64 bits, the first
// sample gets `from`, every sample stays between the two end gains.
TEST(DspDbRamp, ExtremeEndsAtAnyCount)
{
    const int32_t extremes[]
        = { 0, 1, -1, 16777216, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), -16777216 };
    for (int count : { 1, 2, 4096 }) {
        for (int32_t from : extremes) {
            for (int32_t to : extremes) {
                SCOPED_TRACE(testing::Message() << "count " << count << " from " << from << " to " << to);
                std::vector<int32_t> buf(static_cast<size_t>(count), 1 << 20);
                applyGainRampDb(buf.data(), count, from, to);
                std::vector<int32_t> mixed(static_cast<size_t>(count), 0);
                const std::vector<int32_t> src(static_cast<size_t>(count), 1 << 20);
                mixSamplesGainRampDb(src.data(), count, from, to, mixed.data());
                EXPECT_EQ(buf, mixed);
                const bool invert = from < 0 && to < 0;
                // The tables reach from -64 dB up to +18 dB (x 8).
                auto reach = [](int32_t g) { return std::clamp<int64_t>(std::llabs(g), dbToGainTable()[0], 1 << 27); };
                const int64_t lo = std::min(reach(from), reach(to));
                const int64_t hi = std::max(reach(from), reach(to));
                for (int i = 0; i < count; i += std::max(1, count / 64)) {
                    const int64_t value = invert ? -static_cast<int64_t>(buf[i]) : buf[i];
                    // 1 << 20 times a gain in [lo, hi], within one table step (1/64 dB) and
                    // the table's -64 dB floor.
                    EXPECT_GE(value, ((lo * 9 / 10) >> 4) - 1) << i;
                    EXPECT_LE(value, ((hi * 11 / 10) >> 4) + 1) << i;
                }
            }
        }
    }
}

// The bus forms clip where the plain forms wrap: a loud source through a
// large gain stays positive.
TEST(DspSaturatedBus, ClipInsteadOfWrapping)
{
    const int32_t big = 1 << 30; // 64.0
    const int32_t gain = 4 << 24; // x 4
    std::vector<int32_t> dst(4, big);
    const std::vector<int32_t> src(4, big);
    mixSamplesFixedGainSaturated(src.data(), 4, gain, dst.data());
    EXPECT_EQ(dst[0], std::numeric_limits<int32_t>::max());
    dst.assign(4, big);
    mixSamplesGainRampDbSaturated(src.data(), 4, gain, gain / 2, dst.data());
    EXPECT_EQ(dst[3], std::numeric_limits<int32_t>::max());
    std::vector<int32_t> buf(4, -big);
    applyGainFixedSaturated(buf.data(), 4, gain);
    EXPECT_EQ(buf[0], std::numeric_limits<int32_t>::min());
    buf.assign(4, -big);
    applyGainRampDbSaturated(buf.data(), 4, kUnityGain, gain);
    EXPECT_EQ(buf[0], -big);
    EXPECT_EQ(buf[3], std::numeric_limits<int32_t>::min());
    dst.assign(4, big);
    addSamplesSaturated(src.data(), 4, dst.data());
    addSamplesSaturated(src.data(), 4, dst.data());
    EXPECT_EQ(dst[2], std::numeric_limits<int32_t>::max());
    // Within range they agree with the plain forms.
    std::vector<int32_t> a(8, 3 << 20), b(8, 3 << 20);
    const std::vector<int32_t> s(8, 5 << 20);
    mixSamplesGainRampDb(s.data(), 8, kUnityGain, kUnityGain / 4, a.data());
    mixSamplesGainRampDbSaturated(s.data(), 8, kUnityGain, kUnityGain / 4, b.data());
    EXPECT_EQ(a, b);
}

// A send mixed at a constant gain: closed, at unity, or in between, every sum
// is the rounded product added and clipped, the bus's ends included.
TEST(DspSaturatedBus, ConstantSendsClipAtEveryGain)
{
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const std::vector<int32_t> src = { 0, 1, -1, 3, kMax, kMin, kMax, kMin, 1 << 30, -(1 << 30), 12345678, -7 };
    const std::vector<int32_t> bus = { 5, kMax, kMin, -2, kMax - 10, kMin + 10, kMin, kMax, 1 << 30, -(1 << 30), 0, 9 };
    for (const int32_t gain : { 0, 1, kUnityGain / 2, kUnityGain - 1, kUnityGain, -(kUnityGain / 2) }) {
        std::vector<int32_t> dst = bus;
        mixSamplesFixedGainSaturated(src.data(), static_cast<int>(src.size()), gain, dst.data());
        for (size_t i = 0; i < src.size(); ++i) {
            const int64_t product = (static_cast<int64_t>(src[i]) * gain + (int64_t(1) << 23)) >> 24;
            const int64_t expected = std::clamp<int64_t>(bus[i] + product, kMin, kMax);
            EXPECT_EQ(dst[i], expected) << "gain " << gain << " sample " << i;
        }
    }
}

// Inverted at unity, the lowest sample's product is 2^31, one past the int32
// range: every saturating form clips it to the top, as the sum 2^31 would be,
// instead of wrapping it to the bottom.
TEST(DspSaturatedBus, AnInvertedUnityGainClipsTheLowestSampleToTheTop)
{
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const std::vector<int32_t> src = { kMin, kMin, kMin, kMax, -1, 1 << 30 };
    const std::vector<int32_t> bus = { 0, -5, kMin, 0, 3, 0 };
    std::vector<int32_t> expectedSum;
    for (size_t i = 0; i < src.size(); ++i)
        expectedSum.push_back(
            static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(bus[i]) - src[i], kMin, kMax)));
    const std::vector<int32_t> expectedGain = { kMax, kMax, kMax, -kMax, 1, -(1 << 30) };
    const int n = static_cast<int>(src.size());

    std::vector<int32_t> dst = bus;
    mixSamplesFixedGainSaturated(src.data(), n, -kUnityGain, dst.data());
    EXPECT_EQ(dst, expectedSum) << "send";
    dst = bus;
    mixSamplesGainRampDbSaturated(src.data(), n, -kUnityGain, -kUnityGain, dst.data());
    EXPECT_EQ(dst, expectedSum) << "ramped send";
    std::vector<int32_t> buf = src;
    applyGainFixedSaturated(buf.data(), n, -kUnityGain);
    EXPECT_EQ(buf, expectedGain) << "gain";
    buf = src;
    applyGainRampDbSaturated(buf.data(), n, -kUnityGain, -kUnityGain);
    EXPECT_EQ(buf, expectedGain) << "ramped gain";
}
