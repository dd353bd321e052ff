#pragma once

#include <cstddef>
#include <vector>

namespace daz::dsp {

// Loudness of a track from the analysis core's FFT frames: frequency-weighted
// frame energies, the 95th percentile of short overlapping blocks, referred
// to the 64.82 dB pink-noise level. A weighting table over the 256 bins of
// the 512-point spectrum at 22050 Hz stands in for an equal-loudness filter.
class LoudnessMeter {
public:
    static constexpr int kBins = 256;

    // Entry l weights bin l (l * 43.07 Hz).
    static const float* weights();

    // Drops every frame; reserves room for the frames of sampleCount frames
    // at 44100 Hz (one frame per 1024 of them).
    void reset(unsigned long long sampleCount = 0);

    // Appends the energy of one frame from the magnitudes |X_0|..|X_255|.
    // Allocates nothing while the reserved room lasts.
    void addFrame(const float* magnitudes);

    const std::vector<float>& frames() const { return m_frames; }

    // The loudness figure of the frames so far, in dB; 0 for fewer than 10
    // frames and for digital silence.
    float loudness() const { return figure(m_frames.data(), m_frames.size()); }

    static float frameEnergy(const float* magnitudes);
    static float figure(const float* frames, size_t count);

private:
    std::vector<float> m_frames;
};

} // namespace daz::dsp
