#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DeckFixture.h"
#include "core/playback_players/DeckPlayer.h"
#include "tests/support/FixedScreen.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/Device.h"
#include "vekit/base/UIMessageType.h"

using namespace zo::kesk;
using zo::vekit::UIMessage;

namespace {

struct LoopFixture : DeckFixture {
    LoopFixture()
    {
        deck = deckWith(clickTrack("loop.wav", 20.0, 0.0), analysis(120.0f, 0, 44100 * 20), false);
        collect(*deck);
    }
    void placeAt(int64_t ticks)
    {
        deck->SetPosition(deck->TicksToTime(ticks));
        ASSERT_EQ(deck->GetPositionTicks(), ticks);
    }
    std::unique_ptr<DeckPlayer> deck;
};

// A synced deck (key-locked as asked) playing a 120 BPM click track, its
// first click at 0.1 s, against a master at 120 x rate, the way the session
// drives it; it has sounded for a second, the loop is pressed `beatsLater`
// master beats on.
struct RateLoopFixture : DeckFixture {
    RateLoopFixture(double rate, bool keylock, double clickBpm, int beatsLater)
        : beat(22050.0 / rate)
    {
        master = BeatClock(0, 0, static_cast<float>(120.0 * rate));
        deck = deckWith(clickTrack("clicks.wav", 20.0, clickBpm, kFirstBeat), analysis(120.0f, kFirstBeat, 44100 * 20),
            true, keylock);
        deck->SetTempo(static_cast<float>(rate), 0.0f);
        int32_t slot = 0;
        if (deck->GetClipSampleSlot(slot, 0)) {
            // As the session does: a timed read announces the deck's rate.
            StreamPrefetch timed;
            timed.instrument = static_cast<uint32_t>(slot);
            timed.rate = static_cast<float>(rate);
            timed.position = 1;
            engine.Sampler().PrefetchStream(0, timed);
        }
        renderUntil(1024);
        deck->Play(master, nextBeat(now() + 4410), false, false);
        // A synced start waits for the master's next bar: the loop comes a
        // second after the deck sounds (pressed during the wait, it would
        // rightly begin a beat before the track's first click).
        renderUntil(
            master.TickToSample(deck->GetStartTick()) + 44100 + static_cast<int64_t>(beatsLater * beat), deck.get());
        beatTick = nextBeat(now() + 8820);
    }
    int64_t nextBeat(int64_t sample) const { return (master.SampleToTick(sample) / 4096 + 1) * 4096; }
    // Renders `beats` master beats from beatTick and answers the click
    // onsets in master beats from it, "(off)" after one more than 1 ms from
    // its beat.
    std::string clicksByBeat(int beats)
    {
        const int64_t from = master.TickToSample(beatTick);
        renderUntil(from + static_cast<int64_t>(beats * beat) + 2048, deck.get());
        std::string found;
        for (int64_t at : onsets(from - 2000, 0.5f)) {
            const double b = static_cast<double>(at - from) / beat;
            if (b < beats - 0.5)
                found += " " + std::to_string(std::lround(b))
                    + (std::fabs(b - std::round(b)) * beat > 44.0 ? "(off)" : "");
        }
        return found;
    }

    static constexpr int64_t kFirstBeat = 4410;
    double beat; // master beat, samples
    std::unique_ptr<DeckPlayer> deck;
    int64_t beatTick = 0;
};

} // namespace

TEST(DeckLoops, BeatLoopsStartOnTheGridAroundThePosition)
{
    LoopFixture f;
    f.placeAt(5000);
    f.deck->SetBeatLoop(f.master, 0, false, 0.5f);
    EXPECT_EQ(f.deck->GetLoopIn(), 4096);
    EXPECT_EQ(f.deck->GetLoopOut(), 6144);
    f.deck->SetBeatLoop(f.master, 0, false, 4.0f);
    EXPECT_EQ(f.deck->GetLoopIn(), 4096);
    EXPECT_EQ(f.deck->GetLoopOut(), 20480);
    EXPECT_TRUE(f.deck->IsLoopActive());
    // Beats <= 0 or NaN give the shortest loop, never a zero length.
    for (float beats : { 0.0f, -3.0f, std::nanf("") }) {
        f.deck->SetBeatLoop(f.master, 0, false, beats);
        EXPECT_EQ(f.deck->GetLoopLength(), 128) << beats;
    }
}

