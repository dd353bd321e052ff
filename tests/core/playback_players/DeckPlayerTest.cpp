#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "DeckFixture.h"
#include "core/library/sets/Snapshot.h"
#include "core/playback_players/ClipPlayer.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/playback_players/TickMath.h"
#include "tests/support/FixedScreen.h"
#include "tests/support/WaitUntil.h"
#include "vekit/base/Device.h"
#include "vekit/base/UIMessageType.h"

using namespace zo::kesk;
using zo::vekit::UIMessage;

namespace {

bool hasType(const std::vector<UIMessage>& messages, uint32_t type)
{
    return std::any_of(messages.begin(), messages.end(), [type](const UIMessage& m) { return m.getType() == type; });
}

int intParam(const UIMessage* message, const char* name)
{
    int value = -12345;
    if (message)
        message->getInt(zo::vekit::String(name), value);
    return value;
}

// Each onset lies within one sample of an expected engine sample.
void expectOnsetsNear(const std::vector<int64_t>& onsets, const std::vector<int64_t>& expected)
{
    ASSERT_EQ(onsets.size(), expected.size());
    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_LE(std::llabs(onsets[i] - expected[i]), 1) << "onset " << i << " at " << onsets[i];
}

} // namespace

TEST(DeckPlayer, NewDeckReportsItsStateAndLoopMode)
{
    DeckFixture f;
    DeckPlayer deck(f.engine);
    const auto messages = f.collect(deck);
    EXPECT_EQ(DeckFixture::types(messages), (std::vector<uint32_t> { kUIMsgLoopActive, kUIMsgDeckSyncState }));
    EXPECT_EQ(intParam(&messages[0], "enable"), 0);
    EXPECT_EQ(intParam(&messages[1], "deckid"), static_cast<int>(deck.GetDeckId()));
    EXPECT_EQ(intParam(&messages[1], "syncmode"), 1);
    EXPECT_FALSE(messages[1].hasParam(zo::vekit::String("syncmodevalid")));
    EXPECT_TRUE(f.collect(deck).empty());
    // Play pending counts as playing even without clips.
    deck.SetPlayPending();
    EXPECT_TRUE(deck.IsPlaying());
    EXPECT_TRUE(hasType(f.collect(deck), kUIMsgDeckPlaying));
}

TEST(DeckPlayer, UnsyncedPlayPutsTheFirstSampleAtTheMasterTick)
{
    DeckFixture f;
    auto deck = f.deckWith(f.clickTrack("click.wav", 4.0, 120.0), DeckFixture::analysis(120.0f, 0, 44100 * 4), false);
    f.collect(*deck);
    f.renderUntil(4096);
    deck->Play(f.master, 8192, false, false); // engine sample 44100
    auto messages = f.collect(*deck);
    const std::vector<uint32_t> types = DeckFixture::types(messages);
    ASSERT_GE(types.size(), 2u);
    EXPECT_EQ(types[0], kUIMsgClipStarted);
    EXPECT_EQ(types[1], kUIMsgDeckPlaying);
    EXPECT_EQ(intParam(&messages[0], "clipid"), static_cast<int>(deck->GetClip(0)->GetClipId()));
    EXPECT_EQ(intParam(&messages[1], "deckid"), static_cast<int>(deck->GetDeckId()));
    EXPECT_EQ(intParam(&messages[1], "DeckUIPos"), 0);

    f.renderUntil(44100 + 3 * 22050 + 2000, deck.get());
    expectOnsetsNear(f.onsets(), { 44100, 66150, 88200, 110250 });

    const int64_t stopSample = f.now();
    deck->Stop(f.master, f.master.SampleToTick(stopSample));
    messages = f.collect(*deck);
    const std::vector<uint32_t> stopped = DeckFixture::types(messages);
    ASSERT_GE(stopped.size(), 2u);
    EXPECT_EQ(stopped[0], kUIMsgClipStopped);
    EXPECT_EQ(stopped[1], kUIMsgDeckPaused);
    // The stopped deck keeps the position it reached (ticks at 120 BPM).
    EXPECT_NEAR(static_cast<double>(deck->GetPositionTicks()), (stopSample - 44100) * 4096.0 / 22050, 300.0);
}

