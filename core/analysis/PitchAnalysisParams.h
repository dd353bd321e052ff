#pragma once

#include <cstdint>

namespace daz::dsp {

// Settings of the semitone spectrum (PitchAnalyzer).
struct PitchAnalysisParams {
    int32_t lowestNote = 33; // MIDI number of the first semitone
    int32_t highestNote = 92; // MIDI number of the last semitone
    bool compress = true; // each value s becomes log10(1 + compressionFactor * s^2)
    float compressionFactor = 1000.0f;
    float bandwidthFactor = 0.25f; // Gaussian width as a fraction of the gap to the semitone below
    float referenceA4 = 440.0f; // Hz
    bool sparse = true; // rows keep only the bins within 3 sigma of their centre
    bool normalise = true; // every row sums to 1
};

} // namespace daz::dsp