TEST(DeckLoops, ResizeScalesSmallAndPowerLengthsAndSnapsTheRest)
{
    LoopFixture f;
    struct Case {
        int64_t length;
        float factor;
        int64_t resized;
    };
    const Case cases[] = {
        { 12288, 2.0f, 16384 },
        { 12288, 0.5f, 8192 },
        { 128, 0.5f, 128 },
        { 131072, 2.0f, 131072 },
        { 4096, 2.0f, 8192 },
        { 4096, 0.5f, 2048 },
        { 16384, 0.5f, 8192 },
        { 40000, 3.0f, 65536 },
        { 100000, 0.5f, 65536 },
        { 4096, 0.0f, 128 },
        { 4096, 1e30f, 131072 },
    };
    for (const Case& c : cases) {
        f.deck->SetLoopRegion(true, 8192, 8192 + c.length);
        f.deck->ResizeLoop(f.master, 0, false, c.factor);
        EXPECT_EQ(f.deck->GetLoopIn(), 8192) << c.length << " x " << c.factor;
        EXPECT_EQ(f.deck->GetLoopLength(), c.resized) << c.length << " x " << c.factor;
        EXPECT_EQ(f.deck->GetLoopQuantum(), std::min<int64_t>(c.resized, 4096));
    }
    // A negative factor keeps the loop's end; NaN changes nothing.
    f.deck->SetLoopRegion(true, 8192, 16384);
    f.deck->ResizeLoop(f.master, 0, false, -0.5f);
    EXPECT_EQ(f.deck->GetLoopIn(), 12288);
    EXPECT_EQ(f.deck->GetLoopOut(), 16384);
    f.deck->ResizeLoop(f.master, 0, false, std::nanf(""));
    EXPECT_EQ(f.deck->GetLoopLength(), 4096);
}

TEST(DeckLoops, LoopsFromTwoTimesSnapAndKeepTheirAnchor)
{
    LoopFixture f;
    const int64_t from = f.deck->TicksToTime(40960);
    const int64_t to = f.deck->TicksToTime(40960 + 4915); // 1.2 beats
    f.deck->SetLoopFromTimes(f.master, 0, from, to, true);
    EXPECT_EQ(f.deck->GetLoopLength(), 8192);
    EXPECT_TRUE(f.deck->IsLoopActive());

    // 0.6 as a float lies just above 0.6: the loop start stays.
    f.deck->SetLoopRegion(true, 4096, 8192);
    f.deck->SetLoopFromTimesPow2(f.master, 0, from, to, 0.6f);
    EXPECT_EQ(f.deck->GetLoopIn(), 4096);
    EXPECT_EQ(f.deck->GetLoopLength(), 4096);
    // 0.4 and 0.5 centre the loop on the two times (43417 -> nearest beat).
    for (float anchor : { 0.4f, 0.5f }) {
        f.deck->SetLoopRegion(true, 4096, 8192);
        f.deck->SetLoopFromTimesPow2(f.master, 0, from, to, anchor);
        EXPECT_EQ(f.deck->GetLoopIn(), 40960) << anchor;
    }
    // Below 0.4 the loop keeps its end.
    f.deck->SetLoopRegion(true, 4096, 16384);
    f.deck->SetLoopFromTimesPow2(f.master, 0, from, to, 0.1f);
    EXPECT_EQ(f.deck->GetLoopOut(), 16384);
}

