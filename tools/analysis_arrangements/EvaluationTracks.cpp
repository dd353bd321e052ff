#include "tools/analysis_arrangements/EvaluationTracks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <utility>

namespace evaluation_set {

namespace tracks {

// Sixteenth steps (fractions for triplets) of each voice in one bar; swing
// delays the odd sixteenths by a third of a sixteenth.
struct Groove {
    std::vector<double> kicks;
    std::vector<double> snares;
    std::vector<double> claps;
    std::vector<double> closedHats;
    std::vector<double> openHats;
    std::vector<double> bass;
    double bassSteps = 1.8; // length of a bass note
    bool swing = false;
};

std::vector<double> triplets(int perBeat, std::vector<int> keep)
{
    std::vector<double> steps;
    for (int beat = 0; beat < 4; ++beat)
        for (int k : keep)
            steps.push_back(4.0 * beat + 4.0 * k / perBeat);
    return steps;
}

Groove grooveOf(Pattern pattern)
{
    const std::vector<double> eighths = { 0, 2, 4, 6, 8, 10, 12, 14 };
    const std::vector<double> offBeats = { 2, 6, 10, 14 };
    switch (pattern) {
    case Pattern::kFour:
        return { { 0, 4, 8, 12 }, { 4, 12 }, {}, offBeats, {}, eighths };
    case Pattern::kBreak:
        return { { 0, 6, 10 }, { 4, 12 }, {}, offBeats, {}, eighths };
    case Pattern::kHipHop:
        return { { 0, 7, 10 }, { 4, 12 }, {}, offBeats, {}, eighths, 1.8, true };
    case Pattern::kHalfTime:
        return { { 0, 10 }, { 8 }, {}, offBeats, {}, eighths };
    case Pattern::kTwoStep:
        return { { 0, 10 }, { 4, 12 }, {}, offBeats, {}, eighths };
    case Pattern::kHouse:
        return { { 0, 4, 8, 12 }, {}, { 4, 12 }, { 1, 3, 5, 7, 9, 11, 13, 15 }, offBeats, offBeats, 1.6 };
    case Pattern::kTechno:
        return { { 0, 4, 8, 12 }, {}, { 4, 12 }, {}, offBeats, { 1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15 }, 0.8 };
    case Pattern::kShuffle:
        return { { 0, 8, 8.0 + 8.0 / 3.0 }, { 4, 12 }, {}, triplets(3, { 0, 2 }), {}, triplets(3, { 0, 2 }), 1.2 };
    case Pattern::kTripletHats:
        return { { 0, 4, 8, 12 }, { 4, 12 }, {}, triplets(3, { 0, 1, 2 }), {}, { 0, 8 }, 7.0 };
    case Pattern::kFunk:
        return { { 0, 6, 8, 10 }, { 4, 12 }, {}, eighths, {}, { 0, 3, 6, 10, 11, 14 }, 1.5 };
    case Pattern::kSwingHouse:
        return { { 0, 4, 8, 12 }, {}, { 4, 12 }, { 1, 3, 5, 7, 9, 11, 13, 15 }, offBeats, offBeats, 1.6, true };
    case Pattern::kTrance:
        return { { 0, 4, 8, 12 }, {}, { 4, 12 }, { 1, 3, 5, 7, 9, 11, 13, 15 }, offBeats,
            { 2, 3, 6, 7, 10, 11, 14, 15 }, 0.9 };
    case Pattern::kDembow:
        return { { 0, 4, 8, 12 }, { 3, 6, 11, 14 }, {}, eighths, {}, { 0, 3, 6, 8, 11, 14 }, 1.5 };
    case Pattern::kSixteenthBass:
        return { { 0, 4, 8, 12 }, {}, { 4, 12 }, {}, offBeats, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 },
            0.8 };
    case Pattern::kHipHopStraight:
        return { { 0, 7, 10 }, { 4, 12 }, {}, offBeats, {}, eighths };
    case Pattern::kHipHopSparse:
        return { { 0, 10 }, { 4, 12 }, {}, offBeats, {}, { 0, 3, 10 }, 2.5, true };
    case Pattern::kHipHopSparseStraight:
        return { { 0, 10 }, { 4, 12 }, {}, offBeats, {}, { 0, 3, 10 }, 2.5 };
    }
    return {};
}

const char* nameOf(Pattern pattern)
{
    static const char* const names[] = { "four", "break", "hiphop", "halftime", "twostep", "house", "techno", "shuffle",
        "triplethats", "funk", "swinghouse", "trance", "dembow", "sixteenthbass", "hiphopstraight", "hiphopsparse",
        "hiphopsparsestraight" };
    return names[static_cast<int>(pattern)];
}

// One line of the set: pattern, tempo and how the music begins.
struct Entry {
    Pattern pattern;
    double bpm;
    int introBars;
    bool introDrums;
    int leadInBeats;
    Timbre timbre;
    int leadPickupEighths = 0;
    int snarePickupEighths = 0;
    int fillBeats = 0;
    int fadeInBars = 0;
    bool crash = false;
    bool stabs = false;
    bool slowPad = false;
    int chordShiftEighths = 0;
    double cutInBeats = 0.0;
    // Bars without drums, bass and stabs from breakdownBar (0: none).
    int breakdownBar = 0;
    int breakdownBars = 0;
    // The number of the track whose key and start this one takes, where it
    // was added beside others at the same place in the list and measured
    // with that number's; -1: its own.
    int keyOf = -1;
};

// How a track of the openings set begins.
struct Opening {
    int leadPickupEighths = 0;
    int snarePickupEighths = 0;
    int fillBeats = 0;
    int fadeInBars = 0;
    int introBars = 0;
};

Entry openingEntry(Pattern pattern, double bpm, Timbre timbre, Opening opening)
{
    return { pattern, bpm, opening.introBars, false, 0, timbre, opening.leadPickupEighths, opening.snarePickupEighths,
        opening.fillBeats, opening.fadeInBars, opening.fillBeats > 0 || opening.fadeInBars > 0 };
}

// How the harmony of a track of the arrangements set is played.
struct Arrangement {
    int introBars = 0;
    int fadeInBars = 0;
    bool stabs = false;
    bool slowPad = false;
    int chordShiftEighths = 0;
};

Entry arrangementEntry(Pattern pattern, double bpm, Arrangement arrangement)
{
    Entry e { pattern, bpm, arrangement.introBars, false, 0, Timbre::kGeneralMidi };
    e.fadeInBars = arrangement.fadeInBars;
    e.crash = arrangement.fadeInBars > 0;
    e.stabs = arrangement.stabs;
    e.slowPad = arrangement.slowPad;
    e.chordShiftEighths = arrangement.chordShiftEighths;
    return e;
}

// A track cut from a longer one: the file begins beats after a bar line,
// the groove already sounding.
Entry cutInEntry(Pattern pattern, double bpm, Timbre timbre, double beats)
{
    Entry e { pattern, bpm, 0, false, 0, timbre };
    e.cutInBeats = beats;
    return e;
}

// The set's first 48 tracks: each style at its usual tempos, intros of 0, 4
// and 8 bars of chords alone and a pickup on every other track.
std::vector<Entry> styleEntries()
{
    const std::vector<std::pair<Pattern, std::vector<double>>> tempos = {
        { Pattern::kFour, { 118.0, 122.0, 124.0, 126.0, 128.0, 135.0, 138.0, 140.0, 145.0, 150.0 } },
        { Pattern::kBreak, { 80.0, 87.0, 95.0, 100.0, 110.0, 120.0, 136.0, 150.0, 160.0, 170.0 } },
        { Pattern::kHipHop, { 80.0, 84.0, 88.0, 90.0, 92.0, 95.0, 98.0, 100.0, 105.0 } },
        { Pattern::kHalfTime, { 140.0, 160.0, 170.0, 172.0, 174.0, 175.0, 85.0, 87.0, 170.5 } },
        { Pattern::kTwoStep, { 136.0, 150.0, 160.0, 165.0, 170.0, 172.0, 174.0, 175.0, 140.5, 168.0 } },
    };
    std::vector<Entry> entries;
    for (const auto& [pattern, bpms] : tempos)
        for (double bpm : bpms)
            entries.push_back({ pattern, bpm, -1, false, 0, Timbre::kSynth });
    return entries;
}

// The cases a DJ meets that the styles above leave out.
std::vector<Entry> hardEntries()
{
    const Timbre synth = Timbre::kSynth;
    const Timbre gm = Timbre::kGeneralMidi;
    return {
        // Intros of pads, hats and claps before the first kick.
        { Pattern::kHouse, 120.0, 4, true, 0, synth },
        { Pattern::kHouse, 122.0, 8, true, 0, synth },
        { Pattern::kHouse, 124.0, 4, true, 0, synth },
        { Pattern::kHouse, 126.0, 8, true, 0, synth },
        { Pattern::kHouse, 128.0, 4, true, 0, synth },
        { Pattern::kTechno, 130.0, 8, true, 0, synth },
        { Pattern::kTechno, 132.0, 4, true, 0, synth },
        { Pattern::kTechno, 135.0, 8, true, 0, synth },
        { Pattern::kTechno, 138.0, 4, true, 0, synth },
        { Pattern::kFour, 124.0, 8, true, 0, synth },
        // A drum lead-in of one to three beats before bar 1.
        { Pattern::kBreak, 96.0, 0, false, 1, synth },
        { Pattern::kFour, 122.0, 0, false, 2, synth },
        { Pattern::kTwoStep, 172.0, 0, false, 3, synth },
        { Pattern::kHipHop, 90.0, 0, false, 3, synth },
        { Pattern::kHouse, 124.0, 0, false, 1, synth },
        { Pattern::kHalfTime, 170.0, 0, false, 2, synth },
        // Tempos that fold at the edges of both ranges.
        { Pattern::kFour, 67.0, 0, false, 0, synth },
        { Pattern::kFour, 68.0, 4, false, 0, synth },
        { Pattern::kFour, 135.0, 0, false, 0, synth },
        { Pattern::kFour, 136.0, 4, true, 0, synth },
        { Pattern::kBreak, 87.0, 4, false, 0, synth },
        { Pattern::kBreak, 88.0, 0, false, 0, synth },
        { Pattern::kTwoStep, 175.0, 8, false, 0, synth },
        { Pattern::kTwoStep, 176.0, 0, false, 0, synth },
        // Grooves that pull the tempo by 3:2.
        { Pattern::kShuffle, 90.0, 0, false, 0, synth },
        { Pattern::kShuffle, 100.0, 4, false, 0, synth },
        { Pattern::kShuffle, 118.0, 0, false, 0, synth },
        { Pattern::kTripletHats, 120.0, 0, false, 0, synth },
        { Pattern::kTripletHats, 126.0, 4, false, 0, synth },
        // Real instrument timbres.
        { Pattern::kHouse, 124.0, 4, true, 0, gm },
        { Pattern::kHouse, 120.0, 8, true, 0, gm },
        { Pattern::kHouse, 126.0, 4, true, 0, gm },
        { Pattern::kTechno, 132.0, 8, true, 0, gm },
        { Pattern::kTechno, 135.0, 4, true, 0, gm },
        { Pattern::kBreak, 96.0, 0, false, 2, gm },
        { Pattern::kShuffle, 100.0, 0, false, 0, gm },
        { Pattern::kFour, 128.0, 0, false, 0, gm },
        { Pattern::kHalfTime, 87.0, 4, false, 0, gm },
        { Pattern::kTwoStep, 174.0, 0, false, 1, gm },
    };
}

// Music whose first sound is not its first bar line, or whose kick is not
// on every beat: a lead or snare pickup, a tom fill, a fade-in, a
// syncopated groove, a long pad intro.
std::vector<Entry> openingEntries()
{
    const Timbre synth = Timbre::kSynth;
    const Timbre gm = Timbre::kGeneralMidi;
    return {
        // A lead's pickup of one to three eighths before each phrase.
        openingEntry(Pattern::kHouse, 124.0, gm, { .leadPickupEighths = 3 }),
        openingEntry(Pattern::kTechno, 128.0, gm, { .leadPickupEighths = 1 }),
        openingEntry(Pattern::kFour, 120.0, gm, { .leadPickupEighths = 2 }),
        openingEntry(Pattern::kHouse, 122.0, synth, { .leadPickupEighths = 3 }),
        openingEntry(Pattern::kBreak, 100.0, synth, { .leadPickupEighths = 2 }),
        // A snare pickup on the last eighths before bar 1.
        openingEntry(Pattern::kFunk, 104.0, gm, { .snarePickupEighths = 2 }),
        openingEntry(Pattern::kFour, 126.0, gm, { .snarePickupEighths = 3 }),
        openingEntry(Pattern::kHouse, 118.0, gm, { .snarePickupEighths = 1 }),
        openingEntry(Pattern::kFunk, 96.0, synth, { .snarePickupEighths = 2 }),
        openingEntry(Pattern::kTechno, 132.0, synth, { .snarePickupEighths = 3 }),
        // A tom fill of one or two beats before bar 1 and each 8-bar phrase.
        openingEntry(Pattern::kTechno, 128.0, gm, { .fillBeats = 2 }),
        openingEntry(Pattern::kHouse, 124.0, gm, { .fillBeats = 1 }),
        openingEntry(Pattern::kBreak, 110.0, gm, { .fillBeats = 2 }),
        openingEntry(Pattern::kFour, 130.0, synth, { .fillBeats = 2 }),
        openingEntry(Pattern::kTwoStep, 172.0, synth, { .fillBeats = 1 }),
        // The whole groove fading in over 8 bars.
        openingEntry(Pattern::kHouse, 124.0, gm, { .fadeInBars = 8 }),
        openingEntry(Pattern::kTechno, 130.0, gm, { .fadeInBars = 8 }),
        openingEntry(Pattern::kFunk, 100.0, gm, { .fadeInBars = 8 }),
        openingEntry(Pattern::kHouse, 126.0, synth, { .fadeInBars = 8 }),
        openingEntry(Pattern::kFour, 122.0, synth, { .fadeInBars = 8 }),
        // A syncopated groove: the kick on 1, 2-and, 3 and 3-and.
        openingEntry(Pattern::kFunk, 104.0, gm, {}),
        openingEntry(Pattern::kFunk, 98.0, gm, { .introBars = 4 }),
        openingEntry(Pattern::kFunk, 112.0, gm, { .leadPickupEighths = 3 }),
        openingEntry(Pattern::kFunk, 108.0, synth, {}),
        openingEntry(Pattern::kFunk, 92.0, synth, { .introBars = 4 }),
        // Eight bars of pads before the kick enters.
        openingEntry(Pattern::kHouse, 124.0, gm, { .introBars = 8 }),
    };
}

// Harmony that does not sit on the beats the drums play: off-beat bass and
// stabs under slow pads, swung or rolling bass lines, chords off the bar
// line, slow hip-hop, chord intros, slow pads from the first bar and
// fade-ins; all General MIDI.
std::vector<Entry> arrangementEntries()
{
    return {
        // House: off-beat bass and piano stabs, a pad that swells in slowly.
        arrangementEntry(Pattern::kHouse, 122.0, { .stabs = true, .slowPad = true }),
        arrangementEntry(Pattern::kHouse, 124.0, { .stabs = true }),
        arrangementEntry(Pattern::kHouse, 126.0, { .slowPad = true }),
        arrangementEntry(Pattern::kHouse, 120.0, { .introBars = 4, .stabs = true, .slowPad = true }),
        arrangementEntry(Pattern::kHouse, 124.0, { .introBars = 8, .slowPad = true }),
        arrangementEntry(Pattern::kSwingHouse, 122.0, { .stabs = true }),
        arrangementEntry(Pattern::kSwingHouse, 125.0, { .slowPad = true }),
        // Trance and techno: a rolling off-beat or sixteenth-note bass.
        arrangementEntry(Pattern::kTrance, 138.0, {}),
        arrangementEntry(Pattern::kTrance, 140.0, { .slowPad = true }),
        arrangementEntry(Pattern::kSixteenthBass, 130.0, {}),
        arrangementEntry(Pattern::kSixteenthBass, 134.0, { .stabs = true }),
        // Dembow, and chords that change on beat 3 or an eighth early.
        arrangementEntry(Pattern::kDembow, 92.0, {}),
        arrangementEntry(Pattern::kDembow, 98.0, { .stabs = true }),
        arrangementEntry(Pattern::kHouse, 124.0, { .chordShiftEighths = 4 }),
        arrangementEntry(Pattern::kFour, 120.0, { .chordShiftEighths = 4 }),
        arrangementEntry(Pattern::kHouse, 126.0, { .chordShiftEighths = -1 }),
        arrangementEntry(Pattern::kFunk, 100.0, { .chordShiftEighths = -1 }),
        // Hip-hop from 67 to 90 BPM.
        arrangementEntry(Pattern::kHipHop, 67.0, {}),
        arrangementEntry(Pattern::kHipHop, 68.0, {}),
        arrangementEntry(Pattern::kHipHop, 72.0, { .introBars = 4 }),
        arrangementEntry(Pattern::kHipHop, 80.0, {}),
        arrangementEntry(Pattern::kHipHop, 90.0, {}),
        // Chord intros of 4 and 8 bars before the drums.
        arrangementEntry(Pattern::kBreak, 130.0, { .introBars = 4 }),
        arrangementEntry(Pattern::kBreak, 130.0, { .introBars = 8 }),
        arrangementEntry(Pattern::kTwoStep, 172.0, { .introBars = 4 }),
        arrangementEntry(Pattern::kTwoStep, 172.0, { .introBars = 8 }),
        arrangementEntry(Pattern::kTrance, 140.0, { .introBars = 4 }),
        arrangementEntry(Pattern::kTrance, 140.0, { .introBars = 8, .slowPad = true }),
        // The whole arrangement fading in over 8 bars.
        arrangementEntry(Pattern::kHouse, 122.0, { .fadeInBars = 8, .stabs = true, .slowPad = true }),
        arrangementEntry(Pattern::kTrance, 138.0, { .fadeInBars = 8 }),
        arrangementEntry(Pattern::kBreak, 128.0, { .fadeInBars = 8 }),
        // Slow hip-hop, straight and swung, with two kicks a bar.
        arrangementEntry(Pattern::kHipHopStraight, 60.0, {}),
        arrangementEntry(Pattern::kHipHopStraight, 74.0, { .stabs = true }),
        arrangementEntry(Pattern::kHipHopSparse, 64.0, {}),
        arrangementEntry(Pattern::kHipHopSparseStraight, 78.0, { .introBars = 4 }),
        // Slow pads from the first bar: a 2-bar intro, 8 bars before techno,
        // fade-ins of house and trance.
        arrangementEntry(Pattern::kHouse, 125.0, { .introBars = 2, .slowPad = true }),
        arrangementEntry(Pattern::kTechno, 129.0, { .introBars = 8, .slowPad = true }),
        arrangementEntry(Pattern::kHouse, 126.0, { .fadeInBars = 8, .slowPad = true }),
        arrangementEntry(Pattern::kTrance, 142.0, { .fadeInBars = 8, .slowPad = true }),
        // House chords changing on beat 2.
        arrangementEntry(Pattern::kHouse, 125.0, { .stabs = true, .chordShiftEighths = 2 }),
    };
}

// Files cut a little after a bar line, sounding from their first sample: bar
// 1 is the first bar line in the file, and the grid stays on the beats.
std::vector<Entry> cutInEntries()
{
    return {
        cutInEntry(Pattern::kBreak, 174.0, Timbre::kSynth, 0.21),
        cutInEntry(Pattern::kTwoStep, 172.0, Timbre::kSynth, 0.1),
        cutInEntry(Pattern::kHouse, 126.0, Timbre::kGeneralMidi, 0.3),
    };
}

// Soft kicks under loud snares: FluidR3_GM's dembow kick is a third as
// strong as its snare, and its low band alone tells it.
std::vector<Entry> softKickEntries()
{
    return {
        arrangementEntry(Pattern::kDembow, 96.0, { .slowPad = true }),
    };
}

// Near 90 BPM, where the tempo may have been halved into either range,
// chords an eighth early: over a breakbeat with a lead pickup (its kicks on
// the beat and on the and, nothing on the odd sixteenths) and over a dembow
// after an 8-bar intro (its snares on one odd sixteenth only).
std::vector<Entry> halvedTempoEntries()
{
    Entry pickup = arrangementEntry(Pattern::kBreak, 89.0, { .chordShiftEighths = -1 });
    pickup.leadPickupEighths = 2;
    return { pickup, arrangementEntry(Pattern::kDembow, 90.5, { .introBars = 8, .chordShiftEighths = -1 }) };
}

// Techno at 137-140 BPM, read at half its tempo in 68..135: its bass on the
// three sixteenths after each kick is heard more often than the kicks, after
// an intro with hats and claps and chords an eighth late, and after a lead
// pickup under a slow pad with chords a beat late.
std::vector<Entry> halvedTechnoEntries()
{
    Entry introDrums = arrangementEntry(Pattern::kTechno, 139.0, { .introBars = 4, .chordShiftEighths = 1 });
    introDrums.introDrums = true;
    Entry pickup = arrangementEntry(Pattern::kTechno, 137.0, { .slowPad = true, .chordShiftEighths = 2 });
    pickup.leadPickupEighths = 3;
    Entry plainPickup = arrangementEntry(Pattern::kTechno, 140.0, {});
    plainPickup.leadPickupEighths = 3;
    return { introDrums, pickup, plainPickup };
}

// Dembows whose bass line plays with the snares, chords an eighth early: in
// FluidR3_GM the bass notes held over the soft kicks mask their low band's
// fall, and the snares with their bass notes outweigh them.
std::vector<Entry> bassOnTheSnaresEntries()
{
    return {
        arrangementEntry(Pattern::kDembow, 93.5, { .introBars = 8, .chordShiftEighths = -1 }),
        arrangementEntry(Pattern::kDembow, 95.0, { .chordShiftEighths = -1 }),
    };
}

// Grooves whose harmony pulled the grid half a beat off the drums' with
// TimGM6mb (right with the drums alone), each with stabs after a lead pickup:
// trance at 135.5 and 137.5 BPM, whose off-beat bass, held into the kicks,
// hides their low band's rise; half-time drum and bass at 175.5 and 176.5 BPM
// with chords an eighth early, read at half its tempo, whose pickup an
// eighth early seemed the drums' entry. (In these keys and starts the 135.5-
// and 175.5-BPM ones were off, the others in other keys and starts.)
std::vector<Entry> maskedKickAndPickupEntries()
{
    Entry trance = arrangementEntry(Pattern::kTrance, 135.5, { .stabs = true });
    trance.leadPickupEighths = 1;
    Entry slowTrance = arrangementEntry(Pattern::kTrance, 137.5, { .stabs = true, .slowPad = true });
    slowTrance.leadPickupEighths = 2;
    std::vector<Entry> entries { trance, slowTrance };
    for (const double bpm : { 175.5, 176.5 }) {
        Entry halfTime = arrangementEntry(Pattern::kHalfTime, bpm, { .stabs = true, .chordShiftEighths = -1 });
        halfTime.leadPickupEighths = 1;
        entries.push_back(halfTime);
    }
    return entries;
}

// Chord intros under a slow pad or fading in, heard 0.2-0.5 s after their
// bar line (more than a beat where the tempo is read at 137 BPM or more, with
// the chords an eighth late): the pads neither click nor thump like the drums.
std::vector<Entry> padFadingInEntries()
{
    Entry snare = arrangementEntry(Pattern::kHipHopSparse, 87.5, { .introBars = 5, .slowPad = true });
    snare.snarePickupEighths = 1;
    snare.keyOf = 164;
    Entry fade
        = arrangementEntry(Pattern::kTwoStep, 137.0, { .introBars = 6, .fadeInBars = 8, .chordShiftEighths = 1 });
    fade.keyOf = 165;
    return { snare, fade };
}

// Chords heard between the bar's first and second beat (played an eighth
// late, a slow pad swelling in later still) after an intro, some with hats
// on the off-beats, where the drums' entry names the bar; and intros whose
// first chord comes an eighth after the bar line.
std::vector<Entry> chordsLateEntries()
{
    Entry plainHats = arrangementEntry(Pattern::kHipHopStraight, 92.0, { .introBars = 5, .chordShiftEighths = 1 });
    plainHats.introDrums = true;
    return {
        arrangementEntry(
            Pattern::kTrance, 135.5, { .introBars = 4, .stabs = true, .slowPad = true, .chordShiftEighths = 1 }),
        plainHats,
        arrangementEntry(Pattern::kHipHopStraight, 93.0, { .introBars = 7, .chordShiftEighths = 1 }),
        arrangementEntry(Pattern::kDembow, 91.5, { .introBars = 5, .chordShiftEighths = 1 }),
    };
}

// Grooves read at half their tempo in 68..135 whose chords change between
// two of the music's beats (an eighth early, or an eighth late under a slow
// pad), after an intro with hats and claps: the drums' entry names the bar.
std::vector<Entry> halvedChordsBetweenBeatsEntries()
{
    Entry early = arrangementEntry(Pattern::kBreak, 140.0, { .introBars = 2, .stabs = true, .chordShiftEighths = -1 });
    early.introDrums = true;
    early.keyOf = 176;
    Entry pad
        = arrangementEntry(Pattern::kHalfTime, 139.5, { .introBars = 4, .slowPad = true, .chordShiftEighths = 1 });
    pad.introDrums = true;
    pad.keyOf = 177;
    return { early, pad };
}

// Slow hip-hop read at twice its tempo in 88..175 BPM, opening with a tom
// lead-in of two or three beats before the chords and drums: the lead-in
// fills a whole bar of the doubled beats, and bar 1 started on it.
std::vector<Entry> doubledLeadInEntries()
{
    const Timbre gm = Timbre::kGeneralMidi;
    Entry swung { Pattern::kHipHopSparse, 75.5, 0, false, 2, gm };
    swung.keyOf = 260;
    Entry faster { Pattern::kHipHopSparse, 82.5, 0, false, 2, gm };
    faster.keyOf = 261;
    Entry straight { Pattern::kHipHopStraight, 75.5, 0, false, 3, gm };
    straight.keyOf = 262;
    return { swung, faster, straight };
}

// Half-time drum and bass at 164 BPM read at half its tempo, with stabs and
// a slow pad alone for two bars, its chords a beat late: the pad swells in
// between two of the music's beats and, rising more in the low band than
// the drums, was taken for their entry (FluidR3_GM, 68..135: half a beat
// off).
std::vector<Entry> padBeforeHalvedDrumsEntries()
{
    Entry e = arrangementEntry(
        Pattern::kHalfTime, 164.0, { .introBars = 2, .stabs = true, .slowPad = true, .chordShiftEighths = 2 });
    e.keyOf = 303;
    return { e };
}

// Dembows after an intro with hats and claps, fading in over 8 bars: at
// 96.5 BPM with chords an eighth late, at 89.5 (where the tempo may have been
// halved into either range) with chords an eighth early. The bass, playing
// with the snares, hides some of the soft kicks and masks the others' fall,
// and the chords' changes off the bar line end the notes held over it: with
// the harmony the grid fell half a beat off the kicks, right with the drums
// alone (the 96.5-BPM one and the first 89.5-BPM one in FluidR3_GM, the
// other in TimGM6mb). And a 91.5-BPM dembow after a lead pickup an eighth
// before bar 1, chords an eighth early: the pickup on the half beat picked
// the half of the beat (TimGM6mb).
std::vector<Entry> dembowUnderItsBassEntries()
{
    const auto dembow = [](double bpm, int introBars, int chordShiftEighths, int keyOf) {
        Entry e = arrangementEntry(
            Pattern::kDembow, bpm, { .introBars = introBars, .fadeInBars = 8, .chordShiftEighths = chordShiftEighths });
        e.introDrums = true;
        e.keyOf = keyOf;
        return e;
    };
    Entry pickup = arrangementEntry(Pattern::kDembow, 91.5, { .chordShiftEighths = -1 });
    pickup.leadPickupEighths = 1;
    pickup.keyOf = 51;
    return { dembow(96.5, 7, 1, 57), dembow(89.5, 1, -1, 50), dembow(89.5, 1, -1, 53), pickup };
}

// Swung hip-hop at 68.5 and 89 BPM (the tempo may have been halved into
// 68..135) after a two-beat tom fill before the drums and each 8-bar phrase:
// the toms still fill the low band when the first kick strikes, so the kick
// on the and of beat 3 was taken for the drums' entry and the grid fell half
// a beat off (with the drums alone in both fonts; the sparse one with the
// harmony too, in both ranges).
std::vector<Entry> fillMaskedKickEntries()
{
    const auto afterFill = [](Pattern pattern, double bpm, int introBars, int keyOf) {
        Entry e = arrangementEntry(pattern, bpm, { .introBars = introBars });
        e.fillBeats = 2;
        e.keyOf = keyOf;
        return e;
    };
    return { afterFill(Pattern::kHipHopSparse, 89.0, 4, 183), afterFill(Pattern::kHipHop, 68.5, 5, 184) };
}

// A downtempo break at 89.5 BPM (kicks on 1 and on the ands of 2 and 3) and
// straight hip-hop at 68 BPM (kicks on 1, a sixteenth before beat 3 and on
// the and of 3) after a two-beat tom fill that masks the first kick: with the
// drums alone in FluidR3_GM the break's grid fell half a beat off where a low
// tom of the fill between the kicks' half beats dies out like a kick or the
// first kick's fall is dulled too, the hip-hop's in both fonts (68..135),
// where the kick a sixteenth before the beat is the first heard clearly and
// its click is dulled by the hat before it.
std::vector<Entry> fillMaskedFirstKickEntries()
{
    const auto afterFill = [](Pattern pattern, double bpm, bool slowPad, int keyOf) {
        Entry e = arrangementEntry(pattern, bpm, { .introBars = 2, .slowPad = slowPad });
        e.fillBeats = 2;
        e.keyOf = keyOf;
        return e;
    };
    return { afterFill(Pattern::kBreak, 89.5, true, 420), afterFill(Pattern::kBreak, 89.5, false, 423),
        afterFill(Pattern::kHipHopStraight, 68.0, false, 421), afterFill(Pattern::kHipHopStraight, 68.0, false, 427) };
}

// Slow breaks at 78.5 and 81.5 BPM after a lead's note, with chords pushed an
// eighth ahead of the drums: the chords' bass raised the low band half a
// beat before the first kick and was taken for the drums' entry, so bar 1
// came half a beat early where the tempo may have been halved (68..135) or
// doubled (88..175) (TimGM6mb; right with the drums alone). Read at twice
// its tempo, the 78.5-BPM one in FluidR3_GM still starts bar 1 a beat of the
// grid early: the chords' change an eighth of the music ahead of the bar line
// lies on a whole beat of the grid, and their onset rises too little to be
// heard as the pickup before the drums.
std::vector<Entry> pushedChordsBeforeTheDrumsEntries()
{
    std::vector<Entry> entries;
    for (const auto& [bpm, keyOf] : { std::pair(78.5, 310), std::pair(81.5, 320) }) {
        Entry e = arrangementEntry(Pattern::kBreak, bpm, { .stabs = true, .chordShiftEighths = -1 });
        e.leadPickupEighths = 1;
        e.keyOf = keyOf;
        entries.push_back(e);
    }
    return entries;
}

// UK garage at 130 BPM after a 5-bar intro under a slow pad, with a lead's
// pickup an eighth before the drums: FluidR3_GM's pad is heard a quarter
// second after its bar line, half a beat, and raised the low band more than
// the drums' entry did; with kicks on the beat and on the and, none stands
// out, so the pad's swell put the grid on the and (in these two starts).
std::vector<Entry> padHeardLateEntries()
{
    std::vector<Entry> entries;
    for (const int keyOf : { 74, 2 }) {
        Entry e = arrangementEntry(Pattern::kTwoStep, 130.0, { .introBars = 5, .slowPad = true });
        e.leadPickupEighths = 1;
        e.keyOf = keyOf;
        entries.push_back(e);
    }
    return entries;
}

// Hip-hop at 88.5 BPM (the tempo may have been halved into 68..135, or kept
// in 88..175 where its double, 177, may have been halved too) after a 4-bar
// intro of chords alone pushed an eighth ahead of each bar line: each chord
// change ends the note held over it, and the low band's falls after them on
// the and, counted with the drums', outweighed the kicks' on the beats, so
// the chords an eighth early moved the grid half a beat off (FluidR3_GM,
// both ranges; right with the drums alone).
std::vector<Entry> introsPushedChordsEntries()
{
    Entry e = arrangementEntry(Pattern::kHipHopStraight, 88.5, { .introBars = 4, .chordShiftEighths = -1 });
    e.keyOf = 411;
    return { e };
}

// Dembows with stabs on the off-beats after an 8-bar intro of hats and
// snares, four bars of drums and a 4-bar breakdown, at 96, 98.5 and 101.5
// BPM: the intro's snares fall in the low band as fast as the kicks that the
// bass, playing with the snares, masks, and the stabs, hats and snares on
// the and outweighed the kicks' entry, so the grid fell half a beat off
// (TimGM6mb; at 98.5 and 101.5 BPM FluidR3_GM too; right with the drums
// alone). In other keys and starts, without the breakdown or after a
// shorter intro, the drums held the grid.
std::vector<Entry> dembowStabsAfterItsSnaresEntries()
{
    std::vector<Entry> entries;
    for (const auto& [bpm, keyOf] : { std::pair(98.5, 430), std::pair(96.0, 432), std::pair(101.5, 437) }) {
        Entry e = arrangementEntry(Pattern::kDembow, bpm, { .introBars = 8, .stabs = true });
        e.introDrums = true;
        e.breakdownBar = 12;
        e.breakdownBars = 4;
        e.keyOf = keyOf;
        entries.push_back(e);
    }
    return entries;
}

// UK garage at 136.5 and 137.5 BPM, its chords pushed an eighth ahead of each
// bar line through a 6- or 8-bar intro and a 4-bar breakdown: read at half
// its tempo, the onsets' phase lies on the pushed chords, and the drums'
// entry on the bar line, a weak sixteenth of the halved beat after it, was
// taken for a pickup between the beats where the low band fell after the
// chords barely more in all than after the kicks and claps, so the grid lay
// a beat of the music off (FluidR3_GM, 68..135, in these two starts).
std::vector<Entry> garageChordsPushedAheadEntries()
{
    std::vector<Entry> entries;
    for (const auto& [bpm, introBars, keyOf] : { std::tuple(136.5, 6, 442), std::tuple(137.5, 8, 446) }) {
        Entry e = arrangementEntry(Pattern::kTwoStep, bpm, { .introBars = introBars, .chordShiftEighths = -1 });
        e.breakdownBar = 16;
        e.breakdownBars = 4;
        e.keyOf = keyOf;
        entries.push_back(e);
    }
    return entries;
}

// Techno at 138 BPM with a bass note on every sixteenth under a slow pad after
// a 2-bar intro (TimGM6mb, 68..135): the bass's low notes make the spectrum
// below 3.4 kHz rise once per period, and the kicks were timed at such a rise
// before them: the grid 34 ms early, right with the drums alone.
std::vector<Entry> sixteenthBassUnderAPadEntries()
{
    Entry techno = arrangementEntry(Pattern::kSixteenthBass, 138.0, { .introBars = 2, .slowPad = true });
    techno.keyOf = 409;
    return { techno };
}

// One of each kind the hard entries hold, short enough for the tests.
std::vector<Entry> quickEntries()
{
    const Timbre synth = Timbre::kSynth;
    const Timbre gm = Timbre::kGeneralMidi;
    return {
        { Pattern::kFour, 136.0, 4, true, 0, synth },
        { Pattern::kTwoStep, 175.0, 8, false, 0, synth },
        { Pattern::kTechno, 138.0, 4, true, 0, synth },
        { Pattern::kFour, 122.0, 0, false, 2, synth },
        { Pattern::kTwoStep, 172.0, 0, false, 3, synth },
        { Pattern::kShuffle, 90.0, 0, false, 0, synth },
        { Pattern::kBreak, 96.0, 0, false, 2, gm },
        { Pattern::kHouse, 124.0, 4, true, 0, gm },
        openingEntry(Pattern::kHouse, 124.0, gm, { .leadPickupEighths = 3 }),
        openingEntry(Pattern::kFunk, 104.0, gm, { .snarePickupEighths = 2 }),
        openingEntry(Pattern::kTechno, 128.0, gm, { .fillBeats = 2 }),
        openingEntry(Pattern::kHouse, 124.0, gm, { .fadeInBars = 8 }),
        openingEntry(Pattern::kFunk, 98.0, gm, { .introBars = 4 }),
        arrangementEntry(Pattern::kHouse, 122.0, { .stabs = true, .slowPad = true }),
        arrangementEntry(Pattern::kHipHop, 68.0, {}),
        arrangementEntry(Pattern::kTrance, 140.0, { .introBars = 4 }),
        arrangementEntry(Pattern::kHouse, 126.0, { .fadeInBars = 8, .slowPad = true }),
        arrangementEntry(Pattern::kHipHopSparse, 64.0, {}),
        cutInEntry(Pattern::kBreak, 174.0, synth, 0.21),
    };
}

} // namespace tracks

