/*
 * Tests the mode in which a deck's beat grid is edited: jog turns drag the grid, a commit or
 * leaving the mode hands the collected offset over in a reply, controller buttons ask for tempo
 * and beat changes, and a lock holds these back. One toggle command both enters and leaves, so its
 * place in a sequence decides what it does. The deck is driven directly and its replies are read,
 * with type 0 meaning that a command asks for nothing. Offsets are in units of 100 ns and add up
 * from one jog turn to the next.
 */
#include <gtest/gtest.h>

#include "DirectDeck.h"
#include "core/session_manager/decks/DeckGridEdit.h"

namespace deck_grid_edit_test {

using deck_test::DirectDeck;
using zo::vekit::String;
using zo::vekit::UIMessage;

// A slow turn leaves kFast out instead of setting it to false.
Command jog(int steps, bool fast)
{
    Command command(kCmdJogTurn);
    command.setParam(CommandKey::kSteps, steps);
    if (fast)
        command.setParam(CommandKey::kFast, true);
    return command;
}

Command button(int index, bool shift)
{
    Command command(kCmdHotCueButtonDown);
    command.setParam(CommandKey::kPad, index);
    command.setParam(CommandKey::kShift, shift);
    command.setParam(CommandKey::kDeckPosition, 0);
    return command;
}

TEST(DeckGridEditTest, EnteringTellsTheScreenByDeckPositionUnlessTheTrackHasNoTempo)
{
    {
        DirectDeck d;
        d.messages(0);
        d.send(kCmdDeckPadModeRefresh);
        EXPECT_EQ(d.deck()->getTouchMode(), 10);
        d.send(kCmdDeckPadModeRefresh); // and out again
        d.home.update();
        struct Flag {
            uint32_t type;
            int in;
        };
        // Entering sends 1 as the flag and 2 as the pad state; leaving sends 0 for both. Two
        // messages of each type therefore stand for one visit.
        for (const Flag& f : { Flag { kUIMsgGridEditFlag, 1 }, Flag { kUIMsgGridEditPadState, 2 } }) {
            const std::vector<UIMessage> sent = d.home.messagesOf(f.type);
            ASSERT_EQ(sent.size(), 2u) << f.type;
            for (size_t i = 0; i < 2; ++i) {
                int deck = -1;
                int ivalue = -1;
                EXPECT_TRUE(sent[i].getInt("deckid", deck));
                EXPECT_EQ(deck, 0); // the position, not the deck id
                EXPECT_TRUE(sent[i].getInt("ivalue", ivalue));
                EXPECT_EQ(ivalue, i == 0 ? f.in : 0);
            }
        }
    }
    DirectDeck noTempo;
    TrackAnalysisInfo analysis;
    noTempo.player()->GetClip(0)->GetAnalysis(analysis);
    // Both the automatic and the user's tempo go to zero, so neither is left to edit a grid by,
    // and the toggle is refused: the mode stays 1.
    analysis.setAutoBPM(0.0f);
    analysis.setUserBPM(0.0f);
    ASSERT_TRUE(noTempo.player()->SetAssetProperties(analysis));
    noTempo.send(kCmdDeckPadModeRefresh);
    EXPECT_EQ(noTempo.deck()->getTouchMode(), 1);
}

TEST(DeckGridEditTest, JogTurnsDragTheGridAndOnlyOffsetsAboveTenMillisecondsAreCommitted)
{
    struct Case {
        int steps;
        bool fast;
        int64_t offset; // 100 ns
    };
    // 30 slow steps make 100000, or 10 ms, and fast ones twice that. Turns add up, so every case
    // gets a deck of its own.
    for (const Case& c : { Case { 30, false, 100000 }, Case { 30, true, 200000 }, Case { -30, false, -100000 } }) {
        DirectDeck d;
        d.send(kCmdDeckPadModeRefresh);
        d.send(jog(c.steps, c.fast));
        EXPECT_EQ(d.deck()->gridEdit().getGridOffset(), c.offset) << c.steps << (c.fast ? " fast" : "");
    }

    DirectDeck d;
    d.send(kCmdDeckPadModeRefresh);
    d.send(jog(30, false)); // exactly 10 ms: kept
    EXPECT_EQ(d.send(kCmdGridOffsetCommit).getType(), 0);
    EXPECT_EQ(d.deck()->gridEdit().getGridOffset(), 100000);
    // Three steps add 10000, which brings the offset to 110000, above the limit that 100000 only
    // met. The commit then hands it over and starts again from 0.
    d.send(jog(3, false));
    const Command& commit = d.send(kCmdGridOffsetCommit);
    ASSERT_EQ(commit.getType(), kCmdReplyTapOrFixBeat);
    int64_t offset = 0;
    EXPECT_TRUE(commit.getParam(CommandKey::kTouchOffset, offset));
    EXPECT_EQ(offset, 110000);
    EXPECT_EQ(d.deck()->gridEdit().getGridOffset(), 0);

    // Leaving with no offset names none; with one, hands it over.
    const Command& plain = d.send(kCmdBeatgridEditDone);
    EXPECT_EQ(plain.getType(), kCmdReplyTapOrFixBeat);
    EXPECT_FALSE(plain.getParam(CommandKey::kTouchOffset, offset));
    EXPECT_EQ(d.deck()->getTouchMode(), 1);
    d.send(kCmdDeckPadModeRefresh);
    d.send(jog(-60, false));
    // The toggle leaves here and answers with the offset just as kCmdBeatgridEditDone does: -60
    // steps give -200000.
    const Command& moved = d.send(kCmdDeckPadModeRefresh);
    EXPECT_TRUE(moved.getParam(CommandKey::kTouchOffset, offset));
    EXPECT_EQ(offset, -200000);
}

// An offset handed over on leaving is not handed over again by the next visit.
TEST(DeckGridEditTest, EachVisitStartsANewDrag)
{
    DirectDeck d;
    d.send(kCmdDeckPadModeRefresh);
    d.send(jog(-60, false));
    int64_t offset = 0;
    EXPECT_TRUE(d.send(kCmdBeatgridEditDone).getParam(CommandKey::kTouchOffset, offset));
    EXPECT_EQ(offset, -200000);
    d.send(kCmdDeckPadModeRefresh);
    EXPECT_EQ(d.deck()->gridEdit().getGridOffset(), 0);
    EXPECT_FALSE(d.send(kCmdBeatgridEditDone).getParam(CommandKey::kTouchOffset, offset));
}

TEST(DeckGridEditTest, GridEditEnteredFromFreezeReturnsToTheFrozenView)
{
    DirectDeck d;
    d.player()->SetPosition(d.player()->TicksToTime(3 * 4096));
    d.send(kCmdFreezeToggle);
    ASSERT_EQ(d.deck()->getTouchMode(), 6);
    const int64_t frozen = d.deck()->getViewPosition();
    d.send(kCmdDeckPadModeRefresh);
    ASSERT_EQ(d.deck()->getTouchMode(), 10);
    Command scroll(kCmdPlotScrollTo);
    // Asks for a view half a second past the frozen one, so that leaving has something to undo.
    scroll.setParam(CommandKey::kTrackTime, frozen + 5000000);
    d.send(scroll);
    d.send(kCmdDeckPadModeRefresh);
    EXPECT_EQ(d.deck()->getTouchMode(), 6);
    EXPECT_EQ(d.deck()->getViewPosition(), frozen);
}

TEST(DeckGridEditTest, ControllerButtonsScaleTheTempoFixABeatOrLockTheGrid)
{
    struct Case {
        int index;
        bool shift;
        int reply;
        float factor; // reply `kCmdReplyDeckValue`
        int beat; // reply `kCmdReplyTapOrFixBeat`
    };
    // factor and beat are compared only where the reply type, or a beat of 0 or more, calls for
    // it; 0.0 and -1 elsewhere are fillers.
    const Case cases[] = {
        { 0, true, kCmdReplyDeckValue, 0.5f, -1 },
        { 1, true, kCmdReplyDeckValue, 2.0f, -1 },
        { 2, true, kCmdReplyDeckValue, -1.0f, -1 },
        { 3, true, kCmdLockBeatgrid, 0.0f, -1 },
        { 4, true, 0, 0.0f, -1 },
        { 1, false, kCmdReplyTapOrFixBeat, 0.0f, 1 },
        { 7, false, 0, 0.0f, -1 },
    };
    // One deck takes all cases in turn: the lock button only replies, and the fix-beat case after
    // it is still answered.
    DirectDeck d;
    d.send(kCmdDeckPadModeRefresh);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << (c.shift ? " shifted" : ""));
        const Command& reply = d.send(button(c.index, c.shift));
        EXPECT_EQ(reply.getType(), c.reply);
        float factor = 0.0f;
        int beat = -1;
        if (c.reply == kCmdReplyDeckValue) {
            EXPECT_TRUE(reply.getParam(CommandKey::GridEdit::kFactor, factor));
            EXPECT_EQ(factor, c.factor);
        }
        if (c.beat >= 0) {
            EXPECT_TRUE(reply.getParam(CommandKey::GridEdit::kBeat, beat));
            EXPECT_EQ(beat, c.beat);
        }
    }
}