TEST(DeckLoops, LoopModeOffSetsTheNextLoopLengthAndReports)
{
    LoopFixture f;
    for (auto [length, next] : { std::pair<int64_t, int64_t> { 5000, 4096 }, { 6144, 8192 } }) {
        f.deck->SetLoopRegion(true, 1000, 1000 + length);
        f.collect(*f.deck);
        f.deck->EnableLoop(f.master, 0, false);
        const auto messages = f.collect(*f.deck);
        const UIMessage* loopMode = DeckFixture::find(messages, kUIMsgDeckLoopMode);
        const UIMessage* active = DeckFixture::find(messages, kUIMsgLoopActive);
        ASSERT_NE(loopMode, nullptr);
        ASSERT_NE(active, nullptr);
        bool on = true;
        EXPECT_TRUE(loopMode->getBool(zo::vekit::String("loopmode"), on));
        EXPECT_FALSE(on);
        int enable = -1;
        active->getInt(zo::vekit::String("enable"), enable);
        EXPECT_EQ(enable, 0);
        EXPECT_EQ(f.deck->GetLoopIn(), 0);
        EXPECT_EQ(f.deck->GetLoopOut(), next) << length;
    }
}

TEST(DeckLoops, ALoopRestartsItsStartInTheRenderedOutput)
{
    DeckFixture f;
    // One click per bar: only the loop can repeat it every beat.
    auto deck = f.deckWith(f.clickTrack("bar.wav", 6.0, 30.0), DeckFixture::analysis(120.0f, 0, 44100 * 6), false);
    deck->SetBeatLoop(f.master, 0, false, 1.0f);
    ASSERT_EQ(deck->GetLoopIn(), 0);
    ASSERT_EQ(deck->GetLoopOut(), 4096);
    f.renderUntil(4096);
    deck->Play(f.master, 8192, false, false);
    f.renderUntil(44100 + 3 * 22050 + 2000, deck.get());
    const std::vector<int64_t> onsets = f.onsets();
    ASSERT_EQ(onsets.size(), 4u);
    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_LE(std::llabs(onsets[i] - (44100 + static_cast<int64_t>(i) * 22050)), 1) << i;
}

TEST(DeckLoops, SlicerRetriggerWindowFollowsTheDeviceIdiom)
{
    struct Case {
        int idiom;
        bool restarts; // an earlier start 3072 samples after the first trigger
    };
    for (const Case& c :
        { Case { zo::vekit::ScreenMetrics::kTablet, false }, Case { zo::vekit::ScreenMetrics::kPhone, true } }) {
        zo::vekit::ScreenMetrics metrics;
        metrics.idiom = c.idiom;
        zo::vekit::Device::instance().setScreenSource(std::make_shared<FixedScreen>(metrics));
        LoopFixture f;
        f.deck->SetSyncMode(&f.master, 0, true, true);
        f.renderUntil(4096);
        const int64_t tick = f.master.SampleToTick(f.now()) + 1024;
        f.deck->PlaySlice(f.master, tick, f.deck->TicksToTime(16384), 0, 16384, 4, 0);
        EXPECT_TRUE(f.deck->IsSlicing());
        EXPECT_TRUE(f.deck->IsLoopActive());
        // Later on the same pad within the window: the slice continues.
        const int64_t later = tick + 600;
        f.deck->PlaySlice(f.master, later, f.deck->TicksToTime(20480), 0, 16384, 4, 0);
        int64_t position = 0;
        f.deck->GetClip(0)->GetPosition(f.master, later, position);
        EXPECT_GT(position, 0);
        // Earlier, 3072 samples after the first trigger: due on a tablet
        // (2646), a restart on a phone (3969).
        f.renderUntil(f.now() + 3072);
        const int64_t again = f.master.SampleToTick(f.now()) + 1024;
        f.deck->PlaySlice(f.master, again, f.deck->TicksToTime(12288), 0, 16384, 4, 0);
        f.deck->GetClip(0)->GetPosition(f.master, again, position);
        EXPECT_EQ(position == 0, c.restarts) << c.idiom;
        f.deck->ReleaseSlice(f.master, again + 4096);
        EXPECT_FALSE(f.deck->IsSlicing());
    }
    zo::vekit::Device::instance().setScreenSource(nullptr);
}

