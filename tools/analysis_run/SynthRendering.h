#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/analysis_arrangements/EvaluationTracks.h"

namespace evaluation_set {

// Renders a score with simple synthesised voices (sine kicks and bass,
// noise snares, claps and hats, organ-like pads) to mono 44100 Hz samples.
std::vector<float> renderSynth(const std::vector<Note>& notes, double seconds, unsigned seed);
// Writes mono samples as a 44100 Hz stereo 16-bit WAV file, peak at -2 dB.
bool writeWave(const std::string& path, const std::vector<float>& mono);
// Writes interleaved stereo 16-bit frames as a 44100 Hz WAV file as they are.
bool writeWave(const std::string& path, const std::vector<int16_t>& interleaved);

} // namespace evaluation_set
