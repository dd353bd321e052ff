#include "tools/analysis_arrangements/ProbeArrangements.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace evaluation_set {

namespace probes {

// A genre's groove as one of the set's patterns, under its own name.
struct Style {
    const char* name;
    Pattern pattern;
};

struct Genre {
    double minBpm;
    double maxBpm;
    std::vector<Style> styles;
};

const std::vector<Genre>& danceGenres()
{
    static const std::vector<Genre> genres = {
        { 60.0, 100.0,
            { { "downtempo", Pattern::kHipHopStraight }, { "downtempobreak", Pattern::kBreak },
                { "downtemposparse", Pattern::kHipHopSparseStraight } } },
        { 66.0, 98.0,
            { { "hiphop", Pattern::kHipHopStraight }, { "hiphopswung", Pattern::kHipHop },
                { "hiphopsparse", Pattern::kHipHopSparseStraight }, { "hiphopsparseswung", Pattern::kHipHopSparse } } },
        { 88.0, 104.0, { { "dembow", Pattern::kDembow } } },
        { 118.0, 128.0, { { "house", Pattern::kHouse }, { "swinghouse", Pattern::kSwingHouse } } },
        { 122.0, 140.0,
            { { "techno", Pattern::kTechno }, { "techno16thbass", Pattern::kSixteenthBass },
                { "technofour", Pattern::kFour } } },
        { 128.0, 140.0, { { "trance", Pattern::kTrance } } },
        { 160.0, 180.0, { { "dnb", Pattern::kTwoStep }, { "dnbhalftime", Pattern::kHalfTime } } },
        { 136.0, 150.0, { { "dubstep", Pattern::kHalfTime } } },
        { 120.0, 140.0, { { "breakbeat", Pattern::kBreak }, { "breakfunk", Pattern::kFunk } } },
        { 128.0, 138.0, { { "ukgarage", Pattern::kTwoStep } } },
    };
    return genres;
}

// The dance genres again, and swung hip-hop and swing house once more, so
// that a swung groove comes up often.
const std::vector<Genre>& barOneGenres()
{
    static const std::vector<Genre> genres = [] {
        std::vector<Genre> list = danceGenres();
        list.push_back(
            { 66.0, 98.0, { { "hiphopswung", Pattern::kHipHop }, { "hiphopsparseswung", Pattern::kHipHopSparse } } });
        list.push_back({ 118.0, 128.0, { { "swinghouse", Pattern::kSwingHouse } } });
        return list;
    }();
    return genres;
}

constexpr double kBarOneMinBpm = 66.0;
constexpr double kBarOneMaxBpm = 175.0;

// The generator's draws. std::uniform_int_distribution's output differs
// between standard libraries; this mapping (a 32-bit draw scaled onto the
// range) does not.
class Draws {
public:
    explicit Draws(uint32_t seed)
        : engine_(seed)
    {
    }

    // An integer from lo to hi, both included.
    int from(int lo, int hi)
    {
        const auto span = static_cast<uint64_t>(hi - lo + 1);
        return lo + static_cast<int>((static_cast<uint64_t>(engine_()) * span) >> 32);
    }

    // True with a chance of one in n.
    bool oneIn(int n) { return from(1, n) == 1; }

