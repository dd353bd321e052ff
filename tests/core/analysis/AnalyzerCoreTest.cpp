#include "core/analysis/AnalyzerCore.h"
#include "core/analysis/AnalyzerEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using daz::dsp::AnalyzerCore;
using daz::dsp::Transient;

namespace {

constexpr double kRate = 22050.0;

// Noise bursts at the given onsets (seconds), all alike (the same noise,
// from noiseSeed): a 30 ms linear attack, then a fast exponential decay into
// digital silence.
std::vector<float> bursts(double seconds, const std::vector<double>& onsets, uint32_t noiseSeed = 12345)
{
    std::vector<float> x(static_cast<size_t>(seconds * kRate), 0.0f);
    for (double onset : onsets) {
        uint32_t seed = noiseSeed;
        const size_t start = static_cast<size_t>(onset * kRate);
        const size_t attack = static_cast<size_t>(0.030 * kRate);
        const size_t length = static_cast<size_t>(0.150 * kRate);
        for (size_t i = 0; i < length && start + i < x.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = float(seed >> 8) / float(1 << 24) * 2.0f - 1.0f;
            const double envelope = i < attack ? double(i) / attack : std::exp(-double(i - attack) / (0.015 * kRate));
            x[start + i] = float(0.5 * envelope) * noise;
        }
    }
    return x;
}

// The sound of one kick: a sine falling to 50 Hz from 50 Hz + sweepHz
// (falling with time constant sweepSeconds) under a decay of decaySeconds,
// lengthSeconds long.
struct KickShape {
    double sweepHz;
    double sweepSeconds;
    double decaySeconds;
    double lengthSeconds;
};

// Kicks of the given shape at the given onsets (seconds), each starting at
// phase 0 on its onset.
std::vector<float> kicksOfShape(double seconds, const std::vector<double>& onsets, const KickShape& shape)
{
    std::vector<float> x(static_cast<size_t>(seconds * kRate), 0.0f);
    for (double onset : onsets) {
        const size_t start = static_cast<size_t>(std::llround(onset * kRate));
        double phase = 0.0;
        for (size_t i = 0; i < static_cast<size_t>(shape.lengthSeconds * kRate) && start + i < x.size(); ++i) {
            const double t = double(i) / kRate;
            phase += 2.0 * M_PI * (50.0 + shape.sweepHz * std::exp(-t / shape.sweepSeconds)) / kRate;
            x[start + i] += float(0.8 * std::exp(-t / shape.decaySeconds) * std::sin(phase));
        }
    }
    return x;
}

// Four-on-the-floor kicks at the given onsets (seconds): a sine falling from
// 150 Hz to 50 Hz under a 120 ms decay, starting at phase 0 on its onset.
// noiseDb < 0 adds white noise that many dB below the kicks' RMS level.
std::vector<float> kicks(double seconds, const std::vector<double>& onsets, double noiseDb = 0.0)
{
    std::vector<float> x = kicksOfShape(seconds, onsets, { 100.0, 0.03, 0.12, 0.35 });
    if (noiseDb < 0.0) {
        double energy = 0.0;
        for (float v : x)
            energy += double(v) * v;
        // Uniform noise in [-a, a] has RMS a / sqrt(3).
        const double amplitude = std::sqrt(energy / double(x.size())) * std::pow(10.0, noiseDb / 20.0) * std::sqrt(3.0);
        uint32_t seed = 7;
        for (float& v : x) {
            seed = seed * 1664525u + 1013904223u;
            v += float(amplitude * (double(seed >> 8) / double(1 << 24) * 2.0 - 1.0));
        }
    }
    return x;
}

// A full mix over the kicks at the given onsets: a snare (noise, 5 ms attack,
// 90 ms decay) on every second beat and a closed hat (differenced noise,
// 25 ms decay) on every eighth note, from one noise of the given seed.
std::vector<float> fullMix(double seconds, const std::vector<double>& onsets, double noiseDb, uint32_t seed)
{
    std::vector<float> x = kicks(seconds, onsets, noiseDb);
    const double period = onsets.size() > 1 ? onsets[1] - onsets[0] : 0.5;
    for (size_t beat = 0; beat < onsets.size(); ++beat) {
        for (int half = 0; half < 2; ++half) {
            const size_t start = static_cast<size_t>(std::llround((onsets[beat] + half * period / 2.0) * kRate));
            const bool snare = half == 0 && beat % 2 == 1;
            float previous = 0.0f;
            for (size_t i = 0; i < static_cast<size_t>(0.25 * kRate) && start + i < x.size(); ++i) {
                seed = seed * 1664525u + 1013904223u;
                const float noise = float(seed >> 8) / float(1 << 24) * 2.0f - 1.0f;
                const double t = double(i) / kRate;
                if (snare) {
                    const double envelope = std::min(t / 0.005, 1.0) * std::exp(-t / 0.09);
                    x[start + i] += float(0.45 * envelope) * noise;
                }
                x[start + i] += float(0.12 * std::exp(-t / 0.025)) * (noise - previous);
                previous = noise;
            }
        }
    }
    return x;
}

std::vector<double> beatOnsets(double first, double period, double end)
{
    std::vector<double> onsets;
    for (double t = first; t < end; t += period)
        onsets.push_back(t);
    return onsets;
}

void feed(AnalyzerCore& core, const std::vector<float>& x, size_t chunk)
{
    for (size_t at = 0; at < x.size(); at += chunk)
        core.process(x.data() + at, static_cast<uint32_t>(std::min(chunk, x.size() - at)));
}

uint64_t framesAt44k(const std::vector<float>& x)
{
    return uint64_t(x.size()) * 2;
}

void expectWellFormed(const std::vector<Transient>& list)
{
    ASSERT_FALSE(list.empty());
    float largest = 0.0f;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(list[i - 1].position, list[i].position) << i;
        }
        EXPECT_GT(list[i].strength, 0.0f) << i;
        EXPECT_LE(list[i].strength, 1.0f) << i;
        EXPECT_GE(list[i].lowRise, 0.0f) << i;
        largest = std::max(largest, list[i].strength);
    }
    EXPECT_EQ(largest, 1.0f);
}

