#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DeckFixture.h"
#include "core/audio/engine/MasterTempo.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/audio/stream/StreamReadRequest.h"
#include "core/playback_players/DeckPlayer.h"

using namespace zo::kesk;

namespace {

constexpr int64_t kBeatTicks = 4096;
constexpr int64_t kFirstClick = 4410;

// A synced, key-locked deck that starts at the track's own tempo and is then
// switched to another tempo while it plays, the way the session's per-frame
// tempo switch does it: a timed read of the stretched stream from the play
// position, then, once the streamer reports it, the new rate and clock.
struct RateSwitchFixture : DeckFixture {
    RateSwitchFixture()
    {
        const std::string path = clickTrack("clicks.wav", 40.0, 120.0, kFirstClick);
        deck = deckWith(path, analysis(120.0f, kFirstClick, 40 * 44100), true, true);
        renderUntil(now() + 1024);
        deck->Play(master, nextBeatTick(now() + 4410), false, false);
        renderUntil(now() + 2 * 44100, deck.get());
    }

    int64_t nextBeatTick(int64_t sample) const
    {
        const int64_t tick = master.SampleToTick(sample);
        return (tick + kBeatTicks - 1) / kBeatTicks * kBeatTicks;
    }

    // Distance in samples of a sample from the nearest beat of the master.
    double offBeat(int64_t sample) const
    {
        const int64_t tick = master.SampleToTick(sample);
        const int64_t beat = (tick + kBeatTicks / 2) / kBeatTicks * kBeatTicks;
        return static_cast<double>(sample - master.TickToSample(beat));
    }

    void switchTo(float rate)
    {
        const float bpm = 120.0f * rate;
        int32_t slot = 0;
        ASSERT_TRUE(deck->GetClipSampleSlot(slot, 0));
        StreamPrefetch timed;
        timed.instrument = static_cast<uint32_t>(slot);
        timed.rate = rate;
        timed.tag = std::bit_cast<int32_t>(bpm);
        timed.position = static_cast<int64_t>(
            static_cast<double>(engine.Sampler().GetPlayPosition(static_cast<uint32_t>(slot), nullptr)) / rate);
        engine.Sampler().PrefetchStream(0, timed);
        // The session keeps rendering frames (about in real time) while it
        // polls the status; the switch must not come before the streamer has
        // served the stretched read, or the new rate would play silence.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            renderUntil(now() + 735, deck.get());
            StreamStatus status;
            engine.Sampler().GetStreamStatus(0, &status);
            if (!status.readsOutstanding && status.rate == rate)
                break;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << "rate " << rate << ": the streamer did not serve the stretched read within 10 s";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const int64_t at = now() + 512;
        const int64_t tick = master.SampleToTick(at);
        const BeatClock clock = master.WithBpm(at, bpm);
        deck->SetTempo(rate, bpm);
        deck->ApplyTempo(clock, MasterTempo { bpm, clock.TickToSample(tick), 1 }, tick);
        engine.Sampler().ResetStreamStatus(0);
        deck->InvalidateStreamReads();
        master = clock;
        switchedAt = at;
    }

    std::unique_ptr<DeckPlayer> deck;
    int64_t switchedAt = 0;
};

} // namespace

// After the switch the clicks keep sounding at full level, each on a beat of
// the new clock, faster and slower than the track's own tempo.
TEST(DeckKeylockRateSwitch, ClicksStayOnTheNewBeatsAtFullLevel)
{
    for (float rate : { 0.952f, 0.9167f, 120.0f / 126.0f, 1.05f, 1.1f }) {
        RateSwitchFixture f;
        float before = 0.0f;
        for (size_t i = f.output.size() - 44100; i < f.output.size(); ++i)
            before = std::max(before, std::fabs(f.output[i]));
        ASSERT_GT(before, 0.1f) << rate;
        f.switchTo(rate);
        if (testing::Test::HasFatalFailure())
            return;
        const int64_t from = f.switchedAt + 44100 / 2;
        f.renderUntil(from + 4 * 44100, f.deck.get());
        const std::vector<int64_t> found = f.onsets(from, 0.5f);
        EXPECT_GE(found.size(), static_cast<size_t>(7.0 * rate)) << rate;
        int off = 0;
        for (int64_t at : found) {
            if (std::fabs(f.offBeat(at)) > 44.0 && ++off <= 3)
                ADD_FAILURE() << "rate " << rate << ": click at " << at << " is " << f.offBeat(at)
                              << " samples off the new beat";
        }
        for (int64_t at : found) {
            float peak = 0.0f;
            for (int64_t i = at; i < at + 64 && i < static_cast<int64_t>(f.output.size()); ++i)
                peak = std::max(peak, std::fabs(f.output[static_cast<size_t>(i)]));
            EXPECT_GT(peak, before * 0.8f) << "rate " << rate << ": click at " << at;
        }
    }
}
