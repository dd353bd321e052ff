#pragma once

#include <cstdint>
#include <vector>

namespace daz::dsp {

// Projects an FFT magnitude spectrum onto semitones: each semitone is a
// Gaussian weight row over the FFT bins around its centre frequency.
class SemitoneProjection {
public:
    void configure(int32_t fftSize, int32_t lowestNote, int32_t highestNote, bool sparse, bool normalise,
        float binWidth, float bandwidthFactor, float referenceA4);

    // out[i] = sum over row i of weight * magnitude (semitoneCount() values).
    void apply(const float* magnitudes, float* out) const;

    int32_t semitoneCount() const { return m_count; }
    // Centre frequency of semitone i, in Hz.
    float centre(int32_t i) const { return m_centres[i]; }
    int32_t firstBin(int32_t i) const { return m_firstBin[i]; }
    const std::vector<float>& row(int32_t i) const { return m_rows[i]; }

private:
    int32_t m_count = 0;
    int32_t m_fftSize = 0;
    bool m_sparse = true;
    std::vector<float> m_centres;
    std::vector<std::vector<float>> m_rows;
    std::vector<int32_t> m_firstBin; // per row; 0 in dense mode
};

} // namespace daz::dsp
