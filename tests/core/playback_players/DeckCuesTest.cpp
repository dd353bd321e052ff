/*
 * Checks how a deck stores hot cues and its floating cue, and how it moves by jumps. Most tests
 * use a deck that is never started and compare its stored position and cues; the last two play it
 * and also look at voice starts, the final one at clicks found in the rendered output too. Cue
 * positions and loop lengths are stored as times, while grids, loops and jumps are given in ticks,
 * so expected values go through the deck's own conversion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "DeckFixture.h"
#include "core/playback_players/DeckPlayer.h"

using namespace zo::kesk;

namespace {

// Holds a deck on a 20 s track analysed at 120 BPM with the downbeat at 0, so ticks that are
// multiples of 4096 lie on beats.
struct CueFixture : DeckFixture {
    CueFixture() { deck = deckWith(clickTrack("cue.wav", 20.0, 0.0), analysis(120.0f, 0, 44100 * 20), false); }
    // SetPosition takes a time, so the tick is converted and read back to prove that the round
    // trip is exact. A failed ASSERT leaves only this helper, not the calling test.
    void placeAt(int64_t ticks)
    {
        deck->SetPosition(deck->TicksToTime(ticks));
        ASSERT_EQ(deck->GetPositionTicks(), ticks);
    }
    // As a member of the derived fixture, the deck is destroyed before the base it was built from.
    std::unique_ptr<DeckPlayer> deck;
};

} // namespace

TEST(DeckCues, HotCueIndexesOutsideTheEightDoNothing)
{
    CueFixture f;
    f.deck->SetHotCue(f.master, 8, 0, 1000, 0, false);
    f.deck->SetHotCue(f.master, -7, 0, 1000, 0, false);
    CuePoint* cue = nullptr;
    EXPECT_FALSE(f.deck->FindHotCue(8, cue));
    EXPECT_FALSE(f.deck->AreCuesChanged());
    // Indexes 4 to 7 stay free, yet the call with -1 below finds no place: automatic choice covers
    // only the first four.
    for (int32_t i = 0; i < 4; ++i)
        f.deck->SetHotCue(f.master, i, 4, f.deck->TicksToTime(4096 * (i + 1)), 0, false);
    // The flag is still set from filling the cues, so it must be cleared before it can show
    // whether the next call changed anything.
    f.deck->ClearCuesChanged();
    f.deck->SetHotCue(f.master, -1, 4, 5000000, 0, false); // all four used: nothing
    EXPECT_FALSE(f.deck->AreCuesChanged());
    f.deck->DeleteHotCue(2);
    f.deck->SetHotCue(f.master, -1, 4, 5000000, 0, false); // the lowest free index
    ASSERT_TRUE(f.deck->FindHotCue(2, cue));
    // With a grid of 0 the time is stored unchanged. Cue 0 already sits at 5000000, so two cues
    // may share a position.
    EXPECT_EQ(cue->m_position, 5000000);
    std::vector<int> types(8, -1);
    f.deck->GetHotCueTypes(types);
    EXPECT_EQ(types, (std::vector<int> { 0, 0, 0, 0, -1, -1, -1, -1 }));
}

TEST(DeckCues, HotCueSnapsToTheGridAndStoresAnActiveLoop)
{
    CueFixture f;
    f.deck->SetHotCue(f.master, 0, 0, f.deck->TicksToTime(5000), 4096, false);
    CuePoint* cue = nullptr;
    ASSERT_TRUE(f.deck->FindHotCue(0, cue));
    EXPECT_EQ(cue->m_position, f.deck->TicksToTime(4096));
    f.deck->SetHotCue(f.master, 1, 0, f.deck->TicksToTime(8000), 4096, true);
    ASSERT_TRUE(f.deck->FindHotCue(1, cue));
    // With the last argument true, 8000 goes down to 4096 although 8192 is nearer.
    EXPECT_EQ(cue->m_position, f.deck->TicksToTime(4096));

    f.deck->SetLoopRegion(true, 8192, 16384);
    // The requested tick 12000 lies inside the active loop and is replaced by the loop's start.
    // The length is kept both in ticks (8192) and as a time (1 s, or 10000000).
    f.deck->SetHotCue(f.master, 3, 0, f.deck->TicksToTime(12000), 0, false);
    ASSERT_TRUE(f.deck->FindHotCue(3, cue));
    EXPECT_EQ(cue->m_type, kCuePointLoop);
    EXPECT_EQ(cue->m_position, f.deck->TicksToTime(8192));
    EXPECT_EQ(cue->m_loopLengthTicks, 8192);
    EXPECT_EQ(cue->m_loopLength, f.deck->TicksToTime(16384) - f.deck->TicksToTime(8192));

    zo::vekit::SimplePtrArray<CuePoint*> copies;
    f.deck->CopyHotCues(copies);
    EXPECT_EQ(copies.count(), 3u);
    f.deck->SetHotCues(copies);
    ASSERT_TRUE(f.deck->FindHotCue(3, cue));
    // Index 2 was never set, so the copied list has no gap: hot cue 3 is its third entry.
    EXPECT_EQ(cue->m_id, copies[2]->m_id); // copies keep their ids
}

TEST(DeckCues, FloatingCueIsNamedAndSnapped)
{
    CueFixture f;
    EXPECT_STREQ(f.deck->GetFloatingCue().m_name.c_str(), "Floating Cue Point");
    EXPECT_EQ(f.deck->GetFloatingCue().m_type, 6u);
    f.placeAt(5000);
    f.deck->SetFloatingCue(f.master, 4096);
    EXPECT_TRUE(f.deck->IsFloatingCueSet());
    // The floating cue belongs to no hot cue slot, hence -1.
    EXPECT_EQ(f.deck->GetFloatingCue().m_hotCueIndex, -1);
    EXPECT_EQ(f.deck->GetFloatingCue().m_position, f.deck->TicksToTime(4096));
}

TEST(DeckCues, JumpsMoveByRoundedDistancesWithinTheTrack)
{
    CueFixture f;
    f.placeAt(16384);
    f.deck->Jump(f.master, 3, 410, 0);
    // Three steps of 410 make 1230, but the deck moves 1280: the distance is rounded before it is
    // applied.
    EXPECT_EQ(f.deck->GetPositionTicks(), 16384 + 1280);

    f.placeAt(1000);
    f.deck->Jump(f.master, -2, 4096, 0); // would land 7192 before the start
    EXPECT_EQ(f.deck->GetPositionTicks(), 1000);
    f.deck->Jump(f.master, -1, 4096, 0); // within one jump length: allowed
    // The target of -3096 is negative but less than one jump length before the start. The
    // tolerance of one tick allows for rounding between ticks and time.
    EXPECT_NEAR(static_cast<double>(f.deck->GetPositionTicks()), 1000 - 4096, 1.0);

    const int64_t end = f.deck->GetLength();
    f.placeAt(end - 1000);
    f.deck->Jump(f.master, 2, 4096, 0);
    // Past the end the jump is shortened to the end, unlike the one too far before the start,
    // which is refused altogether.
    EXPECT_EQ(f.deck->GetPositionTicks(), end);

    // With loop mode the loop moves along.
    f.placeAt(16384);
    f.deck->SetLoopRegion(true, 16384, 20480);
    f.deck->Jump(f.master, 1, 4096, 0);
    EXPECT_EQ(f.deck->GetLoopIn(), 20480);
    EXPECT_EQ(f.deck->GetLoopOut(), 24576);
}

TEST(DeckCues, JumpToHotCueOnlyMovesTheStoredPosition)
{
    CueFixture f;
    f.renderUntil(2048);
    f.deck->Play(f.master, 8192, false, false);
    f.deck->SetHotCue(f.master, 0, 0, f.deck->TicksToTime(40960), 0, false);
    const int64_t anchor = f.deck->GetClip(0)->GetPassAnchor();
    const size_t voices = f.voiceStarts(f.deck->GetClip(0)->GetInstrumentSlot()).size();
    f.deck->JumpToHotCue(f.master, 0);
    EXPECT_EQ(f.deck->GetPositionTicks(), 40960);
    EXPECT_TRUE(f.deck->IsPlaying());
    // An unchanged anchor and voice count show that the clip was not restarted; only the deck's
    // stored position moved.
    EXPECT_EQ(f.deck->GetClip(0)->GetPassAnchor(), anchor);
    EXPECT_EQ(f.voiceStarts(f.deck->GetClip(0)->GetInstrumentSlot()).size(), voices);
    // Index 5 is within the eight but holds no cue.
    f.deck->JumpToHotCue(f.master, 5); // absent: nothing
    EXPECT_EQ(f.deck->GetPositionTicks(), 40960);
}

TEST(DeckCues, PreparedJumpActs512SamplesAfterTheTickInTheOutput)
{
    DeckFixture f;
    // One click a bar (88200 samples at 120 BPM).
    auto deck = f.deckWith(f.clickTrack("bars.wav", 10.0, 30.0), DeckFixture::analysis(120.0f, 0, 44100 * 10), false);
    f.renderUntil(2048);
    deck->Play(f.master, 8192, false, false); // the first click at 44100
    const int64_t tick = 8192 + 8192; // two beats in
    // Tick 16384 is sample 88200. The jump is prepared 2000 samples ahead of it and executed 512
    // ahead, so its voice can still be scheduled for 512 samples after the tick, near 88712.
    f.renderUntil(f.master.TickToSample(tick) - 2000, deck.get());
    deck->PrepareJump(f.master, tick, 3, 4096); // three beats ahead
    EXPECT_EQ(deck->GetJumpDistance(), 12288);
    f.renderUntil(f.master.TickToSample(tick) - 512, deck.get());
    int64_t time = 0;
    deck->ExecuteJump(f.master, tick, time);
    const int64_t moment = deck->GetStartTick();
    // Within one tick (5.4 samples at 120 BPM) of 512 samples after the tick.
    EXPECT_LE(std::llabs(f.master.TickToSample(moment) - (f.master.TickToSample(tick) + 512)), 6);
    const std::vector<int64_t> starts = f.voiceStarts(deck->GetClip(0)->GetInstrumentSlot());
    ASSERT_FALSE(starts.empty());
    // The newest voice must begin exactly where the deck says it restarted, so stored state and
    // sound agree.
    EXPECT_EQ(starts.back(), f.master.TickToSample(moment));

    // The next click is the file's next bar after the target: the click the
    // deck would have played at 132300 is skipped.
    const int64_t target = deck->GetStartPosition();
    const int64_t targetSample = std::llround(deck->TicksToTime(target) / 1e7 * 44100);
    // Rounds up to the next multiple of 88200 and leaves exact multiples alone: a target at 110250
    // gives 176400.
    const int64_t nextClick = (targetSample + 88199) / 88200 * 88200;
    const int64_t expected = f.master.TickToSample(moment) + (nextClick - targetSample);
    // The extra 3000 samples let the expected click appear in the output but end long before the
    // bar after it, so exactly two onsets are due.
    f.renderUntil(expected + 3000, deck.get());
    const std::vector<int64_t> onsets = f.onsets();
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_LE(std::llabs(onsets[0] - 44100), 1);
    EXPECT_LE(std::llabs(onsets[1] - expected), 2);
}
