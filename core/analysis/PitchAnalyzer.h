#pragma once

#include <cstdint>
#include <vector>

#include "core/analysis/PitchAnalysisParams.h"
#include "core/analysis/SemitoneProjection.h"
#include "core/dsp/RealFft.h"

namespace daz::dsp {

// Turns one frame of samples into compressed semitone energies: Hann
// window, zero-padded forward FFT, Gaussian projection onto semitones,
// then log compression.
class PitchAnalyzer {
public:
    explicit PitchAnalyzer(int32_t fftSize);

    // Builds the window and sizes the buffers for frames of frameLength
    // samples (at most the FFT size); the projection's bin width is
    // sampleRate / fftSize.
    void configure(int32_t frameLength, const PitchAnalysisParams& params, float sampleRate);

    // frame: frameLength samples, oldest first; out: semitoneCount() values.
    // Allocates nothing.
    void process(const float* frame, float* out);

    int32_t semitoneCount() const { return m_projection.semitoneCount(); }
    const SemitoneProjection& projection() const { return m_projection; }
    const PitchAnalysisParams& params() const { return m_params; }

private:
    int32_t m_frameLength = 0;
    int32_t m_fftSize;
    PitchAnalysisParams m_params;
    RealFft m_fft;
    std::vector<float> m_window;
    std::vector<float> m_fftInput; // zero beyond the frame length
    std::vector<float> m_magnitudes;
    SemitoneProjection m_projection;
};

} // namespace daz::dsp