// One transient per burst, each within 0.1 s of its burst's onset.
void expectOnePerBurst(const std::vector<Transient>& list, const std::vector<double>& onsets)
{
    ASSERT_EQ(list.size(), onsets.size());
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_NEAR(list[i].position, onsets[i], 0.1) << "burst " << i;
}

} // namespace

TEST(AnalyzerCore, ShortInputAndSilenceGiveNoTransient)
{
    struct Case {
        const char* name;
        std::vector<float> samples;
    };
    std::vector<float> click(3 * 22016, 0.0f);
    click[22016 + 11000] = 1.0f; // both of its coarse values fall in block 1
    const Case cases[] = {
        { "511 samples of noise", std::vector<float>(bursts(511.0 / kRate, { 0.0 })) },
        { "digital silence", std::vector<float>(5 * 22050, 0.0f) },
        { "one click", click },
        { "nothing", {} },
    };
    for (const Case& c : cases) {
        AnalyzerCore core;
        core.configure(framesAt44k(c.samples), true, true, true);
        feed(core, c.samples, 1000);
        EXPECT_TRUE(core.transients().empty()) << c.name;
    }
    AnalyzerCore shortCore;
    const std::vector<float> x(511, 0.5f);
    shortCore.configure(1022, true, true, true);
    shortCore.process(x.data(), 511);
    EXPECT_EQ(shortCore.engine().hopCount(), 0u);
}

TEST(AnalyzerCore, BurstsAt120BpmGiveOneTransientEach)
{
    const std::vector<double> onsets = beatOnsets(0.5, 0.5, 9.8);
    const std::vector<float> x = bursts(10.0, onsets);
    AnalyzerCore core;
    core.configure(framesAt44k(x), true, true, true);
    feed(core, x, 4096);
    const std::vector<Transient>& list = core.transients();
    expectWellFormed(list);
    expectOnePerBurst(list, onsets);
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_NEAR(list[i].position - list[i - 1].position, 0.5, 0.025) << i;
}

