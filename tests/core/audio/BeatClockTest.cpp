/*
 * Pins down the whole-number conversions between sample positions and ticks for a clock that runs
 * as a straight line through one anchor pair, and how a new tempo or added ticks move that line.
 * The expected values imply 44100 samples per second and 4096 ticks per beat. A small tempo record
 * is checked at the end.
 */
#include <gtest/gtest.h>

#include "core/audio/engine/BeatClock.h"
#include "core/audio/engine/MasterTempo.h"

using namespace zo::kesk;

TEST(BeatClock, ConversionTable)
{
    struct Case {
        BeatClock clock;
        int64_t tick;
        int64_t sample;
    };
    const Case tickToSample[] = {
        { { 1000, 8192, 120.0f }, 8192 + 4096, 1000 + 22050 }, { { 1000, 8192, 120.0f }, 8192 - 4096, 1000 - 22050 },
        { { 0, 0, 128.0f }, 4096, 20671 }, // 20671.875 truncated
        { { 0, 0, 128.0f }, -4096, -20671 }, // toward zero
        { { 500, 7, 0.0f }, 123456, 500 }, // stopped clock
    };
    for (const Case& c : tickToSample)
        EXPECT_EQ(c.clock.TickToSample(c.tick), c.sample) << c.tick;

    const Case sampleToTick[] = {
        { { 1000, 8192, 120.0f }, 8192 + 4096, 1000 + 22050 },
        { { 0, 0, 120.0f }, -4095, -22049 }, // -4095.8 toward zero
        { { 500, 7, 0.0f }, 7, 99999 },
    };
    for (const Case& c : sampleToTick)
        EXPECT_EQ(c.clock.SampleToTick(c.sample), c.tick) << c.sample;
}

TEST(BeatClock, SampleDistancePassesThroughFloat)
{
    // 2^24 + 1 samples is not a float: the distance rounds to 2^24.
    const BeatClock clock(0, 0, 120.0f);
    EXPECT_EQ(clock.SampleToTick(16777217), clock.SampleToTick(16777216));
}

TEST(BeatClock, WithBpmKeepsTheMusicalPosition)
{
    const BeatClock clock(1000, 8192, 120.0f);
    const BeatClock same = clock.WithBpm(1000, 97.5f);
    EXPECT_EQ(same.GetAnchorSample(), 1000);
    EXPECT_EQ(same.GetAnchorTick(), 8192);
    EXPECT_EQ(same.GetBpm(), 97.5f);

    const int64_t at = 1000 + 3 * 22050;
    // The anchor tick stays and the anchor sample moves instead: three beats at 140 BPM are 3 *
    // 18900 = 56700 samples, so the new line passes tick 8192 at 67150 - 56700 = 10450 and still
    // meets the old one at the change.
    const BeatClock faster = clock.WithBpm(at, 140.0f);
    EXPECT_EQ(faster.GetAnchorTick(), 8192);
    EXPECT_NEAR(faster.SampleToTick(at), clock.SampleToTick(at), 1);
    EXPECT_EQ(faster.TickToSample(8192 + 4 * 4096) - faster.TickToSample(8192 + 3 * 4096), 18900);

    // With tempo 0 the given sample is paired with the old anchor tick 8192, not with tick 20480
    // reached there.
    const BeatClock stopped = clock.WithBpm(at, 0.0f);
    EXPECT_EQ(stopped, BeatClock(at, 8192, 0.0f));

    BeatClock moved = clock;
    moved.AddTicks(4096);
    EXPECT_EQ(moved.SampleToTick(1000), 8192 + 4096);
}

TEST(MasterTempo, ClearKeepsSampleAndSource)
{
    MasterTempo tempo;
    tempo.Set(44100, 3, 126.0f);
    EXPECT_EQ(tempo.GetBpm(), 126.0f);
    tempo.Clear();
    EXPECT_EQ(tempo.GetBpm(), 0.0f);
    EXPECT_EQ(tempo.sample, 44100);
    EXPECT_EQ(tempo.source, 3);
}
