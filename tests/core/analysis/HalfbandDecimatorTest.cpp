/*
 * Checks a decimator that emits one output per two inputs, using impulses, a constant, a repeating
 * pattern and damaged samples. Most tests go through run, which feeds a signal in calls of chosen
 * sizes and joins what each call emits, so one input can be compared across different splits. The
 * decimator keeps earlier input between calls, so each comparison starts from a new object or from
 * configure.
 */
#include "core/analysis/HalfbandDecimator.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

using daz::dsp::HalfbandDecimator;

namespace {

// Feeds x in calls of the given sizes. After every call the outputs emitted
// so far are exactly those completed: one per even-index sample consumed.
std::vector<float> run(HalfbandDecimator& d, const std::vector<float>& x, const std::vector<uint32_t>& calls)
{
    std::vector<float> y;
    size_t at = 0;
    for (uint32_t n : calls) {
        d.process(x.data() + at, n);
        // output() holds the results of the latest process call alone, so they are copied out
        // before the next one.
        y.insert(y.end(), d.output(), d.output() + d.outputSize());
        at += n;
        // The even indices below at number (at + 1) / 2: 7 samples include indices 0, 2, 4 and 6,
        // so 4 outputs are due. On a mismatch the caller gets the outputs collected so far.
        if (y.size() != (at + 1) / 2) {
            ADD_FAILURE() << "after " << at << " samples: " << y.size() << " outputs";
            break;
        }
    }
    return y;
}

// Call sizes of `size` each (the last one shorter) covering `total` samples.
std::vector<uint32_t> evenSplit(size_t total, uint32_t size)
{
    // size must not be 0. 176401 samples in calls of 8192 give 21 full calls and a last one of
    // 4369.
    std::vector<uint32_t> calls(total / size, size);
    if (total % size)
        calls.push_back(uint32_t(total % size));
    return calls;
}

// Call sizes from 0 to 2999 that add up to exactly total. They depend on the seed alone, so a
// failing split can be repeated.
std::vector<uint32_t> randomSplit(size_t total, uint32_t seed)
{
    std::vector<uint32_t> calls;
    for (size_t at = 0; at < total;) {
        // The generator relies on unsigned wrap-around. Its low bits repeat quickly, so the size
        // is taken from bit 8 upwards.
        seed = seed * 1664525u + 1013904223u;
        const uint32_t n = uint32_t(std::min<size_t>((seed >> 8) % 3000, total - at));
        calls.push_back(n);
        at += n;
    }
    return calls;
}

// Repeatable values from -1 to 1 with a period of 101 samples: x[0] is -1 and x[1] is 41 / 50 - 1
// = -0.18.
std::vector<float> testSignal(size_t length)
{
    std::vector<float> x(length);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float((i * 7919) % 101) / 50.0f - 1.0f;
    return x;
}

std::vector<float> impulseAt(size_t index, size_t length)
{
    std::vector<float> x(length, 0.0f);
    x[index] = 1.0f;
    return x;
}

} // namespace

// The newest input of y[8] is x[16], so the centre tap lies 16 samples back. No other even lag has
// a tap.
TEST(HalfbandDecimator, ImpulseAtEvenIndexPassesTheCentreTap)
{
    HalfbandDecimator d;
    const std::vector<float> y = run(d, impulseAt(0, 64), { 64 });
    for (size_t m = 0; m < y.size(); ++m)
        EXPECT_EQ(y[m], m == 8 ? 0.5f : 0.0f) << m;
}

// Output m sees x[1] at lag 2m - 1, so y[1] to y[16] read out the taps at lags 1, 3 and so on up
// to 31. kTaps supplies one half of the symmetric set and the array mirrors it.
TEST(HalfbandDecimator, ImpulseAtOddIndexGivesTheOddTaps)
{
    HalfbandDecimator d;
    const std::vector<float> y = run(d, impulseAt(1, 64), { 64 });
    const float* h = HalfbandDecimator::kTaps;
    const float expected[16]
        = { h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[7], h[6], h[5], h[4], h[3], h[2], h[1], h[0] };
    EXPECT_EQ(y[0], 0.0f);
    for (int m = 1; m <= 16; ++m)
        EXPECT_EQ(y[m], 0.5f * expected[m - 1]) << m;
    for (size_t m = 17; m < y.size(); ++m)
        EXPECT_EQ(y[m], 0.0f) << m;
}

TEST(HalfbandDecimator, ConstantInputSettlesAtUnityGain)
{
    HalfbandDecimator d;
    const std::vector<float> y = run(d, std::vector<float>(200, 1.0f), { 200 });
    EXPECT_EQ(y[0], 0.0f);
    // y[16] is the first output with input under every tap: lag 31 falls on x[1]. For y[15] it
    // would fall before the stream.
    for (size_t m = 16; m < y.size(); ++m)
        EXPECT_NEAR(y[m], 0.999998f, 1e-6f) << m;
}