// 3.3 s is 1136 hops: the burst at 3.0 s lies in the incomplete last block.
TEST(AnalyzerCore, IncompleteLastBlockIsPicked)
{
    const std::vector<double> onsets = beatOnsets(0.5, 0.5, 3.1);
    const std::vector<float> x = bursts(3.3, onsets);
    AnalyzerCore core;
    core.configure(framesAt44k(x), true, false, false);
    feed(core, x, 777);
    ASSERT_NE(core.engine().hopCount() % 344, 0u);
    const std::vector<Transient>& list = core.transients();
    expectWellFormed(list);
    expectOnePerBurst(list, onsets);
    EXPECT_GT(list.back().position, 2.9955); // past the last complete block
}

TEST(AnalyzerCore, FinalisesOnce)
{
    const std::vector<double> onsets = beatOnsets(0.5, 0.5, 3.0);
    const std::vector<float> x = bursts(3.0, onsets);
    AnalyzerCore core;
    core.configure(framesAt44k(x) * 2, true, true, true);
    feed(core, x, 4096);
    const std::vector<Transient> first = core.transients();
    const daz::dsp::TimbreFeatures model = core.timbreFeatures();
    ASSERT_FALSE(first.empty());

    // More audio after finalisation changes neither the list nor the model.
    feed(core, bursts(3.0, beatOnsets(0.25, 0.5, 3.0)), 4096);
    const std::vector<Transient>& second = core.transients();
    EXPECT_EQ(&second, &core.transients());
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(second[i].position, first[i].position);
        EXPECT_EQ(second[i].strength, first[i].strength);
        EXPECT_EQ(second[i].lowRise, first[i].lowRise);
    }
    EXPECT_EQ(core.timbreFeatures().covariance, model.covariance);
}

TEST(AnalyzerCore, TransientsOffComputesNoTransientsOrTimbreRows)
{
    const std::vector<float> x = bursts(4.0, beatOnsets(0.5, 0.5, 3.8));
    AnalyzerCore core;
    core.configure(framesAt44k(x), false, true, true);
    feed(core, x, 4096);
    EXPECT_TRUE(core.transients().empty());
    EXPECT_EQ(core.engine().timbre().rowsComputed(), 0u);
    EXPECT_EQ(core.timbreFeatures().mean, daz::dsp::TimbreFeatures().mean);
    EXPECT_GT(core.engine().loudnessMeter().frames().size(), 10u);
    EXPECT_NE(core.loudness(), 0.0f);
}

// Loudness and transients do not depend on how the stream is cut into buffers.
TEST(AnalyzerCore, ResultsIndependentOfBufferSizes)
{
    const std::vector<float> x = bursts(4.0, beatOnsets(0.3, 0.5, 3.8));
    AnalyzerCore reference;
    reference.configure(framesAt44k(x), true, true, true);
    feed(reference, x, x.size());
    const float loudness = reference.loudness();
    EXPECT_GT(loudness, 0.0f);
    const std::vector<Transient> list = reference.transients();

    for (size_t chunk : { size_t(1), size_t(37), size_t(512), size_t(4096) }) {
        AnalyzerCore core;
        core.configure(framesAt44k(x), true, true, true);
        feed(core, x, chunk);
        EXPECT_EQ(core.loudness(), loudness) << chunk;
        ASSERT_EQ(core.transients().size(), list.size()) << chunk;
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(core.transients()[i].position, list[i].position);
    }
}

// Non-finite samples count as silence: a NaN inside a burst track changes
// nothing but that sample.
TEST(AnalyzerCore, NonFiniteSamplesCountAsSilence)
{
    const std::vector<double> onsets = beatOnsets(0.5, 0.5, 3.8);
    std::vector<float> x = bursts(4.0, onsets);
    std::vector<float> damaged = x;
    for (size_t i = 30000; i < 30100; ++i) {
        x[i] = 0.0f;
        damaged[i] = i % 2 ? std::nanf("") : -INFINITY;
    }
    AnalyzerCore clean, core;
    clean.configure(framesAt44k(x), true, true, true);
    core.configure(framesAt44k(x), true, true, true);
    feed(clean, x, 4096);
    feed(core, damaged, 4096);
    EXPECT_EQ(core.loudness(), clean.loudness());
    EXPECT_TRUE(std::isfinite(core.loudness()));
    ASSERT_EQ(core.transients().size(), clean.transients().size());
    EXPECT_EQ(core.timbreFeatures().mean, clean.timbreFeatures().mean);
}

