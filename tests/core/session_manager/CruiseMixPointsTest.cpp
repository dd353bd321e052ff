#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/session_manager/automatic/CruiseMixPoints.h"

namespace {

using namespace zo::kesk::cruise;
using daz::dsp::Transient;

constexpr int64_t kMixTestSecond = kTicksPerSecond;

TEST(CruiseMixPointsTest, ATransientWeighsByItsBeatAndCountsOnlyInsideItsBar)
{
    // 120 BPM: bars of 2 s, beats of 0.5 s, grid anchored at 1 s.
    struct Case {
        const char* what;
        std::vector<Transient> transients;
        int32_t barCount;
        std::vector<float> bars;
    };
    const Case cases[] = {
        { "first beat", { { 1.0, 1.0f, 0.0f } }, 4, { 3.0f } },
        { "second beat", { { 1.5, 1.0f, 0.0f } }, 4, { 2.0f } },
        { "third beat", { { 2.0, 1.0f, 0.0f } }, 4, { 1.0f } },
        { "fourth beat", { { 2.9, 1.0f, 0.0f } }, 4, { 1.0f } },
        { "low rise adds a 150th", { { 1.0, 0.0f, 150.0f } }, 4, { 3.0f } },
        { "at the bar end: the next bar", { { 3.0, 1.0f, 0.0f } }, 4, { 0.0f, 3.0f } },
        { "before the anchor: passed over", { { 0.5, 1.0f, 0.0f }, { 1.0, 1.0f, 0.0f } }, 4, { 3.0f } },
        { "a silent bar between", { { 1.0, 1.0f, 0.0f }, { 5.0, 1.0f, 0.0f } }, 4, { 3.0f, 0.0f, 3.0f } },
        { "no transients: one zero bar", {}, 4, { 0.0f } },
        { "the bar count ends the list", { { 1.0, 1.0f, 0.0f }, { 3.0, 1.0f, 0.0f }, { 5.0, 1.0f, 0.0f } }, 2,
            { 3.0f, 3.0f } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(barEnergies(c.transients, barSeconds(120.0f), 1.0, c.barCount), c.bars);
    }
    EXPECT_TRUE(barEnergies({ { 1.0, 1.0f, 0.0f } }, 2.0f, 0.0, 0).empty());
}

TEST(CruiseMixPointsTest, TheThresholdIsTheMeanOrTheMiddleOfTheCappedRange)
{
    EXPECT_FLOAT_EQ(energyThreshold({ 0, 0, 0, 0, 5, 5, 5, 5, 5 }), 25.0f / 9.0f); // mean above the middle
    EXPECT_FLOAT_EQ(energyThreshold({ 0, 0, 0, 10 }), 5.0f); // middle above the mean
    // Every value above 1000: the low end is 1000, so the middle (1500) is
    // below the mean.
    EXPECT_FLOAT_EQ(energyThreshold({ 2000, 2000, 2000 }), 2000.0f);
    EXPECT_FLOAT_EQ(energyThreshold({ 1100, 1100, 4000 }), 2500.0f);
}

TEST(CruiseMixPointsTest, TheMixInIsWhereFourBarsJumpAboveThreeTimesTheFourBefore)
{
    const std::vector<float> jump = { 0, 0, 0, 0, 5, 5, 5, 5, 5 };
    EXPECT_EQ(findMixInBar(jump, 4.0f), 4); // a zero divisor under a positive sum
    EXPECT_EQ(findMixInBar(jump, 5.0f), std::nullopt); // the bar itself must be above the threshold
    EXPECT_EQ(findMixInBar({ 0, 0, 0, 0, 5, 5, 5, 5 }, 1.0f), std::nullopt); // fewer than 9 bars
    EXPECT_EQ(findMixInBar({ 1, 1, 1, 1, 3, 3, 3, 3, 3 }, 2.0f), std::nullopt); // exactly 3 times is no jump
    EXPECT_EQ(findMixInBar({ 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 0.0f), std::nullopt); // nothing over nothing
    // No jump before the middle: the first of bars 0..7 above the threshold.
    std::vector<float> flat(30, 1.0f);
    flat[6] = 2.0f;
    EXPECT_EQ(findMixInBar(flat, 1.5f), 6);
    EXPECT_EQ(findMixInBar(std::vector<float>(30, 1.0f), 1.5f), std::nullopt);
}

TEST(CruiseMixPointsTest, TheMixOutIsTheFirstQuietBarAfterTheLastDrop)
{
    // Twelve loud bars (3), eight quiet ones (0.3): T is the mean, 1.92.
    std::vector<float> drop(12, 3.0f);
    drop.insert(drop.end(), 8, 0.3f);
    const float t = energyThreshold(drop);
    EXPECT_EQ(findMixOutBar(drop, t), 15); // window 15..18 against 11..14: 3.9 / 1.2 > 3
    // A loud ending keeps the default.
    std::vector<float> loudEnd = drop;
    loudEnd.insert(loudEnd.end(), 4, 3.0f);
    EXPECT_EQ(findMixOutBar(loudEnd, energyThreshold(loudEnd)), std::nullopt);
    // Fewer than 10 bars.
    EXPECT_EQ(findMixOutBar({ 3, 3, 3, 3, 3, 0, 0, 0, 0 }, 1.0f), std::nullopt);
    // Quiet throughout: the window reaches the first half and gives up.
    EXPECT_EQ(findMixOutBar(std::vector<float>(20, 0.5f), 3.0f), std::nullopt);
}

TEST(CruiseMixPointsTest, TimesSnapToTheNearestBarFromTimeZero)
{
    struct Case {
        int64_t time;
        int64_t anchorSamples;
        float bpm;
        int64_t expected;
    };
    const Case cases[] = {
        { 20 * kMixTestSecond, 0, 120.0f, 20 * kMixTestSecond }, // on a bar line
        { 21 * kMixTestSecond, 0, 120.0f, 22 * kMixTestSecond }, // halfway goes up
        { 20 * kMixTestSecond + kMixTestSecond / 2, 0, 120.0f, 20 * kMixTestSecond },
        { 20 * kMixTestSecond, 44100, 120.0f, 22 * kMixTestSecond }, // the anchor (1 s) is added, not subtracted again
        { 20 * kMixTestSecond, 0, 0.0f, 0 }, // no tempo
        { 0, 0, 120.0f, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(snapTicksToGrid(c.time, c.anchorSamples, c.bpm, kBarQuantum), c.expected);
    }
    EXPECT_EQ(barStartTicks(anchorTicks(44100), barSeconds(120.0f), 4), 9 * kMixTestSecond);
}

// 20 s from each end; a short track keeps its points a quarter of its
// length from its ends: a 16-s track once had its mix-in past its end and
// its mix-out at its start, and the automatic mode played nothing of it.
TEST(CruiseMixPointsTest, DefaultMixPointsLieInsideTheTrackInOrder)
{
    struct Case {
        int32_t seconds;
        int64_t in;
        int64_t out;
    };
    for (const Case& c : std::vector<Case> { { 200, 20 * kMixTestSecond, 180 * kMixTestSecond },
             { 80, 20 * kMixTestSecond, 60 * kMixTestSecond }, { 40, 10 * kMixTestSecond, 30 * kMixTestSecond },
             { 16, 4 * kMixTestSecond, 12 * kMixTestSecond },
             { 10, 25 * kMixTestSecond / 10, 75 * kMixTestSecond / 10 }, { 0, 20 * kMixTestSecond, 0 } }) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(defaultMixInTicks(c.seconds), c.in);
        EXPECT_EQ(defaultMixOutTicks(c.seconds), c.out);
    }
}

} // namespace