bool isDrum(Voice voice)
{
    switch (voice) {
    case Voice::kKick:
    case Voice::kSnare:
    case Voice::kClap:
    case Voice::kClosedHat:
    case Voice::kOpenHat:
    case Voice::kTom:
    case Voice::kCrash:
        return true;
    case Voice::kBass:
    case Voice::kPad:
    case Voice::kLead:
    case Voice::kStab:
        return false;
    }
    return false;
}

double fadeGain(const Track& track, double at)
{
    constexpr double kFadeFloor = -24.0; // dB
    if (track.fadeInBars <= 0)
        return 1.0;
    const double length = track.fadeInBars * 240.0 / track.bpm;
    const double done = std::clamp((at - track.start) / length, 0.0, 1.0);
    return std::pow(10.0, kFadeFloor * (1.0 - done) / 20.0);
}

std::vector<Track> evaluationTracks(bool quick, const std::vector<std::string>& soundFonts)
{
    std::vector<tracks::Entry> entries = quick ? tracks::quickEntries() : tracks::styleEntries();
    if (!quick) {
        for (const std::vector<tracks::Entry>& more : { tracks::hardEntries(), tracks::openingEntries(),
                 tracks::arrangementEntries(), tracks::cutInEntries(), tracks::softKickEntries(),
                 tracks::halvedTempoEntries(), tracks::halvedTechnoEntries(), tracks::bassOnTheSnaresEntries(),
                 tracks::maskedKickAndPickupEntries(), tracks::padFadingInEntries(), tracks::chordsLateEntries(),
                 tracks::halvedChordsBetweenBeatsEntries(), tracks::doubledLeadInEntries() })
            entries.insert(entries.end(), more.begin(), more.end());
        const std::vector<tracks::Entry> dembows = tracks::dembowUnderItsBassEntries();
        entries.insert(entries.end(), dembows.begin(), dembows.end());
        const std::vector<tracks::Entry> pads = tracks::padBeforeHalvedDrumsEntries();
        entries.insert(entries.end(), pads.begin(), pads.end());
        const std::vector<tracks::Entry> fills = tracks::fillMaskedKickEntries();
        entries.insert(entries.end(), fills.begin(), fills.end());
        const std::vector<tracks::Entry> pushed = tracks::pushedChordsBeforeTheDrumsEntries();
        entries.insert(entries.end(), pushed.begin(), pushed.end());
        const std::vector<tracks::Entry> padsLate = tracks::padHeardLateEntries();
        entries.insert(entries.end(), padsLate.begin(), padsLate.end());
        const std::vector<tracks::Entry> pushedIntro = tracks::introsPushedChordsEntries();
        entries.insert(entries.end(), pushedIntro.begin(), pushedIntro.end());
        const std::vector<tracks::Entry> dembowStabs = tracks::dembowStabsAfterItsSnaresEntries();
        entries.insert(entries.end(), dembowStabs.begin(), dembowStabs.end());
        const std::vector<tracks::Entry> firstKicks = tracks::fillMaskedFirstKickEntries();
        entries.insert(entries.end(), firstKicks.begin(), firstKicks.end());
        const std::vector<tracks::Entry> garages = tracks::garageChordsPushedAheadEntries();
        entries.insert(entries.end(), garages.begin(), garages.end());
        const std::vector<tracks::Entry> technos = tracks::sixteenthBassUnderAPadEntries();
        entries.insert(entries.end(), technos.begin(), technos.end());
    }
    std::vector<Track> list;
    int serial = 0;
    for (const tracks::Entry& e : entries) {
        Track t;
        t.pattern = e.pattern;
        t.bpm = e.bpm;
        // The style entries cycle through the intros and the pickup.
        t.introBars = e.introBars >= 0 ? e.introBars : (serial % 3) * 4;
        t.introDrums = e.introDrums;
        t.pickup = e.introBars < 0 && serial % 2 == 1;
        t.leadInBeats = e.leadInBeats;
        t.leadPickupEighths = e.leadPickupEighths;
        t.snarePickupEighths = e.snarePickupEighths;
        t.fillBeats = e.fillBeats;
        t.fadeInBars = e.fadeInBars;
        t.crash = e.crash;
        t.stabs = e.stabs;
        t.slowPad = e.slowPad;
        t.chordShiftEighths = e.chordShiftEighths;
        t.cutInBeats = e.cutInBeats;
        t.breakdownBar = e.breakdownBar;
        t.breakdownBars = e.breakdownBars;
        const int voicing = e.keyOf >= 0 ? e.keyOf : serial;
        t.tonic = (voicing * 7) % 12;
        t.minor = voicing % 4 >= 2;
        t.timbre = e.timbre;
        const double bar = 4.0 * 60.0 / t.bpm;
        t.start = 0.1 + 0.37 * ((voicing * 5) % 7) / 7.0 * bar;
        // A pickup, lead-in or fill needs the bar before the first bar.
        const bool before = t.pickup || t.leadInBeats > 0 || t.leadPickupEighths > 0 || t.snarePickupEighths > 0
            || t.fillBeats > 0 || t.chordShiftEighths < 0;
        if (before && t.introBars == 0)
            t.start += bar;
        // A cut-in file's first bar line is the one after the cut.
        if (t.cutInBeats > 0.0)
            t.start = bar - t.cutInBeats * 60.0 / t.bpm;
        char name[96];
        std::snprintf(name, sizeof(name), "%02d_%s_%05.1f_intro%d%s%s%s", serial, tracks::nameOf(t.pattern), t.bpm,
            t.introBars, t.introDrums ? "_drums" : "", t.pickup ? "_pickup" : "",
            t.leadInBeats > 0 ? ("_lead" + std::to_string(t.leadInBeats)).c_str() : "");
        t.name = name;
        const auto mark = [&t](const char* what, int count) {
            if (count > 0)
                t.name += std::string("_") + what + std::to_string(count);
        };
        mark("leadpickup", t.leadPickupEighths);
        mark("snarepickup", t.snarePickupEighths);
        mark("fill", t.fillBeats);
        mark("fade", t.fadeInBars);
        if (t.breakdownBars > 0)
            t.name += "_breakdown" + std::to_string(t.breakdownBars) + "at" + std::to_string(t.breakdownBar);
        if (t.stabs)
            t.name += "_stabs";
        if (t.slowPad)
            t.name += "_slowpad";
        if (t.chordShiftEighths != 0)
            t.name += (t.chordShiftEighths > 0 ? "_chordslate" : "_chordsearly")
                + std::to_string(std::abs(t.chordShiftEighths));
        if (t.cutInBeats > 0.0) {
            char cut[32];
            std::snprintf(cut, sizeof(cut), "_cutin%.2f", t.cutInBeats);
            t.name += cut;
        }
        if (t.timbre == Timbre::kGeneralMidi) {
            for (const std::string& font : soundFonts) {
                t.soundFont = font;
                list.push_back(t);
                list.back().name += "_gm_" + font + ".wav";
            }
        } else {
            t.name += ".wav";
            list.push_back(t);
        }
        ++serial;
    }
    return list;
}

