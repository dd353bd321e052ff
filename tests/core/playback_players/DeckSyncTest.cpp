/*
 * Checks how a deck keeps its bar phase with the master clock and how it finds its way back after
 * a temporary action. The sync tests feed phase offsets to a playing deck and count the messages
 * it queues on changes of state. The drift tests use a shadow clock that runs on from where the
 * deck was, so that a cue play, slice or scratch can end at the position the deck would have
 * reached. Ticks are 4096 to a beat and 16384 to a bar, and a deck must be playing before a shadow
 * can start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "DeckFixture.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/playback_players/DriftShadowClock.h"
#include "vekit/base/UIMessageType.h"

using namespace zo::kesk;
using zo::vekit::UIMessage;

namespace {

int countType(const std::vector<UIMessage>& messages, uint32_t type)
{
    return static_cast<int>(
        std::count_if(messages.begin(), messages.end(), [type](const UIMessage& m) { return m.getType() == type; }));
}

// A synced, analysed deck playing from clip tick 0 at master tick 20000.
struct SyncFixture : DeckFixture {
    // The order matters: the deck must play before its phase means anything, the zero offset puts
    // it in a known in-phase state, and the final collection drops the messages of the setup so
    // that tests count only their own.
    SyncFixture()
    {
        deck = deckWith(clickTrack("sync.wav", 20.0, 0.0), analysis(120.0f, 0, 44100 * 20), true);
        deck->Play(master, 20000, true, false);
        deck->CheckPhase(0, 0, false); // in phase
        collect(*deck);
    }
    // Declared in the derived fixture, so it is destroyed before the base and its engine, which
    // the deck uses.
    std::unique_ptr<DeckPlayer> deck;
};

} // namespace

TEST(DeckSync, SyncBeatMapToDeckMovesTheMasterOntoTheDeck)
{
    SyncFixture f;
    ASSERT_EQ(f.deck->GetClip(0)->GetPassAnchor(), 20000);
    f.deck->CheckPhase(100, 0, false); // out of phase: 92 queued
    int64_t push = 0;
    const int64_t anchorBefore = f.master.GetAnchorTick();
    ASSERT_TRUE(f.deck->SyncBeatMapToDeck(20000, f.master, push));
    // Clip tick 0 sits at master tick 20000, which is 3616 ticks into a bar (20000 - 16384). The
    // next bar line is 16384 - 3616 = 12768 ticks on, so master and clip anchor both move by that
    // much and the clip lands on 32768, two whole bars.
    EXPECT_EQ(push, 12768);
    EXPECT_EQ(f.master.GetAnchorTick(), anchorBefore + 12768);
    EXPECT_EQ(f.deck->GetClip(0)->GetPassAnchor(), 32768); // on the master's bar line now
    EXPECT_TRUE(f.deck->IsInPhase());
    const auto messages = f.collect(*f.deck);
    // The message queued by the earlier phase check must be gone: the deck is back in phase before
    // anyone has collected it.
    EXPECT_EQ(countType(messages, kUIMsgDeckOutOfPhase), 0);
    EXPECT_EQ(countType(messages, kUIMsgDeckSyncState), 1);
}

TEST(DeckSync, OutOfPhaseIsReportedOncePerTransition)
{
    SyncFixture f;
    f.deck->CheckPhase(100, 0, false);
    f.deck->CheckPhase(200, 0, false);
    EXPECT_EQ(countType(f.collect(*f.deck), kUIMsgDeckOutOfPhase), 1);
    // 16384 is exactly one bar, so the phase difference is zero and the deck is in phase again.
    // That rearms the report, and the next offset of 100 queues a second message.
    f.deck->CheckPhase(16384, 0, true);
    EXPECT_TRUE(f.deck->IsInPhase());
    f.deck->CheckPhase(100, 0, false);
    EXPECT_EQ(countType(f.collect(*f.deck), kUIMsgDeckOutOfPhase), 1);

    // A two-beat loop tests the phase modulo 8192.
    f.deck->CheckPhase(0, 0, false);
    f.deck->SetLoopRegion(true, 0, 8192);
    // Against a whole bar 8192 would be half a bar off. Within a loop of 8192 ticks it is a full
    // turn, in either direction, while 4096 is half a turn and out of phase.
    f.deck->CheckPhase(8192, 0, false);
    EXPECT_TRUE(f.deck->IsInPhase());
    f.deck->CheckPhase(-8192, 0, false);
    EXPECT_TRUE(f.deck->IsInPhase());
    f.deck->CheckPhase(4096, 0, false);
    EXPECT_FALSE(f.deck->IsInPhase());
}

TEST(DeckSync, DeferredSyncReAlignsNothingAndReportsInPhase)
{
    SyncFixture f;
    f.deck->CheckPhase(100, 0, false);
    ASSERT_FALSE(f.deck->IsInPhase());
    const int64_t anchor = f.deck->GetClip(0)->GetPassAnchor();
    f.deck->SetSyncDeferred(true);
    f.deck->SetSyncMode(&f.master, 30000, true, true);
    EXPECT_TRUE(f.deck->IsInPhase());
    // With sync deferred the deck says it is in phase although its clip has not moved; the anchor
    // has to be the one read before.
    EXPECT_EQ(f.deck->GetClip(0)->GetPassAnchor(), anchor);
    EXPECT_EQ(countType(f.collect(*f.deck), kUIMsgDeckSyncState), 1);

    // Turning sync off takes the clip's current rate as the base ratio.
    f.deck->SetSyncDeferred(false);
    f.deck->SetTempo(1.25f, 0.0f);
    f.deck->SetSyncMode(&f.master, 30000, false, false);
    EXPECT_FLOAT_EQ(f.deck->GetBaseTempoRatio(), 1.25f);
    f.deck->SetSyncMode(&f.master, 30000, true, false);
    EXPECT_FLOAT_EQ(f.deck->GetBaseTempoRatio(), 1.0f); // 120 / 120
}

TEST(DriftShadowClock, SnapsOntoTheMastersHalfBeatPhaseWithin51Ticks)
{
    const BeatClock master(0, 0, 120.0f);
    const int64_t m = 3 * 8192 + 1000;
    // Started at tick 0 with the given offset as position, the shadow stands at m + offset when
    // the master is at m. Offsets of 40 either way are inside the 51 tick window and snap to m
    // exactly; 60 is outside and stays. The bound of 59 leaves one tick for rounding.
    for (auto [offset, snapped] : { std::pair<int64_t, bool> { 40, true }, { -40, true }, { 60, false } }) {
        DriftShadowClock clock;
        clock.Start(master, 0, offset, 0.0f);
        int64_t out = 0;
        EXPECT_TRUE(clock.GetPosition(master, m, out, true));
        if (snapped)
            EXPECT_EQ(out, m) << offset;
        else
            EXPECT_GE(std::llabs(out - m), 59) << offset;
    }
}

TEST(DriftShadowClock, StartTickAndExpiry)
{
    const BeatClock master(0, 0, 120.0f);
    DriftShadowClock clock;
    int64_t out = -1;
    EXPECT_FALSE(clock.GetPosition(master, 100, out, false));
    EXPECT_EQ(out, -1); // inactive: nothing written
    clock.Start(master, 8192, 1000, 0.0f);
    EXPECT_FALSE(clock.GetPosition(master, 4096, out, false)); // before the start tick
    // A false result can still write a position: here the line is extended backwards, 1000 + (4096
    // - 8192) = -3096. Only an inactive clock leaves the output untouched.
    EXPECT_EQ(out, 1000 - 4096);
    clock.SetLastTick(16384);
    // The last tick itself is still valid. One tick later the query itself ends the shadow, so
    // asking for a late tick changes the clock.
    EXPECT_TRUE(clock.GetPosition(master, 16384, out, false));
    EXPECT_FALSE(clock.GetPosition(master, 16385, out, false)); // past the expiry: ends itself
    EXPECT_FALSE(clock.IsActive());
}

TEST(DeckDrift, ShadowRunsAtTheDecksOwnTempoAndStartsOnlyOnAPlayingDeck)
{
    DeckFixture f;
    auto deck = f.deckWith(f.clickTrack("d.wav", 20.0, 0.0), DeckFixture::analysis(120.0f, 0, 44100 * 20), false);
    deck->StartDrift(f.master, 0, false);
    EXPECT_FALSE(deck->IsDriftActive()); // stopped deck
    deck->SetTempo(1.05f, 0.0f);
    deck->Play(f.master, 8192, false, false);
    deck->StartDrift(f.master, 8192, false);
    ASSERT_TRUE(deck->IsDriftActive());
    // The deck's own tempo, 120 * 1.05 = 126, and not the master's 120.
    EXPECT_FLOAT_EQ(deck->Shadow().Anchor().GetBpm(), 126.0f);
    deck->Shadow().SetLastTick(20000);
    deck->StartDrift(f.master, 9000, false); // already running: only the expiry clears
    // An expiry of 0 means none is set. The start tick stays at 8192, since restarting at 9000
    // would lose the position the shadow has been keeping.
    EXPECT_EQ(deck->Shadow().ExpiryTick(), 0);
    EXPECT_EQ(deck->Shadow().StartTick(), 8192);
}

TEST(DeckDrift, TemporaryActionsReturnToTheShadowPosition)
{
    enum Action { kCuePlay, kSlice, kScratch };
    for (Action action : { kCuePlay, kSlice, kScratch }) {
        // Each action gets a fresh engine and deck, so no shadow or voice carries over from the
        // one before.
        DeckFixture f;
        auto deck = f.deckWith(f.clickTrack("d.wav", 20.0, 0.0), DeckFixture::analysis(120.0f, 0, 44100 * 20), false);
        deck->SetDriftMode(true);
        // The 16-beat region is longer than the 24576 ticks expected at the end, so wrapping into
        // it does not alter the result.
        if (action == kSlice)
            deck->SetLoopRegion(true, 0, 65536); // slices leave loop mode on: the return wraps into it
        f.renderUntil(2048);
        deck->Play(f.master, 8192, false, false);
        // The action begins 4 beats into the track and ends 2 beats later.
        const int64_t begin = 8192 + 16384;
        const int64_t end = begin + 8192;
        f.renderUntil(f.master.TickToSample(begin) - 256, deck.get());
        switch (action) {
        case kCuePlay:
            deck->CuePlay(f.master, begin, 4096, 0, true);
            break;
        case kSlice:
            deck->PlaySlice(f.master, begin, 0, 0, 4096, 1, 0);
            break;
        case kScratch: {
            ScratchState touch;
            touch.master = &f.master;
            touch.targetTime = 0;
            touch.tick = begin;
            deck->Scratch(touch);
            break;
        }
        }
        // The test never calls StartDrift: with drift mode on, the action itself has to start the
        // shadow.
        ASSERT_TRUE(deck->IsDriftActive()) << action;
        switch (action) {
        case kCuePlay:
            deck->EndDrift(f.master, end, false);
            break;
        case kSlice:
            deck->ReleaseSlice(f.master, end);
            break;
        case kScratch: {
            ScratchState release;
            release.master = &f.master;
            release.targetTime = 0;
            release.release = 1;
            release.tick = end;
            deck->Scratch(release);
            break;
        }
        }
        // Where the deck would have been had it kept playing: 6 beats in.
        EXPECT_NEAR(static_cast<double>(deck->GetPositionTicks()), 16384 + 8192, 8.0) << action;
    }
}

TEST(DeckDrift, AReturnAtTheCurrentTickKeepsAnUnsyncedDeckOnItsBeat)
{
    // A momentary cue play released now (a hot cue let go): the clicks that
    // follow fall where they would have fallen had the deck played on, not a
    // voice pre-roll later.
    DeckFixture f;
    auto deck = f.deckWith(f.clickTrack("d.wav", 20.0, 120.0), DeckFixture::analysis(120.0f, 0, 44100 * 20), false);
    deck->SetDriftMode(true);
    f.renderUntil(2048);
    deck->Play(f.master, 8192, false, false);
    const int64_t begin = 8192 + 16384;
    f.renderUntil(f.master.TickToSample(begin) - 1024, deck.get());
    deck->CuePlay(f.master, begin, 4096, 0, true);
    ASSERT_TRUE(deck->IsDriftActive());
    f.renderUntil(f.master.TickToSample(begin + 6000), deck.get());
    // The release uses the engine's current sample, so there is no lead time in which to prepare a
    // voice. The deck must make up for that delay in the position it starts from.
    const int64_t released = f.now();
    deck->EndDrift(f.master, f.master.SampleToTick(released), false);
    f.renderUntil(released + 3 * 44100, deck.get());
    // The deck's own beat: its first click before the cue play. The shadow
    // position is kept in ticks: within one (5.4 samples at 120 BPM).
    const std::vector<int64_t> before = f.onsets(40000);
    // Play at tick 8192 is sample 44100, so a search from 40000 finds the first click of the
    // untouched playback.
    ASSERT_FALSE(before.empty());
    const int64_t beat = before.front();
    const std::vector<int64_t> clicks = f.onsets(released + 2000);
    ASSERT_GE(clicks.size(), 4u);
    for (int64_t click : clicks) {
        // The distance is taken to the nearest beat on either side: a click 3 samples early leaves
        // a remainder of 22047, and 22050 - 22047 gives 3.
        const int64_t fromBeat = (click - beat) % 22050;
        EXPECT_LE(std::min(fromBeat, 22050 - fromBeat), 6) << "click at engine sample " << click;
    }
}
