#pragma once

#include <cstdint>
#include <vector>

#include "core/analysis/TimbreFeatures.h"

namespace daz::dsp {

// Sample standard deviation of 19 values: sqrt(sum (x - mean)^2 / 18).
float sampleStdDev19(const float* values);

// Inverts an n x n row-major matrix in place by Gauss-Jordan elimination
// with full pivoting. A singular matrix is not detected.
void invertMatrixInPlace(float* matrix, int n);

// Timbre description of a track: one row of 19 mel-frequency cepstral
// coefficients (coefficients 1..19) per coarse frame of the analysis core
// (512 samples at 22050 Hz), one delta row per MFCC row three frames later,
// and at the end a Gaussian (mean, covariance, inverse) of each set.
class TimbreAnalyzer {
public:
    static constexpr int kFilters = 40;
    static constexpr int kCoefficients = 19;
    static constexpr int kSpectrumBins = 256;

    // Builds the mel filter bank and the DCT matrix for a 512-point FFT at 22050 Hz.
    TimbreAnalyzer();

    // Sizes both row sets for a track of sampleCount frames at 44100 Hz:
    // capacity = sampleCount >> 9 rows of 19 floats each (the delta rows
    // zeroed). Clears the rows computed and the model.
    void allocateRows(uint64_t sampleCount);

    // One MFCC row from the log spectrum S_0..S_255 of a coarse frame, and
    // the delta row it completes; nothing once the capacity is reached.
    void mfccFrame(const float* logSpectrum);
    // Appends an MFCC row as mfccFrame does from its spectrum.
    void addMfccRow(const float* row);

    // Computes the two Gaussians over the rows computed (nothing without rows).
    void buildModel();

    const TimbreFeatures& features() const { return m_features; }
    uint64_t capacity() const { return m_capacity; }
    uint64_t rowsComputed() const { return m_rows; }
    const float* mfccRow(uint64_t i) const { return m_mfcc.data() + i * kCoefficients; }
    const float* deltaRow(uint64_t i) const { return m_delta.data() + i * kCoefficients; }

    int filterFirstBin(int i) const { return m_filterFirst[i]; }
    int filterLength(int i) const { return static_cast<int>(m_filterWeights[i].size()); }
    const float* filterWeights(int i) const { return m_filterWeights[i].data(); }
    const float* dctRow(int r) const { return m_dct + r * kFilters; }

    // Band edge k (0..41) of the mel filter bank, in Hz.
    static float bandEdge(int k);

private:
    void buildMelFilterbank(int fftSize, float sampleRate);
    static void buildGaussian(float* rows, uint64_t n, float* mean, float* covariance, float* inverse);

    int m_filterFirst[kFilters] = {};
    std::vector<float> m_filterWeights[kFilters];
    float m_dct[kCoefficients * kFilters] = {};
    float m_mel[kFilters] = {};

    uint64_t m_capacity = 0;
    uint64_t m_rows = 0;
    std::vector<float> m_mfcc;
    std::vector<float> m_delta;
    TimbreFeatures m_features;
};

} // namespace daz::dsp
