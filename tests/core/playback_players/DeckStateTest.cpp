/*
 * Checks what a deck keeps and reports when its state is saved, restored, copied, switched or fed
 * bad values. The tests use a fixture that makes click tracks, builds decks on them and renders
 * the engine, then compare the deck's getters, its click onsets in samples and the UI messages it
 * queued. Collecting messages empties the queue, so a test that cares about one step collects once
 * just before it. At the usual 120 BPM a beat is 4096 ticks or 22050 samples, so tick 8192 is
 * sample 44100.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

#include "DeckFixture.h"
#include "core/library/sets/Snapshot.h"
#include "core/playback_players/DeckPlayer.h"
#include "vekit/base/UIMessageType.h"

using namespace zo::kesk;
using zo::vekit::UIMessage;

TEST(DeckState, SaveAndRestoreRoundTripThroughASnapshot)
{
    DeckFixture f;
    auto deck = f.deckWith(f.clickTrack("s.wav", 4.0, 120.0), DeckFixture::analysis(120.0f, 0, 44100 * 4), true);
    deck->SetClipMode(1);
    deck->SetLoopRegion(true, 4096, 12288);
    deck->SetDriftMode(true);
    deck->SetSlicerMode(true);
    Snapshot snapshot;
    SnapshotDeckState preset;
    preset.effectSnapshotPresent = 1; // the saved set's own byte
    snapshot.setDeckState(preset);
    deck->SaveState(snapshot);

    EXPECT_EQ(snapshot.m_deckID, static_cast<int32_t>(deck->GetDeckId()));
    SnapshotDeckState saved;
    snapshot.getDeckState(saved);
    EXPECT_EQ(saved.deckPosition, 0);
    EXPECT_EQ(saved.uiType, 1);
    EXPECT_EQ(saved.sync, 1);
    EXPECT_EQ(saved.looping, 1);
    EXPECT_EQ(saved.driftMode, 1);
    EXPECT_EQ(saved.slicerMode, 1);
    EXPECT_EQ(saved.keyLock, 0);
    // The 1 was in the snapshot before the save, so this passes only if SaveState leaves alone the
    // part of the deck state that belongs to the set.
    EXPECT_EQ(saved.effectSnapshotPresent, 1);
    EXPECT_EQ(saved.loopIn, 4096);
    EXPECT_EQ(saved.loopOut, 12288);
    ASSERT_EQ(snapshot.clipCount(), 1u);
    ClipData clip;
    ASSERT_TRUE(snapshot.getClip(0, clip));
    EXPECT_EQ(clip.clipId, static_cast<int32_t>(deck->GetClip(0)->GetClipId()));
    EXPECT_EQ(clip.asset, AssetResID(1, kResTypeLocal));
    EXPECT_EQ(clip.uid, 77u);
    EXPECT_FLOAT_EQ(clip.bpm, 120.0f);
    // Track time counts 10,000,000 units per second, so 4 seconds give 40000000.
    EXPECT_EQ(clip.length, 40000000);
    EXPECT_FLOAT_EQ(clip.lengthBpm, 120.0f);
    EXPECT_EQ(clip.key, 1000);

    DeckPlayer restored(f.engine);
    // Empties the queue of the new deck, so the sync message looked for at the end can only come
    // from RestoreState.
    f.collect(restored);
    restored.RestoreState(snapshot, 1);
    EXPECT_EQ(restored.GetDeckIndex(), 1);
    EXPECT_EQ(restored.GetClipMode(), 1);
    EXPECT_TRUE(restored.IsSyncOn());
    EXPECT_TRUE(restored.IsLoopActive());
    EXPECT_TRUE(restored.IsDriftModeOn());
    EXPECT_TRUE(restored.InSlicerMode());
    EXPECT_FALSE(restored.IsKeylockOn());
    EXPECT_EQ(restored.GetLoopIn(), 4096);
    EXPECT_EQ(restored.GetLoopOut(), 12288);
    const auto restoredMessages = f.collect(restored);
    EXPECT_NE(DeckFixture::find(restoredMessages, kUIMsgDeckSyncState), nullptr);
}

// A deck that holds its track when a looping state comes back plays the
// loop: one click per bar, heard on every beat of a one-beat loop.
TEST(DeckState, ALoopingStateRestoredOnALoadedDeckPlaysItsLoop)
{
    // The track clicks at 30 BPM, once every 2 seconds or 88200 samples, which is one bar at the
    // analysed 120 BPM. Played straight through, only the click at 44100 would fall inside the
    // rendered span. With the one-beat loop the same click returns every 22050 samples: 44100,
    // 66150, 88200 and 110250.
    DeckFixture f;
    auto deck = f.deckWith(f.clickTrack("bar.wav", 6.0, 30.0), DeckFixture::analysis(120.0f, 0, 44100 * 6), false);
    deck->SetBeatLoop(f.master, 0, false, 1.0f);
    Snapshot snapshot;
    deck->SaveState(snapshot);
    // The loop is switched off after the save, so an active loop further down is the work of
    // RestoreState and not a leftover.
    deck->EnableLoop(f.master, 0, false);
    ASSERT_FALSE(deck->IsLoopActive());

    deck->RestoreState(snapshot, 0);
    EXPECT_TRUE(deck->IsLoopActive());
    EXPECT_EQ(deck->GetLoopIn(), 0);
    EXPECT_EQ(deck->GetLoopOut(), 4096);
    f.renderUntil(4096);
    deck->Play(f.master, 8192, false, false);
    // Stops 2000 samples after the fourth expected click, well before a fifth at 132300.
    f.renderUntil(44100 + 3 * 22050 + 2000, deck.get());
    const std::vector<int64_t> onsets = f.onsets();
    ASSERT_EQ(onsets.size(), 4u);
    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_LE(std::llabs(onsets[i] - (44100 + static_cast<int64_t>(i) * 22050)), 1) << i;
}

TEST(DeckState, KeylockSwitchesAt5120SamplesAndIsReported)
{
    DeckFixture f;
    auto deck = f.deckWith(f.clickTrack("k.wav", 10.0, 120.0), DeckFixture::analysis(120.0f, 0, 44100 * 10), false);
    f.renderUntil(2048);
    deck->Play(f.master, 4096, false, false);
    f.renderUntil(30000, deck.get());
    f.collect(*deck);
    // Read from the engine and not assumed to be 30000. Nothing is rendered until the end of the
    // test, so both keylock switches are measured from this same sample.
    const int64_t now = f.now();
    deck->SetKeylock(f.master, true);
    EXPECT_TRUE(deck->IsKeylockOn());
    EXPECT_TRUE(deck->GetClip(0)->IsKeylockOn());
    const std::vector<int64_t> starts = f.voiceStarts(deck->GetClip(0)->GetInstrumentSlot());
    ASSERT_FALSE(starts.empty());
    // Switching keylock on schedules a new voice 5120 samples ahead; switching it off again,
    // below, needs a voice only 1024 samples ahead.
    EXPECT_EQ(starts.back(), now + 5120);
    const auto messages = f.collect(*deck);
    const UIMessage* keylock = DeckFixture::find(messages, kUIMsgKeylockState);
    ASSERT_NE(keylock, nullptr);
    // Neither on nor off, so the check passes only when the message really supplies a 1.
    int enable = -1;
    keylock->getInt(zo::vekit::String("enable"), enable);
    EXPECT_EQ(enable, 1);
    deck->SetKeylock(f.master, false);
    const std::vector<int64_t> after = f.voiceStarts(deck->GetClip(0)->GetInstrumentSlot());
    EXPECT_NE(std::find(after.begin(), after.end(), now + 1024), after.end());
}

TEST(DeckState, ClipModeOneStopsAtTheEndAndKeepsTheEndPosition)
{
    DeckFixture f;
    auto deck = std::make_unique<DeckPlayer>(f.engine);
    deck->SetDeckIndex(0);
    deck->SetKeylock(f.master, false);
    deck->SetSyncMode(nullptr, 0, false, false);
    deck->SetClipMode(1);
    ASSERT_NE(deck->AddClip(AssetResID(3, kResTypeLocal), zo::vekit::String(f.clickTrack("end.wav", 1.0, 120.0)), 0, 0,
                  DeckFixture::analysis(120.0f, 0, 44100), nullptr, f.master, 0),
        0u);
    f.renderUntil(2048);
    deck->Play(f.master, 4096, false, false);
    f.collect(*deck);
    // Play at tick 4096 is sample 22050 and the track lasts 44100 samples, so it ends at 66150.
    // The extra 8000 samples give the deck time to notice the end and queue its messages.
    f.renderUntil(22050 + 44100 + 8000, deck.get());
    EXPECT_FALSE(deck->IsPlaying());
    // The position stays at the clip's length, 8192 ticks for one second at 120 BPM, and does not
    // go back to the start.
    EXPECT_EQ(deck->GetPositionTicks(), deck->GetClip(0)->GetClipLength());
    const auto messages = f.collect(*deck);
    EXPECT_NE(DeckFixture::find(messages, kUIMsgClipStopped), nullptr);
    EXPECT_NE(DeckFixture::find(messages, kUIMsgDeckPaused), nullptr);
}

TEST(DeckState, NearEndOnlyForTracksLongerThanAMinute)
{
    DeckFixture f;
    // The audio lasts one second in all the cases. The track length that decides nearness to the
    // end comes from the analysis, which is why a 300 second track needs no such file.
    const std::string path = f.clickTrack("short.wav", 1.0, 0.0);
    struct Case {
        double trackSeconds;
        double positionSeconds;
        bool nearEnd;
    };
    // On the long track 20 and 29 seconds left count as near the end and 40 do not. On the 50
    // second track even a tenth of a second left does not count.
    const Case cases[] = { { 300.0, 280.0, true }, { 300.0, 260.0, false }, { 300.0, 271.0, true },
        { 50.0, 45.0, false }, { 50.0, 49.9, false } };
    int index = 20;
    for (const Case& c : cases) {
        auto deck = f.deckWith(path, DeckFixture::analysis(120.0f, 0, static_cast<int64_t>(c.trackSeconds * 44100)),
            false, false, index++);
        deck->SetPosition(static_cast<int64_t>(c.positionSeconds * 1e7));
        DeckPlayPosition position;
        deck->GetPlayPosition(f.master, position);
        EXPECT_EQ(position.m_nearEnd != 0, c.nearEnd) << c.trackSeconds << " " << c.positionSeconds;
        EXPECT_EQ(position.m_playTime, static_cast<int64_t>(c.positionSeconds * 1e7));
    }
}

TEST(DeckState, BadInputGetsADefinedResult)
{
    DeckFixture f;
    const auto start = std::chrono::steady_clock::now();
    // Four runs: a normal master and one at 0 BPM, where a beat has no finite length, each with
    // both tracks. The calls run in sequence on one deck, so each meets whatever state the
    // previous ones left.
    for (float masterBpm : { 120.0f, 0.0f }) {
        f.master = BeatClock(0, 0, masterBpm);
        // An unanalysed track and one shorter than a beat.
        for (auto [seconds, info] : { std::pair<double, TrackAnalysisInfo> { 3.0, TrackAnalysisInfo() },
                 { 0.1, DeckFixture::analysis(120.0f, 0, 4410) } }) {
            auto deck = f.deckWith(f.clickTrack("bad.wav", seconds, 120.0), info, true, false, 40);
            deck->SetPosition(-int64_t(1) << 50); // far before the start
            deck->Play(f.master, 4096, false, false);
            deck->SetBeatLoop(f.master, 4096, false, -2.0f);
            // Minus two beats would be -8192 ticks; the length is held at the minimum of 128. The
            // zero and NaN resizes that follow must leave it there.
            EXPECT_EQ(deck->GetLoopLength(), 128);
            deck->ResizeLoop(f.master, 4096, true, 0.0f);
            deck->ResizeLoop(f.master, 4096, true, std::nanf(""));
            EXPECT_EQ(deck->GetLoopLength(), 128);
            deck->PlaySlice(f.master, 8192, 0, 0, 0, 0, 7);
            deck->ReleaseSlice(f.master, 12288);
            deck->SetHotCue(f.master, -2, 0, 0, 0, false);
            deck->SetHotCue(f.master, 9, 0, 0, 0, false);
            CuePoint* cue = nullptr;
            // Index 9 was passed to SetHotCue just above, yet no cue may be found under it: an
            // index out of range stores nothing.
            EXPECT_FALSE(deck->FindHotCue(9, cue));
            deck->SetTempo(0.0f, 0.0f);
            deck->SetTempo(-1.0f, 0.0f);
            deck->ChangeRate(-1.0f, f.master);
            deck->ApplyTempo(f.master, MasterTempo { masterBpm, 0, 0 }, 16384);
            deck->Service(f.master, true, true);
            deck->Jump(f.master, 1 << 30, 1 << 20, 0);
            deck->PrepareJump(f.master, 16384, -(1 << 30), 4096);
            int64_t time = 0;
            deck->ExecuteJump(f.master, 16384, time);
            deck->SetPosition(int64_t(1) << 50); // far after the end
            deck->Play(f.master, 20000, false, false);
            DeckPlayPosition position;
            deck->GetPlayPosition(f.master, position);
            int64_t push = 0;
            deck->SyncBeatMapToDeck(20000, f.master, push);
            deck->Stop(f.master, 30000);
            f.collect(*deck);
        }
    }
    // None of it loops for long.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST(DeckState, ADuplicateTakesTheOtherDeckAndReloadsItsClips)
{
    DeckFixture f;
    auto deck = f.deckWith(f.clickTrack("dup.wav", 4.0, 120.0), DeckFixture::analysis(120.0f, 0, 44100 * 4), true);
    deck->SetLoopRegion(true, 0, 8192);
    deck->SetTempoRange(16.0f);
    // The copy takes over settings such as the loop and the tempo range, but has its own deck id,
    // clip id and instrument slot. A shared slot would let one deck's voices interfere with the
    // other's.
    DeckPlayer copy(*deck);
    EXPECT_NE(copy.GetDeckId(), deck->GetDeckId());
    EXPECT_TRUE(copy.IsLoopActive());
    EXPECT_FLOAT_EQ(copy.GetTempoRange(), 16.0f);
    ASSERT_EQ(copy.GetClipCount(), 1u);
    EXPECT_NE(copy.GetClip(0)->GetClipId(), deck->GetClip(0)->GetClipId());
    EXPECT_GE(copy.GetClip(0)->GetInstrumentSlot(), 0);
    EXPECT_NE(copy.GetClip(0)->GetInstrumentSlot(), deck->GetClip(0)->GetInstrumentSlot());
    // 4 seconds at 120 BPM are 8 beats, so the copied clip has its analysis too.
    EXPECT_EQ(copy.GetClip(0)->GetBeats(), 8u);
    // The copy reports its keylock on its first collection.
    const auto messages = f.collect(copy);
    EXPECT_NE(DeckFixture::find(messages, kUIMsgKeylockState), nullptr);
}

TEST(DeckState, NewAnalysisReachesTheClipsOfItsAsset)
{
    DeckFixture f;
    auto deck = f.deckWith(f.clickTrack("an.wav", 4.0, 120.0), DeckFixture::analysis(120.0f, 0, 44100 * 4), true);
    f.collect(*deck);
    // The tempo differs but the last argument names asset 99, which the deck does not hold, so
    // neither call may report a change. The second analysis carries the deck's own asset 1 and is
    // taken.
    TrackAnalysisInfo other = DeckFixture::analysis(100.0f, 0, 44100 * 4, 99);
    EXPECT_FALSE(deck->HaveAssetPropertiesChanged(other));
    EXPECT_FALSE(deck->UpdateAssetProperties(other, f.master, 0, true, false, false));
    TrackAnalysisInfo updated = DeckFixture::analysis(100.0f, 0, 44100 * 4, 1);
    EXPECT_TRUE(deck->HaveAssetPropertiesChanged(updated));
    EXPECT_TRUE(deck->UpdateAssetProperties(updated, f.master, 0, true, false, false));
    EXPECT_FLOAT_EQ(deck->GetClip(0)->GetBpm(), 100.0f);
    // Once applied, the same analysis no longer counts as a change, so a repeated update is not
    // seen as new.
    EXPECT_FALSE(deck->HaveAssetPropertiesChanged(updated));
    const auto messages = f.collect(*deck);
    EXPECT_NE(DeckFixture::find(messages, kUIMsgDeckSyncState), nullptr);
}
