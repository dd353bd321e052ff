#include "core/analysis/CepstralLifter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace daz::dsp {

double CepstralLifter::dct(int32_t size, int32_t k, int32_t j)
{
    const double value = std::sqrt(2.0 / size) * std::cos(k * (j + 0.5) * M_PI / size);
    return k == 0 ? value / 1.4142135 : value;
}

namespace {

// P = sum over k >= from of the outer product of DCT row k with itself,
// summed in the same order for (i, j) and (j, i): P is exactly symmetric.
std::vector<float> lifterMatrix(int32_t size, int32_t from)
{
    std::vector<float> matrix(static_cast<size_t>(size) * size, 0.0f);
    std::vector<double> basis(static_cast<size_t>(size) * size);
    for (int32_t k = 0; k < size; ++k) {
        for (int32_t j = 0; j < size; ++j)
            basis[static_cast<size_t>(k) * size + j] = CepstralLifter::dct(size, k, j);
    }
    for (int32_t i = 0; i < size; ++i) {
        for (int32_t j = 0; j < size; ++j) {
            double sum = 0.0;
            for (int32_t k = from; k < size; ++k)
                sum += basis[static_cast<size_t>(k) * size + i] * basis[static_cast<size_t>(k) * size + j];
            matrix[static_cast<size_t>(i) * size + j] = static_cast<float>(sum);
        }
    }
    return matrix;
}

// Every key detector (one per analysed track, on any analysis thread) uses
// the same lifter: its matrix, cubic in the size, is made once per process.
std::shared_ptr<const std::vector<float>> sharedLifterMatrix(int32_t size, int32_t from)
{
    static std::mutex mutex;
    static std::map<std::pair<int32_t, int32_t>, std::shared_ptr<const std::vector<float>>> made;
    std::lock_guard<std::mutex> lock(mutex);
    auto& matrix = made[{ size, from }];
    if (!matrix)
        matrix = std::make_shared<const std::vector<float>>(lifterMatrix(size, from));
    return matrix;
}

} // namespace

CepstralLifter::CepstralLifter(int32_t size, float cutoff)
    : m_size(std::max(size, 0))
    , m_cutoff(static_cast<int32_t>(std::floor(static_cast<float>(m_size) * cutoff + 0.5f)))
    , m_matrix(sharedLifterMatrix(m_size, std::clamp(m_cutoff, 0, m_size)))
    , m_scratch(m_size, 0.0f)
{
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