// Bursts every 0.5 s starting at every phase of an analysis block (22016
// samples), so that bursts fall on every part of a block, its last hops and
// its first hops included: every gap between transients stays 0.5 s.
// Each phase with one of several noises, taken in turn: the bursts of one
// file are identical, so where they are found must not depend on the noise
// drawn.
TEST(AnalyzerCore, BurstGapsHoldAtEveryBlockPhase)
{
    constexpr double blockSeconds = 22016.0 / kRate;
    const uint32_t seeds[] = { 12345u, 1u, 7u, 2026u, 99991u };
    for (int step = 0; step < 100; ++step) {
        const uint32_t seed = seeds[step % 5];
        const double phase = step / 100.0;
        const std::vector<double> onsets = beatOnsets((1.0 + phase) * blockSeconds, 0.5, 3.0);
        const std::vector<float> x = bursts(3.2, onsets, seed);
        AnalyzerCore core;
        core.configure(framesAt44k(x), true, false, false);
        feed(core, x, 4096);
        // The peak picker also keeps near-zero maxima in a burst's decaying
        // tail (strength around 1e-5); the beat tracker weighs them by strength.
        std::vector<Transient> list;
        std::copy_if(core.transients().begin(), core.transients().end(), std::back_inserter(list),
            [](const Transient& t) { return t.strength >= 0.01f; });
        ASSERT_EQ(list.size(), onsets.size()) << "seed " << seed << " phase " << phase;
        for (size_t i = 1; i < list.size(); ++i)
            EXPECT_NEAR(list[i].position - list[i - 1].position, 0.5, 0.010)
                << "seed " << seed << " phase " << phase << " gap " << i;
    }
}

// Kick tracks at tempos whose beats drift across the block edges: at least
// 98 % of the kicks have a transient within 10 ms of their onset.
TEST(AnalyzerCore, FindsKicksOnTime)
{
    struct Case {
        double bpm;
        double first; // seconds; puts the first kick near a block end
        double noiseDb;
    };
    const Case cases[] = { { 128.0, 0.95, 0.0 }, { 174.0, 0.95, -20.0 }, { 128.0, 1.9, -20.0 } };
    for (const Case& c : cases) {
        const std::vector<double> onsets = beatOnsets(c.first, 60.0 / c.bpm, 19.6);
        const std::vector<float> x = kicks(20.0, onsets, c.noiseDb);
        AnalyzerCore core;
        core.configure(framesAt44k(x), true, false, false);
        feed(core, x, 4096);
        const std::vector<Transient>& list = core.transients();
        size_t found = 0;
        for (double onset : onsets) {
            const bool hit = std::any_of(list.begin(), list.end(),
                [onset](const Transient& t) { return std::fabs(t.position - onset) <= 0.010; });
            found += hit ? 1 : 0;
        }
        EXPECT_GE(double(found), 0.98 * double(onsets.size())) << c.bpm << " BPM, " << found << " of " << onsets.size();
    }
}

// The same on a full mix (snare on every second beat, hats on the eighths)
// at 174 BPM, with and without noise, over several noises.
TEST(AnalyzerCore, FindsKicksOnTimeInAFullMix)
{
    for (const double noiseDb : { 0.0, -20.0 }) {
        for (const uint32_t seed : { 1u, 7u, 12345u }) {
            const std::vector<double> onsets = beatOnsets(0.95, 60.0 / 174.0, 19.6);
            const std::vector<float> x = fullMix(20.0, onsets, noiseDb, seed);
            AnalyzerCore core;
            core.configure(framesAt44k(x), true, false, false);
            feed(core, x, 4096);
            const std::vector<Transient>& list = core.transients();
            size_t found = 0;
            for (double onset : onsets) {
                const bool hit = std::any_of(list.begin(), list.end(),
                    [onset](const Transient& t) { return std::fabs(t.position - onset) <= 0.010; });
                found += hit ? 1 : 0;
            }
            EXPECT_GE(double(found), 0.98 * double(onsets.size()))
                << "noise " << noiseDb << " dB, seed " << seed << ": " << found << " of " << onsets.size();
        }
    }
}

