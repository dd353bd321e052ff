/*
 * Feeds synthetic signals to WaveformDataReducer and checks the bytes it returns. ReducePlotData
 * turns 2048 samples into one 512-byte unit of 64 records, a record being four little-endian
 * 16-bit values. The first 32 records of a unit are level 0, one for 64 samples, and the upper
 * levels of the pyramid follow them. ReduceStripeData takes such units and thins their records to
 * an overview of the stream. Both carry state from call to call, so a comparison of two streams
 * gives each a reducer of its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/ui/waveform/WaveformDataReducer.h"

using zo::kesk::WaveformDataReducer;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The phase starts at zero. The default amplitude is the largest int16_t value, so samples are on
// a 16-bit scale and not within -1 to 1.
std::vector<float> sine(double frequency, int count, double amplitude = 32767.0)
{
    std::vector<float> samples(count);
    for (int i = 0; i < count; ++i) {
        samples[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * frequency * i / 44100.0));
    }
    return samples;
}

// Reduced units as records of four values.
struct Plot {
    std::vector<uint8_t> bytes;
    int units() const { return static_cast<int>(bytes.size() / 512); }
    int16_t value(int unit, int record, int channel) const
    {
        // Unit 1, record 2, channel 1 lies at byte 512 + 16 + 2 = 530, low byte first. Nothing
        // checks the range, so callers must keep the unit below units().
        const size_t at = static_cast<size_t>(unit) * 512 + record * 8 + channel * 2;
        return static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8));
    }
    // Level-0 record n of the stream.
    int16_t level0(int n, int channel) const { return value(n / 32, n % 32, channel); }
};

Plot reduce(WaveformDataReducer& reducer, const std::vector<float>& samples)
{
    Plot plot;
    // The caller sizes the output: 4096 samples need 4096 / 2048 * 512 = 1024 bytes. The sample
    // count must be a multiple of 2048, or the call is refused and the checks below fail.
    plot.bytes.resize(samples.size() / 2048 * 512);
    int written = -1;
    EXPECT_TRUE(reducer.ReducePlotData(samples.data(), static_cast<int>(samples.size()), plot.bytes.data(), written));
    EXPECT_EQ(written, static_cast<int>(plot.bytes.size()));
    return plot;
}

TEST(WaveformDataReducer, SampleCountsMustBeWholeUnits)
{
    WaveformDataReducer reducer;
    std::vector<float> samples = sine(440, 4096);
    std::vector<uint8_t> out(2048, 0xee);
    int written = -7;
    // 1000 is no multiple of 2048, so the call is refused and touches neither the count nor the
    // 0xee fill. Zero samples, by contrast, is a valid request that reports 0 bytes.
    EXPECT_FALSE(reducer.ReducePlotData(samples.data(), 1000, out.data(), written));
    EXPECT_EQ(written, -7);
    EXPECT_EQ(out[0], 0xee);
    EXPECT_TRUE(reducer.ReducePlotData(samples.data(), 0, out.data(), written));
    EXPECT_EQ(written, 0);

    // The refused call left the state alone: the reducer still matches a
    // fresh one.
    WaveformDataReducer fresh;
    EXPECT_EQ(reduce(reducer, samples).bytes, reduce(fresh, samples).bytes);
    EXPECT_EQ(reduce(fresh, samples).units(), 2);
}

TEST(WaveformDataReducer, SplitCallsGiveTheSameUnitsAsOneCall)
{
    const std::vector<float> samples = sine(97.0, 4096 * 3, 20000.0);
    WaveformDataReducer whole;
    const Plot one = reduce(whole, samples);

    WaveformDataReducer split;
    std::vector<uint8_t> bytes;
    // Six calls of 2048 samples stand against one of 12288. The bytes agree only if the filter and
    // envelope state runs on across calls; a reset at a unit's edge would change the records after
    // it.
    for (size_t start = 0; start < samples.size(); start += 2048) {
        std::vector<float> part(samples.begin() + start, samples.begin() + start + 2048);
        Plot plot = reduce(split, part);
        bytes.insert(bytes.end(), plot.bytes.begin(), plot.bytes.end());
    }
    EXPECT_EQ(bytes, one.bytes);
}

TEST(WaveformDataReducer, PyramidTopHoldsTheOnsetMaximumAndMidHighStartDelayed)
{
    // A kick-like burst so that channel 3 varies within units.
    std::vector<float> samples(2048 * 40, 0.0f);
    const std::vector<float> burst = sine(140.0, 2048 * 4, 30000.0);
    std::copy(burst.begin(), burst.end(), samples.begin() + 2048 * 10);
    const std::vector<float> tone = sine(3000.0, 2048 * 6, 25000.0);
    std::copy(tone.begin(), tone.end(), samples.begin() + 2048 * 20);
    WaveformDataReducer reducer;
    const Plot plot = reduce(reducer, samples);
    bool sawOnset = false;
    for (int u = 0; u < plot.units(); ++u) {
        // Starting at the lowest int16_t lets the first record set the maximum whatever its sign.
        int16_t top = INT16_MIN;
        for (int r = 0; r < 32; ++r) {
            top = std::max(top, plot.value(u, r, 3));
        }
        // Halving 32 records down to one gives 32 + 16 + 8 + 4 + 2 + 1 = 63 records, so the single
        // top record has index 62 and record 63 is zero filler.
        EXPECT_EQ(plot.value(u, 62, 3), top) << "unit " << u;
        EXPECT_EQ(plot.value(u, 63, 0), 0);
        sawOnset = sawOnset || top > 0;
    }
    // If channel 3 stayed at zero throughout, the loop above would pass by comparing zeros with
    // zeros.
    EXPECT_TRUE(sawOnset);

    // A new reducer puts the tone at the very start of a stream. Channels 1 and 2 must be zero for
    // two records, 128 samples, and channel 2 non-zero in the third, which pins the delay from
    // both sides.
    WaveformDataReducer loud;
    const Plot start = reduce(loud, sine(6000.0, 2048, 30000.0));
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(start.value(0, r, 1), 0) << "record " << r;
        EXPECT_EQ(start.value(0, r, 2), 0) << "record " << r;
    }
    EXPECT_NE(start.value(0, 2, 2), 0);
}

TEST(WaveformDataReducer, SilenceIsZeroAtEveryLevel)
{
    WaveformDataReducer reducer;
    const Plot plot = reduce(reducer, std::vector<float>(2048 * 8, 0.0f));
    EXPECT_TRUE(std::all_of(plot.bytes.begin(), plot.bytes.end(), [](uint8_t b) { return b == 0; }));
}

TEST(WaveformDataReducer, FilterCoefficientsMatchTheDesignTable)
{
    struct Row {
        int stage, lane;
        WaveformDataReducer::Biquad expected;
    };
    const WaveformDataReducer::Biquad lp200
        = { 0.00019897141f, 0.00039794281f, 0.00019897141f, -1.959707f, 0.96050292f };
    const WaveformDataReducer::Biquad lp4000 = { 0.057200372f, 0.11440074f, 0.057200372f, -1.2188793f, 0.44768083f };
    const WaveformDataReducer::Biquad hp4000 = { 0.66664004f, -1.3332801f, 0.66664004f, -1.2188793f, 0.44768083f };
    const WaveformDataReducer::Biquad lp180
        = { 0.00016148775f, 0.00032297551f, 0.00016148775f, -1.9637355f, 0.9643814f };
    const WaveformDataReducer::Biquad hp200 = { 0.98005253f, -1.9601051f, 0.98005253f, -1.959707f, 0.96050292f };
    const WaveformDataReducer::Biquad hp100 = { 0.98997605f, -1.9799521f, 0.98997605f, -1.9798515f, 0.98005253f };
    const WaveformDataReducer::Biquad pass = { 1, 0, 0, 0, 0 };
    // The two stages of a lane work in series: lane 1 keeps the band from 200 to 4000 Hz, lane 3
    // that from 100 to 180 Hz. Lanes that need a single filter have pass as their second stage,
    // whose b0 of 1 hands samples on unchanged.
    const Row rows[] = { { 0, 0, lp200 }, { 1, 0, pass }, { 0, 1, lp4000 }, { 1, 1, hp200 }, { 0, 2, hp4000 },
        { 1, 2, pass }, { 0, 3, lp180 }, { 1, 3, hp100 } };
    WaveformDataReducer reducer;
    for (const Row& row : rows) {
        const WaveformDataReducer::Biquad got = reducer.stageCoefficients(row.stage, row.lane);
        const float want[5] = { row.expected.b0, row.expected.b1, row.expected.b2, row.expected.a1, row.expected.a2 };
        const float have[5] = { got.b0, got.b1, got.b2, got.a1, got.a2 };
        for (int i = 0; i < 5; ++i) {
            // The tolerance is relative, a few float steps wide. A wanted 0 makes it 0, so the
            // zeros of the pass stage must match exactly.
            EXPECT_NEAR(have[i], want[i], std::fabs(want[i]) * 2e-7f)
                << "stage " << row.stage << " lane " << row.lane << " coefficient " << i;
        }
    }
}

// Mean of a channel over level-0 records [from, to).
double mean(const Plot& plot, int channel, int from, int to)
{
    double sum = 0;
    for (int n = from; n < to; ++n) {
        sum += plot.level0(n, channel);
    }
    // An empty range would divide 0.0 by 0 and give NaN, so to must be greater than from.
    return sum / (to - from);
}

// Largest channel-3 value over level-0 records [from, to).
int peak(const Plot& plot, int from, int to)
{
    int most = 0;
    for (int n = from; n < to; ++n) {
        most = std::max<int>(most, plot.level0(n, 3));
    }
    return most;
}

TEST(WaveformDataReducer, BandsSeparateLowAndHighTones)
{
    constexpr int kUnits = 200; // about 9.3 s
    const int records = kUnits * 32;
    // The last 320 records are 20480 samples, about 0.46 s or 28 cycles of the 60 Hz tone, so its
    // ripple averages out in the means.
    const int settled = records - 320;
    {
        // A 60 Hz tone: the 64-sample envelope windows see a fraction of a
        // cycle, so the kick band keeps a small ripple; the onset settles to
        // a few per cent of the onset at the tone's start.
        WaveformDataReducer reducer;
        const Plot plot = reduce(reducer, sine(60.0, 2048 * kUnits));
        const double low = mean(plot, 0, settled, records);
        EXPECT_GT(low, 5 * mean(plot, 1, settled, records));
        EXPECT_GT(low, 5 * mean(plot, 2, settled, records));
        // The limit is an integer division, so this also needs a starting peak of at least 30:
        // with less the limit is 0, and peak never returns anything below 0.
        EXPECT_LT(peak(plot, settled, records), peak(plot, 0, 64) / 30);
    }
    {
        WaveformDataReducer reducer;
        const Plot plot = reduce(reducer, sine(10000.0, 2048 * kUnits));
        const double high = mean(plot, 2, settled, records);
        EXPECT_GT(high, 5 * mean(plot, 0, settled, records));
        EXPECT_GT(high, 5 * mean(plot, 1, settled, records));
        EXPECT_EQ(peak(plot, settled, records), 0);
    }
}

TEST(WaveformDataReducer, KickBurstGivesADecayingOnsetOnTopOfTheLowBand)
{
    std::vector<float> samples(2048 * 40, 0.0f);
    const std::vector<float> burst = sine(140.0, 2048 * 2, 30000.0);
    std::copy(burst.begin(), burst.end(), samples.begin() + 2048 * 8);
    WaveformDataReducer reducer;
    const Plot plot = reduce(reducer, samples);
    int peakRecord = 0;
    for (int n = 0; n < plot.units() * 32; ++n) {
        if (plot.level0(n, 3) > plot.level0(peakRecord, 3)) {
            peakRecord = n;
        }
    }
    EXPECT_EQ(plot.level0(8 * 32 - 1, 3), 0) << "silent before the burst";
    ASSERT_GT(plot.level0(peakRecord, 3), 0);
    EXPECT_GE(peakRecord, 8 * 32);
    // It decays over the following records.
    EXPECT_LT(plot.level0(peakRecord + 100, 3), plot.level0(peakRecord, 3));
    // Channel 0 is the low envelope plus the onset: taking the onset away
    // leaves a value that moves smoothly, no step at the onset peak.
    const int lowAtPeak = plot.level0(peakRecord, 0) - plot.level0(peakRecord, 3);
    const int lowBefore = plot.level0(peakRecord - 1, 0) - plot.level0(peakRecord - 1, 3);
    EXPECT_GE(lowAtPeak, 0);
    // With an onset of 1000, the remaining low envelope may move by at most 502 from one record to
    // the next.
    EXPECT_LE(std::abs(lowAtPeak - lowBefore), plot.level0(peakRecord, 3) / 2 + 2);
    EXPECT_GE(plot.level0(peakRecord, 0), plot.level0(peakRecord, 3));
}

TEST(WaveformDataReducer, StripeLevelAndThresholdTable)
{
    struct Row {
        int length, level, threshold;
    };
    // The level is the number of halvings that keep the length at 65536 or more, and the threshold
    // is what they leave, rounded: 200000 halves once to 100000, and 2646000 / 32 = 82687.5
    // becomes 82688. Shorter lengths stay at level 0 and are their own threshold.
    const Row rows[] = { { 65536, 0, 65536 }, { 200000, 1, 100000 }, { 2097151, 4, 131072 }, { 2097152, 5, 65536 },
        { 2646000, 5, 82688 }, { 1000, 0, 1000 }, { 0, 0, 0 } };
    for (const Row& row : rows) {
        int level = -9;
        int threshold = -9;
        WaveformDataReducer::stripeLevel(row.length, level, threshold);
        EXPECT_EQ(level, row.level) << row.length;
        EXPECT_EQ(threshold, row.threshold) << row.length;
    }
}

TEST(WaveformDataReducer, StripeCountsAndOneMinute)
{
    WaveformDataReducer reducer;
    std::vector<uint8_t> units(512 * 1292, 0);
    std::vector<uint8_t> out(units.size(), 0);
    int written = -3;
    EXPECT_FALSE(reducer.ReduceStripeData(units.data(), 100, 2646000, out.data(), written));
    EXPECT_EQ(written, -3);
    EXPECT_TRUE(reducer.ReduceStripeData(units.data(), 0, 2646000, out.data(), written));
    EXPECT_EQ(written, 0);

    // One minute: 1292 units, about 1024 stripe records.
    EXPECT_TRUE(reducer.ReduceStripeData(units.data(), static_cast<int>(units.size()), 2646000, out.data(), written));
    // With the threshold of 82688 for this length, 1292 * 65536 / 82688 comes to about 1024.
    EXPECT_NEAR(written / 8, 1024, 2);
}

TEST(WaveformDataReducer, StripeCarriesOverBetweenCalls)
{
    WaveformDataReducer plotReducer;
    const Plot plot = reduce(plotReducer, sine(120.0, 2048 * 100, 25000.0));
    const int length = 2048 * 100;
    std::vector<uint8_t> whole(plot.bytes.size());
    int wholeBytes = 0;
    WaveformDataReducer one;
    ASSERT_TRUE(
        one.ReduceStripeData(plot.bytes.data(), static_cast<int>(plot.bytes.size()), length, whole.data(), wholeBytes));

    WaveformDataReducer parts;
    std::vector<uint8_t> joined;
    for (int unit = 0; unit < plot.units(); unit += 7) {
        // 100 units in steps of 7 make 14 full calls and a last one of 2. Whatever is gathered for
        // a stripe record when a call ends must carry into the next, or joined would differ from
        // whole.
        const int count = std::min(7, plot.units() - unit);
        std::vector<uint8_t> out(count * 512);
        int bytes = 0;
        ASSERT_TRUE(parts.ReduceStripeData(plot.bytes.data() + unit * 512, count * 512, length, out.data(), bytes));
        joined.insert(joined.end(), out.begin(), out.begin() + bytes);
    }
    whole.resize(wholeBytes);
    EXPECT_EQ(joined, whole);
    EXPECT_GT(wholeBytes, 0);
}

TEST(WaveformDataReducer, ShortStreamsGiveOneStripeRecordPerRecordWithinTheUnits)
{
    WaveformDataReducer plotReducer;
    const Plot plot = reduce(plotReducer, sine(200.0, 2048 * 3, 20000.0));
    // 6144 is the stream's true length; the others are too short, zero or negative. All of them
    // must act as level 0, so a wrong length neither fails the call nor loses records.
    for (const int length : { 6144, 1000, 0, -5 }) {
        WaveformDataReducer reducer;
        // Exactly as large as the output may be: ASan catches any overrun.
        std::vector<uint8_t> out(32 * 3 * 8);
        int written = 0;
        ASSERT_TRUE(reducer.ReduceStripeData(
            plot.bytes.data(), static_cast<int>(plot.bytes.size()), length, out.data(), written));
        EXPECT_EQ(written, 32 * 3 * 8) << length;
        // Level-0 records are passed through one by one.
        const int16_t first = static_cast<int16_t>(out[8 * 40] | (out[8 * 40 + 1] << 8));
        // Record 40 is record 8 of unit 1. It sits at byte 576 of the plot data but at byte 320
        // here, because the upper levels of unit 0 are left out.
        EXPECT_EQ(first, plot.level0(40, 0)) << length;
    }
}

} // namespace
