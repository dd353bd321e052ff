/*
 * Pins down the integer arithmetic the players rely on for rounding, bar alignment, loop wrapping,
 * loop lengths and slice modes. The tests are mostly tables of inputs and exact results, chosen at
 * the edges where a result flips. A beat is 4096 ticks and a bar 16384. Negative positions and
 * empty loops are ordinary input here, so they have defined results too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/playback_players/SliceMode.h"
#include "core/playback_players/TickMath.h"

using namespace zo::kesk;
using namespace zo::kesk::tick_math;

TEST(TickMath, RoundingAndGrids)
{
    EXPECT_EQ(roundHalf(2.5), 3);
    EXPECT_EQ(roundHalf(-1.7), -1); // add 0.5, truncate toward zero
    EXPECT_EQ(roundHalf(std::nan("")), 0);
    // Half a step is added before rounding down: 1230 + 64 = 1294, which holds ten steps of 128.
    EXPECT_EQ(nearestMultiple(1230, 128), 1280);
    EXPECT_EQ(nearestMultiple(64, 128), 128); // ties go up
    EXPECT_EQ(nearestMultiple(-64, 128), 0);
    EXPECT_EQ(nearestMultiple(5000, 2048), 4096);
    EXPECT_EQ(multipleAtOrAbove(4096, 4096), 4096);
    EXPECT_EQ(multipleAtOrAbove(4097, 4096), 8192);
    // Rounds down even below zero; plain integer division would truncate -1 to 0.
    EXPECT_EQ(multipleAtOrBelow(-1, 4096), -4096);
    // A step of 0 returns the value unchanged, where a division would fail.
    EXPECT_EQ(nearestMultiple(77, 0), 77);
}

TEST(TickMath, StartAlignmentTable)
{
    struct Case {
        int64_t tick, position, startTick, startPosition;
    };
    // In the first row the tick is 3616 into its bar and the position 848, so jumping 2768 ahead
    // matches them. In the second the position is at 10848 and the jump would be 9152, more than a
    // beat. Instead the position goes to its next beat, 61440, at phase 12288, and the start waits
    // for tick 28672, which has that phase.
    const Case cases[] = {
        { 20000, 50000, 20000, 52768 }, // jumps forward less than a beat
        { 20000, 60000, 28672, 61440 }, // waits for the master's matching phase
        { 16384, 32768, 16384, 32768 }, // already in phase
        { 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        const SyncStart start = alignSyncStart(c.tick, c.position);
        EXPECT_EQ(start.tick, c.startTick) << c.tick << " " << c.position;
        EXPECT_EQ(start.position, c.startPosition) << c.tick << " " << c.position;
        // At the chosen start the master's bar phase equals the position's.
        EXPECT_EQ(floorMod(start.tick, 16384), floorMod(start.position, 16384));
    }
}

TEST(TickMath, PhaseKeepingPlacementMovesAtMostHalfABar)
{
    struct Case {
        int64_t p, m, placed;
    };
    // The result takes the phase m in the bar nearest to p. For p = 16484 and m = 16000 the same
    // bar would give 32384, which is 15900 away, so one bar less, 16000, is chosen.
    const Case cases[] = {
        { 16384 + 100, 200, 16384 + 200 }, { 16384 + 100, 16000, 16000 }, // master phase far above: one bar down
        { 16384 + 16000, 100, 32768 + 100 }, // far below: one bar up
        { 8192, 0, 16384 }, // exactly half a bar, position's phase larger: up
        { 0, 8192, -8192 }, // exactly half a bar, master's larger: down
    };
    for (const Case& c : cases)
        EXPECT_EQ(phaseKeepingPlacement(c.p, c.m), c.placed) << c.p << " " << c.m;
}

TEST(TickMath, LoopWrapTable)
{
    struct Case {
        int64_t p, in, out, wrapped;
    };
    // Both sides wrap by the offset from the loop start: 20000 - 4096 = 15904 leaves 3616 after
    // whole turns of 4096, giving 7712. For -1 the remainder has to be floored, or the result
    // would fall before the loop.
    const Case cases[] = {
        { 5000, 4096, 8192, 5000 },
        { 8192, 4096, 8192, 8192 }, // exactly at the end stays
        { 8193, 4096, 8192, 4097 },
        { 20000, 4096, 8192, 7712 },
        { 0, 4096, 8192, 4096 },
        { -1, 4096, 8192, 8191 },
        { 123456, 4096, 4096, 123456 }, // no loop length: unchanged, no endless loop
        { 123456, 8192, 4096, 123456 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrapIntoLoop(c.p, c.in, c.out), c.wrapped) << c.p;
    int64_t atStart = 4096;
    EXPECT_TRUE(wrapIntoLoopChanged(atStart, 4096, 8192)); // the start counts as changed
    int64_t inside = 5000;
    EXPECT_FALSE(wrapIntoLoopChanged(inside, 4096, 8192));
}

TEST(TickMath, SnapTables)
{
    // The limits are not midpoints: from 10240 on, 8192 already gives way to 16384. The
    // power-of-two table below does switch midway, at 6144 between 4096 and 8192, and stays within
    // 128 and 131072.
    const std::pair<int64_t, int64_t> snapped[] = { { 0, 4096 }, { 3685, 4096 }, { 3686, 8192 }, { 4915, 8192 },
        { 10239, 8192 }, { 10240, 16384 }, { 20480, 32768 }, { 49152, 65536 } };
    for (auto [in, out] : snapped)
        EXPECT_EQ(snapLoopLength(in), out) << in;
    const std::pair<int64_t, int64_t> powers[] = { { -5, 128 }, { 191, 128 }, { 192, 256 }, { 5000, 4096 },
        { 6143, 4096 }, { 6144, 8192 }, { 98303, 65536 }, { 98304, 131072 }, { 1 << 30, 131072 } };
    for (auto [in, out] : powers)
        EXPECT_EQ(powerOfTwoLoopLength(in), out) << in;
    EXPECT_EQ(clampLoopLength(0.0), 128);
    EXPECT_EQ(clampLoopLength(-4096.0), 128);
    // NaN compares false with both limits, so it needs a defined result of its own, the minimum.
    EXPECT_EQ(clampLoopLength(std::nan("")), 128);
    EXPECT_EQ(clampLoopLength(1e12), 131072);
    EXPECT_EQ(clampLoopLength(std::numeric_limits<double>::infinity()), 131072);
}

TEST(SliceMode, TableIsExactAndOutsideModesReadRowOne)
{
    const int64_t rows[17][3] = { { 1, 4096, 4096 }, { 1, 8192, 4096 }, { 1, 16384, 4096 }, { 1, 32768, 4096 },
        { 1, 12288, 4096 }, { 1, 24576, 4096 }, { 3, 4096, 4096 }, { 3, 8192, 4096 }, { 2, 4096, 512 },
        { 2, 4096, 4096 }, { 4, 8192, 8192 }, { 5, 2048, 2048 }, { 6, 5468, 5468 }, { 7, 3072, 3072 },
        { 8, 4096, 4096 }, { 9, 4096, 4096 }, { 10, 12288, 4096 } };
    for (int mode = 1; mode <= 17; ++mode) {
        const SliceMode& row = SliceMode::ForMode(mode);
        EXPECT_EQ(row.key, rows[mode - 1][0]) << mode;
        EXPECT_EQ(row.firstLength, rows[mode - 1][1]) << mode;
        EXPECT_EQ(row.secondLength, rows[mode - 1][2]) << mode;
    }
    // Compares addresses: a mode outside 1 to 17 must return the first row itself, not an equal
    // copy.
    for (int mode : { 0, -3, 18, 1000 })
        EXPECT_EQ(&SliceMode::ForMode(mode), &SliceMode::ForMode(1)) << mode;
}
