#pragma once

// The tracks of the generated evaluation set: what each one plays (its
// score, a list of notes in seconds) and where its first bar starts.

#include <string>
#include <vector>

namespace evaluation_set {

enum class Pattern {
    kFour, // kick on every beat, snare on two and four
    kBreak,
    kHipHop, // swung sixteenths
    kHalfTime,
    kTwoStep,
    kHouse, // kick on every beat, claps, open hats and bass on the off-beats
    kTechno, // kick on every beat, off-beat hats, rolling bass
    kShuffle, // eighths swung to triplets: a 3:2 pull on the tempo
    kTripletHats, // four-on-the-floor under hats in triplet eighths
    kFunk, // syncopated: kick on 1, 2-and, 3 and 3-and, snare on 2 and 4
    kSwingHouse, // house with its odd sixteenths swung
    kTrance, // kick on every beat, a rolling bass on the off-beats
    kDembow, // kick on every beat, snare on 1-a, 2-and, 3-a and 4-and
    kSixteenthBass, // techno with a bass note on every sixteenth
    kHipHopStraight, // hip-hop's groove on straight sixteenths
    kHipHopSparse, // swung hip-hop with one kick on 1 and one on 3-and
    kHipHopSparseStraight, // the same on straight sixteenths
};

// Synthesised voices, or General-MIDI instruments rendered by fluidsynth
// (with each installed sound font, see GeneralMidiRendering.h).
enum class Timbre { kSynth, kGeneralMidi };

struct Track {
    std::string name;
    Pattern pattern;
    double bpm;
    int introBars; // bars of chords (and, with introDrums, hats and claps) before the kick
    bool introDrums;
    bool pickup; // snare hits in the half bar before the first drum bar
    int leadInBeats; // drum hits on the last beats before bar 1, in silence
    int leadPickupEighths; // lead notes on the last eighths before each phrase (bar 1, 5, 9, ...)
    int snarePickupEighths; // snare hits on the last eighths before bar 1, in silence
    int fillBeats; // a sixteenth-note tom fill on the last beats before bar 1 and each 8-bar phrase
    int fadeInBars; // the music rises from -24 dB over these bars from bar 1
    bool crash; // a crash cymbal on the first beat of every 8-bar phrase
    bool stabs; // short chord stabs on the off-beats
    bool slowPad; // the chords on a pad with a slow attack (General MIDI)
    int chordShiftEighths; // the chords change this many eighths after the bar line (negative: before it)
    // The file begins this many beats after a bar line, the groove already
    // playing (a track cut from a longer one); 0: the music starts in the file.
    double cutInBeats;
    // A breakdown: from this bar (0 being the first bar of the music) the
    // drums, the bass and the stabs stop for breakdownBars bars, the chords
    // and the lead playing on; 0 bars: none.
    int breakdownBar = 0;
    int breakdownBars = 0;
    int tonic;
    bool minor;
    double start; // seconds to the first bar line of the music
    Timbre timbre;
    std::string soundFont; // the General-MIDI sound font's short name, empty for synthesised tracks
};

enum class Voice { kKick, kSnare, kClap, kClosedHat, kOpenHat, kTom, kCrash, kBass, kPad, kLead, kStab };

// Whether a voice is one of the drum kit's (kick to crash).
bool isDrum(Voice voice);

struct Note {
    double at; // seconds
    double length; // seconds
    Voice voice;
    int pitch; // MIDI note of the bass, pad, stab and lead voices; of a tom, 0 or its General-MIDI drum key
    double level; // 0..1
};

// The gain (0..1) of a track's music at a time in seconds: 1 without a
// fade-in, else rising evenly in dB from -24 dB at the first bar to 0 dB at
// the end of the fade.
double fadeGain(const Track& track, double at);

// The whole set, or with quick a small set that has one track of each
// kind the analysis has missed before (for the tests). General-MIDI tracks
// come once for each sound font in soundFonts (short names).
std::vector<Track> evaluationTracks(bool quick, const std::vector<std::string>& soundFonts);
// The notes of a track's first seconds, sorted by time; a cut-in track's
// from two bars before its first bar line (before 0 s), to be rendered and cut at 0 s
// (see preroll).
std::vector<Note> scoreOf(const Track& track, double seconds);
// The seconds before 0 a track's score reaches back (a cut-in track's), which
// a rendering starts early by and then cuts off.
double preroll(const Track& track);

} // namespace evaluation_set
