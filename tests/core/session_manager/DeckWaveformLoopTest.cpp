/*
 * Follows a loop made by touching the waveform through the deck's touch modes: 3 while a range is
 * held, 2 once it is docked and playing, 4 when it has been pulled loose, and 1 when no loop is
 * left. Gestures go straight to the deck controller, and the tests check the player's loop and the
 * logged events after them.
 */
#include <gtest/gtest.h>

#include "DirectDeck.h"
#include "tests/support/RecordingAnalytics.h"

namespace deck_waveform_loop_test {

using deck_test::DirectDeck;

// Takes ticks for readable numbers but sends track times, converted by the deck's own player. The
// fixed touch ID makes successive gestures belong to one finger.
Command range(int id, DirectDeck& d, int64_t fromTicks, int64_t toTicks)
{
    Command command(id);
    command.setParam(CommandKey::kRangeFrom, d.player()->TicksToTime(fromTicks));
    command.setParam(CommandKey::kRangeTo, d.player()->TicksToTime(toTicks));
    command.setParam(CommandKey::kTouchId, 6);
    return command;
}

TEST(DeckWaveformLoopTest, AHeldRangeBecomesALoopThatPullingDownUndocksAndLiftingEnds)
{
    DirectDeck d;
    d.send(range(kCmdPlotHold, d, 8192, 16384));
    EXPECT_EQ(d.deck()->getTouchMode(), 3);
    EXPECT_TRUE(d.player()->IsLoopActive());
    EXPECT_EQ(d.player()->GetLoopLength(), 8192);

    testing_support::RecordingAnalytics analytics;
    {
        SCOPED_TRACE("docked: the loop stays");
        // 20480 - 12288 is still 8192 ticks, so the event must report a move without a change of
        // size.
        Command pinch = range(kCmdPlotPinch, d, 12288, 20480); // moved, same size
        d.send(pinch);
        EXPECT_EQ(d.deck()->getTouchMode(), 3);
        d.send(range(kCmdPlotTouchEnd, d, 0, 0));
        EXPECT_EQ(d.deck()->getTouchMode(), 2);
        ASSERT_EQ(analytics.events.size(), 1u);
        EXPECT_EQ(analytics.events[0].name, "Pickup a Loop");
        EXPECT_EQ(analytics.events[0].parameters["move"], "true");
        EXPECT_EQ(analytics.events[0].parameters["change size"], "false");
        // Uses count() because operator[] would insert the missing key.
        EXPECT_EQ(analytics.events[0].parameters.count("unlocked on waveform"), 0u);
    }
    {
        SCOPED_TRACE("undocked: lifting leaves the loop");
        d.send(range(kCmdPlotHold, d, 0, 0)); // mode 2 keeps the playing loop
        ASSERT_EQ(d.deck()->getTouchMode(), 3);
        // 28672 - 12288 is 16384 ticks, twice the former length, so this counts as a resize. The
        // negative drag is what undocks the loop.
        Command pull = range(kCmdPlotPinch, d, 12288, 28672); // resized
        pull.setParam(CommandKey::Plot::kDrag, -1.0f);
        d.send(pull);
        EXPECT_EQ(d.deck()->getTouchMode(), 4);
        d.send(range(kCmdPlotTouchEnd, d, 0, 0));
        EXPECT_EQ(d.deck()->getTouchMode(), 1);
        EXPECT_FALSE(d.player()->IsLoopActive());
        ASSERT_EQ(analytics.events.size(), 2u);
        EXPECT_EQ(analytics.events[1].parameters["change size"], "true");
        EXPECT_EQ(analytics.events[1].parameters["unlocked on waveform"], "true");
    }
}

TEST(DeckWaveformLoopTest, AQuickLoopSetsALoopAndTheNextClearsIt)
{
    DirectDeck d;
    testing_support::RecordingAnalytics analytics;
    d.send(range(kCmdPlotQuickLoop, d, 4096, 8192));
    EXPECT_EQ(d.deck()->getTouchMode(), 2);
    EXPECT_TRUE(d.player()->IsLoopActive());
    // With a quick loop already active the range is not used; the command just clears the loop.
    d.send(range(kCmdPlotQuickLoop, d, 0, 0));
    EXPECT_EQ(d.deck()->getTouchMode(), 1);
    EXPECT_FALSE(d.player()->IsLoopActive());
    ASSERT_EQ(analytics.events.size(), 2u);
    EXPECT_EQ(analytics.events[0].parameters["activate"], "true");
    EXPECT_EQ(analytics.events[1].parameters["activate"], "false");
}

} // namespace deck_waveform_loop_test