namespace {

// Tight kicks at the given onsets (seconds): a sine falling from 110 Hz to
// 50 Hz within 10 ms under a 40 ms decay.
std::vector<float> tightKicks(double seconds, const std::vector<double>& onsets)
{
    return kicksOfShape(seconds, onsets, { 60.0, 0.01, 0.04, 0.25 });
}

// Adds a held bass note at each onset (seconds): 55 Hz with its octave, a
// 5 ms attack, held for holdSeconds, then a 20 ms release.
void addBassNotes(std::vector<float>& x, const std::vector<double>& onsets, double holdSeconds)
{
    for (double onset : onsets) {
        const size_t start = static_cast<size_t>(std::llround(onset * kRate));
        const size_t length = static_cast<size_t>((holdSeconds + 0.02) * kRate);
        for (size_t i = 0; i < length && start + i < x.size(); ++i) {
            const double t = double(i) / kRate;
            const double envelope = std::min(t / 0.005, 1.0) * std::clamp((holdSeconds + 0.02 - t) / 0.02, 0.0, 1.0);
            x[start + i]
                += float(envelope * (0.5 * std::sin(2.0 * M_PI * 55.0 * t) + 0.25 * std::sin(2.0 * M_PI * 110.0 * t)));
        }
    }
}

// Adds a burst of differenced noise (almost nothing in the low band) at each
// onset (seconds): the given peak amplitude, exponential decay and length.
void addNoiseBursts(std::vector<float>& x, const std::vector<double>& onsets, double amplitude, double decaySeconds,
    double lengthSeconds, uint32_t seed)
{
    for (double onset : onsets) {
        const size_t start = static_cast<size_t>(std::llround(onset * kRate));
        float previous = 0.0f;
        for (size_t i = 0; i < static_cast<size_t>(lengthSeconds * kRate) && start + i < x.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = float(seed >> 8) / float(1 << 24) * 2.0f - 1.0f;
            x[start + i] += float(amplitude * std::exp(-double(i) / kRate / decaySeconds)) * (noise - previous);
            previous = noise;
        }
    }
}

// Adds a closed hat (a 25 ms decay) at each onset (seconds).
void addHats(std::vector<float>& x, const std::vector<double>& onsets)
{
    addNoiseBursts(x, onsets, 0.5, 0.025, 0.15, 99);
}

// The median offset (seconds) of each onset's nearest transient from it.
double medianOffset(const std::vector<Transient>& list, const std::vector<double>& onsets)
{
    std::vector<double> offsets;
    for (double onset : onsets) {
        const auto nearest
            = std::min_element(list.begin(), list.end(), [onset](const Transient& a, const Transient& b) {
                  return std::fabs(a.position - onset) < std::fabs(b.position - onset);
              });
        if (nearest != list.end())
            offsets.push_back(nearest->position - onset);
    }
    if (offsets.empty())
        return 1.0;
    std::nth_element(offsets.begin(), offsets.begin() + offsets.size() / 2, offsets.end());
    return offsets[offsets.size() / 2];
}

// Sounds that start at full strength are timed at their first sample, not
// at the centre of the first frame that hears them (the attack lies late in
// that frame: timed at its centre, kicks came 6 ms early and the grid with
// them). Onsets a third of a hop off the hop grid, so the timing is not
// the hops' chance.
TEST(AnalyzerCore, TimesSharpAttacksAtTheirFirstSample)
{
    const std::vector<double> onsets = beatOnsets(0.5 + 21.0 / kRate, 0.5, 19.6);
    std::vector<float> hats(static_cast<size_t>(20.0 * kRate), 0.0f);
    addHats(hats, onsets);
    const std::vector<std::pair<const char*, std::vector<float>>> cases
        = { { "kicks", kicks(20.0, onsets) }, { "tight kicks", tightKicks(20.0, onsets) }, { "hats", hats } };
    for (const auto& [name, x] : cases) {
        AnalyzerCore core;
        core.configure(framesAt44k(x), true, false, false);
        feed(core, x, 4096);
        EXPECT_NEAR(medianOffset(core.transients(), onsets), 0.0, 0.002) << name;
    }
}

// The mean of one measure (lowFall by default) of the transients within
// 10 ms of the onsets, and how many there were.
std::pair<double, size_t> meanNear(const std::vector<Transient>& list, const std::vector<double>& onsets,
    float Transient::*measure = &Transient::lowFall)
{
    double sum = 0.0;
    size_t count = 0;
    for (const Transient& t : list) {
        const bool near = std::any_of(
            onsets.begin(), onsets.end(), [&t](double onset) { return std::fabs(t.position - onset) <= 0.010; });
        if (near) {
            sum += t.*measure;
            ++count;
        }
    }
    return { count > 0 ? sum / double(count) : 0.0, count };
}

// Adds a beater's click at each onset (seconds): a noise burst dying within
// 3 ms.
void addClicks(std::vector<float>& x, const std::vector<double>& onsets)
{
    addNoiseBursts(x, onsets, 0.3, 0.003, 0.02, 5);
}

} // namespace