TEST(HalfbandDecimator, SplittingTheStreamChangesNothing)
{
    const std::vector<float> x = testSignal(64);
    HalfbandDecimator whole;
    const std::vector<float> reference = run(whole, x, { 40 });
    ASSERT_EQ(reference.size(), 20u);

    const std::vector<std::vector<uint32_t>> splits = { { 8, 12, 2, 18 }, { 0, 40 }, { 20, 0, 20 } };
    for (const auto& split : splits) {
        HalfbandDecimator d;
        EXPECT_EQ(run(d, x, split), reference);
    }

    // Odd lengths: every completed output comes out of the call that
    // completes it, and the sequence stays that of the whole stream.
    HalfbandDecimator whole64;
    const std::vector<float> reference64 = run(whole64, x, { 64 });
    const std::vector<std::vector<uint32_t>> oddSplits
        = { { 7, 9, 48 }, { 1, 1, 1, 1, 60 }, { 3, 5, 7, 49 }, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 52 } };
    for (const auto& split : oddSplits) {
        // run does not check sizes against x, so a split adding up to more than 64 would read past
        // its end.
        ASSERT_EQ(std::accumulate(split.begin(), split.end(), 0u), 64u);
        HalfbandDecimator d;
        EXPECT_EQ(run(d, x, split), reference64);
    }
}

// A long stream (4 s at 44100 Hz) cut into calls of 1, 7, 8191, 8192 and
// random sizes: the same outputs, none held back between calls.
TEST(HalfbandDecimator, AnySplitOfALongStreamGivesTheSameOutputs)
{
    // The odd length makes the last sample, index 176400, an even one that still completes an
    // output.
    const size_t length = 4 * 44100 + 1;
    const std::vector<float> x = testSignal(length);
    HalfbandDecimator whole;
    const std::vector<float> reference = run(whole, x, { uint32_t(length) });
    ASSERT_EQ(reference.size(), (length + 1) / 2);

    struct Case {
        const char* name;
        std::vector<uint32_t> calls;
    };
    const Case cases[] = {
        { "1", evenSplit(length, 1) },
        { "7", evenSplit(length, 7) },
        { "8191", evenSplit(length, 8191) },
        { "8192", evenSplit(length, 8192) },
        { "random", randomSplit(length, 1) },
        { "random, other seed", randomSplit(length, 99) },
    };
    for (const Case& c : cases) {
        HalfbandDecimator d;
        EXPECT_EQ(run(d, x, c.calls), reference) << c.name;
    }
}

TEST(HalfbandDecimator, CallsEmitWhatTheyComplete)
{
    const std::vector<float> x = impulseAt(0, 40);
    HalfbandDecimator whole;
    const std::vector<float> reference = run(whole, x, { 40 });

    HalfbandDecimator d;
    d.process(x.data(), 17); // x[0..16]: y[0..8] complete
    ASSERT_EQ(d.outputSize(), 9u);
    EXPECT_EQ(
        std::vector<float>(d.output(), d.output() + 9), std::vector<float>(reference.begin(), reference.begin() + 9));
    EXPECT_EQ(d.output()[8], 0.5f);
    d.process(x.data() + 17, 1); // x[17] is odd: completes nothing
    EXPECT_EQ(d.outputSize(), 0u);
    d.process(x.data() + 18, 0); // nothing changes
    EXPECT_EQ(d.outputSize(), 0u);
    d.process(x.data() + 18, 1); // x[18] completes y[9]
    ASSERT_EQ(d.outputSize(), 1u);
    EXPECT_EQ(d.output()[0], reference[9]);

    // configure resets the stream.
    d.configure(44100.0f, 22050.0f);
    // The 19 samples fed so far end on an even index. Without the reset this impulse would arrive
    // at index 19 and meet the odd taps instead of the centre one.
    d.process(x.data(), 40);
    EXPECT_EQ(std::vector<float>(d.output(), d.output() + d.outputSize()), reference);
}

// NaN and infinities in the input count as 0, so the key path downstream
// never sees them.
TEST(HalfbandDecimator, NonFiniteSamplesCountAsZero)
{
    std::vector<float> clean = testSignal(400);
    std::vector<float> damaged = clean;
    const float bad[] = { std::nanf(""), INFINITY, -INFINITY };
    for (size_t i = 100; i < 140; ++i) {
        clean[i] = 0.0f;
        damaged[i] = bad[i % 3];
    }
    HalfbandDecimator a, b;
    const std::vector<float> expected = run(a, clean, { 400 });
    // The cut at 133 falls inside the damaged run, so zeroing must also hold for samples kept from
    // one call to the next.
    const std::vector<float> y = run(b, damaged, { 133, 267 });
    EXPECT_EQ(y, expected);
    // NaN already fails the equality above, but matching infinities would pass it.
    EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](float v) { return std::isfinite(v); }));
}
