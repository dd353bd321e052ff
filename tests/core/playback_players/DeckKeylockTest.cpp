#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DeckFixture.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/playback_players/DeckPlayer.h"
#include "vekit/base/BeatTicks.h"

using namespace zo::kesk;

namespace {

using zo::vekit::kTicksPerBeat;
constexpr int64_t kFirstBeat = 4410; // the track's first click, in samples

double seconds(int64_t frame)
{
    return static_cast<double>(frame) / 44100.0;
}

std::function<double(int64_t)> sine(double hz, double amplitude)
{
    return [=](int64_t i) { return amplitude * std::sin(2.0 * M_PI * hz * seconds(i)); };
}

// C major (C4 E4 G4) held.
double chord(int64_t i)
{
    const double t = seconds(i);
    return 4000.0
        * (std::sin(2 * M_PI * 261.63 * t) + std::sin(2 * M_PI * 329.63 * t) + std::sin(2 * M_PI * 392.0 * t));
}

// Drums, bass and chords at 120 BPM, built as dance music is: a kick with a
// falling pitch on every beat, a noise hat and a 55 Hz bass note on every
// off-beat, and the chord held. Each bass note starts at its own phase and
// ends before the next kick, as a real bass line does. A bass tone held over
// the whole track would sum with each kick at another phase on every
// stretched beat (a stretched beat holds another number of the bass's
// cycles), so that even a perfect key lock would be up to 4 dB off the rate-1
// render around the kicks.
double fullMix(int64_t i)
{
    const double t = seconds(i);
    const double sinceBeat = std::fmod(t, 0.5);
    const double sinceOffBeat = std::fmod(t + 0.25, 0.5);
    uint32_t noise = static_cast<uint32_t>(i) * 2654435761u;
    noise ^= noise >> 15;
    noise *= 2246822519u;
    noise ^= noise >> 13;
    const double white = static_cast<double>(noise >> 8) / static_cast<double>(1u << 24) - 0.5;
    const double kick = 9000.0 * std::exp(-sinceBeat * 20.0)
        * std::sin(2 * M_PI * (50.0 + 60.0 * std::exp(-sinceBeat * 30.0)) * sinceBeat);
    // 5 ms attack, 200 ms held, 20 ms release.
    const double bassEnvelope = std::clamp(std::min(sinceOffBeat / 0.005, (0.22 - sinceOffBeat) / 0.02), 0.0, 1.0);
    const double bass = 3000.0 * bassEnvelope * std::sin(2 * M_PI * 55.0 * sinceOffBeat);
    return kick + bass + 0.6 * chord(i) + 6000.0 * std::exp(-sinceOffBeat * 60.0) * white;
}

// A synced, key-locked deck playing a 120 BPM track against a master at
// 120 x rate, the way the session and `turnova-audio-engine-run --deck --sync
// --keylock` drive it.
struct KeylockFixture : DeckFixture {
    // A click track (120 BPM from kFirstBeat) or, with music, a track of
    // music(frame) on the 16-bit scale with its first beat at frame 0.
    KeylockFixture(double rate, double seconds, const std::function<double(int64_t)>& music = {})
        : rate(static_cast<float>(rate))
    {
        master = zo::kesk::BeatClock(0, 0, static_cast<float>(120.0 * rate));
        const int64_t firstBeat = music ? 0 : kFirstBeat;
        const std::string path
            = music ? track("music.wav", seconds, music) : clickTrack("clicks.wav", seconds, 120.0, firstBeat);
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

    // A 16-bit stereo track, both channels music(frame).
    std::string track(const std::string& name, double seconds, const std::function<double(int64_t)>& music)
    {
        const auto frames = static_cast<int64_t>(seconds * 44100.0);
        std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
        for (int64_t i = 0; i < frames; ++i) {
            const auto v = static_cast<int16_t>(std::lround(std::clamp(music(i), -32767.0, 32767.0)));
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
        for (int64_t at : found) {
            if (getenv("KEYLOCK_VERBOSE"))
                printf("%s %.1f\n", what.c_str(), offBeat(at));
            EXPECT_LE(std::fabs(offBeat(at)), tolerance)
                << what << ": click at " << at << " is " << offBeat(at) << " samples off the master's beat";
        }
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
    // 36 beats: the stretcher's hop pattern repeats every 17 beats at rate 2.
    constexpr int kBeats = 36;
    for (const Case& c : cases) {
        KeylockFixture f(c.rate, kBeats * 0.5 + 3.0);
        const int64_t start = f.master.TickToSample(f.deck->GetStartTick());
        f.renderUntil(start + static_cast<int64_t>(kBeats * 22050 / c.rate), f.deck.get());
        const std::vector<int64_t> found = f.clicks(start - 2000);
        ASSERT_FALSE(found.empty()) << c.rate;
        EXPECT_LE(std::llabs(found.front() - start), static_cast<long long>(c.tolerance))
            << "rate " << c.rate << ": the first click at " << found.front() << ", the deck starts at " << start;
        const size_t count = f.expectOnBeats(start - 2000, c.tolerance, "rate " + std::to_string(c.rate));
        EXPECT_GE(count, static_cast<size_t>(kBeats - 1)) << c.rate;
    }
}

// A beat jump, a beat loop and a seek restart the stretched stream: the
// clicks after each stay on the master's beats.
TEST(DeckKeylock, BeatsStayOnTheMasterAfterAJumpALoopAndASeek)
{
    for (double rate : { 0.85, 1.067, 1.45, 2.0 }) {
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
            // The loop is pressed once the deck sounds: a synced deck waits
            // for the master's bar, and a loop set during that wait holds
            // the silence before the track's first beat.
            KeylockFixture f(rate, 30.0);
            f.renderUntil(f.master.TickToSample(f.deck->GetStartTick()) + 44100, f.deck.get());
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
        KeylockFixture f(rate, 8.0, sine(440.0, 10000.0));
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

namespace {

// Energy per frame of samples [from, to) of output, band-passed around
// centreHz (one octave wide) when centreHz > 0.
double energy(const std::vector<float>& output, double from, double to, double centreHz = 0.0)
{
    const auto begin = static_cast<size_t>(std::llround(from));
    const auto end = std::min(static_cast<size_t>(std::llround(to)), output.size());
    double b0 = 1.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    if (centreHz > 0.0) {
        const double w0 = 2.0 * M_PI * centreHz / 44100.0;
        const double alpha = std::sin(w0) / (2.0 * M_SQRT1_2);
        b0 = alpha / (1.0 + alpha);
        b2 = -b0;
        a1 = -2.0 * std::cos(w0) / (1.0 + alpha);
        a2 = (1.0 - alpha) / (1.0 + alpha);
    }
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0, sum = 0.0;
    for (size_t i = begin; i < end; ++i) {
        const double y = b0 * output[i] + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = output[i];
        y2 = y1;
        y1 = y;
        sum += y * y;
    }
    return end > begin ? sum / static_cast<double>(end - begin) : 0.0;
}

double decibels(double energy, double reference)
{
    return 10.0 * std::log10(std::max(energy, 1e-15) / std::max(reference, 1e-15));
}

} // namespace

// Key lock keeps the level of music: in every 50 ms window (after the first
// 100 ms) and in every octave band the key-locked deck sounds as loud as the
// same track at rate 1, window for window on the track's time.
TEST(DeckKeylock, MusicKeepsItsLevelPerWindowAndPerOctave)
{
    struct Source {
        const char* name;
        std::function<double(int64_t)> music;
        double windowDb; // largest difference in a 50 ms window
    };
    const Source sources[] = {
        { "sine", sine(440.0, 10000.0), 1.0 },
        { "chord", chord, 1.0 },
        { "full mix", fullMix, 1.0 },
    };
    constexpr double kSeconds = 4.0;
    constexpr double kWindow = 2205.0; // 50 ms
    constexpr double kBandDb = 1.0;
    for (const Source& source : sources) {
        KeylockFixture reference(1.0, kSeconds + 1.0, source.music);
        const auto referenceStart = static_cast<double>(reference.master.TickToSample(reference.deck->GetStartTick()));
        reference.renderUntil(
            static_cast<int64_t>(referenceStart) + static_cast<int64_t>(kSeconds * 44100) + 4410, reference.deck.get());
        for (double rate : { 0.9, 0.95, 1.05, 1.1 }) {
            const std::string label = std::string(source.name) + " at rate " + std::to_string(rate);
            KeylockFixture f(rate, kSeconds + 1.0, source.music);
            const auto start = static_cast<double>(f.master.TickToSample(f.deck->GetStartTick()));
            const double span = kSeconds * 44100.0 / rate;
            f.renderUntil(static_cast<int64_t>(start + span) + 4410, f.deck.get());
            int outside = 0;
            double worst = 0.0;
            for (double at = 4410.0; at + kWindow <= span; at += kWindow) {
                const double db = decibels(energy(f.output, start + at, start + at + kWindow),
                    energy(reference.output, referenceStart + at * rate, referenceStart + (at + kWindow) * rate));
                worst = std::fabs(db) > std::fabs(worst) ? db : worst;
                outside += std::fabs(db) > source.windowDb ? 1 : 0;
                if (getenv("KEYLOCK_VERBOSE") && std::fabs(db) > source.windowDb)
                    printf("%s window at track %.0f (%.1f ms into the beat): %.2f dB\n", label.c_str(), at * rate,
                        std::fmod(at * rate, 22050.0) / 44.1, db);
            }
            if (getenv("KEYLOCK_VERBOSE"))
                printf("%s: worst window %.2f dB\n", label.c_str(), worst);
            EXPECT_EQ(outside, 0) << label << ": worst window " << worst << " dB";
            for (double centre = 62.5; centre <= 8000.0; centre *= 2.0) {
                const double wanted
                    = energy(reference.output, referenceStart + 4410.0, referenceStart + span * rate, centre);
                if (wanted < 1e-3 * energy(reference.output, referenceStart + 4410.0, referenceStart + span * rate))
                    continue; // a band the source leaves empty
                const double db = decibels(energy(f.output, start + 4410.0 / rate, start + span, centre), wanted);
                EXPECT_LE(std::fabs(db), kBandDb) << label << ": the octave at " << centre << " Hz is " << db << " dB";
            }
        }
    }
}