// What tells a kick from a bass note: the kick's low band dies out within a
// tenth of a second, a bass note's holds; and a hat in a kick's decaying
// tail does not make the tail's fall its own.
TEST(AnalyzerCore, TheLowBandFallsAfterKicksNotAfterHeldBassOrHats)
{
    const double period = 0.5;
    const std::vector<double> beats = beatOnsets(0.95, period, 19.6);
    std::vector<double> offBeats;
    std::vector<double> sixteenthsAfter;
    for (double b : beats) {
        offBeats.push_back(b + period / 2.0);
        sixteenthsAfter.push_back(b + period / 4.0);
    }

    std::vector<float> withBass = tightKicks(20.0, beats);
    addBassNotes(withBass, offBeats, 0.2);
    // A hat a sixteenth after each kick, in its decaying tail.
    std::vector<float> withHats = tightKicks(20.0, beats);
    addHats(withHats, sixteenthsAfter);

    for (const auto& [name, x, others, othersCeiling] : { std::tuple("held bass", withBass, offBeats, 0.5),
             std::tuple("hats in the kicks' tails", withHats, sixteenthsAfter, 0.0) }) {
        AnalyzerCore core;
        core.configure(framesAt44k(x), true, false, false);
        feed(core, x, 4096);
        const auto [kickFall, kickCount] = meanNear(core.transients(), beats);
        const auto [otherFall, otherCount] = meanNear(core.transients(), others);
        ASSERT_GE(kickCount, beats.size() * 9 / 10) << name;
        ASSERT_GE(otherCount, others.size() * 3 / 4) << name;
        EXPECT_GT(kickFall, 0.3) << name;
        EXPECT_LE(otherFall, othersCeiling * kickFall)
            << name << ": their fall " << otherFall << " against the kicks' " << kickFall;
    }
}

// What tells a kick from a short bass note that dies out as fast: the
// kick's click reaches the top band, the bass note's attack does not.
TEST(AnalyzerCore, AKicksClickRaisesTheTopBandAShortBassNoteDoesNot)
{
    const double period = 0.5;
    const std::vector<double> beats = beatOnsets(0.95, period, 19.6);
    std::vector<double> offBeats;
    for (double b : beats)
        offBeats.push_back(b + period / 2.0);
    std::vector<float> x = tightKicks(20.0, beats);
    addClicks(x, beats);
    addBassNotes(x, offBeats, 0.06);
    AnalyzerCore core;
    core.configure(framesAt44k(x), true, false, false);
    feed(core, x, 4096);
    const auto [kickRise, kickCount] = meanNear(core.transients(), beats, &Transient::highRise);
    const auto [bassRise, bassCount] = meanNear(core.transients(), offBeats, &Transient::highRise);
    ASSERT_GE(kickCount, beats.size() * 9 / 10);
    ASSERT_GE(bassCount, offBeats.size() * 3 / 4);
    EXPECT_GT(kickRise, 0.05);
    EXPECT_LE(bassRise, 0.25 * kickRise) << "the bass notes' rise " << bassRise << " against the kicks' " << kickRise;
}

