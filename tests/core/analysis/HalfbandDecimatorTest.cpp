#include "core/analysis/HalfbandDecimator.h"

#include <numeric>
#include <vector>

#include <gtest/gtest.h>

using daz::dsp::HalfbandDecimator;

namespace {

std::vector<float> run(HalfbandDecimator& d, const std::vector<float>& x, const std::vector<uint32_t>& calls)
{
    std::vector<float> y;
    size_t at = 0;
    for (uint32_t n : calls) {
        d.process(x.data() + at, n);
        EXPECT_EQ(d.outputSize(), n / 2);
        y.insert(y.end(), d.output(), d.output() + d.outputSize());
        at += n;
    }
    return y;
}

std::vector<float> impulseAt(size_t index, size_t length)
{
    std::vector<float> x(length, 0.0f);
    x[index] = 1.0f;
    return x;
}

} // namespace

TEST(HalfbandDecimator, ImpulseAtEvenIndexPassesTheCentreTap)
{
    HalfbandDecimator d;
    const std::vector<float> y = run(d, impulseAt(0, 64), { 64 });
    for (size_t m = 0; m < y.size(); ++m)
        EXPECT_EQ(y[m], m == 8 ? 0.5f : 0.0f) << m;
}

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
    for (size_t m = 16; m < y.size(); ++m)
        EXPECT_NEAR(y[m], 0.999998f, 1e-6f) << m;
}

TEST(HalfbandDecimator, SplittingTheStreamChangesNothing)
{
    std::vector<float> x(64);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float((i * 7919) % 101) / 50.0f - 1.0f;

    HalfbandDecimator whole;
    const std::vector<float> reference = run(whole, x, { 40 });
    ASSERT_EQ(reference.size(), 20u);

    const std::vector<std::vector<uint32_t>> splits = { { 8, 12, 2, 18 }, { 0, 40 }, { 20, 0, 20 } };
    for (const auto& split : splits) {
        HalfbandDecimator d;
        EXPECT_EQ(run(d, x, split), reference);
    }

    // Odd lengths: each call still emits n/2 outputs and the sequence stays
    // that of the whole stream.
    HalfbandDecimator whole64;
    const std::vector<float> reference64 = run(whole64, x, { 64 });
    const std::vector<std::vector<uint32_t>> oddSplits
        = { { 7, 9, 48 }, { 1, 1, 1, 1, 60 }, { 3, 5, 7, 49 }, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 52 } };
    for (const auto& split : oddSplits) {
        ASSERT_EQ(std::accumulate(split.begin(), split.end(), 0u), 64u);
        HalfbandDecimator d;
        const std::vector<float> y = run(d, x, split);
        ASSERT_LE(y.size(), reference64.size());
        EXPECT_TRUE(std::equal(y.begin(), y.end(), reference64.begin()));
    }
}

TEST(HalfbandDecimator, OddCallHoldsItsLastOutput)
{
    const std::vector<float> x = impulseAt(0, 40);
    HalfbandDecimator whole;
    const std::vector<float> reference = run(whole, x, { 40 });

    HalfbandDecimator d;
    d.process(x.data(), 17); // x[0..16]: y[0..8] complete, 8 emitted
    ASSERT_EQ(d.outputSize(), 8u);
    EXPECT_EQ(
        std::vector<float>(d.output(), d.output() + 8), std::vector<float>(reference.begin(), reference.begin() + 8));
    d.process(x.data() + 17, 1); // x[17]: emits nothing, y[8] still held
    EXPECT_EQ(d.outputSize(), 0u);
    d.process(x.data() + 18, 0); // nothing changes
    EXPECT_EQ(d.outputSize(), 0u);
    d.process(x.data() + 18, 2); // x[18], x[19]: the held y[8] comes first
    ASSERT_EQ(d.outputSize(), 1u);
    EXPECT_EQ(d.output()[0], 0.5f);

    // configure resets the stream.
    d.configure(44100.0f, 22050.0f);
    d.process(x.data(), 40);
    EXPECT_EQ(std::vector<float>(d.output(), d.output() + d.outputSize()), reference);
}