TEST(DeckPlayer, SyncedStartAlignsToTheMastersBarPhase)
{
    DeckFixture f;
    const auto path = f.clickTrack("a.wav", 30.0, 0.0);
    struct Case {
        int64_t tick, position, startTick, startPosition;
    };
    for (const Case& c : { Case { 20000, 50000, 20000, 52768 }, Case { 20000, 60000, 28672, 61440 } }) {
        auto deck = f.deckWith(path, DeckFixture::analysis(120.0f, 0, 44100 * 30), true);
        deck->SetPosition(deck->TicksToTime(c.position));
        ASSERT_EQ(deck->GetPositionTicks(), c.position);
        deck->Play(f.master, c.tick, false, false);
        EXPECT_EQ(deck->GetStartTick(), c.startTick);
        EXPECT_EQ(deck->GetStartPosition(), c.startPosition);
        EXPECT_EQ(deck->GetClip(0)->GetPassAnchor(), c.startTick - c.startPosition);
        EXPECT_TRUE(deck->IsInPhase());
        deck->Stop(f.master, c.tick);
    }
}

TEST(DeckPlayer, SyncedBeatNotesLandOnMasterBeatsAcrossATempoChange)
{
    DeckFixture f;
    f.master = BeatClock(0, 0, 128.0f);
    auto deck = f.deckWith(f.clickTrack("c120.wav", 12.0, 120.0), DeckFixture::analysis(120.0f, 0, 44100 * 12), true);
    EXPECT_TRUE(deck->GetClip(0)->IsBeatNoteMode());
    f.renderUntil(4096);
    deck->Play(f.master, 16384, false, false);
    const int64_t change = f.master.TickToSample(16384 + 4 * 4096) + 5000;
    f.renderUntil(change, deck.get());
    std::vector<int64_t> expected;
    for (int k = 0; k < 5; ++k)
        expected.push_back(f.master.TickToSample(16384 + k * 4096));
    expectOnsetsNear(f.onsets(), expected);

    const BeatClock faster = f.master.WithBpm(change, 126.0f);
    deck->ApplyTempo(faster, MasterTempo { 126.0f, change, 0 }, faster.SampleToTick(change));
    f.master = faster;
    const int64_t firstAfter = tick_math::multipleAtOrAbove(faster.SampleToTick(change), 4096);
    f.renderUntil(faster.TickToSample(firstAfter + 3 * 4096) + 5000, deck.get());
    for (int k = 0; k < 4; ++k)
        expected.push_back(faster.TickToSample(firstAfter + k * 4096));
    expectOnsetsNear(f.onsets(), expected);
}

// A stopped synced deck loaded with key lock on, whose key lock is turned
// off before it plays, steps through its track at its own beats: before,
// its beat notes kept the stretched axis's step (the master's beat), and at
// 128 BPM on a 120-BPM track each note began a sixteenth of a beat further
// on than the last had reached.
TEST(DeckPlayer, AStoppedSyncedDeckWhoseKeyLockIsTurnedOffPlaysOnTheMastersBeats)
{
    DeckFixture f;
    f.engine.SetTimeshifterMode(true);
    f.master = BeatClock(0, 0, 128.0f);
    auto deck
        = f.deckWith(f.clickTrack("klo.wav", 12.0, 120.0), DeckFixture::analysis(120.0f, 0, 44100 * 12), true, true);
    ASSERT_TRUE(deck->IsKeylockOn());
    deck->SetKeylock(f.master, false);
    ASSERT_FALSE(deck->IsKeylockOn());
    f.renderUntil(4096);
    deck->Play(f.master, 16384, false, false);
    f.renderUntil(f.master.TickToSample(16384 + 6 * 4096) + 5000, deck.get());
    std::vector<int64_t> expected;
    for (int k = 0; k < 7; ++k)
        expected.push_back(f.master.TickToSample(16384 + k * 4096));
    expectOnsetsNear(f.onsets(), expected);
}

