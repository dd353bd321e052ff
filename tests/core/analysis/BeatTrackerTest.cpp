#include <boost/math/policies/error_handling.hpp>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/analysis/BeatTracker.h"

using daz::dsp::BeatTracker;
using daz::dsp::HarmonicChange;
using daz::dsp::Transient;

namespace {

struct ClickTrack {
    float bpm;
    float seconds;
    double firstClick; // the first click is accented (a downbeat)
    double jitter; // seconds, uniform +-
    double dropEvery; // drop every n-th unaccented click; 0 keeps all
};

// Clicks on every beat, every fourth accented by a larger strength and rise.
std::vector<Transient> clicks(const ClickTrack& track, unsigned seed = 7)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-track.jitter, track.jitter);
    std::vector<Transient> list;
    const double period = 60.0 / track.bpm;
    for (int k = 0;; ++k) {
        const double at = track.firstClick + k * period + jitter(random);
        if (at >= track.seconds)
            break;
        const bool accent = k % 4 == 0;
        if (!accent && track.dropEvery > 0 && k % static_cast<int>(track.dropEvery) == 1)
            continue;
        list.push_back({ std::max(at, 0.0), accent ? 1.0f : 0.55f, accent ? 1.0f : 0.25f });
    }
    return list;
}

} // namespace

TEST(BeatTracker, ShortTracksUseTheDurationRule)
{
    const BeatTracker tracker(110.0f, 220.0f);
    const auto many = clicks({ 128.0f, 10.0f, 0.1, 0.0, 0 });
    EXPECT_EQ(tracker.estimate(many, 0, 10.0f), BeatTracker::Result(192.0f, 0.0f));
    // 25 s but only three transients: 60 / 25 = 2.4 -> 153.6.
    const std::vector<Transient> three = { { 1.0, 1.0f, 0.0f }, { 2.0, 1.0f, 0.0f }, { 3.0, 1.0f, 0.0f } };
    EXPECT_FLOAT_EQ(tracker.estimate(three, 0, 25.0f).first, 153.6f);
    // Mode 1 forces the rule on a long track.
    EXPECT_FLOAT_EQ(tracker.estimate(many, 1, 60.0f).first, 128.0f);
    EXPECT_EQ(tracker.estimate(many, 0, 0.005f), BeatTracker::Result(0.0f, 0.0f));
    EXPECT_EQ(tracker.estimate({}, 0, 0.0f), BeatTracker::Result(0.0f, 0.0f));
}

TEST(BeatTracker, NoWindowWithOnsetsGivesNoTempo)
{
    const BeatTracker tracker(110.0f, 220.0f);
    EXPECT_EQ(tracker.estimate(clicks({ 120.0f, 8.0f, 0.0, 0.0, 0 }), 0, 60.0f), BeatTracker::Result(0.0f, 0.0f));
    EXPECT_EQ(tracker.estimate(clicks({ 120.0f, 7.5f, 0.0, 0.0, 0 }), 0, 60.0f), BeatTracker::Result(0.0f, 0.0f));
}

TEST(BeatTracker, IntervalsOutsideTheAcceptedRangeAreIgnored)
{
    EXPECT_TRUE(BeatTracker::intervalClusters({ 0, 11000 }).empty());
    EXPECT_EQ(BeatTracker::intervalClusters({ 0, 11001 }).size(), 1u);
    EXPECT_EQ(BeatTracker::intervalClusters({ 0, 54999 }).size(), 1u);
    EXPECT_TRUE(BeatTracker::intervalClusters({ 0, 55000 }).empty());
    // Each onset pairs with its next four only; near intervals share a cluster.
    const auto clusters = BeatTracker::intervalClusters({ 0, 22050, 44100, 66150, 88200, 110250 });
    ASSERT_FALSE(clusters.empty());
    EXPECT_EQ(clusters[0].reference, 22050);
    EXPECT_EQ(clusters[0].count, 5);
}

TEST(BeatTracker, RefinementTriesOneStepAboveEachEnd)
{
    const std::vector<float> first = BeatTracker::levelCandidates(119.0f, 121.0f, 0.1f);
    ASSERT_EQ(first.size(), 21u);
    EXPECT_NEAR(first.front(), 119.1f, 1e-4f);
    EXPECT_NEAR(first.back(), 121.1f, 1e-4f);
    EXPECT_TRUE(BeatTracker::levelCandidates(120.0f, 120.0f, 0.1f).empty());
}

TEST(BeatTracker, BarOnsetModeEdges)
{
    EXPECT_EQ(BeatTracker::barOnsetMode({}, true, 0.0f, 0.2f), -1.0f);
    EXPECT_EQ(BeatTracker::barOnsetMode({}, true, 120.0f, 0.2f), 1e8f);
    // Four equal clicks per bar everywhere: every bar sums to the same value.
    const auto even = clicks({ 120.0f, 30.0f, 0.01, 0.0, 0 });
    std::vector<Transient> flat = even;
    for (auto& t : flat)
        t.strength = 0.5f;
    EXPECT_FLOAT_EQ(BeatTracker::barOnsetMode(flat, true, 120.0f, 0.2f), 2.0f);
}

struct TempoCase {
    float bpm;
    float minBPM;
    float maxBPM;
    double jitter;
    double dropEvery;
};

class BeatTrackerClicks : public testing::TestWithParam<TempoCase> { };

TEST_P(BeatTrackerClicks, FindsTempoOctaveAndFirstDownbeat)
{
    const TempoCase c = GetParam();
    const double first = 0.37;
    const auto list = clicks({ c.bpm, 60.0f, first, c.jitter, c.dropEvery });
    BeatTracker tracker(c.minBPM, c.maxBPM);
    const auto [bpm, downbeat] = tracker.estimate(list, 0, 60.0f);
    std::printf("clicks %.1f BPM (range %.0f..%.0f): tempo %.3f, first downbeat %.4f s (truth %.4f)\n", c.bpm, c.minBPM,
        c.maxBPM, bpm, downbeat, first);
    EXPECT_NEAR(bpm, c.bpm, 0.1f);
    EXPECT_NEAR(downbeat, first, 0.010);
}

INSTANTIATE_TEST_SUITE_P(Tempos, BeatTrackerClicks,
    testing::Values(TempoCase { 96.0f, 68.0f, 135.0f, 0.001, 0 }, TempoCase { 120.0f, 68.0f, 135.0f, 0.001, 0 },
        TempoCase { 128.0f, 68.0f, 135.0f, 0.001, 0 }, TempoCase { 174.0f, 110.0f, 220.0f, 0.001, 0 },
        TempoCase { 120.0f, 68.0f, 135.0f, 0.001, 3 }, TempoCase { 140.0f, 110.0f, 220.0f, 0.0, 0 }));

struct RangeEdgeCase {
    float minBPM;
    float maxBPM;
    float bpm;
};

class BeatTrackerRangeEdges : public testing::TestWithParam<RangeEdgeCase> { };

// The ranges the tempo detection setting gives are just under an octave,
// [min, 2 min - 1]: a tempo in the range is reported as it is, one just
// below doubles into it, and one in the gap above (max, 2 min) stays where
// it is, since halving would put it below the minimum.
TEST_P(BeatTrackerRangeEdges, TempoInTheRangeOrFoldedByTwoNeverBelowTheMinimum)
{
    const RangeEdgeCase c = GetParam();
    const auto list = clicks({ c.bpm, 40.0f, 0.37, 0.0005, 0 });
    const BeatTracker tracker(c.minBPM, c.maxBPM);
    const float bpm = tracker.estimate(list, 0, 40.0f).first;
    float expected = c.bpm;
    while (expected < c.minBPM)
        expected *= 2.0f;
    while (expected >= 2.0f * c.minBPM)
        expected *= 0.5f;
    EXPECT_NEAR(bpm, expected, 0.001f * expected) << c.bpm << " in " << c.minBPM << ".." << c.maxBPM;
    EXPECT_GE(bpm, c.minBPM * 0.999f);
}