TEST(DeckLoops, SliceSlotModesWaitWhileTheirSlotPlays)
{
    LoopFixture f;
    f.deck->SetSliceSlotMode(0, 4);
    f.deck->SetSliceSlotMode(5, 9); // outside 0..2: nothing
    EXPECT_EQ(f.deck->GetSliceSlotMode(0), 4);
    EXPECT_EQ(f.deck->GetSliceSlotMode(5), 1);
    EXPECT_EQ(f.deck->GetSliceSlotMode(-1), 1);
    f.deck->PlaySlice(f.master, 8192, 0, 0, 4096, 1, 0);
    EXPECT_EQ(f.deck->GetClip(0)->GetSliceMode(), 4);
    f.deck->SetSliceSlotMode(0, 7);
    EXPECT_EQ(f.deck->GetSliceSlotMode(0), 4); // pending until release
    f.deck->ReleaseSlice(f.master, 12288);
    EXPECT_EQ(f.deck->GetSliceSlotMode(0), 7);
    // A slot outside 0..2 plays row 1; piece count 0 counts as one.
    f.deck->PlaySlice(f.master, 16384, 0, 0, 4096, 0, 9);
    EXPECT_EQ(f.deck->GetClip(0)->GetSliceMode(), 1);
    EXPECT_EQ(f.deck->GetClip(0)->GetSliceNotes().size(), 1u);
}

// A synced deck slowed or sped against the master, with and without key
// lock, loops two beats of a click track, pressed on a beat and between
// beats: every master beat of four passes clicks, within 1 ms, and the deck
// stays in the loop.
TEST(DeckLoops, ATwoBeatLoopClicksOnBothBeatsAtEveryRate)
{
    struct Case {
        double rate;
        bool keylock;
        int64_t press; // ticks after a master beat
    };
    const Case cases[] = { { 0.85, false, 0 }, { 0.9, false, 0 }, { 0.99, false, 0 }, { 1.067, false, 0 },
        { 0.85, true, 0 }, { 0.9, true, 0 }, { 0.99, true, 0 }, { 1.067, true, 0 }, { 0.9, false, 1500 },
        { 0.9, true, 2600 }, { 1.067, true, 1500 } };
    for (const Case& c : cases) {
        const std::string label
            = std::to_string(c.rate) + (c.keylock ? " key-locked" : "") + " pressed +" + std::to_string(c.press);
        RateLoopFixture f(c.rate, c.keylock, 120.0, 0);
        f.deck->SetBeatLoop(f.master, f.beatTick + c.press, false, 2.0f);
        EXPECT_EQ(f.clicksByBeat(8), " 0 1 2 3 4 5 6 7") << label << ": the clicks by master beat from the loop's";
        int64_t time = 0, ticks = 0;
        f.deck->GetPosition(f.master, time, ticks);
        EXPECT_TRUE(f.deck->IsLoopActive()) << label;
        EXPECT_GE(ticks, f.deck->GetLoopIn()) << label;
        EXPECT_LE(ticks, f.deck->GetLoopOut()) << label;
        EXPECT_EQ(f.deck->GetLoopLength(), 8192) << label;
    }
}

// With a click every third beat, a two-beat loop holds one click in its
// middle, one at its start, or one just at its end: the wrap plays the
// first once per pass and never lets the last through, slowed or sped.
TEST(DeckLoops, ALoopsWrapPlaysItsStartAndNothingPastItsEnd)
{
    for (double rate : { 0.85, 1.45 }) {
        for (bool keylock : { false, true }) {
            std::string placesSeen;
            for (int later = 0; later < 3; ++later) {
                RateLoopFixture f(rate, keylock, 40.0, later);
                f.deck->SetBeatLoop(f.master, f.beatTick, false, 2.0f);
                const int64_t in = f.deck->GetLoopIn();
                ASSERT_EQ(in % 4096, 0);
                // Clicks lie on the track's beats 0, 3, 6, ...
                const int64_t place = (in / 4096) % 3; // 0: at the start, 1: at the end, 2: in the middle
                if (placesSeen.find(std::to_string(place)) == std::string::npos)
                    placesSeen += std::to_string(place);
                const std::string label = std::to_string(rate) + (keylock ? " key-locked" : "") + ", loop at "
                    + std::to_string(in) + ": clicks by master beat";
                // Whether the loop's start or its middle falls on the first
                // beat depends on where the press found the deck.
                const std::string found = f.clicksByBeat(8);
                if (place == 1)
                    EXPECT_EQ(found, "") << label;
                else
                    EXPECT_TRUE(found == " 0 2 4 6" || found == " 1 3 5 7") << label << found;
            }
            EXPECT_EQ(placesSeen.size(), 3u);
        }
    }
}