TEST(DeckPlayer, KeyLockedSyncedDeckKeepsTheMastersBeats)
{
    DeckFixture f;
    f.engine.SetTimeshifterMode(true);
    f.master = BeatClock(0, 0, 128.0f);
    auto deck = f.deckWith(f.clickTrack("kl.wav", 8.0, 120.0), DeckFixture::analysis(120.0f, 0, 44100 * 8), true, true);
    const float rate = 128.0f / 120.0f;
    deck->SetTempo(rate, 0.0f);
    // The session's part: a timed read announces the key-locked rate to the
    // deck streamer, whose time-shifter then reads ahead at that rate.
    int32_t slot = 0;
    ASSERT_TRUE(deck->GetClipSampleSlot(slot, 0));
    StreamPrefetch timed;
    timed.instrument = static_cast<uint32_t>(slot);
    timed.rate = rate;
    timed.position = 1;
    f.engine.Sampler().PrefetchStream(0, timed);
    f.renderUntil(4096);
    deck->Play(f.master, 16384, false, false);
    f.renderUntil(f.master.TickToSample(16384 + 4 * 4096) + 5000, deck.get());
    const std::vector<int64_t> onsets = f.onsets();
    ASSERT_EQ(onsets.size(), 5u);
    // The time-shifter smears a click by some tens of samples, never a beat.
    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_LE(std::llabs(onsets[i] - f.master.TickToSample(16384 + static_cast<int64_t>(i) * 4096)), 64) << i;
}

// A deck's play waits until its stream holds what the voice of its start
// waits for before it sounds, so that voice sounds on time. At a pitch above
// 1 the voice's pre-roll travels 1.08 source frames a sample: it begins 20
// frames before a start less 255. Here the stream holds from a block's first
// frame on, which lies between the two: the play must wait for the block
// before it, as its voice would.
TEST(DeckPlayer, APlayWaitsForTheStreamItsStartingVoiceWaitsFor)
{
    DeckFixture f;
    constexpr int64_t kBlock = 400 * int64_t { kStreamBlockFrames };
    auto deck = f.deckWith(f.clickTrack("far.wav", 40.0, 120.0), DeckFixture::analysis(120.0f, 0, 44100 * 40), false);
    deck->SetTempo(1.08f, 0.0f);
    const ClipPlayer* clip = deck->GetClip(0);
    ASSERT_NE(clip, nullptr);
    const auto startAt = [&](int64_t ticks) {
        deck->SetPosition(deck->TicksToTime(ticks));
        return clip->TimeToSourceSamples(clip->TicksToTime(ClipTicks(deck->GetPositionTicks())));
    };
    // The first position whose start lies 511 or more frames into the block.
    int64_t low = 0;
    int64_t high = 400000;
    while (low < high) {
        const int64_t middle = (low + high) / 2;
        if (startAt(middle) < kBlock + 511)
            low = middle + 1;
        else
            high = middle;
    }
    const int64_t start = startAt(low);
    ASSERT_LT(start, kBlock + 531) << "no position between the two";

    StreamEngineMgr& streams = StreamEngineMgr::Global();
    ASSERT_TRUE(testing_support::waitUntil([&] { return streams.DeckStreamersCaughtUp(); }));
    constexpr int64_t kTick = 16384;
    streams.HoldDeckReads(true);
    EXPECT_FALSE(deck->StreamHoldsStart(kTick, true)) << "nothing is read there yet";
    // What the deck asked for is read, and nothing more.
    streams.HoldDeckReads(false);
    ASSERT_TRUE(testing_support::waitUntil([&] { return streams.DeckStreamersCaughtUp(); }));
    streams.HoldDeckReads(true);
    const bool ready = deck->StreamHoldsStart(kTick, true);
    deck->Play(f.master, kTick, true, false);
    deck->Service(f.master, false, false);
    int32_t slot = -1;
    ASSERT_TRUE(deck->GetClipSampleSlot(slot, 0));
    const SynthVoice* voice = nullptr;
    for (int i = 0; i < SynthEngine::kVoiceCount && voice == nullptr; ++i) {
        const SynthVoice* candidate = f.engine.Sampler().GetVoice(i);
        if (candidate && candidate->IsActive() && candidate->GetInstrument() == slot)
            voice = candidate;
    }
    ASSERT_NE(voice, nullptr) << "the play started no voice";
    EXPECT_EQ(ready, voice->HoldsStreamAhead(128, false))
        << "the deck " << (ready ? "started a voice that waits" : "waits for more than its voice") << ", start "
        << start - kBlock << " frames into the block";
    streams.HoldDeckReads(false);
}

