#pragma once

// Arrangements drawn at random from a seed ("probes"), to check the analysis
// on music nobody tuned it to. The same seed gives the same tracks on every
// standard library: the draws come from std::mt19937 through this file's own
// mapping onto ranges.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/analysis_arrangements/EvaluationTracks.h"

namespace evaluation_set {

enum class ProbeKind {
    // Dance genres at their tempos with intros, breakdowns, chords off the
    // bar line, stabs, slow pads, fade-ins and lead pickups.
    kDance,
    // Music whose first bar line is hard to tell: chord intros, pickups of a
    // lead, a snare, toms or a drum fill, swung grooves.
    kBarOne,
};

// The number of arrangements one seed gives by default.
int defaultProbeCount(ProbeKind kind);

// count arrangements of a kind drawn from seed, each once for every sound
// font in soundFonts (short names), with seconds of music (where a breakdown
// fits). A smaller count gives the first of the same arrangements.
std::vector<Track> probeTracks(
    ProbeKind kind, uint32_t seed, int count, double seconds, const std::vector<std::string>& soundFonts);

} // namespace evaluation_set
