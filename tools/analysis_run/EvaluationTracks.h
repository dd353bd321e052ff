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
};

// Synthesised voices, or General-MIDI instruments rendered by fluidsynth.
enum class Timbre { kSynth, kGeneralMidi };

struct Track {
    std::string name;
    Pattern pattern;
    double bpm;
    int introBars; // bars of chords (and, with introDrums, hats and claps) before the kick
    bool introDrums;
    bool pickup; // snare hits in the half bar before the first drum bar
    int leadInBeats; // drum hits on the last beats before bar 1, in silence
    int tonic;
    bool minor;
    double start; // seconds to the first bar line of the music
    Timbre timbre;
};

enum class Voice { kKick, kSnare, kClap, kClosedHat, kOpenHat, kTom, kBass, kPad };

struct Note {
    double at; // seconds
    double length; // seconds
    Voice voice;
    int pitch; // MIDI note of the bass and pad voices
    double level; // 0..1
};

// The whole set, or with quick a small set that has one track of each
// kind the analysis has missed before (for the tests).
std::vector<Track> evaluationTracks(bool quick);
// The notes of a track's first seconds, sorted by time.
std::vector<Note> scoreOf(const Track& track, double seconds);

} // namespace evaluation_set
