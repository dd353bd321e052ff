#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DeckFixture.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/playback_players/DeckPlayer.h"

using namespace zo::kesk;

namespace {

constexpr int64_t kTicksPerBeat = 4096;
constexpr int64_t kFirstBeat = 4410; // the track's first click, in samples

// A synced, key-locked deck playing a 120 BPM track against a master at
// 120 x rate, the way the session and `turnova-audio-engine-run --deck --sync
// --keylock` drive it.
struct KeylockFixture : DeckFixture {
    // A click track (120 BPM from kFirstBeat) or, with toneHz, a steady sine.
    KeylockFixture(double rate, double seconds, double toneHz = 0.0)
        : rate(static_cast<float>(rate))
    {
        master = zo::kesk::BeatClock(0, 0, static_cast<float>(120.0 * rate));
        const int64_t firstBeat = toneHz > 0.0 ? 0 : kFirstBeat;
        const std::string path
            = toneHz > 0.0 ? tone("tone.wav", seconds, toneHz) : clickTrack("clicks.wav", seconds, 120.0, firstBeat);
        const auto frames = static_cast<int64_t>(seconds * 44100.0);
        deck = deckWith(path, analysis(120.0f, firstBeat, frames), true, true);
        deck->SetTempo(this->rate, 0.0f);
        int32_t slot = 0;
        if (deck->GetClipSampleSlot(slot, 0)) {
            // As the session does: a timed read announces the key-locked rate.
            StreamPrefetch timed;
            timed.instrument = static_cast<uint32_t>(slot);
            timed.rate = this->rate;
            timed.position = 1;
            engine.Sampler().PrefetchStream(0, timed);
        }
        renderUntil(now() + 1024);
        startTick = nextBeatTick(now() + 4410);
        deck->Play(master, startTick, false, false);
    }

    // A 16-bit stereo sine at 10000 of full scale.
    std::string tone(const std::string& name, double seconds, double hz)
    {
        const auto frames = static_cast<int64_t>(seconds * 44100.0);
        std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
        for (int64_t i = 0; i < frames; ++i) {
            const auto v = static_cast<int16_t>(std::lround(10000.0 * std::sin(2.0 * M_PI * hz * i / 44100.0)));
            samples[static_cast<size_t>(i) * 2] = samples[static_cast<size_t>(i) * 2 + 1] = v;
        }
        const std::string path = folder / name;
        zo::kesk::WaveFile file;
        file.Create(zo::vekit::String(path), 2, false);
        file.WriteFrames(samples.data(), frames);
        return path;
    }

    int64_t nextBeatTick(int64_t sample) const
    {
        const int64_t tick = master.SampleToTick(sample);
        return (tick + kTicksPerBeat - 1) / kTicksPerBeat * kTicksPerBeat;
    }

    // Distance of a sample from the nearest master beat.
    double offBeat(int64_t sample) const
    {
        const double beat = 60.0 / master.GetBpm() * 44100.0;
        return static_cast<double>(sample) - std::round(static_cast<double>(sample) / beat) * beat;
    }

    // Click onsets from sample `from`: the first sample above half the loudest
    // after 2000 quieter ones (a stretched click's pre-echo stays below half).
    std::vector<int64_t> clicks(int64_t from) const { return onsets(from, 0.5f); }

    // Every click from `from` on lies within `tolerance` samples of a master
    // beat; answers how many there were.
    size_t expectOnBeats(int64_t from, double tolerance, const std::string& what) const
    {
        const std::vector<int64_t> found = clicks(from);
        for (int64_t at : found)
            EXPECT_LE(std::fabs(offBeat(at)), tolerance)
                << what << ": click at " << at << " is " << offBeat(at) << " samples off the master's beat";
        return found.size();
    }

    float rate;
    std::unique_ptr<DeckPlayer> deck;
    int64_t startTick = 0;
};

} // namespace

// The first click of the track sounds on the deck's first beat, and every
// later click on a master beat, at the rates DJs mix at and beyond.
TEST(DeckKeylock, SyncedBeatsLandOnTheMastersBeatsFromTheFirstClick)
{
    struct Case {
        double rate;
        double tolerance; // samples
    };
    // 44 samples = 1 ms.
    const Case cases[] = { { 0.85, 44 }, { 0.914, 44 }, { 0.96, 44 }, { 1.0, 44 }, { 1.042, 44 }, { 1.067, 44 },
        { 1.1, 44 }, { 1.45, 44 }, { 2.0, 44 } };
    for (const Case& c : cases) {
        KeylockFixture f(c.rate, 8.0);
        const int64_t start = f.master.TickToSample(f.deck->GetStartTick());
        f.renderUntil(start + 3 * 44100, f.deck.get());
        const std::vector<int64_t> found = f.clicks(start - 2000);
        ASSERT_FALSE(found.empty()) << c.rate;
        EXPECT_LE(std::llabs(found.front() - start), static_cast<long long>(c.tolerance))
            << "rate " << c.rate << ": the first click at " << found.front() << ", the deck starts at " << start;
        const size_t count = f.expectOnBeats(start - 2000, c.tolerance, "rate " + std::to_string(c.rate));
        EXPECT_GE(count, static_cast<size_t>(5.5 * c.rate)) << c.rate;
    }
}

