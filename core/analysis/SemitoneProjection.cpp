/*
 * Builds one Gaussian weight row per semitone in configure, and apply then takes the dot product
 * of each row with a magnitude spectrum. configure has to run first, because apply works from the
 * rows and first bins it leaves behind. A sparse row keeps only the bins within three sigma of its
 * centre, while a dense row spans all fftSize / 2 bins, so the magnitudes passed in must reach
 * that far.
 */
#include "core/analysis/SemitoneProjection.h"

#include <algorithm>
#include <cmath>

namespace daz::dsp {

void SemitoneProjection::configure(int32_t fftSize, int32_t lowestNote, int32_t highestNote, bool sparse,
    bool normalise, float binWidth, float bandwidthFactor, float referenceA4)
{
    m_fftSize = fftSize;
    m_sparse = sparse;
    m_count = std::max(highestNote - lowestNote + 1, 0);
    m_centres.assign(m_count, 0.0f);
    m_rows.assign(m_count, {});
    m_firstBin.assign(m_count, 0);
    const int32_t bins = fftSize / 2;

    // 27.5 Hz is MIDI note 21; a quarter of the gap to the semitone below
    // (1 - 2^(-1/12)) with the default bandwidth factor.
    const float lowest = referenceA4 / 440.0f * 27.5f * std::pow(2.0f, static_cast<float>(lowestNote - 21) / 12.0f);
    for (int32_t i = 0; i < m_count; ++i) {
        const float centre = lowest * std::pow(2.0f, static_cast<float>(i) / 12.0f);
        // With a factor of 0.25, a 440 Hz centre gets a sigma of about 6.17 Hz, so its sparse row
        // covers roughly 421.5 to 458.5 Hz.
        const float sigma = bandwidthFactor * centre * (1.0f - 0.9438743f);
        m_centres[i] = centre;
        std::vector<float>& row = m_rows[i];
        int32_t first = 0, last = bins - 1;
        if (sparse) {
            // Both ends round inwards. Where no bin falls inside the band, first ends up above
            // last, the row stays empty and apply gives 0.
            first = std::max(static_cast<int32_t>(std::ceil((centre - 3.0f * sigma) / binWidth)), 0);
            last = std::min(static_cast<int32_t>(std::floor((centre + 3.0f * sigma) / binWidth)), bins - 1);
        }
        m_firstBin[i] = first;
        for (int32_t j = first; j <= last; ++j) {
            const float z = (static_cast<float>(j) * binWidth - centre) / sigma;
            row.push_back(std::exp(-0.5f * z * z));
        }
        if (normalise) {
            float sum = 0.0f;
            for (float w : row)
                sum += w;
            // An empty row sums to 0 and must not be divided.
            if (sum > 0.0f) {
                for (float& w : row)
                    w /= sum;
            }
        }
    }
}

void SemitoneProjection::apply(const float* magnitudes, float* out) const
{
    for (int32_t i = 0; i < m_count; ++i) {
        const std::vector<float>& row = m_rows[i];
        const float* m = magnitudes + m_firstBin[i];
        float sum = 0.0f;
        for (size_t j = 0; j < row.size(); ++j)
            sum += row[j] * m[j];
        out[i] = sum;
    }
}

} // namespace daz::dsp
