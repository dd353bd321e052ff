// The deck's cancels, releases, swipes and pinches: the gestures that end or
// redirect another one.

#include <gtest/gtest.h>

#include "DirectDeck.h"
#include "core/session_manager/decks/DeckCues.h"

namespace deck_cancel_and_swipe_test {

using deck_test::DirectDeck;

// Builds a command that carries just a touch id. Callers add further parameters, such as a swipe
// direction, a scale or an offset, to the returned copy before sending it.
Command touch(int id, int32_t touchId)
{
    Command command(id);
    command.setParam(CommandKey::kTouchId, touchId);
    return command;
}

// The row is fixed at 0, so the column alone tells the pads in these tests apart, while the touch
// id tells the fingers apart.
Command slicerPad(int id, int32_t touchId, int column)
{
    Command command = touch(id, touchId);
    command.setParam(CommandKey::Slicer::kColumn, column);
    command.setParam(CommandKey::Slicer::kRow, 0);
    return command;
}

// Pad commands name a pad index instead of a touch id, so a down and its matching up or cancel
// must pass the same index.
Command pad(int id, int index)
{
    Command command(id);
    command.setParam(CommandKey::kPad, index);
    return command;
}

TEST(DeckCancelAndSwipeTest, ASwipeInFreezeStaysFrozenToTheRightAndLeavesToTheLeft)
{
    // Each direction needs a fresh deck, because the left swipe ends the freeze (mode 6 back to 1)
    // that the next pass has to start from.
    for (bool right : { true, false }) {
        DirectDeck d;
        d.send(kCmdFreezeToggle);
        ASSERT_EQ(d.deck()->getTouchMode(), 6);
        Command swipe = touch(kCmdPlotSwipe, 4);
        swipe.setParam(CommandKey::Plot::kSwipeRight, right);
        d.send(swipe);
        EXPECT_EQ(d.deck()->getTouchMode(), right ? 6 : 1) << right;
        // The swiping finger stays counted as one slice touch in both directions, even when the
        // swipe has left the freeze mode.
        EXPECT_EQ(d.deck()->coldCues().getSliceTouchCount(), 1);
        EXPECT_FALSE(d.player()->IsPlaying());
    }
    // Outside freeze a swipe does nothing.
    DirectDeck scratch;
    scratch.send(kCmdPlotSwipe);
    EXPECT_EQ(scratch.deck()->getTouchMode(), 1);
}

TEST(DeckCancelAndSwipeTest, AFreezeOnLoadFreezesAScratchingDeckOnly)
{
    {
        DirectDeck d;
        d.send(kCmdFreezeOnLoad);
        EXPECT_EQ(d.deck()->getTouchMode(), 6);
        EXPECT_TRUE(d.deck()->coldCues().getScreenColdCue(0).set);
    }
    // The beat loop puts this deck in mode 2 first, so the freeze on load finds it out of the
    // scratch mode and has to leave it there.
    DirectDeck looping;
    looping.send(kCmdBeatLoop);
    ASSERT_EQ(looping.deck()->getTouchMode(), 2);
    looping.send(kCmdFreezeOnLoad);
    EXPECT_EQ(looping.deck()->getTouchMode(), 2);
}

TEST(DeckCancelAndSwipeTest, ACancelledPadSetsNoCueWhereAReleasedOneDoes)
{
    DirectDeck d;
    zo::kesk::CuePoint* cue = nullptr;
    // The cancel comes before the release on the same pad: a released press leaves a hot cue
    // behind, which would make the cancel's check for no cue fail.
    d.send(pad(kCmdHotCuePadDown, 2));
    d.send(pad(kCmdHotCuePadCancel, 2));
    EXPECT_FALSE(d.player()->FindHotCue(2, cue));
    EXPECT_EQ(d.deck()->getPadState(2), zo::kesk::DeckController::kPadIdle);
    d.send(pad(kCmdHotCuePadDown, 2));
    d.send(pad(kCmdHotCuePadUp, 2));
    EXPECT_TRUE(d.player()->FindHotCue(2, cue));
}

TEST(DeckCancelAndSwipeTest, EitherCancelLeavesTheSetCueModeWithoutACue)
{
    for (int cancel : { kCmdHotCueSetCancel, kCmdHotCuePadCancel }) {
        DirectDeck d;
        d.send(pad(kCmdHotCuePadHeld, 3)); // an empty pad held: set-cue mode
        // Mode 11 is the set-cue mode, and the pending index remembers which pad was held. Either
        // cancel must reset both, with -1 meaning that no pad is pending.
        ASSERT_EQ(d.deck()->getTouchMode(), 11);
        EXPECT_EQ(d.deck()->cues().getPendingHotCue(), 3);
        d.send(pad(cancel, 3));
        EXPECT_EQ(d.deck()->getTouchMode(), 1) << cancel;
        EXPECT_EQ(d.deck()->cues().getPendingHotCue(), -1) << cancel;
        zo::kesk::CuePoint* cue = nullptr;
        EXPECT_FALSE(d.player()->FindHotCue(3, cue)) << cancel;
    }
}

// A four-beat loop from beat 4 played in the slicer.
struct SlicingDeck : DirectDeck {
    // The order matters: the beat loop brings the deck into the looping mode, and only from there
    // does the freeze toggle lead to the slicer (mode 9). From the scratch mode the same toggle
    // gives mode 6. At 4096 ticks a beat, 16384 ticks are four beats.
    SlicingDeck()
    {
        loop(16384, 16384);
        send(kCmdBeatLoop);
        send(kCmdFreezeToggle);
    }
};

TEST(DeckCancelAndSwipeTest, ACancelledSlicerFingerStopsItsSliceAndReleaseAllStopsEvery)
{
    {
        SlicingDeck d;
        ASSERT_EQ(d.deck()->getTouchMode(), 9);
        d.send(slicerPad(kCmdSlicerPadDown, 11, 2));
        ASSERT_TRUE(d.player()->IsSlicing());
        d.send(slicerPad(kCmdSlicerPadCancel, 11, 2));
        EXPECT_FALSE(d.player()->IsSlicing());
        EXPECT_EQ(d.deck()->coldCues().getSliceTouchCount(), 0);
    }
    // Two fingers on different columns show that a single release-all drops every slice touch, not
    // just the latest one.
    SlicingDeck d;
    d.send(slicerPad(kCmdSlicerPadDown, 11, 2));
    d.send(slicerPad(kCmdSlicerPadDown, 12, 5));
    ASSERT_TRUE(d.player()->IsSlicing());
    d.send(kCmdSlicerReleaseAll);
    EXPECT_FALSE(d.player()->IsSlicing());
    EXPECT_EQ(d.deck()->coldCues().getSliceTouchCount(), 0);
    // The fingers still down are ignored until lifted.
    d.send(slicerPad(kCmdSlicerPadMove, 11, 3));
    // Finger 11 was never lifted, so its move to column 3 must not start a new slice.
    EXPECT_FALSE(d.player()->IsSlicing());
}

TEST(DeckCancelAndSwipeTest, LiftingTheStripeInTheSlicerMovesAStoppedDeckToTheView)
{
    SlicingDeck d;
    Command scroll(kCmdPlotScrollTo);
    // The view is at beat 2 (8192 / 4096), while the lift reports 40000 ticks, close to beat 9.8.
    // The two differ so that the final position shows which one was used.
    const int64_t view = d.player()->TicksToTime(8192);
    scroll.setParam(CommandKey::kTrackTime, view);
    d.send(scroll);
    Command up(kCmdStripeTouchUp);
    up.setParam(CommandKey::kTrackTime, d.player()->TicksToTime(40000)); // the view counts, not this
    d.send(up);
    EXPECT_EQ(d.player()->GetPositionTime(), view);
    EXPECT_EQ(d.deck()->getTouchMode(), 9);
}

TEST(DeckCancelAndSwipeTest, AStripeGestureEndsTheNavigationBackInTheModeItLeft)
{
    {
        DirectDeck d;
        d.deck()->setTouchMode(5);
        d.send(kCmdStripeGesture);
        EXPECT_EQ(d.deck()->getTouchMode(), 1);
    }
    DirectDeck looping;
    looping.send(kCmdBeatLoop);
    // Mode 5 is set after the loop has started, so the gesture has a looping mode to return to;
    // the deck above, without a loop, returns to mode 1.
    looping.deck()->setTouchMode(5);
    looping.send(kCmdStripeGesture);
    EXPECT_EQ(looping.deck()->getTouchMode(), 2);
}

TEST(DeckCancelAndSwipeTest, PinchStepsAndTwoFingerSwipesResizeAPlayingLoopOnly)
{
    // The scale multiplies the loop length of 16384 ticks: 2.0 gives 32768 (eight beats) and 0.5
    // gives 8192 (two beats).
    const struct {
        int id;
        float scale;
        int64_t length;
    } cases[] = {
        { kCmdPlotPinchStep, 2.0f, 32768 },
        { kCmdPlotTwoFingerSwipe, 0.5f, 8192 },
    };
    for (const auto& c : cases) {
        Command resize = touch(c.id, 3);
        resize.setParam(CommandKey::Plot::kScale, c.scale);
        {
            DirectDeck d;
            d.loop(16384, 16384);
            d.send(kCmdBeatLoop);
            ASSERT_EQ(d.deck()->getTouchMode(), 2);
            d.send(resize);
            EXPECT_EQ(d.player()->GetLoopLength(), c.length) << c.id;
        }
        // In the scratch mode they leave the track alone.
        DirectDeck scratch;
        scratch.send(resize);
        EXPECT_FALSE(scratch.player()->IsLoopActive()) << c.id;
        EXPECT_EQ(scratch.deck()->getTouchMode(), 1) << c.id;
    }
}

TEST(DeckCancelAndSwipeTest, ASecondFingerOnAHeldLoopKeepsTheLiftFromClaimingTheTouch)
{
    // Without a second finger the lift claims its touch: a later scratch of
    // the same finger is the lift's own and moves nothing.
    for (bool second : { false, true }) {
        DirectDeck d;
        d.loop(16384, 16384);
        d.send(kCmdBeatLoop);
        d.send(touch(kCmdPlotScratchStart, 9));
        if (second)
            d.send(touch(kCmdPlotSecondTouchDown, 10));
        d.send(touch(kCmdPlotReleaseAt, 9));
        // Read after the release, so a position change made by the lift itself doesn't count as
        // movement by the later scratch.
        const int64_t before = d.player()->GetPositionTime();
        Command move = touch(kCmdPlotScratchMove, 9);
        move.setParam(CommandKey::kTouchOffset, d.player()->TicksToDuration(4096));
        d.send(move);
        // One check covers both passes: the one-beat scratch must move the deck when a second
        // finger was down, and must leave the position exactly as it was when there was none.
        EXPECT_EQ(d.player()->GetPositionTime() != before, second) << second;
    }
}

} // namespace deck_cancel_and_swipe_test