// A beat jump, a beat loop and a seek restart the stretched stream: the
// clicks after each stay on the master's beats.
TEST(DeckKeylock, BeatsStayOnTheMasterAfterAJumpALoopAndASeek)
{
    for (double rate : { 1.067, 1.45 }) {
        const std::string label = std::to_string(rate);
        const double tolerance = 44.0; // 1 ms, as in the table above
        {
            KeylockFixture f(rate, 30.0);
            f.renderUntil(f.master.TickToSample(f.startTick) + 44100, f.deck.get());
            const int64_t at = f.nextBeatTick(f.now() + 8820);
            f.deck->PrepareJump(f.master, at, 8, kTicksPerBeat);
            int64_t time = 0;
            f.deck->ExecuteJump(f.master, at, time);
            const int64_t from = f.master.TickToSample(at) - 2000;
            f.renderUntil(from + 3 * 44100, f.deck.get());
            EXPECT_GE(f.expectOnBeats(from, tolerance, label + " after a beat jump"), 5u);
        }
        {
            KeylockFixture f(rate, 30.0);
            f.renderUntil(f.master.TickToSample(f.startTick) + 44100, f.deck.get());
            const int64_t at = f.nextBeatTick(f.now() + 8820);
            f.deck->SetBeatLoop(f.master, at, false, 2.0f);
            const int64_t from = f.master.TickToSample(at) - 2000;
            f.renderUntil(from + 3 * 44100, f.deck.get());
            EXPECT_GE(f.expectOnBeats(from, tolerance, label + " in a loop"), 5u);
        }
        {
            KeylockFixture f(rate, 30.0);
            f.renderUntil(f.master.TickToSample(f.startTick) + 44100, f.deck.get());
            // A seek: the position moves on 20 s of track time; the deck
            // plays on from there on the next beat.
            f.deck->SetPosition(200000000);
            const int64_t at = f.nextBeatTick(f.now() + 8820);
            f.deck->Play(f.master, at, false, false);
            const int64_t from = f.master.TickToSample(at) - 2000;
            f.renderUntil(from + 3 * 44100, f.deck.get());
            EXPECT_GE(f.expectOnBeats(from, tolerance, label + " after a seek"), 5u);
        }
    }
}

// A steady tone through a key-locked deck keeps its level (no dips where the
// stretcher resets its phases) and its pitch.
TEST(DeckKeylock, ASteadyToneKeepsItsLevelAndPitch)
{
    for (double rate : { 0.9, 0.95, 1.05, 1.1 }) {
        KeylockFixture f(rate, 8.0, 440.0);
        const int64_t start = f.master.TickToSample(f.deck->GetStartTick());
        f.renderUntil(start + static_cast<int64_t>(7.0 * 44100 / rate), f.deck.get());
        // 10 ms windows from 100 ms after the start.
        constexpr int64_t kWindow = 441;
        std::vector<double> levels;
        for (int64_t at = start + 4410; at + kWindow <= static_cast<int64_t>(f.output.size()); at += kWindow) {
            double sum = 0.0;
            for (int64_t i = at; i < at + kWindow; ++i)
                sum += static_cast<double>(f.output[static_cast<size_t>(i)]) * f.output[static_cast<size_t>(i)];
            levels.push_back(std::sqrt(sum / kWindow));
        }
        ASSERT_GT(levels.size(), 300u) << rate;
        std::vector<double> sorted = levels;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        ASSERT_GT(median, 0.05) << rate;
        int outside = 0;
        for (size_t k = 0; k < levels.size(); ++k) {
            const double db = 20.0 * std::log10(std::max(levels[k], 1e-9) / median);
            if (std::fabs(db) > 1.0 && ++outside <= 3)
                ADD_FAILURE() << "rate " << rate << ": " << db << " dB at sample " << start + 4410 + k * kWindow;
        }
        EXPECT_EQ(outside, 0) << rate;

        // Pitch: rising zero crossings over the same span.
        std::vector<int64_t> rising;
        for (size_t i = static_cast<size_t>(start + 4410); i + 1 < f.output.size(); ++i) {
            if (f.output[i] <= 0.0f && f.output[i + 1] > 0.0f)
                rising.push_back(static_cast<int64_t>(i));
        }
        ASSERT_GT(rising.size(), 100u) << rate;
        const double hz
            = static_cast<double>(rising.size() - 1) * 44100.0 / static_cast<double>(rising.back() - rising.front());
        EXPECT_NEAR(hz, 440.0, 1.0) << rate;
    }
}