    // A tempo from lo to hi BPM in steps of 0.5.
    double tempo(double lo, double hi) { return lo + 0.5 * from(0, static_cast<int>(std::lround(2.0 * (hi - lo)))); }

private:
    std::mt19937 engine_;
};

// The bar where a breakdown of bars bars starts, on a 4-bar phrase after bar
// 8 and after the drums' first 4 bars, leaving 2 bars of drums after it in
// the track's seconds; 0 when none fits. position (0..1) picks among the
// bars that fit.
int breakdownStart(const Track& track, int bars, double position, double seconds)
{
    const double bar = 240.0 / track.bpm;
    const int barsInTrack = static_cast<int>(std::floor((seconds - track.start) / bar));
    const int earliest = (std::max(8, track.introBars + 4) + 3) / 4 * 4;
    const int latest = barsInTrack - bars - 2;
    if (latest < earliest)
        return 0;
    const int choices = (latest - earliest) / 4 + 1;
    return earliest + 4 * std::min(choices - 1, static_cast<int>(position * choices));
}

// Where bar 1 falls: a little into the file, a bar later when something
// plays before it (a pickup, or chords an eighth early).
double firstBarTime(const Track& track, int offset)
{
    const double bar = 240.0 / track.bpm;
    double start = 0.1 + 0.37 * offset / 7.0 * bar;
    const bool beforeDrums
        = track.pickup || track.leadInBeats > 0 || track.snarePickupEighths > 0 || track.fillBeats > 0;
    if (track.leadPickupEighths > 0 || track.chordShiftEighths < 0 || (beforeDrums && track.introBars == 0))
        start += bar;
    return start;
}

Track baseTrack(Draws& draws, const std::vector<Genre>& genres, double minBpm, double maxBpm, std::string& genreName)
{
    const Genre& genre = genres[static_cast<size_t>(draws.from(0, static_cast<int>(genres.size()) - 1))];
    const Style& style = genre.styles[static_cast<size_t>(draws.from(0, static_cast<int>(genre.styles.size()) - 1))];
    genreName = style.name;
    Track t {};
    t.pattern = style.pattern;
    t.bpm = draws.tempo(std::max(minBpm, genre.minBpm), std::min(maxBpm, genre.maxBpm));
    t.tonic = draws.from(0, 11);
    t.minor = draws.oneIn(2);
    t.timbre = Timbre::kGeneralMidi;
    return t;
}

// Intros of 0-8 bars of chords, a third of them with hats and claps; a
// breakdown of 4 or 8 bars on half of the tracks where one fits; chords an
// eighth early, an eighth late or a beat late on nearly half; stabs, slow
// pads, 8-bar fade-ins and lead pickups here and there.
Track danceTrack(Draws& draws, double seconds, std::string& genreName)
{
    Track t = baseTrack(draws, danceGenres(), 0.0, 1000.0, genreName);
    t.introBars = draws.from(0, 8);
    t.introDrums = t.introBars > 0 && draws.oneIn(3);
    const bool breakdown = draws.oneIn(2);
    const int breakdownBars = draws.oneIn(2) ? 4 : 8;
    const double breakdownPosition = draws.from(0, 999) / 1000.0;
    static const int kShifts[5] = { 0, 0, 0, -1, 1 };
    t.chordShiftEighths = draws.oneIn(10) ? 2 : kShifts[draws.from(0, 4)];
    t.stabs = draws.oneIn(3);
    t.slowPad = draws.oneIn(3);
    t.fadeInBars = draws.oneIn(6) ? 8 : 0;
    t.crash = t.fadeInBars > 0;
    t.leadPickupEighths = draws.oneIn(4) ? draws.from(1, 3) : 0;
    t.start = firstBarTime(t, draws.from(0, 6));
    if (breakdown) {
        t.breakdownBar = breakdownStart(t, breakdownBars, breakdownPosition, seconds);
        t.breakdownBars = t.breakdownBar > 0 ? breakdownBars : 0;
    }
    return t;
}

// Chord intros of 2-8 bars on two tracks in three, a third of them under a
// slow pad; a pickup into the drums of a lead, a snare, toms on the beats or
// a drum fill on four tracks in five.
Track barOneTrack(Draws& draws, std::string& genreName)
{
    Track t = baseTrack(draws, barOneGenres(), kBarOneMinBpm, kBarOneMaxBpm, genreName);
    t.introBars = draws.oneIn(3) ? 0 : draws.from(2, 8);
    t.slowPad = t.introBars > 0 && draws.oneIn(3);
    switch (draws.from(0, 4)) {
    case 1:
        t.leadPickupEighths = draws.from(1, 3);
        break;
    case 2:
        t.snarePickupEighths = draws.from(1, 3);
        break;
    case 3:
        t.leadInBeats = draws.from(1, 3);
        break;
    case 4:
        t.fillBeats = draws.from(1, 2);
        t.crash = true;
        break;
    default:
        break;
    }
    t.start = firstBarTime(t, draws.from(0, 6));
    return t;
}

// The name says what the arrangement is: seed, index, genre, tempo, intro,
// then whatever it adds (the sound font follows).
std::string nameOf(const Track& t, uint32_t seed, int index, const std::string& genre)
{
    char name[160];
    std::snprintf(name, sizeof(name), "p%u-%02d-%s-%.1f-intro%d", seed, index, genre.c_str(), t.bpm, t.introBars);
    std::string result = name;
    const auto mark = [&result](const char* what, int count) {
        if (count > 0)
            result += std::string("-") + what + std::to_string(count);
    };
    if (t.introDrums)
        result += "-introdrums";
    if (t.breakdownBars > 0)
        result += "-breakdown" + std::to_string(t.breakdownBars) + "at" + std::to_string(t.breakdownBar);
    mark("leadpickup", t.leadPickupEighths);
    mark("snarepickup", t.snarePickupEighths);
    mark("tomleadin", t.leadInBeats);
    mark("drumfill", t.fillBeats);
    mark("fade", t.fadeInBars);
    if (t.stabs)
        result += "-stabs";
    if (t.slowPad)
        result += "-slowpad";
    if (t.chordShiftEighths != 0)
        result += "-chords" + std::string(t.chordShiftEighths > 0 ? "+" : "") + std::to_string(t.chordShiftEighths);
    return result;
}

} // namespace probes

int defaultProbeCount(ProbeKind kind)
{
    return kind == ProbeKind::kDance ? 40 : 60;
}

std::vector<Track> probeTracks(
    ProbeKind kind, uint32_t seed, int count, double seconds, const std::vector<std::string>& soundFonts)
{
    probes::Draws draws(seed);
    std::vector<Track> list;
    for (int index = 0; index < count; ++index) {
        std::string genre;
        Track t
            = kind == ProbeKind::kDance ? probes::danceTrack(draws, seconds, genre) : probes::barOneTrack(draws, genre);
        t.name = probes::nameOf(t, seed, index, genre);
        // Named like the set's General-MIDI tracks, so that --evaluate totals each font.
        for (const std::string& font : soundFonts) {
            t.soundFont = font;
            list.push_back(t);
            list.back().name += "_gm_" + font + ".wav";
        }
    }
    return list;
}

} // namespace evaluation_set
