#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/analysis/HarmonicChange.h"
#include "core/analysis/Transient.h"

namespace daz::dsp {

// Tempo and first downbeat of a track from its transient list (sorted by
// position). Local tempos of 8-s windows (hop 2 s) come from clustered
// inter-onset intervals and beat agents; the window tempos are clustered,
// put in the right octave by the onset weight per bar, refined by the
// sharpness of the transients' phase histogram, and replaced by its 2:3 or
// 3:2 when the onsets repeat clearly more at that period (a shuffle). The
// first downbeat is the first bar line of the music: the beats from the
// drums' entry, the bar among them where the chords change (with harmony,
// the track's chroma frames). Positions are seconds; window offsets are samples at
// 44100 Hz.
//
// A NaN or infinite transient position makes estimate throw
// boost::math::rounding_error (a std::runtime_error): the caller ends that
// track's analysis.
class BeatTracker {
public:
    using Result = std::pair<float, float>; // (BPM, first downbeat in seconds)

    BeatTracker(float minBPM = 110.0f, float maxBPM = 220.0f);
    void setRange(float minBPM, float maxBPM);
    float minBPM() const { return m_minBPM; }
    float maxBPM() const { return m_maxBPM; }

    // mode 1 forces the duration rule (60 / duration folded into the range).
    Result estimate(const std::vector<Transient>& transients, int32_t mode, float duration,
        const HarmonicChange& harmony = {}) const;
    // Refines bpm within +-span by phase histograms over three levels and
    // places the first downbeat (seconds) in firstBeat.
    float refineTempo(const std::vector<Transient>& transients, const std::vector<float>& taps, float& firstBeat,
        float bpm, float span, const HarmonicChange& harmony = {}) const;
    // The first downbeat in seconds near the phase guess (seconds), from the
    // taps' phase when there are taps; without taps the first bar of the
    // music (see firstBarOfMusic) on the beats of the kicks where they stand
    // out by their low band's fall, else where the drums enter (on the
    // onsets' phase instead when the onsets on the entry's sixteenth are
    // weak, or weigh clearly less than those on the phase in music not
    // moving in eighths only), the bar starting on the one of them where the
    // harmony changes most when it changes on them (the harmony never moves
    // the grid by part of a beat; when the tempo may have been halved, it may
    // pick a half beat unless the odd sixteenths are all but empty, nor, where
    // one of them or both weigh under a tenth of the heavier one or of the
    // beat's, a half beat the low band falls less after than after the beat).
    // Where the tempo may have been doubled into the range and the harmony
    // changes on every other bar line only, bar 1 starts on one of those.
    float findFirstBeat(const std::vector<Transient>& transients, const std::vector<float>& taps, float bpm,
        float guess, const HarmonicChange& harmony = {}) const;
    // Refines a tapped tempo and places the downbeat from the taps.
    Result refineTapTempo(const std::vector<Transient>& transients, const std::vector<float>& taps, float bpm) const;

    // Inter-onset intervals (samples) of a window, each onset to its next
    // four, kept within 11001..54999 and grouped within 1.25 % of the
    // interval that opened the group.
    struct IntervalCluster {
        int32_t reference;
        int32_t count;
    };
    static std::vector<IntervalCluster> intervalClusters(const std::vector<int32_t>& offsets);
    // The tempos one refinement level tries between lo and hi, one step
    // apart (the first one step above lo); empty when the rounding gives no step.
    static std::vector<float> levelCandidates(float lo, float hi, float step);
    // The typical onset weight per bar (histogram peak of the bar sums of
    // transients at least threshold strong); -1 for bpm <= 0.
    static float barOnsetMode(const std::vector<Transient>& transients, bool sumStrengths, float bpm, float threshold);
    // Moves a downbeat (seconds) by whole bars of four beats of period
    // seconds onto the first bar of the music: the first bar line at or
    // after the first onset of at least 5 % of the largest, less five
    // eighths of a beat (a soft attack, chords or hats on the and of beat 1),
    // or less up to 0.6 s (0.9 beat) when another audible onset follows
    // within 0.3 s (a slow pad swelling in), or up to 0.6 s (1.5 beats) when
    // the opening's onsets neither click nor thump like the track's loud ones
    // (a pad fading in, heard more than a beat late at a fast tempo). A drum
    // lead-in of up to three beats thus belongs to the bar before bar 1, and
    // an intro without drums to the music. Never before 0: a bar line up
    // to 10 ms before the file's start moves to 0, one further before it
    // gives way to the next bar line.
    static float firstBarOfMusic(const std::vector<Transient>& transients, float downbeat, float period);
    // Doubles a tempo up to the minimum, or halves it down to the maximum
    // but never below the minimum.
    float foldIntoRange(float bpm) const;

private:
    float m_minBPM;
    float m_maxBPM;
};

} // namespace daz::dsp