namespace {

// Adds a bass line of sixteenth notes (seconds apart, from first until last
// or the end): a sawtooth at hz with its harmonics up to 3 kHz, each note
// with a 5 ms attack and held to the next.
void addSixteenthBass(std::vector<float>& x, double first, double last, double sixteenth, double hz, double amplitude)
{
    const int harmonics = static_cast<int>(3000.0 / hz);
    const size_t end = std::min(x.size(), static_cast<size_t>(last * kRate));
    for (size_t i = static_cast<size_t>(first * kRate); i < end; ++i) {
        const double t = double(i) / kRate - first;
        const double intoNote = std::fmod(t, sixteenth);
        double saw = 0.0;
        for (int h = 1; h <= harmonics; ++h)
            saw += std::sin(2.0 * M_PI * hz * h * t) / h;
        x[i] += float(amplitude * std::min(intoNote / 0.005, 1.0) * saw);
    }
}

} // namespace

// A low note whose period is near the frame's length makes the spectrum rise
// once per period, between the kicks about half as much as a kick: a kick
// under a sixteenth bass is timed at its own attack, not at the bass's rise
// before it (timed there, most kicks came 35-40 ms early and the grid with
// them).
TEST(AnalyzerCore, TimesKicksUnderASixteenthBassAtTheirAttack)
{
    const double period = 60.0 / 138.0;
    const std::vector<double> beats = beatOnsets(0.5 + 21.0 / kRate, period, 19.6);
    for (const double hz : { 55.0, 61.7 }) {
        std::vector<float> x = tightKicks(20.0, beats);
        addClicks(x, beats);
        addSixteenthBass(x, 0.3, 20.0, period / 4.0, hz, 0.04);
        AnalyzerCore core;
        core.configure(framesAt44k(x), true, false, false);
        feed(core, x, 4096);
        EXPECT_NEAR(medianOffset(core.transients(), beats), 0.0, 0.010) << hz << " Hz";
        const size_t early = std::count_if(beats.begin(), beats.end(),
            [&core](double beat) { return medianOffset(core.transients(), { beat }) < -0.010; });
        EXPECT_LE(early, beats.size() / 2) << hz << " Hz: " << early << " of " << beats.size() << " kicks early";
    }
}

// A single note struck just before each kick is a sound of its own, not a
// low note's periodic rise: the onset stays at the note's attack, as every
// alike pair is timed, though the kick's click follows it.
TEST(AnalyzerCore, ANoteStruckJustBeforeAKickKeepsTheOnset)
{
    const double period = 0.5;
    const std::vector<double> beats = beatOnsets(0.95, period, 19.6);
    for (const double lead : { 0.015, 0.021 }) {
        std::vector<double> notes;
        for (double b : beats)
            notes.push_back(b - lead);
        std::vector<float> x = tightKicks(20.0, beats);
        addClicks(x, beats);
        addBassNotes(x, notes, 0.3);
        AnalyzerCore core;
        core.configure(framesAt44k(x), true, false, false);
        feed(core, x, 4096);
        EXPECT_NEAR(medianOffset(core.transients(), notes), 0.0, 0.003) << lead * 1000.0 << " ms before the kick";
    }
}

// Only where a low note lies under the drums throughout are their onsets
// moved: a bass line under a few kicks lines its rises up with them by
// chance, and moving those few onsets only stirred decisions weighed on the
// whole track (bar 1 a beat off, a grid half a beat off), so every onset
// stays at its first rise.
TEST(AnalyzerCore, ALowNoteUnderAFewKicksMovesNoOnset)
{
    const double period = 60.0 / 138.0;
    const std::vector<double> beats = beatOnsets(0.5 + 21.0 / kRate, period, 19.6);
    const double bassEnd = 2.0;
    std::vector<float> x = tightKicks(20.0, beats);
    addClicks(x, beats);
    addSixteenthBass(x, 0.3, bassEnd, period / 4.0, 55.0, 0.04);
    AnalyzerCore core;
    core.configure(framesAt44k(x), true, false, false);
    feed(core, x, 4096);
    std::vector<double> underTheBass;
    std::copy_if(beats.begin(), beats.end(), std::back_inserter(underTheBass), [&](double b) { return b < bassEnd; });
    ASSERT_GE(underTheBass.size(), 3u);
    EXPECT_LT(medianOffset(core.transients(), underTheBass), -0.010);
    std::vector<double> clear(beats.begin() + static_cast<std::ptrdiff_t>(underTheBass.size()), beats.end());
    EXPECT_NEAR(medianOffset(core.transients(), clear), 0.0, 0.002);
}
