#include <cmath>

#include <gtest/gtest.h>

#include "EffectTestSignals.h"
#include "core/effects/EfxBitCrusher.h"

using namespace zo::kesk;
using namespace effect_test;

namespace {

// An effect whose amount has glided to p1 (and mix to p2).
void settle(EfxBitCrusher& c, float p1, float p2)
{
    switchOn(c, p1, p2);
    Stereo s = sine(8192, 100.0, 0.3);
    run(c, s);
}

// Lengths of the runs of (nearly) equal samples in the middle of x: the mix
// glides towards 1 and may stay a float step below it, which leaves the
// input in the last bit.
double meanRunLength(const std::vector<int32_t>& x, size_t from, size_t count)
{
    size_t runs = 0;
    for (size_t i = from + 1; i < from + count; ++i)
        runs += std::abs(x[i] - x[i - 1]) > 256;
    return runs == 0 ? double(count) : double(count) / double(runs);
}

} // namespace

TEST(EfxBitCrusher, RatesAndLevelsOfTheAmount)
{
    struct Row {
        float p1;
        bool rateOn;
        double rate;
        double tolerance;
    };
    const Row rows[] = {
        { 0.0f, true, 99.516, 0.05 },
        { 0.5f, true, 1550.0, 25.0 },
        { 1.0f, false, 0.0, 0.0 },
    };
    for (const Row& row : rows) {
        EfxBitCrusher c;
        settle(c, row.p1, 1.0f);
        EXPECT_EQ(c.IsRateReduced(), row.rateOn) << row.p1;
        if (row.rateOn) {
            EXPECT_NEAR(c.GetHoldRate(), row.rate, row.tolerance) << row.p1;
        }
    }
    EfxBitCrusher fine;
    settle(fine, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(fine.GetLevels(), 2048.0f);
    EfxBitCrusher coarse;
    settle(coarse, 1.0f, 1.0f);
    EXPECT_NEAR(coarse.GetLevels(), 4.6, 0.1);
    // The lookup reads entry 0 just above 0 (exactly 0 rounds to -1, which
    // the tables read as their last entry).
    EXPECT_NEAR(EfxBitCrusher::CompensationTable(1e-5f), 0.999929, 1e-5);
    EXPECT_NEAR(EfxBitCrusher::CompensationTable(1.0f), 0.222489, 1e-5);
    EXPECT_NEAR(EfxBitCrusher::RateTable(1e-5f), 44100.0, 5.0);
    EXPECT_NEAR(EfxBitCrusher::RateTable(1.0f), 99.516, 0.01);
}

TEST(EfxBitCrusher, HeldSamplesLastAbout443Frames)
{
    EfxBitCrusher c;
    settle(c, 0.0f, 1.0f);
    Stereo s = sine(44100, 30.0, 0.5);
    run(c, s);
    EXPECT_NEAR(meanRunLength(s.left, 4410, 35000), 443.0, 5.0);
}

TEST(EfxBitCrusher, NoMixIsTheInputAndSilenceStaysSilent)
{
    for (float p1 : { 0.0f, 0.5f, 1.0f }) {
        EfxBitCrusher c;
        switchOn(c, p1, 0.0f);
        Stereo s = noise(8192, 0.7);
        const Stereo input = s;
        run(c, s);
        // After the 256-sample dry to wet crossfade (whose Q15 sum is
        // 0x7f80, a hair below unity).
        EXPECT_EQ(std::vector<int32_t>(s.left.begin() + 256, s.left.end()),
            std::vector<int32_t>(input.left.begin() + 256, input.left.end()))
            << p1;
        EXPECT_EQ(std::vector<int32_t>(s.right.begin() + 256, s.right.end()),
            std::vector<int32_t>(input.right.begin() + 256, input.right.end()))
            << p1;
        EfxBitCrusher quiet;
        switchOn(quiet, p1, 1.0f);
        Stereo silence(8192);
        run(quiet, silence);
        EXPECT_EQ(peak(silence.left, 0, 8192), 0.0) << p1;
        EXPECT_EQ(peak(silence.right, 0, 8192), 0.0) << p1;
    }
}

TEST(EfxBitCrusher, SwitchOffFadesBackToDry)
{
    EfxBitCrusher c;
    settle(c, 1.0f, 1.0f);
    c.SetEnabled(false);
    Stereo s = sine(4096, 441.0, 0.5);
    const Stereo input = s;
    run(c, s);
    EXPECT_EQ(std::vector<int32_t>(s.left.begin() + 512, s.left.end()),
        std::vector<int32_t>(input.left.begin() + 512, input.left.end()));
    EXPECT_LT(largestStep(s.left, 0, 512), 0.3);
}