// A synced deck's first voice that sounds late (its stream held back at the
// reader, as a starved or late streamer would, or its note reaching the audio
// thread after its time, as a held-up main thread would send it) sounds its
// first beat late by so much; the next beat's note, due at its own time from
// its own place in the track, must carry on from where that voice is: every
// beat a beat after the one before. Before, the next note cut the late voice
// short, a forward splice by the delay at the first beat. A play that starts
// just before a beat sends two notes at once (the rest of the beat it starts
// in, and the next beat's): late together, both first sound in one buffer,
// and the second must carry the first's lateness on (before, it was taken
// for a run of its own, its lateness lost: a splice at the beat after it).
TEST(DeckPlayer, ANoteAfterAVoiceThatSoundedLateCarriesOnInOrder)
{
    struct Case {
        const char* name;
        bool keylock;
        int64_t heldFrames; // output frames the reader is held after the start
        int64_t lateFrames; // output frames the play comes after its start
        int64_t ticksBeforeBeat; // where the play starts: so long before a beat
        float masterBpm = 120.0f; // the 120-BPM track synced to it (other than 120: resampled)
    };
    for (const Case& c :
        { Case { "stream held, resampled", false, 2000, 0, 0 }, Case { "stream held, key-locked", true, 2000, 0, 0 },
            Case { "note late, resampled", false, 0, 1500, 0 }, Case { "note late, key-locked", true, 0, 1500, 0 },
            Case { "two notes late together, resampled", false, 0, 1500, 96 },
            Case { "two notes late together, key-locked", true, 0, 1500, 96 },
            Case { "two notes late together, resampled to 128 BPM", false, 0, 1500, 96, 128.0f } }) {
        SCOPED_TRACE(c.name);
        DeckFixture f;
        f.master = BeatClock(0, 0, c.masterBpm);
        const double beat = 44100.0 * 60.0 / c.masterBpm;
        f.engine.SetTimeshifterMode(c.keylock);
        auto deck = f.deckWith(
            f.clickTrack("late.wav", 40.0, 120.0), DeckFixture::analysis(120.0f, 0, 44100 * 40), true, c.keylock);
        // A start 30 s in, on a bar or just before one (in the master's bar
        // phase either way): nothing the load read holds it.
        deck->SetPosition(deck->TicksToTime(60 * 4096 - c.ticksBeforeBeat));
        StreamEngineMgr& streams = StreamEngineMgr::Global();
        ASSERT_TRUE(testing_support::waitUntil([&] { return streams.DeckStreamersCaughtUp(); }));
        const int64_t kTick = 16384 - c.ticksBeforeBeat; // the fourth beat less the lead
        const int64_t start = f.master.TickToSample(kTick);
        f.renderUntil(c.lateFrames > 0 ? start + c.lateFrames : start - 2048);
        streams.HoldDeckReads(c.heldFrames > 0);
        f.device().setWaitsForEngine(c.heldFrames == 0);
        deck->Play(f.master, kTick, false, false);
        f.renderUntil(start + std::max(c.heldFrames, c.lateFrames), deck.get());
        streams.HoldDeckReads(false);
        f.device().setWaitsForEngine(true);
        f.renderUntil(start + std::llround(4 * beat) + 5000, deck.get());
        const std::vector<int64_t> onsets = f.onsets(start - 1000);
        ASSERT_GE(onsets.size(), 4u);
        const int64_t late = std::max(c.heldFrames, c.lateFrames);
        EXPECT_GE(onsets[0] - start, late - 300) << "the first beat did not sound late";
        EXPECT_LE(onsets[0] - start, late + 1500);
        for (size_t i = 1; i < onsets.size(); ++i)
            EXPECT_LE(std::fabs(static_cast<double>(onsets[i] - onsets[i - 1]) - beat), 64.0)
                << "beat " << i << " at " << onsets[i] - start << " after one at " << onsets[i - 1] - start;
        deck->Stop(f.master, f.master.SampleToTick(f.now()));
    }
}