TEST(DeckLoops, LoopingAtTheCurrentTickKeepsAnUnsyncedDeckOnItsBeat)
{
    // A beat loop set and halved now, then left: every click of the loop and
    // after it falls on the deck's own beat, not a voice pre-roll later per
    // restart.
    DeckFixture f;
    auto deck = f.deckWith(f.clickTrack("d.wav", 20.0, 120.0), DeckFixture::analysis(120.0f, 0, 44100 * 20), false);
    f.renderUntil(2048);
    deck->Play(f.master, 8192, false, false);
    f.renderUntil(44100 + 2 * 22050 + 5000, deck.get());
    deck->SetBeatLoop(f.master, f.master.SampleToTick(f.now()), true, 2.0f);
    f.renderUntil(f.now() + 2 * 22050, deck.get());
    deck->ResizeLoop(f.master, f.master.SampleToTick(f.now()), false, 0.5f);
    f.renderUntil(f.now() + 2 * 22050, deck.get());
    deck->EnableLoop(f.master, f.master.SampleToTick(f.now()), false);
    f.renderUntil(f.now() + 3 * 22050, deck.get());
    // The deck's own beat: its first click. Positions are kept in ticks:
    // within one (5.4 samples at 120 BPM).
    const std::vector<int64_t> clicks = f.onsets(40000);
    ASSERT_GE(clicks.size(), 8u);
    for (int64_t click : clicks) {
        const int64_t fromBeat = (click - clicks.front()) % 22050;
        EXPECT_LE(std::min(fromBeat, 22050 - fromBeat), 6) << "click at engine sample " << click;
    }
}

// A loop set ahead of the playhead waits for it; moved behind the playhead
// before it was reached (dragged back on the waveform), the loop is the one
// the deck plays from then on: the deck wraps into it at once instead of
// scheduling the passes it has missed in the past.
TEST(DeckLoops, ALoopMovedBehindThePlayheadBeforeItWasReachedPlaysAtOnce)
{
    for (bool synced : { false, true }) {
        SCOPED_TRACE(synced ? "synced" : "unsynced");
        DeckFixture f;
        auto deck
            = f.deckWith(f.clickTrack("d.wav", 20.0, 120.0), DeckFixture::analysis(120.0f, 0, 44100 * 20), synced);
        f.renderUntil(2048);
        deck->Play(f.master, f.master.SampleToTick(f.now()) + 4096, false, false);
        f.renderUntil(f.now() + 2 * 44100, deck.get());
        constexpr int64_t kSecond = 10000000; // track time units
        deck->SetLoopFromTimes(f.master, f.master.SampleToTick(f.now()), 8 * kSecond, 9 * kSecond, false);
        f.renderUntil(f.now() + 22050, deck.get());
        testing_support::LogCapture log;
        deck->SetLoopFromTimes(f.master, f.master.SampleToTick(f.now()), kSecond / 2, kSecond, false);
        const int64_t in = deck->GetLoopIn();
        const int64_t out = deck->GetLoopOut();
        ASSERT_LT(in, out);
        for (int step = 0; step < 8; ++step) {
            f.renderUntil(f.now() + 11025, deck.get());
            int64_t time = 0;
            int64_t ticks = 0;
            deck->GetPosition(f.master, time, ticks);
            EXPECT_GE(ticks, in - 64) << "step " << step;
            EXPECT_LE(ticks, out + 64) << "step " << step;
        }
        EXPECT_EQ(log.count("startTime"), 0);
    }
}
