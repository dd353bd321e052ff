#include "core/analysis/CepstralLifter.h"

#include <algorithm>
#include <cmath>

namespace daz::dsp {

double CepstralLifter::dct(int32_t size, int32_t k, int32_t j)
{
    const double value = std::sqrt(2.0 / size) * std::cos(k * (j + 0.5) * M_PI / size);
    return k == 0 ? value / 1.4142135 : value;
}

CepstralLifter::CepstralLifter(int32_t size, float cutoff)
    : m_size(std::max(size, 0))
    , m_cutoff(static_cast<int32_t>(std::floor(static_cast<float>(m_size) * cutoff + 0.5f)))
    , m_matrix(static_cast<size_t>(m_size) * m_size, 0.0f)
    , m_scratch(m_size, 0.0f)
{
    // P = sum over k >= K of the outer product of DCT row k with itself,
    // summed in the same order for (i, j) and (j, i): P is exactly symmetric.
    const int32_t from = std::clamp(m_cutoff, 0, m_size);
    std::vector<double> basis(static_cast<size_t>(m_size) * m_size);
    for (int32_t k = 0; k < m_size; ++k) {
        for (int32_t j = 0; j < m_size; ++j)
            basis[static_cast<size_t>(k) * m_size + j] = dct(m_size, k, j);
    }
    for (int32_t i = 0; i < m_size; ++i) {
        for (int32_t j = 0; j < m_size; ++j) {
            double sum = 0.0;
            for (int32_t k = from; k < m_size; ++k)
                sum += basis[static_cast<size_t>(k) * m_size + i] * basis[static_cast<size_t>(k) * m_size + j];
            m_matrix[static_cast<size_t>(i) * m_size + j] = static_cast<float>(sum);
        }
    }
}

void CepstralLifter::apply(const float* in, float* out)
{
    for (int32_t i = 0; i < m_size; ++i) {
        const float* p = row(i);
        for (int32_t j = 0; j < m_size; ++j)
            m_scratch[j] = p[j] * in[j];
        float sum = 0.0f;
        for (int32_t j = 0; j < m_size; ++j)
            sum += m_scratch[j];
        out[i] = sum;
    }
}

} // namespace daz::dsp