// A deck whose stream comes late in mid-play (its reader held for eight
// seconds, longer than what it has read ahead) plays silence while it waits
// and then plays on from where it should be: every beat after the wait on
// the beat it would have sounded on, and never silent for the rest.
TEST(DeckPlayer, AStreamLateInMidPlayComesBackOnTheBeatsItShouldBeOn)
{
    constexpr int64_t kBeat = 22050; // 120 BPM
    for (const bool keylock : { false, true }) {
        SCOPED_TRACE(keylock ? "key-locked" : "resampled");
        DeckFixture f;
        f.engine.SetTimeshifterMode(keylock);
        auto deck = f.deckWith(
            f.clickTrack("midplay.wav", 40.0, 120.0), DeckFixture::analysis(120.0f, 0, 44100 * 40), true, keylock);
        StreamEngineMgr& streams = StreamEngineMgr::Global();
        ASSERT_TRUE(testing_support::waitUntil([&] { return streams.DeckStreamersCaughtUp(); }));
        constexpr int64_t kTick = 16384; // engine sample 88200
        const int64_t start = f.master.TickToSample(kTick);
        deck->Play(f.master, kTick, false, false);
        f.renderUntil(start + 4 * kBeat, deck.get());
        const int64_t heldFrom = f.now();
        streams.HoldDeckReads(true);
        f.device().setWaitsForEngine(false);
        f.renderUntil(heldFrom + 16 * kBeat, deck.get());
        const int64_t heldUntil = f.now();
        streams.HoldDeckReads(false);
        f.device().setWaitsForEngine(true);
        f.renderUntil(heldUntil + 8 * kBeat, deck.get());

        const std::vector<int64_t> onsets = f.onsets(start - 1000);
        std::vector<int64_t> before;
        std::vector<int64_t> after;
        for (const int64_t onset : onsets)
            (onset < heldUntil ? before : after).push_back(onset);
        ASSERT_FALSE(before.empty());
        // The hold cost beats: what was read ahead ran out before it ended.
        EXPECT_LE(before.size(), static_cast<size_t>((heldUntil - start) / kBeat)) << "the stream never came late";
        ASSERT_GE(after.size(), 6u) << "silent after the stream came back";
        for (const int64_t onset : onsets) {
            const int64_t offBeat = (onset - start) % kBeat;
            EXPECT_LE(std::min(offBeat, kBeat - offBeat), 64) << "a beat at " << onset - start << " off the grid";
        }
        EXPECT_GT(after.back(), f.now() - 2 * kBeat) << "silent again before the end";
        deck->Stop(f.master, f.master.SampleToTick(f.now()));
    }
}