TEST(DeckGridEditTest, ALockedGridTakesOnlyTheLockToggle)
{
    DirectDeck d;
    d.send(kCmdDeckPadModeRefresh);
    // 60 steps give 200000, above the 10 ms limit, so the refused commit further down is the
    // lock's doing.
    d.send(jog(60, false));
    d.deck()->setGridLocked(true);
    const int64_t view = d.deck()->getViewPosition();

    d.send(kCmdPlotScratchStart);
    Command drag(kCmdPlotScratchMove);
    drag.setParam(CommandKey::kTouchOffset, int64_t { 3000000 });
    drag.setParam(CommandKey::kTouchId, 9);
    d.send(drag);
    EXPECT_EQ(d.deck()->getViewPosition(), view);
    // Same offset and finger as the drag; only the type differs.
    Command flick = drag;
    flick.setType(kCmdPlotTapRange);
    EXPECT_EQ(d.send(flick).getType(), 0);
    Command up(kCmdPlotTouchUpAt);
    up.setParam(CommandKey::GridEdit::kBeat, 2);
    EXPECT_EQ(d.send(up).getType(), 0);
    d.send(jog(30, false));
    // 30 more steps would have made 300000.
    EXPECT_EQ(d.deck()->gridEdit().getGridOffset(), 200000);
    EXPECT_EQ(d.send(kCmdGridOffsetCommit).getType(), 0);
    EXPECT_EQ(d.send(button(0, true)).getType(), 0);
    // The lock button has to get through, or a locked grid could not be unlocked from the
    // controller.
    EXPECT_EQ(d.send(button(3, true)).getType(), kCmdLockBeatgrid);

    // Unlocked, the same drag moves the view and the flick goes to the session.
    d.deck()->setGridLocked(false);
    d.send(kCmdPlotScratchStart);
    d.send(drag);
    EXPECT_NE(d.deck()->getViewPosition(), view);
    EXPECT_EQ(d.send(flick).getType(), kCmdReplyTapOrFixBeat);
}

} // namespace deck_grid_edit_test