double preroll(const Track& track)
{
    return track.cutInBeats > 0.0 ? 8.0 * 60.0 / track.bpm - track.start : 0.0;
}

std::vector<Note> scoreOf(const Track& track, double seconds)
{
    const double beat = 60.0 / track.bpm;
    const double sixteenth = beat / 4.0;
    const tracks::Groove groove = tracks::grooveOf(track.pattern);
    const auto stepTime = [&](double barStart, double step) {
        const bool odd = step == std::floor(step) && static_cast<int>(step) % 2 == 1;
        return barStart + step * sixteenth + (groove.swing && odd ? sixteenth / 3.0 : 0.0);
    };
    std::vector<Note> notes;
    const auto hit = [&](Voice voice, double at, double length, double level) {
        notes.push_back({ at, length, voice, 0, level });
    };
    const int majorRoots[4] = { 0, 7, 9, 5 };
    const int minorRoots[4] = { 0, 8, 3, 10 };
    const bool majorThird[2][4] = { { true, true, false, true }, { false, true, true, true } };
    const int firstDrumBar = track.introBars;
    const double barBeforeDrums = track.start + (firstDrumBar - 1) * 4 * beat;
    if (track.pickup)
        for (double step : { 10, 12, 14 })
            hit(Voice::kSnare, stepTime(barBeforeDrums, step), 0.15, 0.8);
    for (int k = 4 - track.leadInBeats; k < 4; ++k)
        hit(Voice::kTom, barBeforeDrums + k * beat, 0.3, 0.9);
    for (int k = 0; k < track.snarePickupEighths; ++k)
        hit(Voice::kSnare, stepTime(barBeforeDrums, 14 - 2 * k), 0.15, 0.9);
    // A fill's last beats of sixteenths, toms falling from high to low.
    const double fillFrom = 16.0 - 4.0 * track.fillBeats;
    const auto fill = [&](double barStart) {
        const int count = 4 * track.fillBeats;
        for (int k = 0; k < count; ++k)
            notes.push_back({ stepTime(barStart, fillFrom + k), 0.3, Voice::kTom, 50 - (9 * k) / count, 0.9 });
    };
    // A lead's pickup into a phrase: rising scale steps to the tonic.
    const int leadTonic = 72 + ((track.tonic % 12) + 12) % 12;
    const auto leadPickup = [&](double barStart) {
        static const int kMajorSteps[3] = { -5, -3, -1 };
        static const int kMinorSteps[3] = { -5, -4, -2 };
        for (int k = 0; k < track.leadPickupEighths; ++k) {
            const int step = (track.minor ? kMinorSteps : kMajorSteps)[3 - track.leadPickupEighths + k];
            notes.push_back({ stepTime(barStart, 16.0 - 2.0 * (track.leadPickupEighths - k)), 0.8 * 0.5 * beat,
                Voice::kLead, leadTonic + step, 0.9 });
        }
    };
    if (track.fillBeats > 0)
        fill(barBeforeDrums);
    if (track.leadPickupEighths > 0)
        leadPickup(track.start - 4 * beat);
    // A cut-in file hears the end of the bar before its first bar line.
    for (int bar = track.cutInBeats > 0.0 ? -2 : 0; track.start + bar * 4 * beat < seconds; ++bar) {
        const double barStart = track.start + bar * 4 * beat;
        const int chord = (bar + 4) % 4;
        const int root = track.tonic + (track.minor ? minorRoots[chord] : majorRoots[chord]);
        const bool third = majorThird[track.minor ? 1 : 0][chord];
        const bool breakdown
            = track.breakdownBars > 0 && bar >= track.breakdownBar && bar < track.breakdownBar + track.breakdownBars;
        const bool drums = !breakdown && (bar >= firstDrumBar || (track.cutInBeats > 0.0 && bar < 0));
        // The last bar of an 8-bar phrase ends with the fill instead of the groove.
        const bool fillBar = drums && track.fillBeats > 0 && (bar - firstDrumBar) % 8 == 7;
        const auto played = [&](double step) { return !fillBar || step < fillFrom; };
        if (drums || (track.introDrums && !breakdown)) {
            for (double step : groove.snares)
                if (played(step))
                    hit(Voice::kSnare, stepTime(barStart, step), 0.15, 1.0);
            for (double step : groove.claps)
                if (played(step))
                    hit(Voice::kClap, stepTime(barStart, step), 0.2, 0.9);
            for (double step : groove.closedHats)
                if (played(step))
                    hit(Voice::kClosedHat, stepTime(barStart, step), 0.04, groove.openHats.empty() ? 1.0 : 0.5);
            for (double step : groove.openHats)
                if (played(step))
                    hit(Voice::kOpenHat, stepTime(barStart, step), 0.2, 1.0);
        }
        if (drums) {
            for (double step : groove.kicks)
                if (played(step))
                    hit(Voice::kKick, stepTime(barStart, step), 0.25, step == 0 ? 1.0 : 0.85);
            const int bassPitch = 36 + ((root % 12) + 12) % 12;
            for (double step : groove.bass)
                notes.push_back(
                    { stepTime(barStart, step), groove.bassSteps * sixteenth, Voice::kBass, bassPitch, 1.0 });
            if (fillBar)
                fill(barStart);
            if (track.crash && (bar - firstDrumBar) % 8 == 0)
                hit(Voice::kCrash, barStart, 1.5, 0.8);
        }
        if (track.leadPickupEighths > 0 && bar % 4 == 0)
            notes.push_back({ barStart, 2 * beat, Voice::kLead, leadTonic, 0.9 });
        if (track.leadPickupEighths > 0 && bar % 4 == 3)
            leadPickup(barStart);
        const int pitch = ((root % 12) + 12) % 12;
        const int base = 60 + pitch - (pitch > 6 ? 12 : 0);
        const double chordAt = barStart + track.chordShiftEighths * 0.5 * beat;
        for (int interval : { 0, third ? 4 : 3, 7 }) {
            notes.push_back({ chordAt, 4 * beat, Voice::kPad, base + interval, 1.0 });
            if (track.stabs && drums)
                for (double step : { 2, 6, 10, 14 })
                    notes.push_back(
                        { stepTime(chordAt, step), 0.8 * sixteenth, Voice::kStab, base + 12 + interval, 0.8 });
        }
    }
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.at < b.at; });
    // A cut-in file keeps the notes of the bar before it, still sounding at its start.
    const double from = track.cutInBeats > 0.0 ? track.start - 8 * beat : 0.0;
    notes.erase(
        std::remove_if(notes.begin(), notes.end(), [&](const Note& n) { return n.at >= seconds || n.at < from; }),
        notes.end());
    return notes;
}

} // namespace evaluation_set
