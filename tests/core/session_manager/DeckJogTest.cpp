/*
 * Drives one deck's jog and waveform gestures with direct commands and checks how they scratch,
 * bend the pitch and hand the tempo back. The fixture feeds the jog its clock, engine sample count
 * and instrument position from plain fields, so a test moves time by assigning to them. Results
 * are read from the last scratch target, the player's tempo rate, the command reply and the
 * drained UI messages. Order matters: a touch, its release and the time between them decide what
 * the next command does.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "DirectDeck.h"
#include "core/session_manager/decks/DeckJog.h"
#include "tests/support/RecordingAnalytics.h"

namespace deck_jog_test {

using deck_test::DirectDeck;

// A deck whose jog reads a fake clock and fake engine positions.
struct JogDeck : DirectDeck {
    JogDeck()
    {
        // The lambdas capture this, so a JogDeck has to stay where it was built: a copy's jog
        // would still read the first object's fields.
        zo::kesk::DeckJogSources sources;
        sources.nowSeconds = [this] { return now; };
        sources.engineSamples = [this] { return samples; };
        sources.instrumentPosition = [this](int32_t, int64_t& reportTime) {
            reportTime = reportedAt;
            return instrumentSamples;
        };
        deck()->jog().setJogSources(std::move(sources));
    }
    Command jog(int id, int steps = 0)
    {
        Command command(id);
        command.setParam(CommandKey::kSteps, steps);
        return command;
    }

    // A free-running deck: no sync, no keylock, so the jog bends its rate.
    void unsync()
    {
        player()->SetSyncMode(&session.masterClock(), 0, false, true);
        player()->SetKeylock(session.masterClock(), false);
    }

    double now = 100.0;
    int64_t samples = 1000000;
    int64_t instrumentSamples = 0;
    int64_t reportedAt = 0;
};

// The default touch id matches the id set on the release in the waveform test; with different ids
// the release would end some other touch.
Command touchAt(int id, int64_t time, int touchId = 3)
{
    Command command(id);
    command.setParam(CommandKey::kTouchOffset, time);
    command.setParam(CommandKey::kTouchId, touchId);
    return command;
}

TEST(DeckJogTest, WaveformMovesScratchToTheTouchPlusTheBaseTakenAtTheStart)
{
    JogDeck d;
    d.player()->SetPosition(d.player()->TicksToTime(20000));
    d.send(touchAt(kCmdPlotScratchStart, 0));
    // The start at offset 0 leaves the target at the base itself, so a later move to offset
    // 4000000 must land on base + 4000000.
    const int64_t base = d.deck()->jog().getLastScratchTarget();
    for (int id : { kCmdPlotScratchMove, kCmdPlotTouchMoveRange }) {
        d.send(touchAt(id, 4000000));
        EXPECT_EQ(d.deck()->jog().getLastScratchTarget(), base + 4000000) << id;
    }
    // The touch that another gesture took does not scratch.
    Command release(kCmdPlotReleaseAt);
    release.setParam(CommandKey::kTouchId, 3);
    d.send(release); // ends the move
    d.send(release); // a touch that did not move: another gesture's
    d.send(touchAt(kCmdPlotScratchMove, 9000000, 3));
    EXPECT_EQ(d.deck()->jog().getLastScratchTarget(), base + 4000000);
}

TEST(DeckJogTest, AJumpBackScratchOnAPlayingDeckAsksForAResyncAndIsCounted)
{
    for (bool playing : { false, true }) {
        SCOPED_TRACE(playing ? "playing" : "stopped");
        JogDeck d;
        if (playing)
            d.play();
        ASSERT_EQ(d.player()->IsPlaying(), playing);
        testing_support::RecordingAnalytics analytics;
        Command tap = touchAt(kCmdPlotTapRange, 500000);
        tap.setParam(CommandKey::Plot::kFling, -1);
        const Command& reply = d.send(tap);
        // On a stopped deck the reply keeps type 0, which means no follow-up command.
        EXPECT_EQ(reply.getType(), playing ? kCmdResyncIfSynced : 0);
        const auto names = analytics.names();
        EXPECT_EQ(std::count(names.begin(), names.end(), "Jump Back Scratch"), playing ? 1 : 0);
    }
}

TEST(DeckJogTest, AJogTouchSoonAfterAReleaseOnAStoppedDeckResumes256SamplesOn)
{
    JogDeck d;
    d.player()->SetPosition(d.player()->TicksToTime(20000));
    d.send(d.jog(kCmdJogTopTouch));
    d.send(d.jog(kCmdJogTouch));
    const int64_t released = d.deck()->jog().getLastScratchTarget();

    // At 44100 Hz a quarter of a second is 11025 samples, so 11024 is the last count inside the
    // window and the 11025 added further down is the first outside it.
    d.samples += 11024; // just under 0.25 s
    d.send(d.jog(kCmdJogTopTouch));
    // 256 samples at 44100 Hz last 0.0058049 s, which is 58049 in units of 100 ns with the
    // fraction dropped.
    EXPECT_EQ(d.deck()->jog().getLastScratchTarget(), released + 58049);
    d.send(d.jog(kCmdJogTouch));

    // Later, the jog starts where the deck is.
    const int64_t second = d.deck()->jog().getLastScratchTarget();
    d.samples += 11025;
    d.send(d.jog(kCmdJogTopTouch));
    EXPECT_NE(d.deck()->jog().getLastScratchTarget(), second + 58049);
}

TEST(DeckJogTest, PitchBendWaitsHalfASecondAfterAJogScratchAndNeverGoesBelowHalfSpeed)
{
    JogDeck d;
    d.play();
    d.unsync();
    ASSERT_TRUE(d.player()->IsPlaying());
    ASSERT_FALSE(d.player()->IsSyncValid());
    d.send(d.jog(kCmdJogTopTouch));
    d.send(d.jog(kCmdJogTouch)); // the jog scratch ends at 100 s
    // Clears the messages queued so far, so that the single BPM message counted below belongs to
    // the turns.
    d.drained(0);

    // Only 0.4 s after the release the turn must leave the rate alone; at 100.6 the half second is
    // over and a turn bends.
    d.now = 100.4;
    d.send(d.jog(kCmdJogTurn, 5));
    EXPECT_FALSE(d.deck()->jog().isPitchBendActive());
    float rate = 0.0f;
    ASSERT_TRUE(d.player()->GetTempoRate(rate));
    EXPECT_FLOAT_EQ(rate, d.player()->GetBaseTempoRatio());

    d.now = 100.6;
    // So many backward steps would ask for less than half speed, so the rate stops at the 0.5
    // floor.
    d.send(d.jog(kCmdJogTurn, -200));
    EXPECT_TRUE(d.deck()->jog().isPitchBendActive());
    ASSERT_TRUE(d.player()->GetTempoRate(rate));
    EXPECT_FLOAT_EQ(rate, 0.5f);
    EXPECT_EQ(d.drained(kUIMsgDeckBpm).size(), 1u);

    // The release returns to the base tempo.
    d.send(d.jog(kCmdJogTouch));
    ASSERT_TRUE(d.player()->GetTempoRate(rate));
    EXPECT_FLOAT_EQ(rate, d.player()->GetBaseTempoRatio());
}

TEST(DeckJogTest, AJogReleaseAfterTheCueButtonEndedStripeNavigationIsIgnored)
{
    JogDeck d;
    d.play();
    d.unsync();
    Command stripe(kCmdStripeTouchDown);
    stripe.setParam(CommandKey::kTrackTime, d.player()->TicksToTime(30000));
    d.send(stripe);
    ASSERT_EQ(d.deck()->getTouchMode(), 5);
    d.send(kCmdRestartTrack);
    ASSERT_EQ(d.deck()->getTouchMode(), 1);

    d.player()->SetTempo(1.1f, 132.0f);
    // This release belongs to the touch that the restart already ended, so it is swallowed once
    // and the rate stays 1.1. The next release acts as usual and returns to the base tempo.
    d.send(d.jog(kCmdJogTouch));
    float rate = 0.0f;
    ASSERT_TRUE(d.player()->GetTempoRate(rate));
    EXPECT_FLOAT_EQ(rate, 1.1f);
    d.send(d.jog(kCmdJogTouch));
    ASSERT_TRUE(d.player()->GetTempoRate(rate));
    EXPECT_FLOAT_EQ(rate, d.player()->GetBaseTempoRatio());
}

} // namespace deck_jog_test
