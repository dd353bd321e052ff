#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tools/analysis_arrangements/EvaluationTracks.h"
#include "tools/analysis_arrangements/ProbeArrangements.h"

using evaluation_set::Note;
using evaluation_set::ProbeKind;
using evaluation_set::Track;
using evaluation_set::Voice;

namespace {

constexpr double kSeconds = 45.0;
constexpr double kTime = 1e-9; // s: notes placed by the same arithmetic

const std::vector<std::string> kFonts = { "timgm6mb", "fluidr3" };

std::vector<Track> probes(ProbeKind kind, uint32_t seed, int count = -1)
{
    return evaluation_set::probeTracks(
        kind, seed, count < 0 ? evaluation_set::defaultProbeCount(kind) : count, kSeconds, kFonts);
}

// What a track's file and truth line hold.
std::string summaryOf(const Track& t)
{
    return t.name + " " + std::to_string(t.bpm) + " " + std::to_string(t.start) + " "
        + std::to_string(t.tonic + (t.minor ? 12 : 0));
}

std::vector<std::string> summariesOf(const std::vector<Track>& tracks)
{
    std::vector<std::string> list;
    for (const Track& t : tracks)
        list.push_back(summaryOf(t));
    return list;
}

// Many seeds of both kinds, for the checks that hold on every track.
std::vector<Track> manyProbes()
{
    std::vector<Track> all;
    for (uint32_t seed = 1; seed <= 12; ++seed)
        for (ProbeKind kind : { ProbeKind::kDance, ProbeKind::kBarOne }) {
            const std::vector<Track> tracks = evaluation_set::probeTracks(
                kind, seed, evaluation_set::defaultProbeCount(kind), kSeconds, { "timgm6mb" });
            all.insert(all.end(), tracks.begin(), tracks.end());
        }
    return all;
}

// The drums and the bass; stabs follow the chords, shifted with them.
bool isRhythm(Voice voice)
{
    return evaluation_set::isDrum(voice) || voice == Voice::kBass;
}

} // namespace

// A seed names a set that others render again later (held-out sets): the
// same seed must give the same tracks, whatever the standard library, and a
// smaller count the first of them.
TEST(ProbeArrangements, ASeedGivesTheSameTracksEveryTime)
{
    for (ProbeKind kind : { ProbeKind::kDance, ProbeKind::kBarOne }) {
        const std::vector<Track> first = probes(kind, 4101);
        ASSERT_EQ(first.size(), kFonts.size() * static_cast<size_t>(evaluation_set::defaultProbeCount(kind)));
        EXPECT_EQ(summariesOf(first), summariesOf(probes(kind, 4101)));
        const std::vector<Track> few = probes(kind, 4101, 5);
        EXPECT_TRUE(std::equal(few.begin(), few.end(), first.begin(),
            [](const Track& a, const Track& b) { return summaryOf(a) == summaryOf(b); }));
        EXPECT_NE(summariesOf(first), summariesOf(probes(kind, 4102)));
        // One arrangement in each font, one after the other.
        for (size_t i = 0; i + 1 < first.size(); i += 2) {
            EXPECT_EQ(first[i].soundFont, kFonts[0]);
            EXPECT_EQ(first[i + 1].soundFont, kFonts[1]);
            EXPECT_EQ(first[i].start, first[i + 1].start);
        }
    }
    // Pinned: a change to the draws would silently change every seed's set.
    const std::vector<Track> dance = probes(ProbeKind::kDance, 4101, 1);
    EXPECT_EQ(
        summaryOf(dance[0]), "p4101-00-house-122.0-intro1-slowpad-chords+1_gm_timgm6mb.wav 122.000000 0.723888 1");
    const std::vector<Track> barOne = probes(ProbeKind::kBarOne, 5101, 3);
    EXPECT_EQ(barOne[4].name, "p5101-02-ukgarage-129.0-intro2-tomleadin2-slowpad_gm_timgm6mb.wav");
}

// The truth's first bar is where the score's bar 1 is: its first chord
// there (or the eighths its shift moves it by), the first kick after the
// intro's bars, and nothing before it cut off at the start of the file.
TEST(ProbeArrangements, TheTruthsFirstBarIsTheScoresBarOne)
{
    for (const Track& t : manyProbes()) {
        SCOPED_TRACE(t.name);
        const double beat = 60.0 / t.bpm;
        const std::vector<Note> notes = evaluation_set::scoreOf(t, kSeconds);
        ASSERT_FALSE(notes.empty());
        const auto firstOf = [&notes](Voice voice) {
            const auto at
                = std::find_if(notes.begin(), notes.end(), [voice](const Note& n) { return n.voice == voice; });
            return at == notes.end() ? -1.0 : at->at;
        };
        EXPECT_NEAR(firstOf(Voice::kPad), t.start + t.chordShiftEighths * 0.5 * beat, kTime);
        EXPECT_NEAR(firstOf(Voice::kKick), t.start + t.introBars * 4 * beat, kTime);
        // The same track a bar later keeps every note: none fell before 0 s.
        Track later = t;
        later.start += 4 * beat;
        EXPECT_EQ(evaluation_set::scoreOf(later, kSeconds + 4 * beat).size(), notes.size());
        EXPECT_GE(notes.front().at, t.start - 4 * beat - kTime);
    }
}

// A breakdown drops the drums and the bass for its bars, after bar 8, and
// they play in the bars around it; the chords go on.
TEST(ProbeArrangements, ABreakdownHasNoDrums)
{
    int breakdowns = 0;
    for (const Track& t : manyProbes()) {
        if (t.breakdownBars == 0)
            continue;
        SCOPED_TRACE(t.name);
        ++breakdowns;
        EXPECT_GE(t.breakdownBar, 8);
        EXPECT_TRUE(t.breakdownBars == 4 || t.breakdownBars == 8);
        const double bar = 240.0 / t.bpm;
        const double from = t.start + t.breakdownBar * bar;
        const double to = from + t.breakdownBars * bar;
        const std::vector<Note> notes = evaluation_set::scoreOf(t, kSeconds);
        const auto count = [&notes](double begin, double end, bool rhythm) {
            return std::count_if(notes.begin(), notes.end(), [&](const Note& n) {
                return n.at > begin - kTime && n.at < end - kTime && isRhythm(n.voice) == rhythm;
            });
        };
        EXPECT_EQ(count(from, to, true), 0);
        EXPECT_GT(count(from, to, false), 0);
        EXPECT_GT(count(from - bar, from, true), 0);
        EXPECT_GT(count(to, to + bar, true), 0);
    }
    EXPECT_GT(breakdowns, 20);
}
