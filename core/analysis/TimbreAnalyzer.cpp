/*
 * Reduces a track's log spectra to rows of cepstral coefficients and models these, and their
 * deltas, as two Gaussians. The constructor prepares the filters and the DCT, and allocateRows
 * must then size the storage before the first frame. Each mfccFrame passes through filters,
 * logarithm and DCT to addMfccRow, which stores the row and completes the delta of the row three
 * places back. buildModel comes last, because it centres the stored rows in place and so uses them
 * up.
 */
#include "core/analysis/TimbreAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/analysis/FastLog10.h"

namespace daz::dsp {

float sampleStdDev19(const float* values)
{
    float sum = 0.0f;
    for (int i = 0; i < 19; ++i)
        sum += values[i];
    const float mean = sum / 19.0f;
    float squares = 0.0f;
    for (int i = 0; i < 19; ++i) {
        const float d = values[i] - mean;
        squares += d * d;
    }
    // 1.0555556 is 19 / 18, which turns the mean square into the sample variance with its divisor
    // of n - 1.
    return std::sqrt(squares / 19.0f * 1.0555556f);
}

// Gauss-Jordan elimination with full pivoting on a row-major n by n matrix, which the inverse
// replaces. The matrix must be invertible, as a zero pivot would be divided by.
void invertMatrixInPlace(float* a, int n)
{
    std::vector<int> indexRow(n), indexCol(n), pivoted(n, 0);
    for (int i = 0; i < n; ++i) {
        float big = 0.0f;
        int pivotRow = 0, pivotCol = 0;
        for (int j = 0; j < n; ++j) {
            if (pivoted[j])
                continue;
            for (int k = 0; k < n; ++k) {
                // Comparing with >= lets a pair of unused indices be chosen even when all the
                // remaining entries are zero.
                if (!pivoted[k] && std::fabs(a[j * n + k]) >= big) {
                    big = std::fabs(a[j * n + k]);
                    pivotRow = j;
                    pivotCol = k;
                }
            }
        }
        pivoted[pivotCol] = 1;
        // Swapping rows brings the pivot onto the diagonal; the index pair is recorded so that the
        // swap can be undone at the end.
        if (pivotRow != pivotCol) {
            for (int l = 0; l < n; ++l)
                std::swap(a[pivotRow * n + l], a[pivotCol * n + l]);
        }
        indexRow[i] = pivotRow;
        indexCol[i] = pivotCol;
        float* pivot = a + pivotCol * n;
        const float inverse = 1.0f / pivot[pivotCol];
        // The slot takes the identity's 1 before the scaling, so the inverse builds up in the same
        // storage: a 1 by 1 matrix of 4 becomes 1, then 0.25.
        pivot[pivotCol] = 1.0f;
        for (int l = 0; l < n; ++l)
            pivot[l] *= inverse;
        for (int r = 0; r < n; ++r) {
            if (r == pivotCol)
                continue;
            float* row = a + r * n;
            const float factor = row[pivotCol];
            // Cleared after its factor is saved, so that the subtraction leaves the inverse's
            // entry in this slot.
            row[pivotCol] = 0.0f;
            for (int l = 0; l < n; ++l)
                row[l] -= pivot[l] * factor;
        }
    }
    // Row swaps of the matrix appear as column swaps in its inverse, and have to be undone in
    // reverse order.
    for (int l = n - 1; l >= 0; --l) {
        if (indexRow[l] == indexCol[l])
            continue;
        for (int k = 0; k < n; ++k)
            std::swap(a[k * n + indexRow[l]], a[k * n + indexCol[l]]);
    }
}

// 13 linear bands 66.67 Hz apart from 133.33 Hz, then logarithmic.
float TimbreAnalyzer::bandEdge(int k)
{
    // Both formulas give 933.33 Hz at k = 12, so the bands join without a step; k = 13 gives about
    // 999.8 Hz.
    if (k <= 12)
        return 133.3333f + 66.666664f * static_cast<float>(k);
    return 933.3333f * std::pow(1.0711703f, static_cast<float>(k - 12));
}

TimbreAnalyzer::TimbreAnalyzer()
{
    buildMelFilterbank(512, 22050.0f);
    // Coefficients 1..19 of an orthonormal-scaled DCT-II over the 40 bands.
    for (int r = 0; r < kCoefficients; ++r) {
        // Starting from r + 1 leaves out the constant row, so an offset equal in all bands cancels
        // out. The scale 1 / sqrt(20) is sqrt(2 / 40).
        for (int k = 0; k < kFilters; ++k)
            m_dct[r * kFilters + k] = static_cast<float>(std::cos((r + 1) * (k + 0.5) * M_PI / 40.0) / std::sqrt(20.0));
    }
}

// Triangles of equal area between band edges i, i + 1 and i + 2.
void TimbreAnalyzer::buildMelFilterbank(int fftSize, float sampleRate)
{
    const float binWidth = sampleRate / static_cast<float>(fftSize);
    for (int i = 0; i < kFilters; ++i) {
        // With bins of 43.07 Hz, filter 0 has edges at 133.33, 200 and 266.67 Hz and so takes bins
        // 4 to 6.
        const float lower = bandEdge(i), centre = bandEdge(i + 1), upper = bandEdge(i + 2);
        const int first = static_cast<int>(std::ceil(lower / binWidth));
        const int last = std::min(static_cast<int>(std::floor(upper / binWidth)), fftSize / 2 - 1);
        const float height = 2.0f / (upper - lower);
        m_filterFirst[i] = first;
        m_filterWeights[i].clear();
        for (int j = first; j <= last; ++j) {
            const float h = binWidth * static_cast<float>(j);
            m_filterWeights[i].push_back(
                h <= centre ? height * (h - lower) / (centre - lower) : height * (upper - h) / (upper - centre));
        }
    }
}

void TimbreAnalyzer::allocateRows(uint64_t sampleCount)
{
    // One row for each full 512 samples; a remainder gets none. 1024000 samples give 2000 rows.
    m_capacity = sampleCount >> 9;
    m_rows = 0;
    m_mfcc.assign(m_capacity * kCoefficients, 0.0f);
    m_delta.assign(m_capacity * kCoefficients, 0.0f);
    m_features = TimbreFeatures();
}

void TimbreAnalyzer::mfccFrame(const float* logSpectrum)
{
    // Frames beyond the allocated rows are dropped rather than growing the storage.
    if (m_rows >= m_capacity)
        return;
    for (int i = 0; i < kFilters; ++i) {
        const float* w = m_filterWeights[i].data();
        const float* s = logSpectrum + m_filterFirst[i];
        float energy = 0.0f;
        for (size_t j = 0; j < m_filterWeights[i].size(); ++j)
            energy += s[j] * w[j];
        // Adding 1 keeps silence near 0 instead of letting the logarithm run to minus infinity.
        m_mel[i] = fastLog10(1.0f + 10.0f * energy);
    }
    float row[kCoefficients];
    for (int r = 0; r < kCoefficients; ++r) {
        const float* d = m_dct + r * kFilters;
        float sum = 0.0f;
        for (int k = 0; k < kFilters; ++k)
            sum += d[k] * m_mel[k];
        row[r] = sum;
    }
    addMfccRow(row);
}

void TimbreAnalyzer::addMfccRow(const float* row)
{
    if (m_rows >= m_capacity)
        return;
    const uint64_t n = m_rows;
    std::copy(row, row + kCoefficients, m_mfcc.data() + n * kCoefficients);
    m_rows = n + 1;
    // A delta needs three newer rows, so the last three rows of a track keep the zeros from
    // allocateRows.
    if (n < 3)
        return;

    // Delta of row b = n - 3 over rows b - 3 .. b + 3 (weights +3 .. -3),
    // rescaled to the spread of row b.
    const uint64_t b = n - 3;
    float* delta = m_delta.data() + b * kCoefficients;
    // Summed as j * (row[b - j] - row[b + j]) so that a steady stretch of
    // rows gives an exact zero, not rounding noise that the rescaling below
    // would blow up to full size.
    std::fill(delta, delta + kCoefficients, 0.0f);
    for (uint64_t j = 1; j <= 3; ++j) {
        const float weight = static_cast<float>(j);
        const float* newer = mfccRow(b + j);
        if (j <= b) {
            const float* older = mfccRow(b - j);
            for (int c = 0; c < kCoefficients; ++c)
                delta[c] += weight * (older[c] - newer[c]);
        } else {
            // Rows before the first count as zeros, leaving just the newer one: for b = 2 this
            // happens only at j = 3.
            for (int c = 0; c < kCoefficients; ++c)
                delta[c] -= weight * newer[c];
        }
    }
    const float deltaSpread = sampleStdDev19(delta);
    // A delta without spread stays zero, which avoids a division by zero.
    const float scale = deltaSpread == 0.0f ? 0.0f : sampleStdDev19(mfccRow(b)) / deltaSpread;
    for (int c = 0; c < kCoefficients; ++c)
        delta[c] *= scale;
}

void TimbreAnalyzer::buildGaussian(float* rows, uint64_t n, float* mean, float* covariance, float* inverse)
{
    constexpr int d = kCoefficients;
    // Sums run in double, so that small terms are not lost over the many rows of a long track. n
    // must be above 0, which buildModel checks.
    double sums[d] = {};
    for (uint64_t r = 0; r < n; ++r) {
        for (int c = 0; c < d; ++c)
            sums[c] += rows[r * d + c];
    }
    for (int c = 0; c < d; ++c)
        mean[c] = static_cast<float>(sums[c] / static_cast<double>(n));
    // The products below are covariances only because the mean is taken out here, and the caller's
    // rows stay changed.
    for (uint64_t r = 0; r < n; ++r) {
        for (int c = 0; c < d; ++c)
            rows[r * d + c] -= mean[c];
    }

    double products[d * d] = {};
    for (uint64_t r = 0; r < n; ++r) {
        const float* x = rows + r * d;
        for (int i = 0; i < d; ++i) {
            // Only the upper triangle is summed; the other half is mirrored when the covariance is
            // stored.
            for (int j = i; j < d; ++j)
                products[i * d + j] += static_cast<double>(x[i]) * x[j];
        }
    }
    for (int i = 0; i < d; ++i) {
        for (int j = i; j < d; ++j) {
            double value = products[i * d + j] / static_cast<double>(n);
            if (i == j)
                value += 1e-9;
            covariance[i * d + j] = covariance[j * d + i] = static_cast<float>(value);
        }
    }
    // The inversion overwrites its input, so it works on a copy and the covariance survives.
    std::copy(covariance, covariance + d * d, inverse);
    invertMatrixInPlace(inverse, d);
}

void TimbreAnalyzer::buildModel()
{
    // With no rows the features stay as allocateRows reset them.
    if (m_rows == 0)
        return;
    buildGaussian(
        m_mfcc.data(), m_rows, m_features.mean.data(), m_features.covariance.data(), m_features.inverse.data());
    buildGaussian(m_delta.data(), m_rows, m_features.deltaMean.data(), m_features.deltaCovariance.data(),
        m_features.deltaInverse.data());
}

} // namespace daz::dsp
