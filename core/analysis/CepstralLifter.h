#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace daz::dsp {

// Removes the smooth spectral envelope (the timbre) from a semitone
// spectrum: projects it onto the DCT-II coefficients from K = round(size *
// cutoff) upwards. CepstralLifter(60, 0.36) keeps coefficients 22..59.
// Lifters of the same size and cutoff share one matrix, made by the first.
class CepstralLifter {
public:
    CepstralLifter(int32_t size, float cutoff);

    // out[i] = sum_j P[i][j] in[j]; in and out hold size() floats and may
    // not overlap. Allocates nothing.
    void apply(const float* in, float* out);

    int32_t size() const { return m_size; }
    int32_t cutoff() const { return m_cutoff; }
    // Row i of the lifter matrix P.
    const float* row(int32_t i) const { return m_matrix->data() + static_cast<size_t>(i) * m_size; }
    // Orthonormal DCT-II basis: entry j of row k.
    static double dct(int32_t size, int32_t k, int32_t j);

private:
    int32_t m_size;
    int32_t m_cutoff;
    std::shared_ptr<const std::vector<float>> m_matrix; // shared by every lifter of this size and cutoff
    std::vector<float> m_scratch;
};

} // namespace daz::dsp
