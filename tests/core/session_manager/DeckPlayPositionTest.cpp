/*
 * Checks which track time a deck's play position query reports while the deck is frozen and while
 * its grid is edited during play. Each case drives a deck by commands into a touch mode, asserts
 * that mode, and then compares the query's result with the view position or the bar phase.
 */
#include <gtest/gtest.h>

#include "DirectDeck.h"
#include "core/playback/DeckPlayPosition.h"
#include "core/session_manager/decks/DeckColdCues.h"

namespace deck_play_position_test {

using deck_test::DirectDeck;

constexpr uint32_t kEightButtons = (1u << 4) | (1u << 5);

TEST(DeckPlayPositionTest, AFreshColdCueRangeRecentresTheViewOnceItIsRead)
{
    DirectDeck d(kEightButtons);
    Command grid(kCmdDeckSetTouchBeats);
    grid.setParam(CommandKey::kGridBeats, 1.0f);
    d.send(grid);
    d.player()->SetPosition(d.player()->TicksToTime(8192));
    d.send(kCmdFreezeToggle);
    ASSERT_EQ(d.deck()->getTouchMode(), 6);
    const int64_t frozen = d.deck()->getViewPosition();
    const auto& first = d.deck()->coldCues().getHardwareColdCue(0);
    const auto& last = d.deck()->coldCues().getHardwareColdCue(7);
    const int64_t centre = first.start + (last.end - first.start) / 2;

    DeckPlayPosition position {};
    d.deck()->getPlayPosition(d.session.masterClock(), position);
    // The query reports the old view position before it moves the view to the middle of the cue
    // range, so only a second query returns the centre.
    EXPECT_EQ(position.m_callerPosition1, frozen);
    EXPECT_EQ(d.deck()->getViewPosition(), centre);
    d.deck()->getPlayPosition(d.session.masterClock(), position);
    EXPECT_EQ(position.m_callerPosition1, centre);
    EXPECT_EQ(d.deck()->getViewPosition(), centre);
}

TEST(DeckPlayPositionTest, GridEditingOnAPlayingDeckReportsTheGridPhaseAgainstTheView)
{
    DirectDeck d;
    d.play();
    ASSERT_TRUE(d.player()->IsPlaying());
    d.send(kCmdDeckPadModeRefresh);
    ASSERT_EQ(d.deck()->getTouchMode(), 10);
    Command scroll(kCmdPlotScrollTo);
    scroll.setParam(CommandKey::kTrackTime, int64_t { 30000000 });
    d.send(scroll);
    DeckPlayPosition position {};
    d.deck()->getPlayPosition(d.session.masterClock(), position);
    // The phase counts from 8192 ticks and is added to the scrolled view time: a bar phase of
    // 10240 gives the duration of 2048 ticks plus 30000000.
    EXPECT_EQ(position.m_gridPhaseTime, d.player()->TicksToDuration(position.m_barPhase - 8192) + 30000000);
}

} // namespace deck_play_position_test