std::vector<RangeEdgeCase> rangeEdgeCases()
{
    std::vector<RangeEdgeCase> cases;
    for (const auto& [lo, hi] :
        { std::pair(60.0f, 119.0f), std::pair(68.0f, 135.0f), std::pair(75.0f, 149.0f), std::pair(88.0f, 175.0f) }) {
        for (float bpm : { lo - 0.5f, lo, hi, hi + 0.5f })
            cases.push_back({ lo, hi, bpm });
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(
    SettingRanges, BeatTrackerRangeEdges, testing::ValuesIn(rangeEdgeCases()), [](const auto& info) {
        const RangeEdgeCase& c = info.param;
        return std::to_string(static_cast<int>(c.minBPM)) + "to" + std::to_string(static_cast<int>(c.maxBPM)) + "at"
            + std::to_string(static_cast<int>(c.bpm * 10.0f)) + "tenths";
    });

TEST(BeatTracker, NonFinitePositionRaisesTheRoundingError)
{
    auto list = clicks({ 120.0f, 60.0f, 0.2, 0.0, 0 });
    const BeatTracker tracker(68.0f, 135.0f);
    list.back().position = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(tracker.estimate(list, 0, 60.0f), boost::math::rounding_error);
    list.back().position = std::numeric_limits<double>::infinity();
    EXPECT_THROW(tracker.estimate(list, 0, 60.0f), boost::math::rounding_error);
}

TEST(BeatTracker, TapRefinementPlacesTheDownbeatFromTheTaps)
{
    const auto list = clicks({ 120.0f, 30.0f, 0.0, 0.0, 0 });
    const BeatTracker tracker(68.0f, 135.0f);
    const auto [bpm, downbeat] = tracker.refineTapTempo(list, { 10.0f, 10.5f, 11.0f, 11.5f }, 120.0f);
    EXPECT_NEAR(bpm, 120.0f, 0.05f);
    // Tap phase 0 and bar beat 20 % 4 = 0: the downbeat is on a bar line.
    const double inBar = std::fmod(static_cast<double>(downbeat), 2.0);
    EXPECT_TRUE(inBar < 0.01 || inBar > 1.99) << downbeat;

    // Fewer than 8 transients: the guess is the smallest phase.
    const std::vector<Transient> few = { { 0.30, 1.0f, 0.0f }, { 0.81, 1.0f, 0.0f }, { 1.29, 1.0f, 0.0f } };
    const auto [fewBpm, fewBeat] = tracker.refineTapTempo(few, {}, 120.0f);
    EXPECT_GT(fewBpm, 0.0f);
    EXPECT_GE(fewBeat, 0.0f);
}

namespace {

// A dance groove as onsets: kicks on the beats (the bar's first one
// accented), hats on the off-beats without low band, an intro of chords (one
// soft onset a bar) and hats alone, and drum hits on the last beats before
// bar 1 in silence.
struct Groove {
    float bpm;
    double firstBar; // seconds: where the music (intro or drums) starts
    int introBars;
    int leadInBeats;
};

std::vector<Transient> groove(const Groove& g, double seconds)
{
    std::vector<Transient> list;
    const double beat = 60.0 / g.bpm;
    for (int k = g.leadInBeats; k > 0; --k)
        list.push_back({ g.firstBar - k * beat, 0.6f, 0.1f });
    for (int b = 0;; ++b) {
        const double at = g.firstBar + b * beat;
        if (at + 0.5 * beat >= seconds)
            break;
        if (b >= 4 * g.introBars)
            list.push_back({ at, b % 4 == 0 ? 1.0f : 0.9f, b % 4 == 0 ? 1.0f : 0.9f });
        else if (b % 4 == 0)
            list.push_back({ at, 0.3f, 0.05f });
        list.push_back({ at + 0.5 * beat, 0.6f, 0.0f });
    }
    return list;
}

struct FoldCase {
    const char* name;
    Groove groove;
    float minBPM;
    float maxBPM;
    float bpm; // the tempo folded into the range
};

class BeatTrackerFirstBar : public testing::TestWithParam<FoldCase> { };

// The grid's beats lie on the kicks and the first downbeat on the first bar
// of the music, also when the tempo folds: a halved tempo's downbeat is the
// first beat of the music's own bar, never its third.
TEST_P(BeatTrackerFirstBar, FirstDownbeatOnTheFirstBarOfTheMusic)
{
    const FoldCase c = GetParam();
    const BeatTracker tracker(c.minBPM, c.maxBPM);
    const auto [bpm, downbeat] = tracker.estimate(groove(c.groove, 60.0), 0, 60.0f);
    EXPECT_NEAR(bpm, c.bpm, 0.001f * c.bpm);
    EXPECT_NEAR(downbeat, c.groove.firstBar, 0.010)
        << "off by " << (downbeat - c.groove.firstBar) * c.groove.bpm / 60.0 << " beats";
}

INSTANTIATE_TEST_SUITE_P(Grooves, BeatTrackerFirstBar,
    testing::Values(FoldCase { "house_intro", { 124.0f, 0.31, 4, 0 }, 68.0f, 135.0f, 124.0f },
        FoldCase { "house_long_intro", { 126.0f, 1.13, 8, 0 }, 88.0f, 175.0f, 126.0f },
        FoldCase { "halved", { 136.0f, 0.52, 0, 0 }, 68.0f, 135.0f, 68.0f },
        FoldCase { "halved_intro", { 172.0f, 0.87, 4, 0 }, 68.0f, 135.0f, 86.0f },
        FoldCase { "halved_lead_in", { 172.0f, 1.2, 0, 3 }, 68.0f, 135.0f, 86.0f },
        FoldCase { "doubled", { 87.0f, 0.44, 0, 0 }, 88.0f, 175.0f, 174.0f },
        FoldCase { "doubled_intro", { 80.0f, 0.2, 4, 0 }, 88.0f, 175.0f, 160.0f },
        FoldCase { "lead_in_one", { 96.0f, 1.9, 0, 1 }, 68.0f, 135.0f, 96.0f },
        FoldCase { "lead_in_two", { 122.0f, 1.4, 0, 2 }, 68.0f, 135.0f, 122.0f },
        FoldCase { "lead_in_three", { 110.0f, 2.2, 0, 3 }, 88.0f, 175.0f, 110.0f }),
    [](const auto& info) { return std::string(info.param.name); });

// Chroma frames (0.25 s every 0.125 s, as the key detector makes them) of
// chords that change on every bar line from firstBar: C, G, A minor, F;
// nothing sounds before it. With a delay (seconds) the pitched parts play
// that much after each bar line (a bass and stabs on the off-beats).
HarmonicChange progression(float bpm, double firstBar, double seconds, double delay = 0.0)
{
    firstBar += delay;
    static const int kChords[4][3] = { { 0, 4, 7 }, { 7, 11, 2 }, { 9, 0, 4 }, { 5, 9, 0 } };
    const double bar = 240.0 / bpm;
    std::vector<HarmonicChange::Chroma> frames;
    for (double start = 0.0; start + 0.25 <= seconds; start += 0.125) {
        HarmonicChange::Chroma chroma {};
        // The frame's quarter second in slices of 5 ms.
        for (double t = start; t < start + 0.25; t += 0.005) {
            if (t < firstBar)
                continue;
            const auto chord = static_cast<size_t>(static_cast<int>(std::floor((t - firstBar) / bar)) % 4);
            for (int pc : kChords[chord])
                chroma[static_cast<size_t>(pc)] += 0.02f;
        }
        frames.push_back(chroma);
    }
    return HarmonicChange(frames, 0.125, 0.25);
}

// Slow grooves read at twice their tempo: a bar of the music spans two of
// the grid's bars, so a drum lead-in of two or three of its beats filled a
// whole bar of the grid and bar 1 started on it, half a bar early. The
// chords, changing on every other bar line of the grid, pair the bars; an
// opening that is bar 1 stays where it is.
TEST(BeatTracker, ALeadInFillingABarOfADoubledTempoBelongsToTheBarBeforeTheChords)
{
    for (const Groove g : { Groove { 75.5f, 1.7, 0, 2 }, Groove { 82.5f, 1.6, 0, 2 }, Groove { 75.5f, 2.5, 0, 3 },
             Groove { 87.0f, 0.44, 0, 0 }, Groove { 80.0f, 0.2, 4, 0 }, Groove { 72.0f, 0.9, 0, 1 } }) {
        const BeatTracker tracker(88.0f, 175.0f);
        const auto [bpm, downbeat] = tracker.estimate(groove(g, 60.0), 0, 60.0f, progression(g.bpm, g.firstBar, 60.0));
        EXPECT_NEAR(bpm, 2.0f * g.bpm, 0.002f * g.bpm);
        EXPECT_NEAR(downbeat, g.firstBar, 0.010) << g.bpm << " BPM, lead-in of " << g.leadInBeats << " beats: off by "
                                                 << (downbeat - g.firstBar) * g.bpm / 60.0 << " beats";
    }
}

// Kicks on the beats, hats on the off-beats and a tom fill of sixteenths on
// the last beats before bar 1 and before every eighth bar, whose low band
// rises more than the kicks': the fill, not bar 1, is where the drums enter.
std::vector<Transient> grooveWithFills(float bpm, double firstBar, int fillBeats, double seconds)
{
    std::vector<Transient> list;
    const double beat = 60.0 / bpm;
    const auto fill = [&](double barStart) {
        for (int k = 0; k < 4 * fillBeats; ++k)
            list.push_back({ barStart + (4 - fillBeats) * beat + k * beat / 4, 0.8f, 1.6f - 0.05f * k });
    };
    fill(firstBar - 4 * beat);
    for (int b = 0; firstBar + (b + 1) * beat < seconds; ++b) {
        const double at = firstBar + b * beat;
        const bool fillBeat = b % 32 >= 32 - fillBeats;
        if (b % 32 == 28)
            fill(at);
        if (!fillBeat) {
            list.push_back({ at, b % 4 == 0 ? 1.0f : 0.9f, 1.0f });
            list.push_back({ at + 0.5 * beat, 0.6f, 0.0f });
        }
    }
    daz::dsp::sortTransients(list);
    return list;
}

// A fill before bar 1 put the first downbeat on the fill's first note (one
// or two beats early, every bar line off by as much); the chord changes keep
// the bar where the music has it.
TEST(BeatTracker, AFillBeforeBarOneLeavesTheBarOnTheChordChanges)
{
    struct FillCase {
        float bpm;
        double firstBar;
        int fillBeats;
    };
    for (const FillCase c :
        { FillCase { 128.0f, 2.17, 2 }, FillCase { 124.0f, 2.03, 1 }, FillCase { 110.0f, 2.85, 2 } }) {
        const BeatTracker tracker(68.0f, 135.0f);
        const std::vector<Transient> list = grooveWithFills(c.bpm, c.firstBar, c.fillBeats, 60.0);
        const auto [bpm, downbeat] = tracker.estimate(list, 0, 60.0f, progression(c.bpm, c.firstBar, 60.0));
        EXPECT_NEAR(bpm, c.bpm, 0.001f * c.bpm);
        EXPECT_NEAR(downbeat, c.firstBar, 0.010) << c.bpm << " BPM, fill of " << c.fillBeats << " beats: off by "
                                                 << (downbeat - c.firstBar) * c.bpm / 60.0 << " beats";
    }
}

// House: kicks on the beats, bass notes on the off-beats (softer, but their
// low band rising too), hats on the sixteenths between; the chords are only
// heard from the bass and stabs on the off-beats or a pad swelling in, a
// sixteenth to an eighth after each bar line. The harmony chose a bar start
// on any sixteenth and put the whole grid a sixteenth late or on the
// off-beats; it may only pick which kick starts the bar. A change exactly
// midway between two kicks may name either of them as the bar's first, but
// never moves the grid off the kicks.
TEST(BeatTracker, PitchedPartsOnTheOffBeatsLeaveTheGridOnTheKicks)
{
    struct OffBeatCase {
        float bpm;
        double firstBar;
        double delaySixteenths;
        bool barKnown; // the chords name the bar's first kick
    };
    for (const OffBeatCase c : { OffBeatCase { 122.0f, 0.8841, 2.0, true }, OffBeatCase { 124.0f, 1.37, 1.0, true },
             OffBeatCase { 126.0f, 0.52, 1.5, true }, OffBeatCase { 120.0f, 2.11, 2.0, false } }) {
        const double beat = 60.0 / c.bpm;
        std::vector<Transient> list;
        for (int b = 0; c.firstBar + (b + 1) * beat < 60.0; ++b) {
            const double at = c.firstBar + b * beat;
            list.push_back({ at, 1.0f, 1.0f });
            list.push_back({ at + 0.25 * beat, 0.3f, 0.0f });
            list.push_back({ at + 0.5 * beat, 0.6f, 0.7f });
            list.push_back({ at + 0.75 * beat, 0.3f, 0.0f });
        }
        const HarmonicChange harmony = progression(c.bpm, c.firstBar, 60.0, c.delaySixteenths * beat / 4.0);
        for (const auto& [lo, hi] : { std::pair(68.0f, 135.0f), std::pair(88.0f, 175.0f) }) {
            const BeatTracker tracker(lo, hi);
            const auto [bpm, downbeat] = tracker.estimate(list, 0, 60.0f, harmony);
            const double beats = (downbeat - c.firstBar) / beat;
            EXPECT_NEAR(bpm, c.bpm, 0.001f * c.bpm);
            EXPECT_NEAR((beats - std::round(beats)) * beat, 0.0, 0.010)
                << c.bpm << " BPM, chords " << c.delaySixteenths << " sixteenths late, range " << lo << ".." << hi
                << ": the grid is " << beats - std::round(beats) << " beats off the kicks";
            if (c.barKnown) {
                EXPECT_NEAR(downbeat, c.firstBar, 0.010)
                    << c.bpm << " BPM, chords " << c.delaySixteenths << " sixteenths late, range " << lo << ".." << hi
                    << ": off by " << beats << " beats";
            }
        }
    }
}

// Recorded music: kicks on the beats, soft hats on the off-beats, and the
// first strong rise of the low band a bass note on an off-beat. The drums'
// entry put the whole grid on the off-beats, where the onsets are weak; the
// beats stay on the kicks, with or without chords.
TEST(BeatTracker, ALowRiseOnAWeakOffBeatLeavesTheGridOnTheKicks)
{
    for (const float tempo : { 110.0f, 120.0f }) {
        const double beat = 60.0 / tempo;
        const double firstKick = 0.61;
        std::vector<Transient> list;
        for (int b = 0; firstKick + (b + 1) * beat < 60.0; ++b) {
            const double at = firstKick + b * beat;
            list.push_back({ at, b % 4 == 0 ? 1.0f : 0.9f, 0.5f });
            list.push_back({ at + 0.5 * beat, 0.3f, b == 6 ? 3.0f : 0.0f });
        }
        for (const auto& [lo, hi] : { std::pair(68.0f, 135.0f), std::pair(88.0f, 175.0f) }) {
            const BeatTracker tracker(lo, hi);
            for (const bool chords : { false, true }) {
                const auto [bpm, downbeat] = tracker.estimate(
                    list, 0, 60.0f, chords ? progression(tempo, firstKick, 60.0) : HarmonicChange {});
                const double beats = (downbeat - firstKick) / beat;
                EXPECT_NEAR(bpm, tempo, 0.001f * tempo);
                EXPECT_NEAR((beats - std::round(beats)) * beat, 0.0, 0.010)
                    << tempo << " BPM, range " << lo << ".." << hi << (chords ? ", chords" : "") << ": the grid is "
                    << beats - std::round(beats) << " beats off the kicks";
            }
        }
    }
}

// A groove gridded right from its onsets alone keeps its grid when the
// harmony is added: kicks on the beats whose low band a held bass hides (so
// no kick stands out by its fall), hats on the off-beats and short bass notes
// on each beat's last sixteenth, nearly as strong as the kicks. Chords that
// change a sixteenth before or after the bar line, or on the bass notes,
// pick the beat that starts the bar, never a grid a sixteenth off the kicks.
TEST(BeatTracker, HarmonyAddedToAGriddedGrooveLeavesTheGridWhereItWas)
{
    struct HarmonyCase {
        float bpm;
        double firstBar;
        double chordSixteenths; // where the chords change, from the bar line
    };
    for (const HarmonyCase c : { HarmonyCase { 126.0f, 1.1, -1.0 }, HarmonyCase { 126.0f, 0.63, 1.0 },
             HarmonyCase { 122.0f, 2.05, -1.0 }, HarmonyCase { 96.0f, 0.9, -1.0 }, HarmonyCase { 130.0f, 1.4, 3.0 } }) {
        const double beat = 60.0 / c.bpm;
        std::vector<Transient> list;
        for (int b = 0; c.firstBar + (b + 1) * beat < 60.0; ++b) {
            const double at = c.firstBar + b * beat;
            list.push_back({ at, 1.0f, 1.0f });
            list.push_back({ at + 0.5 * beat, 0.4f, 0.0f });
            list.push_back({ at + 0.75 * beat, 0.9f, 0.6f });
        }
        const HarmonicChange harmony = progression(c.bpm, c.firstBar, 60.0, c.chordSixteenths * beat / 4.0);
        for (const auto& [lo, hi] : { std::pair(68.0f, 135.0f), std::pair(88.0f, 175.0f) }) {
            const BeatTracker tracker(lo, hi);
            const auto [aloneBpm, alone] = tracker.estimate(list, 0, 60.0f);
            const auto [bpm, downbeat] = tracker.estimate(list, 0, 60.0f, harmony);
            const double period = 60.0 / bpm;
            const double aloneBeats = (alone - c.firstBar) / period;
            ASSERT_NEAR((aloneBeats - std::round(aloneBeats)) * period, 0.0, 0.010)
                << c.bpm << " BPM, range " << lo << ".." << hi << ": the onsets alone grid it off the kicks";
            const double moved = (downbeat - alone) / period;
            EXPECT_EQ(bpm, aloneBpm);
            EXPECT_NEAR((moved - std::round(moved)) * period, 0.0, 0.002)
                << c.bpm << " BPM, chords " << c.chordSixteenths << " sixteenths from the bar line, range " << lo
                << ".." << hi << ": the harmony moves the grid by " << moved - std::round(moved) << " beats";
        }
    }
}

// Chords pushed an eighth ahead of every bar line anticipate it: the change,
// midway between the fourth beat and the bar line, names the bar line. It
// counted for the fourth beat only (a share, as a change heard after that
// beat) and not at all for the bar line, so bar 1 fell on beat 4, or not,
// by a few milliseconds of onset timing.
TEST(BeatTracker, ChordsPushedAnEighthStartTheBarOnTheBeatTheyAnticipate)
{
    struct PushedCase {
        float bpm;
        double firstBar;
    };
    for (const PushedCase c : { PushedCase { 126.0f, 2.3068 }, PushedCase { 100.0f, 2.6269 },
             PushedCase { 118.0f, 1.9 }, PushedCase { 132.0f, 2.2 } }) {
        const double beat = 60.0 / c.bpm;
        const HarmonicChange harmony = progression(c.bpm, c.firstBar, 60.0, -0.5 * beat);
        for (const double shift : { -0.008, -0.004, 0.0, 0.004, 0.008 }) {
            const double firstKick = c.firstBar + shift;
            std::vector<Transient> list;
            for (int b = 0; firstKick + (b + 1) * beat < 60.0; ++b) {
                const double at = firstKick + b * beat;
                list.push_back({ at, 1.0f, 1.0f });
                list.push_back({ at + 0.5 * beat, 0.5f, 0.0f });
            }
            const BeatTracker tracker(68.0f, 135.0f);
            const auto [bpm, downbeat] = tracker.estimate(list, 0, 60.0f, harmony);
            EXPECT_NEAR(bpm, c.bpm, 0.001f * c.bpm);
            EXPECT_NEAR(downbeat, firstKick, 0.010)
                << c.bpm << " BPM, kicks " << shift * 1000.0 << " ms from the chords: off by "
                << (downbeat - firstKick) / beat << " beats";
        }
    }
}

// Chords played an eighth after each bar line, or a pad swelling in after
// it, are heard between the bar's first and second beat, as chords pushed
// ahead of the second beat would be: the harmony names either beat. Bar 1
// fell on beat 2 although the drums, entering after the chords' intro,
// start their bar on beat 1; it stays where they enter.
TEST(BeatTracker, ChordsHeardBetweenTwoBeatsLeaveTheBarWhereTheDrumsEnter)
{
    struct LateCase {
        float bpm;
        double firstBar;
        int introBars;
        double delayBeats; // how late the chords are heard after each bar line
    };
    for (const LateCase c : { LateCase { 122.0f, 0.72, 1, 0.5 }, LateCase { 135.0f, 0.29, 4, 0.7 },
             LateCase { 118.0f, 0.43, 2, 0.6 }, LateCase { 100.0f, 1.05, 2, 0.5 } }) {
        const double beat = 60.0 / c.bpm;
        const HarmonicChange harmony = progression(c.bpm, c.firstBar, 60.0, c.delayBeats * beat);
        const std::vector<Transient> list = groove({ c.bpm, c.firstBar, c.introBars, 0 }, 60.0);
        for (const auto& [lo, hi] : { std::pair(68.0f, 135.0f), std::pair(88.0f, 175.0f) }) {
            const BeatTracker tracker(lo, hi);
            const auto [bpm, downbeat] = tracker.estimate(list, 0, 60.0f, harmony);
            EXPECT_NEAR(bpm, c.bpm, 0.001f * c.bpm);
            EXPECT_NEAR(downbeat, c.firstBar, 0.010)
                << c.bpm << " BPM, chords " << c.delayBeats << " beats late, range " << lo << ".." << hi << ": off by "
                << (downbeat - c.firstBar) / beat << " beats";
        }
    }
}

// Read at half its tempo (68..135), a groove's beats are the halved beat's
// half beats, and the harmony may start the bar on either half. Chords an
// eighth early, or an eighth late under a pad swelling in later still, are
// heard between two of the music's beats and name either: bar 1 fell a beat
// of the music before or after where the drums enter. It stays there.
TEST(BeatTracker, ChordsBetweenTheMusicsBeatsOfAHalvedTempoLeaveTheBarWhereTheDrumsEnter)
{
    struct HalvedCase {
        float bpm;
        double firstBar;
        int introBars;
        double delayBeats; // of the music's beat: how late the chords are heard after each bar line
    };
    for (const HalvedCase c : { HalvedCase { 140.0f, 0.61, 2, -0.5 }, HalvedCase { 139.5f, 0.35, 4, 0.65 },
             HalvedCase { 145.0f, 0.48, 2, 0.6 }, HalvedCase { 137.0f, 0.83, 4, -0.45 } }) {
        const double beat = 60.0 / c.bpm;
        const HarmonicChange harmony = progression(c.bpm, c.firstBar, 60.0, c.delayBeats * beat);
        const BeatTracker tracker(68.0f, 135.0f);
        const auto [bpm, downbeat]
            = tracker.estimate(groove({ c.bpm, c.firstBar, c.introBars, 0 }, 60.0), 0, 60.0f, harmony);
        EXPECT_NEAR(bpm, c.bpm / 2.0f, 0.001f * c.bpm);
        EXPECT_NEAR(downbeat, c.firstBar, 0.010) << c.bpm << " BPM, chords " << c.delayBeats << " beats late: off by "
                                                 << (downbeat - c.firstBar) / beat << " of the music's beats";
    }
}

namespace {

// One part of a groove as the tracker hears it.
struct BeatPart {
    float strength;
    float lowRise;
    float lowFall;
    float highRise = 0.0f;
};

// A part on every beat from first and another half a beat after each, for
// as long as whole beats fit in the given seconds.
std::vector<Transient> onAndOffBeats(
    double beat, double first, const BeatPart& onBeat, const BeatPart& offBeat, double seconds)
{
    std::vector<Transient> list;
    for (int b = 0; first + (b + 1) * beat < seconds; ++b) {
        const double at = first + b * beat;
        list.push_back({ at, onBeat.strength, onBeat.lowRise, onBeat.lowFall, onBeat.highRise });
        list.push_back({ at + 0.5 * beat, offBeat.strength, offBeat.lowRise, offBeat.lowFall, offBeat.highRise });
    }
    return list;
}

// A groove of two parts: one on every beat from firstBeat, the other half a
// beat after each; the kicks are the second where secondIsTheKick.
struct TwoPartCase {
    const char* name;
    float tempo;
    double firstBeat;
    BeatPart first;
    BeatPart second;
    bool secondIsTheKick;
};

// Expects the grid on the kicks, in both ranges and without harmony.
void expectTheGridOnTheKicks(const TwoPartCase& c)
{
    const double beat = 60.0 / c.tempo;
    const std::vector<Transient> list = onAndOffBeats(beat, c.firstBeat, c.first, c.second, 60.0);
    const double kick = c.firstBeat + (c.secondIsTheKick ? 0.5 * beat : 0.0);
    for (const auto& [lo, hi] : { std::pair(68.0f, 135.0f), std::pair(88.0f, 175.0f) }) {
        const BeatTracker tracker(lo, hi);
        const auto [bpm, downbeat] = tracker.estimate(list, 0, 60.0f);
        const double kicks = (downbeat - kick) / beat;
        EXPECT_NEAR(bpm, tracker.foldIntoRange(c.tempo), 0.001f * c.tempo) << c.name;
        EXPECT_NEAR((kicks - std::round(kicks)) * beat, 0.0, 0.010)
            << c.name << ", range " << lo << ".." << hi << ": the grid is " << kicks - std::round(kicks)
            << " beats off the kicks";
    }
}

// Expects the tempo and the grid on the beats from firstBar in both ranges,
// without the harmony and with it.
void expectTheGridOnTheBeatsWithAndWithoutChords(
    const std::vector<Transient>& list, float tempo, double firstBar, const HarmonicChange& harmony)
{
    const double beat = 60.0 / tempo;
    for (const auto& [lo, hi] : { std::pair(68.0f, 135.0f), std::pair(88.0f, 175.0f) }) {
        const BeatTracker tracker(lo, hi);
        for (const bool chords : { false, true }) {
            const auto [bpm, downbeat] = tracker.estimate(list, 0, 60.0f, chords ? harmony : HarmonicChange {});
            const double beats = (downbeat - firstBar) / beat;
            EXPECT_NEAR(bpm, tracker.foldIntoRange(tempo), 0.001f * tempo);
            EXPECT_NEAR((beats - std::round(beats)) * beat, 0.0, 0.010)
                << "range " << lo << ".." << hi << (chords ? ", chords" : "") << ": the grid is "
                << beats - std::round(beats) << " beats off the beats";
        }
    }
}

// Expects music at tempo read at half of it in 68..135, with bar 1 on a
// halved beat from the drums' entry.
void expectBarOneOnTheDrumsEntryAtHalfTempo(const std::vector<Transient>& list, float tempo, double entry)
{
    const double beat = 60.0 / tempo;
    const BeatTracker tracker(68.0f, 135.0f);
    const auto [bpm, downbeat] = tracker.estimate(list, 0, 60.0f);
    ASSERT_NEAR(bpm, 0.5f * tempo, 0.001f * tempo);
    const double halves = (downbeat - entry) / (2.0 * beat);
    EXPECT_NEAR((halves - std::round(halves)) * 2.0 * beat, 0.0, 0.010)
        << "bar 1 is " << halves - std::round(halves) << " halved beats off the drums' entry";
}

// Expects a slow groove read at its tempo in 68..135, its grid on the beats
// and bar 1 on firstBar.
void expectTheGridAndBarOneOnTheGroove(const std::vector<Transient>& list, float tempo, double firstBar)
{
    const double beat = 60.0 / tempo;
    const BeatTracker tracker(68.0f, 135.0f);
    const auto [found, downbeat] = tracker.estimate(list, 0, 60.0f);
    ASSERT_NEAR(found, tempo, 0.001f * tempo);
    const double beats = (downbeat - firstBar) / beat;
    EXPECT_NEAR((beats - std::round(beats)) * beat, 0.0, 0.010)
        << "the grid is " << beats - std::round(beats) << " beats off the groove's beats";
    EXPECT_NEAR(downbeat, firstBar, 0.010);
}

} // namespace

// Off-beat bass notes, stabs and chords pushed an eighth may outweigh the
// kicks in onset strength and in the low band's rise (so the drums' entry
// and the onsets' phase both land on the off-beat), and pushed chords change
// an eighth before the bar line. The kicks still stand out by their low band
// dying out right after them, and the grid stays on them; in 68..135 the
// 140-BPM track is halved, and its kicks lie every half beat.
TEST(BeatTracker, KicksWhoseLowBandDiesOutSetTheGridUnderStrongerOffBeatParts)
{
    struct KickCase {
        const char* name;
        float bpm;
        double firstBar;
        BeatPart kick;
        BeatPart offBeat;
        double chordSixteenths; // when the chords are heard, from the bar line
    };
    const KickCase cases[] = {
        { "house, held off-beat bass", 120.0f, 0.7343, { 0.57f, 0.4f, 0.6f }, { 0.41f, 30.0f, 0.18f }, 2.0 },
        { "house, louder off-beat stabs", 122.0f, 0.6199, { 0.43f, 0.5f, 0.9f }, { 0.62f, 52.0f, 0.14f }, 2.0 },
        { "funk, chords pushed an eighth", 100.0f, 2.6269, { 0.5f, 65.0f, 0.8f }, { 0.76f, 12.0f, 0.4f }, -2.0 },
        { "trance 140, off-beat bass", 140.0f, 0.5596, { 0.5f, 1.0f, 0.8f }, { 0.65f, 30.0f, 0.15f }, 2.0 },
        // A dembow's soft kicks under snares three times as strong (FluidR3_GM),
        // drums alone and with chords an eighth early.
        { "dembow, soft kicks, drums alone", 96.0f, 0.9, { 0.26f, 20.0f, 1.2f }, { 0.78f, 25.0f, 0.3f }, 0.0 },
        { "dembow, soft kicks, chords early", 96.0f, 2.7321, { 0.27f, 20.0f, 0.75f }, { 0.7f, 25.0f, 0.28f }, -2.0 },
        // Trance whose off-beat bass, held into the kicks, hides their rise
        // (TimGM6mb): kicks weaker than the bass that barely raise the low
        // band, but die out five times faster and click more than twice as
        // much. At 137.5 BPM the tempo may have been halved into 68..135.
        { "trance 135.5, kicks masked by the bass", 135.5f, 1.2011, { 0.31f, 0.8f, 2.1f, 0.066f },
            { 0.72f, 60.0f, 0.4f, 0.025f }, 0.0 },
        { "trance 137.5, kicks masked by the bass", 137.5f, 0.4077, { 0.22f, 1.0f, 2.1f, 0.065f },
            { 0.48f, 60.0f, 0.45f, 0.026f }, 0.0 },
    };
    for (const KickCase& c : cases) {
        const double beat = 60.0 / c.bpm;
        const std::vector<Transient> list = onAndOffBeats(beat, c.firstBar, c.kick, c.offBeat, 60.0);
        const HarmonicChange harmony = progression(c.bpm, c.firstBar, 60.0, c.chordSixteenths * beat / 4.0);
        for (const auto& [lo, hi] : { std::pair(68.0f, 135.0f), std::pair(88.0f, 175.0f) }) {
            const BeatTracker tracker(lo, hi);
            for (const bool chords : { false, true }) {
                const auto [bpm, downbeat] = tracker.estimate(list, 0, 60.0f, chords ? harmony : HarmonicChange {});
                const double kicks = (downbeat - c.firstBar) / beat;
                EXPECT_NEAR(bpm, tracker.foldIntoRange(c.bpm), 0.001f * c.bpm) << c.name;
                EXPECT_NEAR((kicks - std::round(kicks)) * beat, 0.0, 0.010)
                    << c.name << ", range " << lo << ".." << hi << (chords ? ", chords" : "") << ": the grid is "
                    << kicks - std::round(kicks) << " beats off the kicks";
            }
        }
    }
}

// Near 90 BPM the tempo may have been halved into either range (music at
// 180 BPM has its beats every half beat), so chords an eighth early named
// the half beat before the bar line as the bar's start and moved the grid
// half a beat. Odd sixteenths all but empty (a break's kicks on the beat and
// on the and, nothing between) say the half beats are no beats of the music:
// the chords then only pick a whole beat.
TEST(BeatTracker, NearNinetyBpmChordsAnEighthEarlyOverEmptyOddSixteenthsLeaveTheGrid)
{
    const float tempo = 89.0f;
    const double beat = 60.0 / tempo;
    const double firstBar = 3.1188;
    std::vector<Transient> list;
    for (int b = 0; firstBar + (b + 1) * beat < 60.0; ++b) {
        const double at = firstBar + b * beat;
        list.push_back({ at, 0.55f, 30.0f, 1.0f });
        list.push_back({ at + 0.5 * beat, 0.5f, 30.0f, 1.0f });
    }
    const HarmonicChange harmony = progression(tempo, firstBar, 60.0, -0.5 * beat);
    for (const auto& [lo, hi] : { std::pair(68.0f, 135.0f), std::pair(88.0f, 175.0f) }) {
        const BeatTracker tracker(lo, hi);
        for (const bool chords : { false, true }) {
            const auto [bpm, downbeat] = tracker.estimate(list, 0, 60.0f, chords ? harmony : HarmonicChange {});
            const double kicks = (downbeat - firstBar) / beat;
            EXPECT_NEAR(bpm, tempo, 0.001f * tempo);
            EXPECT_NEAR((kicks - std::round(kicks)) * beat, 0.0, 0.010)
                << "range " << lo << ".." << hi << (chords ? ", chords" : "") << ": the grid is "
                << kicks - std::round(kicks) << " beats off the kicks";
        }
    }
}

// Chords pushed an eighth early and a lead's notes on the and outweigh a
// funk groove's kicks and snares, whose low band falls no more than the
// chords' does: the onsets' phase sits on the and. The drums enter on the
// beat, and their attacks click twice as much as the chords': the entry
// holds the beats.
TEST(BeatTracker, AnEntryClickingMoreThanTheHeavierPhaseHoldsTheBeats)
{
    const float tempo = 139.5f;
    const double beat = 60.0 / tempo;
    const double firstBar = 2.3661;
    const BeatPart drums { 0.35f, 8.0f, 1.0f, 0.09f };
    const BeatPart chords { 0.5f, 10.0f, 1.1f, 0.04f };
    const BeatPart lead { 0.14f, 0.0f, 0.0f, 0.0f };
    std::vector<Transient> list;
    for (int b = 0; firstBar + (b + 1) * beat < 60.0; ++b) {
        const double at = firstBar + b * beat;
        const float rise = b == 0 ? 60.0f : drums.lowRise;
        list.push_back({ at, drums.strength, rise, drums.lowFall, drums.highRise });
        list.push_back({ at + 0.5 * beat, chords.strength, chords.lowRise, chords.lowFall, chords.highRise });
        list.push_back({ at + 0.75 * beat, lead.strength, lead.lowRise, lead.lowFall, lead.highRise });
    }
    const BeatTracker tracker(88.0f, 175.0f);
    const auto [bpm, downbeat] = tracker.estimate(list, 0, 60.0f);
    ASSERT_NEAR(bpm, tempo, 0.001f * tempo);
    const double beats = (downbeat - firstBar) / beat;
    EXPECT_NEAR((beats - std::round(beats)) * beat, 0.0, 0.010)
        << "the grid is " << beats - std::round(beats) << " beats off the beats";
}

// Trance at 139 BPM (TimGM6mb): the off-beat bass and stabs, held into the
// kicks, outweigh them two and a half times and hide their rise, so the
// onsets' phase sits on the off-beat and the kicks click too little over
// the bass to stand out on that alone. The drums enter on a kick; its
// sixteenth is weak beside the bass's, yet its low band falls three times
// as much and its attacks click nearly twice as much: kicks, not a bass
// note or a pickup, and the grid stays on them.
TEST(BeatTracker, KicksMaskedByAnOffBeatBassKeepTheGridWhereTheDrumsEnter)
{
    const float tempo = 139.0f;
    const double beat = 60.0 / tempo;
    const double firstBar = 1.2825;
    const BeatPart kick { 0.27f, 0.0f, 1.0f, 0.046f };
    const BeatPart bass { 0.69f, 60.0f, 0.3f, 0.025f };
    std::vector<Transient> list = onAndOffBeats(beat, firstBar, kick, bass, 60.0);
    list.front().lowRise = 51.0f; // the drums' entry after a quiet intro
    // the chords a beat late
    expectTheGridOnTheBeatsWithAndWithoutChords(list, tempo, firstBar, progression(tempo, firstBar, 60.0, beat));
}

// A UK garage groove's kicks fall on the beat and on the and, so neither
// stands out; its intro is a slow pad, heard a quarter second (half a beat)
// after its bar line, whose low band rises more than the drums' entry bars
// later does. That swell neither clicks nor thumps: it is no drums' entry
// and must not put the grid on the and.
TEST(BeatTracker, APadHeardHalfABeatLateIsNoDrumsEntry)
{
    const float tempo = 128.0f;
    const double beat = 60.0 / tempo;
    const double firstBar = 2.5696;
    const double drumsIn = firstBar + 16.0 * beat;
    const BeatPart kick { 0.55f, 5.0f, 0.35f, 0.06f };
    const BeatPart onTheAnd { 0.25f, 3.5f, 0.3f, 0.047f };
    std::vector<Transient> list;
    // A lead's pickup an eighth before the bar line, then the pad.
    list.push_back({ firstBar - 0.5 * beat, 0.58f, 2.0f, 0.45f, 0.024f });
    list.push_back({ firstBar + 0.49 * beat, 0.28f, 20.0f, 0.0f, 0.001f });
    for (int b = 0; drumsIn + (b + 1) * beat < 60.0; ++b) {
        const double at = drumsIn + b * beat;
        list.push_back({ at, kick.strength, b == 0 ? 23.0f : kick.lowRise, kick.lowFall, kick.highRise });
        list.push_back({ at + 0.5 * beat, onTheAnd.strength, onTheAnd.lowRise, onTheAnd.lowFall, onTheAnd.highRise });
    }
    for (const auto& [lo, hi] : { std::pair(68.0f, 135.0f), std::pair(88.0f, 175.0f) }) {
        const BeatTracker tracker(lo, hi);
        const auto [bpm, downbeat] = tracker.estimate(list, 0, 60.0f);
        ASSERT_NEAR(bpm, tempo, 0.001f * tempo);
        const double beats = (downbeat - firstBar) / beat;
        EXPECT_NEAR((beats - std::round(beats)) * beat, 0.0, 0.010)
            << "range " << lo << ".." << hi << ": the grid is " << beats - std::round(beats) << " beats off the beats";
    }
}

// Near 80-90 BPM the tempo may have been halved into either range, so
// chords an eighth early or late named a half beat as the bar's start and
// moved the grid half a beat off the drums' beats: a dembow (its snares on
// the last sixteenth of one beat and the and of the next) and a slow
// breakbeat (hats on the and, a rare ghost note) gridded right with their drums alone. Their
// half beats are no beats of the music (music at twice the tempo would have
// onsets on both odd sixteenths): the chords may not move the grid off the
// half of the beat the kicks are on.
TEST(BeatTracker, ChordsOffTheBeatMoveASlowGrooveOnlyByWholeBeats)
{
    enum class Groove { kDembow, kSlowBreak };
    struct Case {
        Groove groove;
        float bpm;
        double firstBar;
        double chordSixteenths; // where the chords change, from the bar line
    };
    for (const Case c : { Case { Groove::kDembow, 90.5f, 1.078, -2.0 }, Case { Groove::kDembow, 96.0f, 2.35, 2.0 },
             Case { Groove::kSlowBreak, 79.5f, 0.44, 2.0 }, Case { Groove::kSlowBreak, 88.0f, 1.9, -2.0 } }) {
        const double beat = 60.0 / c.bpm;
        std::vector<Transient> list;
        for (int b = 0; c.firstBar + (b + 1) * beat < 60.0; ++b) {
            const double at = c.firstBar + b * beat;
            switch (c.groove) {
            case Groove::kDembow:
                list.push_back({ at, 1.0f, 30.0f, 2.0f });
                list.push_back({ at + (b % 2 == 0 ? 0.75 : 0.5) * beat, 0.7f, 5.0f, 0.3f });
                if (b % 2 == 0)
                    list.push_back({ at + 0.5 * beat, 0.3f, 0.0f, 0.0f });
                break;
            case Groove::kSlowBreak:
                list.push_back(b % 2 == 0 ? Transient { at, 1.0f, 30.0f, 2.0f } : Transient { at, 0.9f, 5.0f, 0.3f });
                list.push_back({ at + 0.5 * beat, 0.35f, 0.0f, 0.0f });
                if (b % 8 == 7) // a ghost note before every other bar line
                    list.push_back({ at + 0.75 * beat, 0.2f, 0.0f, 0.0f });
                break;
            }
        }
        const HarmonicChange harmony = progression(c.bpm, c.firstBar, 60.0, c.chordSixteenths * beat / 4.0);
        const BeatTracker tracker(68.0f, 135.0f);
        const auto [aloneBpm, alone] = tracker.estimate(list, 0, 60.0f);
        const auto [bpm, downbeat] = tracker.estimate(list, 0, 60.0f, harmony);
        ASSERT_NEAR(bpm, c.bpm, 0.001f * c.bpm);
        EXPECT_EQ(bpm, aloneBpm);
        const double aloneBeats = (alone - c.firstBar) / beat;
        ASSERT_NEAR((aloneBeats - std::round(aloneBeats)) * beat, 0.0, 0.010)
            << c.bpm << " BPM: the onsets alone grid it off the beats";
        const double moved = (downbeat - alone) / beat;
        EXPECT_NEAR((moved - std::round(moved)) * beat, 0.0, 0.002)
            << c.bpm << " BPM, chords " << c.chordSixteenths
            << " sixteenths from the bar line: the harmony moves the grid by " << moved - std::round(moved) << " beats";
    }
}

// A slow break (kicks and snares on the beat and on the and, nothing between)
// after a lead's note with chords pushed an eighth ahead of the drums: the
// chords' bass raises the low band first, half a beat before the first
// kick, and was taken for the drums' entry; where the tempo may have been
// halved (68..135) or doubled (88..175) half a beat is a beat of the music,
// and bar 1 came half a beat early. The kick that follows rises more, clicks
// far more and dies out faster: the drums enter there.
TEST(BeatTracker, ChordsPushedAheadOfTheDrumsEntryLeaveBarOneOnTheFirstKick)
{
    const float tempo = 78.5f;
    const double beat = 60.0 / tempo;
    const double firstBar = 3.6421;
    std::vector<Transient> list { { firstBar - 0.5 * beat, 0.75f, 36.0f, 0.35f, 0.03f } };
    for (int b = 0; firstBar + (b + 1) * beat < 60.0; ++b) {
        const double at = firstBar + b * beat;
        list.push_back({ at, 0.85f, b == 0 ? 57.0f : 20.0f, b == 0 ? 0.83f : 0.45f, b == 0 ? 0.08f : 0.1f });
        list.push_back({ at + 0.5 * beat, 0.5f, 20.0f, 0.48f, 0.085f });
    }
    const HarmonicChange harmony = progression(tempo, firstBar, 60.0, -0.5 * beat);
    for (const auto& [lo, hi, chords] : { std::tuple(68.0f, 135.0f, false), std::tuple(68.0f, 135.0f, true),
             std::tuple(88.0f, 175.0f, false), std::tuple(88.0f, 175.0f, true) }) {
        const BeatTracker tracker(lo, hi);
        const auto [bpm, downbeat] = tracker.estimate(list, 0, 60.0f, chords ? harmony : HarmonicChange {});
        ASSERT_NEAR(bpm, tracker.foldIntoRange(tempo), 0.001f * tempo);
        EXPECT_NEAR(downbeat, firstBar, 0.020) << "range " << lo << ".." << hi << (chords ? ", chords" : "")
                                               << ": bar 1 is " << (downbeat - firstBar) / beat << " beats off";
    }
}

// A plucked bass or a percussion part on the off-beats may die out as fast
// as a kick, or faster; where its onsets are half as strong as the kicks',
// the beats stay on the kicks.
TEST(BeatTracker, AWeakOffBeatPartThatDiesOutFastLeavesTheGridOnTheKicks)
{
    const float tempo = 124.0f;
    const double beat = 60.0 / tempo;
    const double firstKick = 0.43;
    std::vector<Transient> list;
    for (int b = 0; firstKick + (b + 1) * beat < 60.0; ++b) {
        const double at = firstKick + b * beat;
        list.push_back({ at, 1.0f, 1.0f, 0.5f });
        list.push_back({ at + 0.5 * beat, 0.45f, 0.0f, 1.0f });
    }
    for (const auto& [lo, hi] : { std::pair(68.0f, 135.0f), std::pair(88.0f, 175.0f) }) {
        const BeatTracker tracker(lo, hi);
        const auto [bpm, downbeat] = tracker.estimate(list, 0, 60.0f);
        const double beats = (downbeat - firstKick) / beat;
        EXPECT_NEAR(bpm, tempo, 0.001f * tempo);
        EXPECT_NEAR((beats - std::round(beats)) * beat, 0.0, 0.010)
            << "range " << lo << ".." << hi << ": the grid is " << beats - std::round(beats) << " beats off the kicks";
    }
}

// A dembow with its bass line on the snares (FluidR3_GM): the snares and
// the bass notes with them outweigh the soft kicks, and the notes held over
// the kicks mask their low band's fall, so that the kicks' summed fall
// stands out too little to name them. Each kick still dies out far faster
// than anything else: the drums entering on a kick keep the grid on the
// kicks, without chords and with chords on the beat, an eighth early or
// late. A break's kicks on the and die out as fast, but with the kicks and
// snares on the beat falling more in all, an entry on the and still gives
// way to the beats.
TEST(BeatTracker, SoftKicksUnderABassLineOnTheSnaresKeepTheGridWhereTheDrumsEnter)
{
    struct Hit {
        double beats; // from the bar line
        BeatPart part;
    };
    struct SoftKickCase {
        const char* name;
        float bpm;
        double firstBar;
        double entry; // beats from the bar line where the drums enter
        std::vector<Hit> bar;
    };
    const BeatPart softKick { 0.25f, 40.0f, 1.0f };
    const BeatPart snareAndBass { 0.65f, 30.0f, 0.6f };
    const BeatPart hat { 0.45f, 2.0f, 0.3f };
    const BeatPart kick { 0.7f, 30.0f, 2.0f };
    const BeatPart snare { 0.8f, 5.0f, 1.0f };
    const BeatPart andKick { 0.25f, 40.0f, 1.9f };
    std::vector<Hit> dembow;
    for (int b = 0; b < 4; ++b) {
        dembow.push_back({ b + 0.0, softKick });
        dembow.push_back({ b + 0.5, b % 2 == 1 ? snareAndBass : hat });
        if (b % 2 == 0)
            dembow.push_back({ b + 0.75, snareAndBass });
    }
    const SoftKickCase cases[] = {
        { "dembow at 95 BPM", 95.0f, 2.7567, 0.0, dembow },
        { "dembow at 99.5 BPM", 99.5f, 0.7039, 0.0, dembow },
        { "break entering on a kick on the and", 110.0f, 0.53, 1.5,
            { { 0.0, kick }, { 1.0, snare }, { 1.5, andKick }, { 2.5, andKick }, { 3.0, snare } } },
    };
    for (const SoftKickCase& c : cases) {
        const double beat = 60.0 / c.bpm;
        std::vector<Transient> list;
        for (int bar = 0; c.firstBar + (4 * bar + 4) * beat < 60.0; ++bar) {
            for (const Hit& h : c.bar) {
                if (bar > 0 || h.beats >= c.entry)
                    list.push_back(
                        { c.firstBar + (4 * bar + h.beats) * beat, h.part.strength, h.part.lowRise, h.part.lowFall });
            }
        }
        daz::dsp::sortTransients(list);
        for (const double chordSixteenths : { 0.0, -2.0, 2.0 }) {
            const HarmonicChange harmony = progression(c.bpm, c.firstBar, 60.0, chordSixteenths * beat / 4.0);
            for (const auto& [lo, hi] : { std::pair(68.0f, 135.0f), std::pair(88.0f, 175.0f) }) {
                const BeatTracker tracker(lo, hi);
                const auto [bpm, downbeat] = tracker.estimate(list, 0, 60.0f, harmony);
                const auto [aloneBpm, alone] = tracker.estimate(list, 0, 60.0f);
                for (const auto& [found, chords] : { std::pair(downbeat, true), std::pair(alone, false) }) {
                    const double beats = (found - c.firstBar) / beat;
                    EXPECT_NEAR((beats - std::round(beats)) * beat, 0.0, 0.010)
                        << c.name << ", range " << lo << ".." << hi
                        << (chords ? ", chords " + std::to_string(chordSixteenths) : ", without chords")
                        << ": the grid is " << beats - std::round(beats) << " beats off the beats";
                }
                EXPECT_NEAR(bpm, c.bpm, 0.001f * c.bpm) << c.name;
                EXPECT_EQ(bpm, aloneBpm) << c.name;
            }
        }
    }
}

// A dembow gridded right with its drums alone, and the same with its bass
// line and chords added (FluidR3_GM): the bass plays with the snares, so its
// notes held over the soft kicks hide half of them and mask the others'
// fall, and where the chords change an eighth off the bar line the note held
// over the bar ends, so the low band falls after an onset that did not raise
// it. The onsets' phase lies on the snares' and (bass and chords there), and
// the low band falls a little more in all after its onsets than after the
// kicks, though far less after each. At 96.5 BPM the drums enter on a kick;
// at 89.5, where the tempo may have been halved into either range, the bass
// enters with the snare a sixteenth before the kicks. The grid stays on the
// kicks.
TEST(BeatTracker, ADembowsBassAndChordsLeaveItsGridOnTheKicks)
{
    struct Hit {
        double beats; // from the bar line
        BeatPart part;
    };
    struct DembowCase {
        float bpm;
        double firstBar;
        double chordEighths; // where the chords change, from the bar line
        bool bassBeforeTheKicks; // the bass enters a sixteenth before bar 1
        bool kicksHidden; // the bass held over beats 2 and 4 hides their kicks
    };
    const BeatPart kick { 0.3f, 40.0f, 1.6f };
    const BeatPart snare { 0.5f, 10.0f, 0.85f };
    const BeatPart hat { 0.3f, 2.0f, 0.1f };
    const BeatPart kickUnderTheBass { 0.3f, 40.0f, 0.8f };
    const BeatPart snareAndBass { 0.55f, 60.0f, 0.45f };
    const BeatPart chordChange { 0.5f, 0.0f, 1.0f }; // the held note ends
    for (const DembowCase c :
        { DembowCase { 96.5f, 0.7586, 1.0, false, true }, DembowCase { 89.5f, 2.7816, -1.0, true, false } }) {
        std::vector<Hit> drums;
        std::vector<Hit> mix;
        for (int b = 0; b < 4; ++b) {
            drums.push_back({ b + 0.0, kick });
            drums.push_back({ b + 0.5, b % 2 == 1 ? snare : hat });
            if (b % 2 == 0)
                drums.push_back({ b + 0.75, snare });
            if (b % 2 == 0 || !c.kicksHidden)
                mix.push_back({ b + 0.0, kickUnderTheBass });
            mix.push_back({ b + 0.5, b % 2 == 1 ? snareAndBass : hat });
            if (b % 2 == 0)
                mix.push_back({ b + 0.75, snareAndBass });
        }
        const double beat = 60.0 / c.bpm;
        const auto render = [&](const std::vector<Hit>& bar, bool chords) {
            std::vector<Transient> list;
            if (chords && c.bassBeforeTheKicks)
                list.push_back({ c.firstBar - 0.25 * beat, snareAndBass.strength, snareAndBass.lowRise, 0.45f });
            for (int n = 0; c.firstBar + (4 * n + 4) * beat < 60.0; ++n) {
                for (const Hit& h : bar) {
                    const double at = c.firstBar + (4 * n + h.beats) * beat;
                    const bool change = chords && h.beats == std::fmod(0.5 * c.chordEighths + 4.0, 4.0);
                    const BeatPart part = change ? chordChange : h.part;
                    list.push_back({ at, part.strength, part.lowRise, part.lowFall });
                }
            }
            daz::dsp::sortTransients(list);
            return list;
        };
        const HarmonicChange harmony = progression(c.bpm, c.firstBar, 60.0, 0.5 * c.chordEighths * beat);
        for (const auto& [lo, hi] : { std::pair(68.0f, 135.0f), std::pair(88.0f, 175.0f) }) {
            const BeatTracker tracker(lo, hi);
            for (const bool chords : { false, true }) {
                const auto [bpm, downbeat] = chords ? tracker.estimate(render(mix, true), 0, 60.0f, harmony)
                                                    : tracker.estimate(render(drums, false), 0, 60.0f);
                const double beats = (downbeat - c.firstBar) / beat;
                EXPECT_NEAR(bpm, c.bpm, 0.001f * c.bpm) << c.bpm << " BPM";
                EXPECT_NEAR((beats - std::round(beats)) * beat, 0.0, 0.010)
                    << c.bpm << " BPM, range " << lo << ".." << hi << (chords ? ", bass and chords" : ", drums alone")
                    << ": the grid is " << beats - std::round(beats) << " beats off the kicks";
            }
        }
    }
}

// A dembow with stabs on the off-beats after an 8-bar intro of hats and
// snares, four bars of drums and a 4-bar breakdown before the drums return
// (TimGM6mb). Its bass plays with the snares and masks the kicks' fall; the
// kicks after a snare a sixteenth before them are not heard at all. The
// stabs, hats and snares make the and the heaviest sixteenth. Over the whole
// track the intro's snares fall as fast as the kicks, so the kicks show only
// from the drums' entry on: the drums, entering on a kick, keep the grid and
// bar 1 on the beats, with chords on the bar line and without.
TEST(BeatTracker, AnIntroOfSnaresBeforeTheKicksLeavesTheGridWhereTheDrumsEnter)
{
    struct Hit {
        double beats; // from the bar line
        BeatPart part;
    };
    const BeatPart introHat { 0.38f, 10.0f, 0.35f, 0.07f };
    const BeatPart introSnare { 0.48f, 24.0f, 0.9f, 0.155f };
    const BeatPart introSnareAndHat { 0.5f, 25.0f, 1.0f, 0.17f };
    const BeatPart kickAndBass { 0.6f, 42.0f, 0.9f, 0.11f };
    const BeatPart hatAndStab { 0.29f, 0.0f, 0.0f, 0.071f };
    const BeatPart snareAndBass { 0.45f, 66.0f, 0.4f, 0.154f };
    const BeatPart snareBassAndStab { 0.8f, 67.0f, 0.4f, 0.173f };
    const BeatPart entryKick { 1.0f, 83.0f, 1.1f, 0.12f };
    const std::vector<Hit> intro { { 0.0, introHat }, { 0.75, introSnare }, { 1.5, introSnareAndHat },
        { 2.0, introHat }, { 2.75, introSnare }, { 3.5, introSnareAndHat } };
    const std::vector<Hit> groove { { 0.0, kickAndBass }, { 0.5, hatAndStab }, { 0.75, snareAndBass },
        { 1.5, snareBassAndStab }, { 2.0, kickAndBass }, { 2.5, hatAndStab }, { 2.75, snareAndBass },
        { 3.5, snareBassAndStab } };
    const float bpm = 98.5f;
    const double firstBar = 0.2288;
    const double beat = 60.0 / bpm;
    std::vector<Transient> list;
    for (int bar = 0; firstBar + (4 * bar + 4) * beat < 45.0; ++bar) {
        const bool breakdown = bar >= 12 && bar < 16;
        if (breakdown)
            continue;
        for (const Hit& h : bar < 8 ? intro : groove) {
            const BeatPart& part = bar == 8 && h.beats == 0.0 ? entryKick : h.part;
            list.push_back(
                { firstBar + (4 * bar + h.beats) * beat, part.strength, part.lowRise, part.lowFall, part.highRise });
        }
    }
    daz::dsp::sortTransients(list);
    const HarmonicChange harmony = progression(bpm, firstBar, 45.0);
    for (const auto& [lo, hi] : { std::pair(68.0f, 135.0f), std::pair(88.0f, 175.0f) }) {
        const BeatTracker tracker(lo, hi);
        for (const bool chords : { false, true }) {
            const auto [found, downbeat]
                = chords ? tracker.estimate(list, 0, 45.0f, harmony) : tracker.estimate(list, 0, 45.0f);
            const double beats = (downbeat - firstBar) / beat;
            EXPECT_NEAR(found, bpm, 0.001f * bpm);
            EXPECT_NEAR(downbeat, firstBar, 0.010)
                << "range " << lo << ".." << hi << (chords ? ", chords" : ", without chords") << ": the grid is "
                << beats - std::round(beats) << " beats off the beats, bar 1 " << std::round(beats) << " beats off";
        }
    }
}

// Techno at 137 BPM read at half its tempo in 68..135: its kicks fall on
// both halves of the halved beat, those on one half a little more (the
// stabs' and the bass's notes held over the others), and its hats on one of
// the music's off-beats only. Its kicks on both halves are beats of the
// music: the drums' entry, on the half whose kicks fall less, keeps the bar
// there.
TEST(BeatTracker, AHalvedGroovesKicksOnBothHalvesLeaveTheBarToTheDrumsEntry)
{
    const float tempo = 137.0f;
    const double beat = 60.0 / tempo; // the music's beat: half the halved one
    const double entry = 1.85;
    std::vector<Transient> list;
    for (int b = 0; entry + (b + 1) * beat < 60.0; ++b) {
        const double at = entry + b * beat;
        list.push_back({ at, 0.7f, 40.0f, b % 2 == 0 ? 1.2f : 1.7f });
        list.push_back({ at + 0.5 * beat, b % 2 == 0 ? 0.25f : 0.02f, 2.0f, 0.3f });
    }
    expectBarOneOnTheDrumsEntryAtHalfTempo(list, tempo, entry);
}

// Without chords (drums alone, or no key analysis) the bar follows the
// drums' entry as before.
TEST(BeatTracker, WithoutHarmonyTheBarFollowsTheDrumsEntry)
{
    const BeatTracker tracker(68.0f, 135.0f);
    const Groove g { 124.0f, 0.31, 4, 0 };
    const std::vector<Transient> list = groove(g, 60.0);
    const auto [bpm, downbeat] = tracker.estimate(list, 0, 60.0f);
    const std::vector<HarmonicChange::Chroma> still(480, HarmonicChange::Chroma { 1.0f, 0.0f, 0.0f, 0.0f, 1.0f });
    const auto [stillBpm, stillDownbeat] = tracker.estimate(list, 0, 60.0f, HarmonicChange(still, 0.125, 0.25));
    EXPECT_NEAR(downbeat, g.firstBar, 0.010);
    EXPECT_EQ(stillBpm, bpm);
    EXPECT_EQ(stillDownbeat, downbeat);
}

struct PlacementCase {
    const char* name;
    std::vector<Transient> transients;
    float downbeat; // a bar line of the music, at 120 BPM (bars of 2 s)
    float expected;
};

TEST(BeatTracker, FirstBarOfMusicMovesTheDownbeatByWholeBars)
{
    const std::vector<PlacementCase> cases = {
        { "a bar late after an intro", { { 0.30, 0.2f, 0.0f }, { 8.30, 1.0f, 1.0f } }, 8.30f, 0.30f },
        { "before the music, in silence", { { 4.30, 1.0f, 1.0f } }, 0.30f, 4.30f },
        { "lead-in of three beats", { { 2.80, 0.6f, 0.1f }, { 4.30, 1.0f, 1.0f } }, 0.30f, 4.30f },
        { "lead-in of one beat", { { 3.80, 0.6f, 0.1f }, { 4.30, 1.0f, 1.0f } }, 8.30f, 4.30f },
        { "a soft attack after the bar line", { { 0.34, 0.3f, 0.0f }, { 2.30, 1.0f, 1.0f } }, 4.30f, 0.30f },
        { "a pad swelling in, heard a quarter beat late", { { 0.44, 0.12f, 0.0f }, { 2.30, 1.0f, 1.0f } }, 4.30f,
            0.30f },
        // Chords an eighth after the bar line, or an intro's off-beat hats.
        { "an onset on the and of beat 1 starts that bar", { { 0.55, 0.3f, 0.0f }, { 2.30, 1.0f, 1.0f } }, 4.30f,
            0.30f },
        { "an onset on beat 2 starts the bar after", { { 0.80, 0.3f, 0.0f }, { 2.30, 1.0f, 1.0f } }, 4.30f, 2.30f },
        // A slow pad's attack heard 0.42 s (0.84 beat) late as a run of
        // onsets; a lone onset there, drum hits a beat apart from beat 2, or
        // a run of them from beat 2, lead into the next bar.
        { "a slow pad swelling in, most of a beat late",
            { { 0.72, 0.10f, 0.0f }, { 0.80, 0.15f, 0.0f }, { 2.30, 1.0f, 1.0f } }, 4.30f, 0.30f },
        { "a lone onset most of a beat late", { { 0.72, 0.10f, 0.0f }, { 2.30, 1.0f, 1.0f } }, 4.30f, 2.30f },
        { "toms a beat apart from beat 2",
            { { 0.80, 0.6f, 0.1f }, { 1.30, 0.6f, 0.1f }, { 1.80, 0.6f, 0.1f }, { 2.30, 1.0f, 1.0f } }, 4.30f, 2.30f },
        { "a fill of sixteenths from beat 2",
            { { 0.80, 0.6f, 0.1f }, { 0.925, 0.6f, 0.1f }, { 1.05, 0.6f, 0.1f }, { 2.30, 1.0f, 1.0f } }, 4.30f, 2.30f },
        { "hiss before the music", { { 0.10, 0.01f, 0.0f }, { 2.30, 1.0f, 1.0f } }, 0.30f, 2.30f },
        { "a slow pad's quiet first onsets run on into the music",
            { { 0.32, 0.02f, 0.0f }, { 0.55, 0.1f, 0.0f }, { 2.30, 1.0f, 1.0f } }, 4.30f, 0.30f },
        { "a quiet onset a beat's break before the music",
            { { 0.32, 0.02f, 0.0f }, { 0.90, 0.1f, 0.0f }, { 2.30, 1.0f, 1.0f } }, 4.30f, 2.30f },
        { "hiss running on into the music", { { 0.32, 0.01f, 0.0f }, { 0.78, 0.3f, 0.0f }, { 2.30, 1.0f, 1.0f } },
            4.30f, 2.30f },
        { "a bar line a hair before the file", { { 0.01, 1.0f, 1.0f } }, 1.995f, 0.0f },
        // A file cut 72 ms after a bar line, sounding from its first sample:
        // bar 1 is the next bar line, the grid stays where it is.
        { "a file cut after a bar line", { { 0.0, 0.5f, 0.5f }, { 0.428, 1.0f, 1.0f } }, 1.928f, 1.928f },
        { "no onsets", {}, 1.25f, 1.25f },
    };
    for (const PlacementCase& c : cases)
        EXPECT_NEAR(BeatTracker::firstBarOfMusic(c.transients, c.downbeat, 0.5f), c.expected, 1e-4f) << c.name;
}

// A pad fading in from silence is heard late (a font's slow pad 0.44-0.47 s
// after its bar line: more than a beat from 128 BPM on), and its onsets
// neither click nor thump like the drums'. It starts the bar it is heard in;
// an opening that clicks (a pickup note) or thumps (a drum lead-in), or is
// heard too late, leads into the next bar.
TEST(BeatTracker, AnOpeningWithoutClickOrThumpStartsTheBarItIsHeardLateIn)
{
    struct SoftCase {
        const char* name;
        float bpm;
        std::vector<Transient> opening; // {position, strength, low rise, low fall, top-band rise}
        bool previousBar; // bar 1 on the bar line at 0.3 s rather than the next
        bool archived = false; // no low-band fall or top-band rise kept
    };
    const std::vector<SoftCase> cases = {
        { "a pad 1.1 beats late at 140 BPM", 140.0f, { { 0.77, 0.15f, 0.7f }, { 1.05, 0.09f, 0.0f } }, true },
        { "a pad swelling in 1.25 beats late at 160 BPM", 160.0f,
            { { 0.77, 0.13f, 0.0f }, { 0.94, 0.14f, 0.0f, 0.15f } }, true },
        { "a lone soft onset 0.42 beat late at 143 BPM", 143.0f, { { 0.476, 0.25f, 26.0f, 0.0f, 0.0004f } }, true },
        { "a pickup note that clicks, 1.1 beats late", 140.0f, { { 0.77, 0.3f, 2.0f, 0.05f, 0.02f } }, false },
        { "a tom that thumps, a beat late", 120.0f, { { 0.80, 0.4f, 8.0f, 1.7f, 0.002f } }, false },
        { "a pad heard 0.7 s late", 120.0f, { { 1.00, 0.15f, 0.0f } }, false },
        { "a soft onset 1.6 beats late at 175 BPM", 175.0f, { { 0.85, 0.15f, 0.0f } }, false },
        { "a pad 1.1 beats late, read back from an archive", 140.0f, { { 0.77, 0.15f, 0.7f }, { 1.05, 0.09f, 0.0f } },
            false, true },
    };
    for (const SoftCase& c : cases) {
        const float period = 60.0f / c.bpm;
        const float drums = 0.3f + 16.0f * period; // after a 4-bar intro
        std::vector<Transient> transients = c.opening;
        for (int k = 0; k < 32; ++k) {
            const double at = static_cast<double>(drums) + k * static_cast<double>(period);
            transients.push_back({ at, 1.0f, 10.0f, c.archived ? 0.0f : 1.0f, c.archived ? 0.0f : 0.1f });
        }
        const float expected = c.previousBar ? 0.3f : 0.3f + 4.0f * period;
        EXPECT_NEAR(BeatTracker::firstBarOfMusic(transients, drums, period), expected, 1e-3f) << c.name;
    }
}

// A shuffle's eighths swung to triplets pull the estimate to 3:2 of the
// beat; the tempo is that at which the whole pattern repeats.
TEST(BeatTracker, ShuffleKeepsItsBeat)
{
    const double beat = 60.0 / 90.0;
    std::vector<Transient> list;
    for (int b = 0; b * beat < 60.0; ++b) {
        const double at = 0.25 + b * beat;
        const bool kick = b % 2 == 0;
        list.push_back({ at, kick ? 1.0f : 0.9f, kick ? 1.0f : 0.1f });
        list.push_back({ at + 2.0 * beat / 3.0, 0.5f, b % 4 == 2 ? 0.7f : 0.0f });
    }
    for (const auto& [lo, hi] : { std::pair(68.0f, 135.0f), std::pair(88.0f, 175.0f) }) {
        const BeatTracker tracker(lo, hi);
        EXPECT_NEAR(tracker.estimate(list, 0, 60.0f).first, 90.0f, 0.09f) << lo << ".." << hi;
    }
}

// Where the drums' entry lies on a sixteenth whose onsets the music marks
// less than those on the beats, the grid stays on the beats; the entry only
// picks the beat. Each part plays one sixteenth of every beat (or of every
// n-th); the drums enter with the first onset of the entry's sixteenth (its
// low band rises far more than anything before it), and no part's low band
// dies out clearly faster than another's unless the case says so.
TEST(BeatTracker, AnEntryOnAWeakerSixteenthLeavesTheGridOnTheBeats)
{
    struct Part {
        int sixteenth; // 0 on the beat
        float strength;
        float lowFall;
        int skip; // rests on every skip-th beat (0: plays on every beat)
    };
    struct EntryCase {
        const char* name;
        float bpm;
        double firstBeat;
        int entrySixteenth;
        std::vector<Part> parts;
    };
    const EntryCase cases[] = {
        // A break's pickups on the last sixteenth of three beats in four,
        // nearly as strong as the beats; the drums enter on one.
        { "break entering on the last sixteenth", 120.0f, 0.51, 3, { { 0, 0.36f, 0.3f, 0 }, { 3, 0.33f, 0.3f, 4 } } },
        { "the same at 111 BPM with a part on the half beats", 111.0f, 0.83, 3,
            { { 0, 0.33f, 0.3f, 0 }, { 3, 0.29f, 0.3f, 3 }, { 2, 0.33f, 0.3f, 2 } } },
        // At 80 BPM the tempo may have been halved: the half beat is a beat of
        // the music, but here it holds only ghost notes on every second beat.
        { "ghost note on the half beat, 80 BPM", 80.0f, 0.37, 2,
            { { 0, 0.45f, 0.3f, 0 }, { 3, 0.4f, 0.45f, 0 }, { 2, 0.13f, 0.3f, 2 } } },
        // Half-time drum and bass in eighths only: stabs and hats on the
        // off-beat eighths outweigh the kicks and snares the drums enter with,
        // yet the beats stay on the kicks.
        { "off-beat stabs outweighing the beats, 168 BPM", 168.0f, 0.46, 0,
            { { 0, 0.36f, 0.45f, 0 }, { 2, 0.62f, 0.35f, 0 } } },
    };
    for (const EntryCase& c : cases) {
        const double beat = 60.0 / c.bpm;
        std::vector<Transient> list;
        bool entered = false;
        for (int b = 0; c.firstBeat + (b + 1) * beat < 60.0; ++b) {
            for (const Part& p : c.parts) {
                if (p.skip > 0 && b % p.skip == p.skip - 1)
                    continue;
                const bool entry = !entered && p.sixteenth == c.entrySixteenth;
                entered = entered || entry;
                list.push_back(
                    { c.firstBeat + (b + p.sixteenth / 4.0) * beat, p.strength, entry ? 5.0f : 0.5f, p.lowFall });
            }
        }
        daz::dsp::sortTransients(list);
        for (const auto& [lo, hi] : { std::pair(68.0f, 135.0f), std::pair(88.0f, 175.0f) }) {
            const BeatTracker tracker(lo, hi);
            const auto [bpm, downbeat] = tracker.estimate(list, 0, 60.0f);
            // A tempo folded up by two has its grid lines on the half beats too.
            const double unit = bpm > 1.5f * c.bpm ? beat / 2.0 : beat;
            const double beats = (downbeat - c.firstBeat) / unit;
            EXPECT_NEAR(bpm, tracker.foldIntoRange(c.bpm), 0.001f * c.bpm) << c.name;
            EXPECT_NEAR((beats - std::round(beats)) * unit, 0.0, 0.010)
                << c.name << ", range " << lo << ".." << hi << ": the grid is "
                << (beats - std::round(beats)) * unit / beat << " beats off the beats";
        }
    }
}

} // namespace

// A plucked bass on the off-beat eighths, struck while a long kick's sub
// still fills the low band, dies out far faster than the kick yet barely
// raises the low band; at under half the kicks' strength it must not pass
// for soft kicks. A dembow's soft kicks under loud snares raise the low band
// as kicks do, if less than the snares with a pad above them (a quarter as
// much, in a FluidR3_GM render): they still set the grid.
TEST(BeatTracker, ASoftPartDyingOutFastSetsTheGridOnlyWhereItRaisesTheLowBand)
{
    // The loud part first, the soft one half a beat after it.
    const TwoPartCase cases[] = {
        { "off-beat pluck in a long kick's tail", 146.0f, 0.4231, { 0.8f, 20.0f, 0.1f }, { 0.33f, 2.0f, 0.9f }, false },
        { "dembow's soft kicks under loud snares", 96.0f, 0.3464, { 0.65f, 30.0f, 0.15f }, { 0.24f, 7.0f, 0.6f },
            true },
        // A pluck whose attack reaches the top band, if less than the kicks'.
        { "off-beat pluck clicking less than the kicks", 146.0f, 0.4231, { 0.8f, 20.0f, 0.1f, 0.06f },
            { 0.33f, 2.0f, 0.9f, 0.03f }, false },
    };
    for (const TwoPartCase& c : cases)
        expectTheGridOnTheKicks(c);
}

// Short bass notes an eighth after a long kick, whose sub still holds a
// tenth of a second on, die out faster than the kick and are not much weaker,
// but their attack hardly reaches the top band, where the kick's click does:
// the grid stays on the kicks. A dembow's soft kicks click less than its
// snares and stabs, yet half as much: they still set the grid.
TEST(BeatTracker, ShortBassNotesWhoseAttackStaysLowLeaveTheGridOnTheKicks)
{
    const TwoPartCase cases[] = {
        { "short bass notes an eighth after a long kick", 138.0f, 0.4673, { 0.36f, 18.0f, 0.64f, 0.144f },
            { 0.25f, 19.0f, 1.33f, 0.045f }, false },
        { "dembow's soft kicks under snares that click more", 98.0f, 0.3112, { 0.46f, 30.0f, 0.4f, 0.094f },
            { 0.41f, 25.0f, 1.2f, 0.051f }, true },
    };
    for (const TwoPartCase& c : cases)
        expectTheGridOnTheKicks(c);
}

// Techno at 137-140 BPM is read at half its tempo in 68..135, where the
// music's sixteenths lie every eighth of a beat, half of them between the
// halved beat's sixteenths. A bass line on the three sixteenths after each
// kick, its first note heard on more beats than the kicks, put the onsets'
// phase there, and the grid a sixteenth of the music after the kicks. The
// kicks stand out by their low band dying out, with the harmony and without.
TEST(BeatTracker, AHalvedGrooveUnderASixteenthBassKeepsItsGridOnTheKicks)
{
    for (const auto& [tempo, firstBar] :
        { std::pair(137.0f, 1.928), std::pair(139.0f, 0.317), std::pair(140.0f, 2.1608), std::pair(137.5f, 0.5554) }) {
        const double beat = 60.0 / tempo;
        std::vector<Transient> list;
        for (int b = 0; firstBar + (b + 1) * beat < 60.0; ++b) {
            const double at = firstBar + b * beat;
            if (b % 8 != 3 && b % 8 != 6) // a kick masked by the bass now and then
                list.push_back({ at, 0.42f, 60.0f, 1.2f });
            list.push_back({ at + 0.25 * beat, 0.36f, 200.0f, 0.35f });
            list.push_back({ at + 0.5 * beat, 0.16f, 20.0f, 0.02f }); // bass and open hat
            list.push_back({ at + 0.75 * beat, 0.15f, 20.0f, 0.01f });
        }
        const HarmonicChange harmony = progression(tempo, firstBar, 60.0, 0.5 * beat);
        const BeatTracker tracker(68.0f, 135.0f);
        for (const bool chords : { false, true }) {
            const auto [bpm, downbeat] = tracker.estimate(list, 0, 60.0f, chords ? harmony : HarmonicChange {});
            const double kicks = (downbeat - firstBar) / beat;
            EXPECT_NEAR(bpm, 0.5f * tempo, 0.001f * tempo);
            EXPECT_NEAR((kicks - std::round(kicks)) * beat, 0.0, 0.010)
                << tempo << " BPM" << (chords ? ", chords" : "") << ": the grid is " << kicks - std::round(kicks)
                << " beats off the kicks";
        }
    }
}

// The same move needs kicks about as strong as the onsets on the phase. In a
// track at 140 BPM read at half its tempo, a weak plucked part a sixteenth
// after each of the music's beats dies out fastest of all, but the beats'
// own onsets, a broad low attack that holds, are three times as strong: the
// grid stays on them.
TEST(BeatTracker, AHalvedTracksWeakPluckAfterTheBeatLeavesTheGridOnTheBeat)
{
    const float tempo = 140.0f;
    const double beat = 60.0 / tempo;
    const double firstBar = 0.4123;
    std::vector<Transient> list;
    for (int b = 0; firstBar + (b + 1) * beat < 60.0; ++b) {
        const double at = firstBar + b * beat;
        list.push_back({ at, 0.38f, 34.0f, 0.13f, 0.06f });
        if (b % 4 != 3)
            list.push_back({ at + 0.25 * beat, 0.11f, 12.0f, 0.83f, 0.03f });
        if (b % 2 == 0)
            list.push_back({ at + 0.5 * beat, 0.14f, 0.3f, 0.07f, 0.05f });
        if (b % 2 == 1)
            list.push_back({ at + 0.75 * beat, 0.09f, 1.2f, 0.32f, 0.05f });
    }
    const BeatTracker tracker(68.0f, 135.0f);
    const auto [bpm, downbeat] = tracker.estimate(list, 0, 60.0f);
    EXPECT_NEAR(bpm, 0.5f * tempo, 0.001f * tempo);
    const double beats = (downbeat - firstBar) / beat;
    EXPECT_NEAR((beats - std::round(beats)) * beat, 0.0, 0.010)
        << "the grid is " << beats - std::round(beats) << " beats off the beats' onsets";
}

// Half-time drum and bass near 176 BPM is read at half its tempo, its beats
// every half beat. A lead pickup an eighth of the music before bar 1, its
// first onset rising most in the low band, is where the drums seem to enter,
// between the music's beats: a weak off-beat whose attacks click less than
// the beats'. It does not move the grid off them, with the chords or
// without. Where the onsets' phase itself lies on the off-beats (a dubstep's
// stabs outweighing its kicks, whose low band falls more), a weak entry a
// sixteenth of the halved beat after it is on a beat and stays.
TEST(BeatTracker, ALeadPickupBetweenTheBeatsOfAHalvedTempoLeavesTheGridOnThem)
{
    struct Part {
        double beat; // in the bar, in the music's beats
        BeatPart sound;
    };
    struct PickupCase {
        const char* name;
        float bpm; // the music's
        double firstBar;
        std::vector<Part> bar;
        bool pickup = true;
    };
    const BeatPart offBeat { 0.2f, 1.0f, 0.25f, 0.07f };
    const BeatPart weakBeat { 0.45f, 0.5f, 0.05f, 0.02f };
    const BeatPart kick { 0.46f, 1.0f, 0.6f, 0.06f };
    const BeatPart stab { 0.5f, 1.5f, 0.15f, 0.048f };
    const BeatPart softBeat { 0.12f, 4.0f, 0.06f, 0.01f }; // rising most: where the drums enter
    const PickupCase cases[] = {
        { "half-time drum and bass", 176.5f, 1.3648,
            { { 0.0, { 0.8f, 5.0f, 0.6f, 0.11f } }, { 0.5, offBeat }, { 1.0, weakBeat }, { 1.5, offBeat },
                { 2.0, { 0.7f, 2.0f, 0.3f, 0.11f } }, { 2.5, offBeat }, { 3.0, weakBeat }, { 3.5, offBeat } } },
        { "the same at 175.5 BPM", 175.5f, 0.4662,
            { { 0.0, { 0.75f, 4.0f, 0.55f, 0.1f } }, { 0.5, offBeat }, { 1.0, weakBeat }, { 1.5, offBeat },
                { 2.0, { 0.65f, 2.0f, 0.3f, 0.1f } }, { 2.5, offBeat }, { 3.0, weakBeat }, { 3.5, offBeat } } },
        { "dubstep entering on a beat, the phase on its off-beats", 139.5f, 0.1909,
            { { 0.0, kick }, { 0.5, stab }, { 1.0, softBeat }, { 1.5, stab }, { 2.0, kick }, { 2.5, stab },
                { 3.0, softBeat }, { 3.5, stab } },
            false },
    };
    for (const PickupCase& c : cases) {
        const double beat = 60.0 / c.bpm;
        // The pickup's note, alone before the drums, rises more than any kick.
        std::vector<Transient> list;
        if (c.pickup)
            list.push_back({ c.firstBar - 0.5 * beat, 0.3f, 6.0f, 0.1f, 0.03f });
        for (double bar = c.firstBar; bar + 4.0 * beat < 60.0; bar += 4.0 * beat) {
            for (const Part& p : c.bar)
                list.push_back(
                    { bar + p.beat * beat, p.sound.strength, p.sound.lowRise, p.sound.lowFall, p.sound.highRise });
        }
        const HarmonicChange harmony = progression(c.bpm, c.firstBar, 60.0);
        for (const auto& [lo, hi] : { std::pair(68.0f, 135.0f), std::pair(88.0f, 175.0f) }) {
            const BeatTracker tracker(lo, hi);
            for (const bool chords : { false, true }) {
                const auto [bpm, downbeat] = tracker.estimate(list, 0, 60.0f, chords ? harmony : HarmonicChange {});
                const double beats = (downbeat - c.firstBar) / beat;
                EXPECT_NEAR(bpm, tracker.foldIntoRange(c.bpm), 0.001f * c.bpm) << c.name;
                EXPECT_NEAR((beats - std::round(beats)) * beat, 0.0, 0.010)
                    << c.name << ", range " << lo << ".." << hi << (chords ? ", chords" : "") << ": the grid is "
                    << beats - std::round(beats) << " beats off the beats";
            }
        }
    }
}

// UK garage at 136.5 BPM read at half its tempo, its chords pushed an eighth
// ahead of each bar line over an intro and a breakdown without drums. The
// pushed chords and the claps on 2 and 4 are the loud onsets, so the onsets'
// phase lies on the off-beats; the soft kicks on 1, 3 and the and of 3 die
// out about as much as the chords and claps, and no kick stands out. The
// drums enter on a bar line, a weak sixteenth of the halved beat after the
// phase whose attacks click less than the chords'. But the claps, on the
// other odd sixteenth, click far more than the chords: the phase is not on
// the beats, the entry is no pickup between them, and the grid stays on it.
TEST(BeatTracker, AHalvedGaragesEntryOnTheBeatAfterChordsPushedAheadStays)
{
    struct Part {
        double beat; // in the bar, in the music's beats
        BeatPart sound;
    };
    const float tempo = 136.5f;
    const double beat = 60.0 / tempo;
    const double bar = 4.0 * beat;
    const double firstBar = 2.0441;
    const BeatPart chords { 0.7f, 4.0f, 0.75f, 0.05f };
    const BeatPart clap { 0.5f, 7.0f, 0.8f, 0.1f };
    const BeatPart kick { 0.17f, 12.0f, 0.6f, 0.03f };
    const Part groove[]
        = { { 0.0, kick }, { 0.5, { 0.2f, 8.0f, 0.55f, 0.055f } }, { 1.0, clap }, { 1.5, { 0.12f, 7.0f, 0.5f, 0.05f } },
              { 2.0, kick }, { 2.5, { 0.18f, 16.0f, 1.0f, 0.059f } }, { 3.0, clap }, { 3.5, chords } };
    std::vector<Transient> list;
    for (int b = 0; firstBar + (b + 1) * bar < 60.0; ++b) {
        const double at = firstBar + b * bar;
        const bool drums = b >= 6 && (b < 16 || b >= 20); // after the intro, but for the breakdown
        if (!drums) {
            list.push_back({ at + 3.5 * beat, 0.7f, 4.0f, 0.8f, 0.002f });
            continue;
        }
        for (const Part& p : groove) {
            const bool entry = p.beat == 0.0 && (b == 6 || b == 20); // the kick rises far above the chords
            list.push_back({ at + p.beat * beat, p.sound.strength, entry ? 80.0f : p.sound.lowRise, p.sound.lowFall,
                p.sound.highRise });
        }
    }
    // the intro's first chord, an eighth before bar 1
    list.insert(list.begin(), { firstBar - 0.5 * beat, 1.0f, 2.0f, 0.3f, 0.0014f });
    expectTheGridOnTheBeatsWithAndWithoutChords(list, tempo, firstBar, progression(tempo, firstBar, 60.0, -0.5 * beat));
}

// Half-time drum and bass at 170.5 BPM read at half its tempo, whose intro
// is a slow pad alone, its chords a beat late: the pad swells in between two
// of the music's beats, an odd sixteenth of the halved beat, and rises more
// in the low band than any drum. It neither clicks nor thumps; the drums
// enter a bar later on the beat, and no kick stands out (the stabs on the
// off-beats fall about as much). The pad is no entry of the drums, nor does
// its rise hide theirs: the grid stays on the beats, with the chords or
// without, and in either range.
TEST(BeatTracker, APadSwellingInBeforeTheDrumsLeavesTheirEntryOnTheBeats)
{
    struct Part {
        double beat; // in the bar, in the music's beats
        BeatPart sound;
    };
    const float tempo = 170.5f;
    const double beat = 60.0 / tempo;
    const double firstBar = 0.1744;
    const BeatPart stab { 0.45f, 0.5f, 0.1f, 0.06f };
    const Part bar[] = { { 0.0, { 0.8f, 6.0f, 0.4f, 0.09f } }, { 0.5, stab }, { 1.5, stab },
        { 2.0, { 0.75f, 1.0f, 0.1f, 0.1f } }, { 2.5, { 0.5f, 5.0f, 0.4f, 0.06f } }, { 3.5, stab } };
    std::vector<Transient> list { { firstBar + 1.5 * beat, 0.22f, 23.0f, 0.0f, 0.0002f } };
    for (double at = firstBar + 4.0 * beat; at + 4.0 * beat < 60.0; at += 4.0 * beat) {
        for (const Part& p : bar)
            list.push_back(
                { at + p.beat * beat, p.sound.strength, p.sound.lowRise, p.sound.lowFall, p.sound.highRise });
    }
    // the chords a beat late
    expectTheGridOnTheBeatsWithAndWithoutChords(list, tempo, firstBar, progression(tempo, firstBar, 60.0, beat));
}

// An intro of pads whose onsets pulse at another tempo (a tremolo, a slow
// arpeggio) fills about as many of the estimate's windows as the drums that
// follow it; the drums repeat far more strongly at their beat over the whole
// track, and their tempo is the track's.
TEST(BeatTracker, AnIntroPulsingAtAnotherTempoLeavesTheTempoToTheDrums)
{
    const float tempo = 75.0f;
    const double beat = 60.0 / tempo;
    const double firstBar = 1.0427;
    const double drumsFrom = firstBar + 28 * beat; // after 7 bars of pads
    const double seconds = 52.0;
    std::vector<Transient> list;
    for (double at = firstBar; at < drumsFrom - 0.1; at += 60.0 / 117.3)
        list.push_back({ at, 0.12f, 0.5f, 0.0f });
    for (int b = 0; drumsFrom + (b + 1) * beat < seconds; ++b) {
        const double at = drumsFrom + b * beat;
        list.push_back(b % 2 == 0 ? Transient { at, 1.0f, 30.0f, 1.0f } : Transient { at, 0.8f, 5.0f, 0.2f });
        list.push_back({ at + 0.5 * beat, 0.4f, 0.0f, 0.0f });
    }
    for (const auto& [lo, hi] : { std::pair(68.0f, 135.0f), std::pair(88.0f, 175.0f) }) {
        const BeatTracker tracker(lo, hi);
        const auto [bpm, downbeat] = tracker.estimate(list, 0, static_cast<float>(seconds));
        EXPECT_NEAR(bpm, tracker.foldIntoRange(tempo), 0.001f * tempo) << "range " << lo << ".." << hi;
        const double beats = (downbeat - firstBar) / beat;
        EXPECT_NEAR((beats - std::round(beats)) * beat, 0.0, 0.010) << "range " << lo << ".." << hi;
    }
}

// A break whose kicks on the and of beats 2 and 3 die out fast, and whose low
// band falls about as much in all after them as after the kicks and snares on
// the beats, entered by a tom fill starting on an and: the fill's first hit
// is no soft kick, and the grid stays on the beats.
TEST(BeatTracker, ABreaksKicksOnTheAndSharingTheFallLeaveTheGridOnTheBeats)
{
    const float bpm = 127.5f;
    const double beat = 60.0 / bpm;
    const double firstBar = 4.0;
    const BeatPart onTheBeat { 0.6f, 30.0f, 1.1f };
    const BeatPart kickOnTheAnd { 0.2f, 30.0f, 2.3f };
    const BeatPart hat { 0.15f, 0.0f, 0.0f };
    const BeatPart tom { 0.5f, 30.0f, 1.0f };
    std::vector<Transient> list;
    for (int s = -6; s < 0; ++s)
        list.push_back({ firstBar + 0.25 * s * beat, tom.strength, tom.lowRise, tom.lowFall });
    for (int n = 0; firstBar + (4 * n + 4) * beat < 60.0; ++n) {
        for (int b = 0; b < 4; ++b) {
            const double at = firstBar + (4 * n + b) * beat;
            list.push_back({ at, onTheBeat.strength, onTheBeat.lowRise, onTheBeat.lowFall });
            const BeatPart and_ = b == 1 || b == 2 ? kickOnTheAnd : hat;
            list.push_back({ at + 0.5 * beat, and_.strength, and_.lowRise, and_.lowFall });
        }
    }
    daz::dsp::sortTransients(list);
    const BeatTracker tracker(68.0f, 135.0f);
    const auto [found, downbeat] = tracker.estimate(list, 0, 60.0f);
    const double beats = (downbeat - firstBar) / beat;
    EXPECT_NEAR(found, bpm, 0.001f * bpm);
    EXPECT_NEAR((beats - std::round(beats)) * beat, 0.0, 0.010)
        << "the grid is " << beats - std::round(beats) << " beats off the beats";
}

// A slow hip-hop groove (kick on 1 and on the and of 3, snares on 2 and 4)
// whose drums enter after a two-beat tom fill: the toms still fill the low
// band when the first kick strikes, so it hardly rises there, and the kick on
// the and is the first heard clearly. The tempo may have been halved, yet the
// grid stays on the groove's beats, the bar on the first kick; also where the
// fill's low toms die out like kicks, on the odd sixteenths or, swung, off
// the sixteenths, and where the first kick's fall is dulled as well.
TEST(BeatTracker, ASlowGroovesFirstKickMaskedByAFillKeepsTheGridOnItsBeats)
{
    const float bpm = 79.5f;
    const double beat = 60.0 / bpm;
    const double firstBar = 6.62;
    const Transient kick { 0.0, 0.4f, 60.0f, 2.45f, 0.073f };
    const Transient maskedKick { 0.0, 0.36f, 23.0f, 2.0f, 0.071f };
    const Transient snare { 0.0, 0.95f, 28.0f, 1.13f, 0.155f };
    const Transient kickOnTheAnd { 0.0, 0.6f, 52.0f, 2.2f, 0.10f };
    const Transient hat { 0.0, 0.01f, 0.05f, 0.11f, 0.07f };
    const Transient tom { 0.0, 0.4f, 20.0f, 0.3f, 0.035f };
    const Transient lowTom { 0.0, 0.4f, 20.0f, 1.4f, 0.06f };
    struct Fill {
        const char* name;
        bool lowToms; // on the odd sixteenths
        bool swung;
        float firstKickFall; // the toms' tail dulls it too
    };
    for (const Fill& fill : { Fill { "straight fill", false, false, 2.0f },
             Fill { "straight fill, low toms", true, false, 2.0f }, Fill { "swung fill, low toms", true, true, 2.0f },
             Fill { "straight fill, first kick's fall dulled", false, false, 1.25f } }) {
        SCOPED_TRACE(fill.name);
        const bool swung = fill.swung;
        std::vector<Transient> list;
        const auto add = [&list](const Transient& t, double at) {
            list.push_back(t);
            list.back().position = at;
        };
        for (int bar = 0; firstBar + (4 * bar + 4) * beat < 60.0; ++bar) {
            const double start = firstBar + 4 * bar * beat;
            for (int s = -8; s < 0 && bar % 8 == 0; ++s) {
                // Swing moves the odd sixteenths a third of a sixteenth late.
                const bool odd = s % 2 != 0;
                add(fill.lowToms && odd ? lowTom : tom, start + (0.25 * s + (swung && odd ? 0.25 / 3.0 : 0.0)) * beat);
            }
            add(bar == 0 ? maskedKick : kick, start);
            list.back().lowFall = bar == 0 ? fill.firstKickFall : kick.lowFall;
            add(snare, start + beat);
            add(hat, start + 1.5 * beat);
            add(hat, start + 2.0 * beat);
            add(kickOnTheAnd, start + 2.5 * beat);
            add(snare, start + 3.0 * beat);
            if (bar % 8 != 7)
                add(hat, start + 3.5 * beat);
        }
        daz::dsp::sortTransients(list);
        expectTheGridAndBarOneOnTheGroove(list, bpm, firstBar);
    }
}

// A slow hip-hop groove with kicks on 1, on the last sixteenth of beat 2 and
// on the and of 3 (snares on 2 and 4), entered after a two-beat tom fill
// that masks its first kick: the kick a sixteenth before beat 3 is the first
// heard clearly, and lies as near the half beat before it as the beat after.
// The tempo may have been halved, yet the grid stays on the groove's beats,
// the bar on the first kick.
TEST(BeatTracker, AGroovesEntryASixteenthBeforeABeatKeepsTheGridOnTheBeats)
{
    const float bpm = 68.0f;
    const double beat = 60.0 / bpm;
    const double firstBar = 8.278;
    const Transient kick { 0.0, 0.46f, 62.0f, 1.9f, 0.045f };
    const Transient maskedKick { 0.0, 0.37f, 18.5f, 1.48f, 0.053f };
    const Transient kickOnTheAnd { 0.0, 0.4f, 53.0f, 1.76f, 0.058f };
    const Transient snare { 0.0, 0.95f, 11.5f, 0.85f, 0.105f };
    const Transient hat { 0.0, 0.1f, 0.1f, 0.0f, 0.055f };
    const Transient tom { 0.0, 0.5f, 22.0f, 0.55f, 0.04f };
    // The late kick's click: like the others', or dulled by the hat ringing
    // from the half beat before it.
    for (const float lateClick : { 0.05f, 0.02f }) {
        SCOPED_TRACE(lateClick > 0.04f ? "the late kick clicks like the others" : "the late kick's click dulled");
        const Transient lateKick { 0.0, 0.4f, 53.5f, 1.76f, lateClick };
        std::vector<Transient> list;
        const auto add = [&list](const Transient& t, double at) {
            list.push_back(t);
            list.back().position = at;
        };
        for (int bar = 0; firstBar + (4 * bar + 4) * beat < 60.0; ++bar) {
            const double start = firstBar + 4 * bar * beat;
            for (int s = -8; s < 0 && bar % 8 == 0; ++s)
                add(tom, start + 0.25 * s * beat);
            add(bar == 0 ? maskedKick : kick, start);
            add(snare, start + beat);
            add(hat, start + 1.5 * beat);
            add(lateKick, start + 1.75 * beat);
            add(kickOnTheAnd, start + 2.5 * beat);
            add(snare, start + 3.0 * beat);
            if (bar % 8 != 7)
                add(hat, start + 3.5 * beat);
        }
        daz::dsp::sortTransients(list);
        expectTheGridAndBarOneOnTheGroove(list, bpm, firstBar);
    }
}

// Music read at half its tempo whose drums enter on a half beat after chords
// a beat late or claps on the music's beats 2 and 4: each chord change ends
// the note held over it, so the low band falls after it as after a kick, but
// it hardly clicks; a clap falls so too but clicks far more. The drums'
// entry keeps the half of the beat the bar starts on.
TEST(BeatTracker, ChordChangesOrClapsBeforeAHalvedTemposEntryAreNoKicks)
{
    const float tempo = 138.0f;
    const double beat = 60.0 / tempo; // the music's beat: half the halved one
    const double entry = 4.3;
    const Transient kick { 0.0, 0.7f, 40.0f, 1.5f, 0.07f };
    const Transient kickAndClap { 0.0, 1.0f, 40.0f, 1.5f, 0.15f };
    const Transient hat { 0.0, 0.1f, 0.0f, 0.0f, 0.08f };
    const Transient chord { 0.0, 0.7f, 5.0f, 1.0f, 0.0015f };
    const Transient clap { 0.0, 0.5f, 10.0f, 1.0f, 0.15f };
    for (const Transient& before : { chord, clap }) {
        SCOPED_TRACE(before.highRise < kick.highRise ? "chords" : "claps");
        std::vector<Transient> list;
        const auto add = [&list](const Transient& t, double at) {
            list.push_back(t);
            list.back().position = at;
        };
        for (int bar = -2; bar < 0; ++bar)
            add(before, entry + (4 * bar + 1) * beat);
        for (int b = 0; entry + (b + 1) * beat < 60.0; ++b) {
            add(b % 2 == 0 ? kick : kickAndClap, entry + b * beat);
            add(hat, entry + (b + 0.5) * beat);
        }
        daz::dsp::sortTransients(list);
        expectBarOneOnTheDrumsEntryAtHalfTempo(list, tempo, entry);
    }
}

// Music read at half its tempo after a drum lead-in of three of its beats
// whose hits fall and click like its kicks: the first lies on the beats of
// the halved grid, a half beat off the drums' entry, but the groove plays a
// clap there in every later bar, not a kick. The entry keeps the bar.
TEST(BeatTracker, AHalvedTemposDrumLeadInIsNoKickOfItsGroove)
{
    const float tempo = 172.0f;
    const double beat = 60.0 / tempo; // the music's beat: half the halved one
    const double entry = 4.3;
    const Transient kick { 0.0, 0.7f, 40.0f, 1.5f, 0.07f };
    const Transient kickAndClap { 0.0, 1.0f, 40.0f, 1.5f, 0.15f };
    const Transient hat { 0.0, 0.1f, 0.0f, 0.0f, 0.08f };
    const Transient tom { 0.0, 0.6f, 8.0f, 1.5f, 0.07f };
    std::vector<Transient> list;
    const auto add = [&list](const Transient& t, double at) {
        list.push_back(t);
        list.back().position = at;
    };
    for (int b = -3; b < 0; ++b)
        add(tom, entry + b * beat);
    for (int b = 0; entry + (b + 1) * beat < 60.0; ++b) {
        add(b % 2 == 0 ? kick : kickAndClap, entry + b * beat);
        add(hat, entry + (b + 0.5) * beat);
    }
    daz::dsp::sortTransients(list);
    expectBarOneOnTheDrumsEntryAtHalfTempo(list, tempo, entry);
}

// A sparse groove at 72.5 BPM (the tempo may have been halved into 68..135)
// with kicks on beat 1 and on the and of 3, after an intro of chords alone
// pushed an eighth ahead of each bar line: every chord change ends the note
// held over it, so the low band falls after it on the and. Counted with the
// drums', those falls outweighed the kicks' and snares' on the beats, and
// the chords an eighth early named a half beat as the bar's start, moving
// the grid half a beat off the drums' beats. Only the drums' onsets tell
// which half holds the kicks.
TEST(BeatTracker, AnIntrosPushedChordsLeaveASparseGroovesGridOnItsKicks)
{
    const float bpm = 72.5f;
    const double beat = 60.0 / bpm;
    const Transient kick { 0.0, 0.6f, 70.0f, 1.2f, 0.05f };
    const Transient kickOnTheAnd { 0.0, 0.35f, 65.0f, 0.9f, 0.06f };
    const Transient bass { 0.0, 0.3f, 45.0f, 0.45f, 0.015f };
    const Transient snare { 0.0, 0.7f, 0.0f, 0.6f, 0.1f };
    const Transient hat { 0.0, 0.13f, 0.0f, 0.0f, 0.055f };
    const Transient chord { 0.0, 0.85f, 5.0f, 1.1f, 0.002f };
    const Transient chordAndHat { 0.0, 0.85f, 5.6f, 1.05f, 0.052f };
    for (const int introBars : { 5, 8 }) {
        SCOPED_TRACE(std::to_string(introBars) + " bars of chords alone");
        const double firstBar = 3.41;
        std::vector<Transient> list;
        const auto add = [&list](const Transient& t, double at) {
            list.push_back(t);
            list.back().position = at;
        };
        for (int bar = 0; firstBar + (4 * bar + 4) * beat < 60.0; ++bar) {
            const double start = firstBar + 4 * bar * beat;
            if (bar < introBars) {
                add(chord, start + 3.5 * beat);
                if (bar == 0)
                    add(chord, start - 0.5 * beat);
                continue;
            }
            add(kick, start);
            add(bass, start + 0.75 * beat);
            add(snare, start + beat);
            add(hat, start + 1.5 * beat);
            add(kickOnTheAnd, start + 2.5 * beat);
            add(snare, start + 3.0 * beat);
            add(chordAndHat, start + 3.5 * beat);
        }
        daz::dsp::sortTransients(list);
        const HarmonicChange harmony = progression(bpm, firstBar, 60.0, -0.5 * beat);
        const BeatTracker tracker(68.0f, 135.0f);
        const auto [aloneBpm, alone] = tracker.estimate(list, 0, 60.0f);
        const auto [found, downbeat] = tracker.estimate(list, 0, 60.0f, harmony);
        ASSERT_NEAR(found, bpm, 0.001f * bpm);
        const double aloneBeats = (alone - firstBar) / beat;
        ASSERT_NEAR((aloneBeats - std::round(aloneBeats)) * beat, 0.0, 0.010)
            << "the onsets alone grid it " << aloneBeats - std::round(aloneBeats) << " beats off the kicks";
        const double beats = (downbeat - firstBar) / beat;
        EXPECT_NEAR((beats - std::round(beats)) * beat, 0.0, 0.010)
            << "with the chords the grid is " << beats - std::round(beats) << " beats off the kicks";
    }
}
