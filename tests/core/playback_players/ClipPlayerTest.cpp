/*
 * Checks how a clip turns track analysis into synth zones, patches, beat counts and unit
 * conversions, and how it then places voices on a beat clock. Playback tests load a generated
 * click track through the fixture below, while pure calculation tests hand an analysis straight to
 * a player that was never loaded. Positions are in ticks, 4096 to a beat, times in units of 100 ns
 * and source positions in samples at 44100 Hz. Results are read back from the note lists, loop
 * region and position, or from the voice starts of the clip's instrument slot.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "DeckFixture.h"
#include "core/audio/sampler/SynthInstrument.h"
#include "core/audio/sampler/SynthPatch.h"
#include "core/dsp/ModulationMath.h"
#include "core/playback_players/ClipPlayer.h"

using namespace zo::kesk;

namespace {

struct ClipFixture : DeckFixture {
    // The index goes into the asset id, so a test that creates several clips passes a different
    // one for each. Keylock starts off; tests that need it switch it on afterwards.
    std::unique_ptr<ClipPlayer> clip(const std::string& path, const TrackAnalysisInfo& info, int32_t index = 1)
    {
        auto c = std::make_unique<ClipPlayer>(engine, engine.Sampler());
        c->SetAsset(AssetResID(index, kResTypeLocal), zo::vekit::String(path), 0, 9);
        c->SetKeylock(master, false);
        // EXPECT is used because ASSERT can only return from a void function; a failed load is
        // therefore reported, but the clip is still handed back.
        EXPECT_TRUE(c->Load(false, info, nullptr, 0));
        return c;
    }
};

} // namespace

TEST(ClipPlayer, LoadBuildsTenZonesAndPatchesAtReplayGainPlusSix)
{
    ClipFixture f;
    TrackAnalysisInfo info = DeckFixture::analysis(120.0f, 0, 44100 * 4);
    // The gain expected of the patches is this value plus 6: -3.5 + 6 = 2.5.
    info.setReplayGain(-3.5f);
    auto clip = f.clip(f.clickTrack("a.wav", 4.0, 120.0), info);
    SynthInstrument* instrument = nullptr;
    ASSERT_TRUE(f.engine.Sampler().GetInstrument(static_cast<uint32_t>(clip->GetInstrumentSlot()), instrument));
    ASSERT_EQ(instrument->GetZoneCount(), 10);
    ASSERT_EQ(instrument->GetPatchCount(), 10);
    // Keys and patch ids run from 1 to 10 while the instrument's own lookups count from 0, hence k
    // - 1. With keyLow equal to keyHigh, each zone answers to exactly one key, and that key picks
    // the patch of the same number.
    for (uint32_t k = 1; k <= 10; ++k) {
        SynthZone* zone = nullptr;
        SynthPatch* patch = nullptr;
        ASSERT_TRUE(instrument->GetZone(k - 1, zone));
        ASSERT_TRUE(instrument->GetPatch(k - 1, patch));
        EXPECT_EQ(zone->keyLow, static_cast<int32_t>(k));
        EXPECT_EQ(zone->keyHigh, static_cast<int32_t>(k));
        EXPECT_EQ(zone->velocityLow, 0);
        EXPECT_EQ(zone->velocityHigh, 127);
        EXPECT_EQ(zone->patchId, static_cast<int32_t>(k));
        EXPECT_EQ(patch->patchId, static_cast<int32_t>(k));
        EXPECT_FLOAT_EQ(patch->gain, 2.5f);
    }
    const SynthPatch* brake = clip->GetPatch(2);
    ASSERT_NE(brake, nullptr);
    EXPECT_EQ(brake->routeCount, 1);
    EXPECT_EQ(brake->routes[0].source, 8);
    EXPECT_EQ(brake->routes[0].destination, 12);
    // The patch stores a knob position rather than seconds, so the expected half second goes
    // through the same conversion.
    EXPECT_FLOAT_EQ(brake->filterEnvelope.decayKnob, secondsToKnob(0.5f));
    EXPECT_TRUE(clip->GetPatch(3)->reverse);
    EXPECT_FLOAT_EQ(clip->GetPatch(5)->routes[0].amount, -1.0f);
    EXPECT_FLOAT_EQ(clip->GetPatch(6)->routes[0].amount, 1.335f);
    const SynthPatch* filter = clip->GetPatch(8);
    EXPECT_TRUE(filter->filterOn);
    EXPECT_EQ(filter->filterType, 1);
    EXPECT_EQ(filter->routes[0].destination, 3);
    const SynthPatch* wobble = clip->GetPatch(9);
    EXPECT_TRUE(wobble->lfoSynced);
    EXPECT_FLOAT_EQ(wobble->lfoRate, 0.125f);
    EXPECT_EQ(wobble->lfoShape, 2);
    EXPECT_FLOAT_EQ(clip->GetPatch(10)->routes[0].amount, 8.0f);
}

TEST(ClipPlayer, BeatEstimatesOfUnanalysedSamples)
{
    ClipFixture f;
    // Counted at 120 BPM, the expected values are powers of two near the real beat count and not
    // below 4: 3 s is 6 beats and gives 8, 5 s is 10 and gives 8, 7 s is 14 and gives 16, while 1
    // s and 0.5 s (2 beats and 1) are raised to 4.
    const std::pair<double, uint32_t> cases[] = { { 3.0, 8 }, { 1.0, 4 }, { 5.0, 8 }, { 7.0, 16 }, { 0.5, 4 } };
    int index = 10;
    for (auto [seconds, beats] : cases) {
        auto clip
            = f.clip(f.clickTrack("s" + std::to_string(index) + ".wav", seconds, 0.0), TrackAnalysisInfo(), index);
        EXPECT_EQ(clip->GetBeats(), beats) << seconds;
        // The length stays that of the file in samples; the beat estimate does not stretch it.
        EXPECT_EQ(clip->GetLength(), static_cast<int64_t>(seconds * 44100)) << seconds;
        ++index;
    }
}

TEST(ClipPlayer, AnalysedLengthIsRaisedToWholeBeats)
{
    ClipFixture f;
    ClipPlayer clip(f.engine, f.engine.Sampler());
    clip.SetAnalysis(DeckFixture::analysis(120.0f, 0, 2216025)); // 100.5 beats at 120 BPM
    EXPECT_EQ(clip.GetBeats(), 101u);
    EXPECT_EQ(clip.GetClipLength(), 101 * 4096);
    // The same clip is analysed again, so the second result must replace the first. An exact
    // multiple must not be rounded up to 101.
    clip.SetAnalysis(DeckFixture::analysis(120.0f, 0, 22050 * 100)); // exactly 100 beats
    EXPECT_EQ(clip.GetBeats(), 100u);
}

TEST(ClipPlayer, ConversionTable)
{
    ClipFixture f;
    // One tick value seen in two ways: time is its position in the file, including the offset of
    // the downbeat, and duration is the same number of ticks as a plain span without that offset.
    struct Case {
        const char* name;
        float bpm;
        int64_t downbeat;
        int64_t ticks;
        int64_t time;
        int64_t duration;
    };
    // A beat at 120 BPM is 0.5 s, or 5000000. A downbeat at sample 11025 adds 0.25 s, so tick 4096
    // lies at 7500000. At -11025 the grid begins at -0.25 s and moves on by one four-beat bar of 2
    // s, which puts tick 0 at 1.75 s. A downbeat of -1 adds no offset.
    const Case cases[] = {
        { "unanalysed counts 120 BPM", 0.0f, -1, 4096, 5000000, 5000000 },
        { "120 BPM, grid a quarter second in", 120.0f, 11025, 4096, 7500000, 5000000 },
        { "negative downbeat wraps into the bar", 120.0f, -11025, 0, 17500000, 0 },
        { "128 BPM", 128.0f, 0, 4096, 4687500, 4687500 },
        { "downbeat marker missing", 120.0f, -1, 8192, 10000000, 10000000 },
    };
    for (const Case& c : cases) {
        ClipPlayer clip(f.engine, f.engine.Sampler());
        clip.SetKeylock(f.master, false);
        // A BPM of 0 selects a default analysis, so the downbeat of that row is not used.
        clip.SetAnalysis(c.bpm > 0.0f ? DeckFixture::analysis(c.bpm, c.downbeat, 44100 * 60) : TrackAnalysisInfo());
        EXPECT_EQ(clip.TicksToTime(c.ticks), c.time) << c.name;
        EXPECT_EQ(clip.TimeToTicks(c.time), c.ticks) << c.name;
        EXPECT_EQ(clip.TicksToDuration(c.ticks), c.duration) << c.name;
        EXPECT_EQ(clip.DurationToTicks(c.duration), c.ticks) << c.name;
    }

    // Source samples: divided by the rate with keylock only; a rate <= 0
    // leaves them undivided instead of infinite.
    ClipPlayer clip(f.engine, f.engine.Sampler());
    // Time 10000000 is one second, or 44100 source samples; with keylock on and a rate of 1.5 it
    // becomes 44100 / 1.5 = 29400.
    clip.SetAnalysis(DeckFixture::analysis(120.0f, 0, 44100 * 60));
    clip.SetKeylock(f.master, false);
    clip.SetTempo(1.5f, 0.0f);
    EXPECT_EQ(clip.TimeToSourceSamples(10000000), 44100);
    clip.SetKeylock(f.master, true);
    EXPECT_EQ(clip.TimeToSourceSamples(10000000), 29400);
    // Keylock is still on here, so the division would apply. NaN is in the list because it
    // compares false with everything, and a plain test for rate <= 0 would let it through.
    for (float bad : { 0.0f, -1.0f, std::nanf("") }) {
        clip.SetTempo(bad, 0.0f);
        EXPECT_EQ(clip.TimeToSourceSamples(10000000), 44100) << bad;
    }
}

// The rate reaches the clip by two routes, SetTempo before the start and ChangeRate after it, and
// neither may lead to a voice, with or without keylock.
TEST(ClipPlayer, RateAtOrBelowZeroStartsNoNotesAndKeepsPositionsFinite)
{
    ClipFixture f;
    auto clip = f.clip(f.clickTrack("r.wav", 4.0, 120.0), DeckFixture::analysis(120.0f, 0, 44100 * 4));
    f.renderUntil(2048);
    for (bool keylock : { false, true }) {
        for (float rate : { 0.0f, -2.0f }) {
            clip->SetKeylock(f.master, keylock);
            clip->SetTempo(rate, 0.0f);
            clip->Start(f.master, 8192, 4096, false);
            clip->ChangeRate(f.master, rate);
            EXPECT_TRUE(f.voiceStarts(clip->GetInstrumentSlot()).empty()) << rate << " " << keylock;
            int64_t ticks = 0;
            clip->GetPosition(f.master, 8192, ticks);
            // The bound of 2^40 ticks is about 268 million beats, far beyond any real position,
            // yet small enough to catch the huge integer that a division by a zero rate could
            // produce.
            EXPECT_LT(std::llabs(ticks), int64_t(1) << 40);
            // Ends this pass so that the next combination of rate and keylock begins from a
            // stopped clip.
            clip->StopNow();
        }
    }
}

TEST(ClipPlayer, BeatNotesFollowTheMasterTempo)
{
    ClipFixture f;
    auto clip = f.clip(f.clickTrack("b.wav", 8.0, 120.0, 11025), DeckFixture::analysis(120.0f, 11025, 44100 * 8));
    // The tests of beat notes and slices turn sync mode on before they build notes or play a
    // slice.
    clip->SetSyncMode(true, f.master, 0, false);
    clip->BuildBeatNotes(128.0f);
    EXPECT_TRUE(clip->IsBeatNoteMode());
    EXPECT_FLOAT_EQ(clip->GetRate(), 128.0f / 120.0f);
    const auto& notes = clip->GetBeatNotes();
    ASSERT_FALSE(notes.empty());
    // The downbeat lies a quarter second in: one note before tick 0 covers it.
    EXPECT_EQ(notes.front().tick, -4096);
    // The start is -11025, before the file begins: the first half of this note has no source
    // audio, and its second half is the quarter second ahead of the downbeat.
    EXPECT_EQ(notes.front().sourceStart, 11025 - 22050);
    EXPECT_EQ(notes[1].tick, 0);
    EXPECT_EQ(notes[1].sourceStart, 11025);
    // 44100 x 60 / 128 is 20671.875, cut down to 20671. The slice takes as many source samples as
    // the note lasts, so it stops 1379 samples short of the full source beat of 22050.
    EXPECT_EQ(notes[1].duration, 20671); // a beat at 128 BPM
    EXPECT_EQ(notes[1].sliceSourceLength, 20671);
    EXPECT_EQ(clip->GetClipLength(), static_cast<int64_t>(clip->GetBeats()) * 4096);
    // A master tempo of 0 builds nothing (no division by zero).
    clip->BuildBeatNotes(0.0f);
    EXPECT_EQ(clip->GetBeatNotes().size(), notes.size());
}

TEST(ClipPlayer, SliceModesPlaceTheirNotesAndLoops)
{
    ClipFixture f;
    auto clip = f.clip(f.clickTrack("sl.wav", 8.0, 120.0), DeckFixture::analysis(120.0f, 0, 44100 * 8));
    clip->SetSyncMode(true, f.master, 0, false);
    f.renderUntil(4096);

    // Mode 1, one beat, one piece: one note per beat, a one-beat loop.
    clip->PlaySlice(f.master, 8192, 0, 4096, 1, 1, false);
    ASSERT_EQ(clip->GetSliceNotes().size(), 1u);
    EXPECT_EQ(clip->GetSliceNotes()[0].duration, 22050);
    int64_t start = 0, end = 0;
    ASSERT_TRUE(clip->GetLoopRegion(start, end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 4096);
    // After this call the loop's repeats are queued as voices of their own. The test asks for at
    // least three and does not fix how far ahead they reach.
    clip->Service(f.master, false, true);
    const std::vector<int64_t> starts = f.voiceStarts(clip->GetInstrumentSlot());
    ASSERT_GE(starts.size(), 3u);
    // Each expected start is converted from its own tick instead of adding up sample lengths, so
    // rounding cannot accumulate: 44100, 66150, 88200 and so on.
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(starts[i], f.master.TickToSample(8192 + static_cast<int64_t>(i) * 4096)) << i;

    // Mode 4 at 60 BPM: every 512 ticks, no halving (a note lasts 5512 samples).
    BeatClock slow(0, 0, 60.0f);
    // This clip has its own index and is driven by the slow clock throughout. A beat at 60 BPM is
    // 44100 samples, and 512 ticks are an eighth of it: 5512.5, cut down to 5512.
    auto slowClip = f.clip(f.clickTrack("sl60.wav", 8.0, 60.0), DeckFixture::analysis(60.0f, 0, 44100 * 8), 2);
    slowClip->SetSyncMode(true, slow, 0, false);
    slowClip->PlaySlice(slow, 8192, 0, 4096, 1, 4, false);
    ASSERT_EQ(slowClip->GetSliceNotes().size(), 1u);
    EXPECT_EQ(slowClip->GetSliceNotes()[0].duration, 5512);
    ASSERT_TRUE(slowClip->GetLoopRegion(start, end));
    EXPECT_EQ(end - start, 512);

    // Mode 15 loops over one and a half pattern lengths.
    clip->PlaySlice(f.master, 16384, 0, 4096, 1, 15, false);
    ASSERT_TRUE(clip->GetLoopRegion(start, end));
    EXPECT_EQ(end, 6144);

    // Mode 16 always starts from the pattern start; mode 1 continues inside it.
    for (int mode : { 1, 16 }) {
        clip->PlaySlice(f.master, 32768, 0, 16384, 4, mode, false);
        // The second press comes 6000 ticks into the pattern, with the last argument now true. As
        // 6000 is not a multiple of the 4096-tick piece, a position of exactly 6000 shows that
        // mode 1 does not snap to the start of a piece.
        clip->PlaySlice(f.master, 32768 + 6000, 0, 16384, 4, mode, true);
        int64_t position = 0;
        clip->GetPosition(f.master, 32768 + 6000, position);
        if (mode == 16)
            EXPECT_EQ(position, 0);
        else
            EXPECT_EQ(position, 6000);
    }

    // Piece count 0 counts as one piece; a master BPM of 0 builds nothing.
    clip->BuildSliceNotes(0, 8192, 0, 1, 120.0f);
    EXPECT_EQ(clip->GetSliceNotes().size(), 1u);
    clip->BuildSliceNotes(0, 8192, 4, 1, 0.0f);
    // The single note from the call before is still there.
    EXPECT_EQ(clip->GetSliceNotes().size(), 1u);
}

TEST(ClipPlayer, BrakePadPressedAgainOnTheSameStartDoesNothing)
{
    ClipFixture f;
    auto clip = f.clip(f.clickTrack("br.wav", 8.0, 120.0), DeckFixture::analysis(120.0f, 0, 44100 * 8));
    clip->SetSyncMode(true, f.master, 0, false);
    f.renderUntil(2048);
    clip->PlaySlice(f.master, 8192, 4096, 8192, 1, 9, false);
    EXPECT_TRUE(clip->IsSlicing());
    // Mode 9 brakes over twice the slice: one beat x 2 at 120 BPM = 1 s.
    EXPECT_FLOAT_EQ(clip->GetPatch(2)->filterEnvelope.decayKnob, secondsToKnob(1.0f));
    // Anchor and voice count are taken before the second press, as any restart would show in one
    // of them.
    const int64_t anchor = clip->GetPassAnchor();
    const size_t voices = f.voiceStarts(clip->GetInstrumentSlot()).size();
    // Only the start, 4096, matches the first press. The different end of 16384 must be ignored
    // too, so the slice end stays at 8192.
    clip->PlaySlice(f.master, 12000, 4096, 16384, 1, 9, true);
    EXPECT_EQ(clip->GetPassAnchor(), anchor);
    EXPECT_EQ(clip->GetSliceEnd(), 8192);
    EXPECT_EQ(f.voiceStarts(clip->GetInstrumentSlot()).size(), voices);
}

TEST(ClipPlayer, ARestartOverAScratchVoiceReleasesOnlyThatVoice)
{
    ClipFixture f;
    auto clip = f.clip(f.clickTrack("sc.wav", 8.0, 120.0), DeckFixture::analysis(120.0f, 0, 44100 * 8));
    f.renderUntil(2048);
    clip->Start(f.master, 4096, 0, false);
    // Tick 4096 falls at sample 22050, so the clip is already playing when the scratch takes over.
    f.renderUntil(30000);
    clip->ScratchTo(20000000, false, 0, 0, false); // hold the record at 2 s
    ASSERT_TRUE(clip->HasScratchVoice());
    f.renderUntil(33000);
    // Playback resumes a beat from now; meanwhile the held scratch voice
    // does not move, and the polls that notice it must leave the waiting
    // playback note alone.
    const int64_t resume = f.master.SampleToTick(f.now()) + 4096;
    clip->Start(f.master, resume, 8192, false);
    // Start does not drop the held voice itself; it marks it for release, and the polls below
    // finish the job.
    EXPECT_TRUE(clip->IsScratchReleasePending());
    // Three polls cover 1536 samples, while playback resumes about 22050 samples ahead. The
    // release is therefore complete before the waiting note is due.
    for (int i = 0; i < 3; ++i) {
        clip->PollScratchVoice(f.master);
        f.renderUntil(f.now() + 512);
    }
    EXPECT_FALSE(clip->HasScratchVoice());
    EXPECT_FALSE(clip->IsScratchReleasePending());
    f.renderUntil(f.master.TickToSample(resume) + 4096);
    EXPECT_FALSE(f.voiceStarts(clip->GetInstrumentSlot()).empty());
}
