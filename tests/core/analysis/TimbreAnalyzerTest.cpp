/*
 * Checks the timbre model against figures the tests work out themselves: the mel filters and
 * cosine transform, the delta rows, the means and covariances with their inverses, and the matrix
 * inversion alone. The row tests feed made-up rows of 19 values straight into a TimbreAnalyzer,
 * where allocateRows comes first, then addMfccRow for each row, then buildModel before features is
 * read. The last test goes through AnalyzerCore with audio instead, to cover the row capacity and
 * a track too short for a row.
 */
#include "core/analysis/TimbreAnalyzer.h"
#include "core/analysis/AnalyzerCore.h"
#include "core/analysis/AnalyzerEngine.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

using daz::dsp::TimbreAnalyzer;
using daz::dsp::TimbreFeatures;

namespace {

constexpr int kDims = 19;

// Gives repeatable rows that differ by seed and vary from column to column, so their spread is not
// zero and can serve as a divisor.
void fillRow(float* row, int seed)
{
    for (int c = 0; c < kDims; ++c)
        row[c] = float(std::sin(0.7 * seed + 1.3 * c) * (1.0 + c % 3) + 0.1 * seed);
}

} // namespace

TEST(TimbreAnalyzer, MelFilterBankAndDct)
{
    const TimbreAnalyzer timbre;
    const float binWidth = 22050.0f / 512.0f;
    EXPECT_FLOAT_EQ(TimbreAnalyzer::bandEdge(0), 133.3333f);
    EXPECT_FLOAT_EQ(TimbreAnalyzer::bandEdge(12), 933.3333f);
    EXPECT_NEAR(TimbreAnalyzer::bandEdge(13), 933.3333 * 1.0711703, 1e-3);
    // Above edge 12 the edges grow by a constant factor, so edge 41 lies 29 factors above 933 Hz,
    // at about 6.85 kHz.
    EXPECT_NEAR(TimbreAnalyzer::bandEdge(41), 933.3333 * std::pow(1.0711703, 29), 0.05);

    for (int i = 0; i < TimbreAnalyzer::kFilters; ++i) {
        const float lower = TimbreAnalyzer::bandEdge(i), centre = TimbreAnalyzer::bandEdge(i + 1),
                    upper = TimbreAnalyzer::bandEdge(i + 2);
        // Filter i runs from edge i to edge i + 2 and holds just the bins inside: the first at or
        // above the lower edge, the last at or below the upper one.
        EXPECT_EQ(timbre.filterFirstBin(i), int(std::ceil(lower / binWidth))) << i;
        EXPECT_EQ(timbre.filterFirstBin(i) + timbre.filterLength(i) - 1, int(std::floor(upper / binWidth))) << i;
        // Triangle: rises to the centre and falls after it, peak 2 / (upper - lower).
        const float* w = timbre.filterWeights(i);
        for (int j = 0; j < timbre.filterLength(i); ++j) {
            const float h = binWidth * float(timbre.filterFirstBin(i) + j);
            EXPECT_GE(w[j], 0.0f);
            EXPECT_LE(w[j], 2.0f / (upper - lower) * 1.0001f);
            if (j > 0 && h <= centre) {
                EXPECT_GE(w[j], w[j - 1]) << i << " " << j;
            }
            // Both bins must lie past the centre here, and both at or before it above. A pair
            // straddling the centre is left out, since either of its weights may be the larger.
            if (j > 0 && binWidth * float(timbre.filterFirstBin(i) + j - 1) > centre) {
                EXPECT_LE(w[j], w[j - 1]) << i << " " << j;
            }
        }
    }
    // The first filter spans 133..267 Hz: bins 4, 5 and 6.
    EXPECT_EQ(timbre.filterFirstBin(0), 4);
    EXPECT_EQ(timbre.filterLength(0), 3);

    for (int r = 0; r < kDims; ++r) {
        // Row r holds cosine r + 1, so the constant term is left out. The factor 1 / sqrt(20) is
        // sqrt(2 / 40), the orthonormal scale for 40 inputs.
        for (int k = 0; k < TimbreAnalyzer::kFilters; ++k)
            EXPECT_NEAR(timbre.dctRow(r)[k], std::cos((r + 1) * (k + 0.5) * M_PI / 40.0) / std::sqrt(20.0), 1e-7);
    }
}

TEST(TimbreAnalyzer, DeltaRows)
{
    TimbreAnalyzer timbre;
    // One row is reserved per 512 samples, so 10240 samples give 20.
    timbre.allocateRows(512 * 20);
    ASSERT_EQ(timbre.capacity(), 20u);
    float rows[8][kDims];
    for (int n = 0; n < 8; ++n)
        fillRow(rows[n], n);

    for (int n = 0; n < 3; ++n)
        timbre.addMfccRow(rows[n]);
    for (int c = 0; c < kDims; ++c)
        EXPECT_EQ(timbre.deltaRow(0)[c], 0.0f); // three rows make no delta row

    timbre.addMfccRow(rows[3]);
    // Delta 0 = 0*row0 - row1 - 2*row2 - 3*row3, scaled to row 0's spread.
    float delta[kDims];
    // Row r enters delta n with weight n - r, up to three rows either side; delta 0 has no rows
    // before it, so only the later three count.
    for (int c = 0; c < kDims; ++c)
        delta[c] = -rows[1][c] - 2.0f * rows[2][c] - 3.0f * rows[3][c];
    const float scale = daz::dsp::sampleStdDev19(rows[0]) / daz::dsp::sampleStdDev19(delta);
    for (int c = 0; c < kDims; ++c)
        EXPECT_NEAR(timbre.deltaRow(0)[c], delta[c] * scale, 1e-5) << c;
    EXPECT_NEAR(daz::dsp::sampleStdDev19(timbre.deltaRow(0)), daz::dsp::sampleStdDev19(rows[0]), 1e-5);

    // Row 6 completes delta 3, the first with the full seven-row window.
    for (int n = 4; n < 7; ++n)
        timbre.addMfccRow(rows[n]);
    for (int c = 0; c < kDims; ++c) {
        float d = 0.0f;
        // The weights run from 3 down to -3, with 0 for row 3 itself.
        for (int r = 0; r <= 6; ++r)
            d += float(3 - r) * rows[r][c];
        delta[c] = d;
    }
    const float scale3 = daz::dsp::sampleStdDev19(rows[3]) / daz::dsp::sampleStdDev19(delta);
    for (int c = 0; c < kDims; ++c)
        EXPECT_NEAR(timbre.deltaRow(3)[c], delta[c] * scale3, 1e-4) << c;
    // Delta 4 would need row 7, which was filled but never added.
    EXPECT_EQ(timbre.deltaRow(4)[0], 0.0f);

    float flat[kDims];
    for (int c = 0; c < kDims; ++c)
        flat[c] = 2.5f;
    // Must be exactly 0: the sum 47.5 and the mean 2.5 are exact in float, so no rounding residue
    // is excused.
    EXPECT_EQ(daz::dsp::sampleStdDev19(flat), 0.0f);
}

// Identical rows: covariance 1e-9 on the diagonal, inverse 1e9, and zero
// delta rows (scaled by 0) wherever the full window applies.
TEST(TimbreAnalyzer, IdenticalRowsGiveTheDiagonalFloor)
{
    TimbreAnalyzer timbre;
    timbre.allocateRows(512 * 12);
    float row[kDims];
    fillRow(row, 3);
    for (int n = 0; n < 12; ++n)
        timbre.addMfccRow(row);
    // Of twelve rows, only 3 to 8 have three neighbours on both sides; there the weights sum to
    // zero and equal rows cancel.
    for (int n = 3; n < 9; ++n) {
        for (int c = 0; c < kDims; ++c)
            EXPECT_EQ(timbre.deltaRow(n)[c], 0.0f) << n;
    }
    timbre.buildModel();
    const TimbreFeatures& f = timbre.features();
    for (int c = 0; c < kDims; ++c)
        EXPECT_EQ(f.mean[c], row[c]);
    for (int i = 0; i < kDims; ++i) {
        for (int j = 0; j < kDims; ++j) {
            EXPECT_EQ(f.covariance[i * kDims + j], i == j ? 1e-9f : 0.0f) << i << " " << j;
            // A tolerance of 1e3 is one part in a million of 1e9, where neighbouring floats are
            // already 64 apart.
            EXPECT_NEAR(f.inverse[i * kDims + j], i == j ? 1e9f : 0.0f, 1e3f) << i << " " << j;
        }
    }
}

TEST(TimbreAnalyzer, ModelOfVaryingRows)
{
    TimbreAnalyzer timbre;
    timbre.allocateRows(512 * 40);
    const int n = 40;
    std::vector<float> rows(n * kDims);
    for (int r = 0; r < n; ++r) {
        fillRow(&rows[r * kDims], r);
        // Without this bump all rows would be mixes of just three column patterns (a sine, a
        // cosine and a constant), leaving the covariance singular and the inverse check below
        // meaningless.
        rows[r * kDims + (r % kDims)] += float(r % 7);
        timbre.addMfccRow(&rows[r * kDims]);
    }
    // Rows beyond the capacity are ignored.
    float extra[kDims] = {};
    // If this row were taken in, it would move the mean of column 0 by more than 24000.
    extra[0] = 1e6f;
    timbre.addMfccRow(extra);
    EXPECT_EQ(timbre.rowsComputed(), 40u);
    timbre.buildModel();
    const TimbreFeatures& f = timbre.features();

    for (int i = 0; i < kDims; ++i) {
        double mean = 0.0;
        for (int r = 0; r < n; ++r)
            mean += rows[r * kDims + i];
        mean /= n;
        EXPECT_NEAR(f.mean[i], mean, 1e-5);
        for (int j = 0; j < kDims; ++j) {
            // Exact equality: the two halves must match to the bit, not just closely.
            EXPECT_EQ(f.covariance[i * kDims + j], f.covariance[j * kDims + i]);
            EXPECT_EQ(f.deltaCovariance[i * kDims + j], f.deltaCovariance[j * kDims + i]);
        }
    }
    // covariance x inverse = identity, for both sets.
    for (const auto& [cov, inv] :
        { std::pair(&f.covariance, &f.inverse), std::pair(&f.deltaCovariance, &f.deltaInverse) }) {
        for (int i = 0; i < kDims; ++i) {
            for (int j = 0; j < kDims; ++j) {
                double sum = 0.0;
                for (int k = 0; k < kDims; ++k)
                    sum += double((*cov)[i * kDims + k]) * (*inv)[k * kDims + j];
                EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 2e-3) << i << " " << j;
            }
        }
    }
}

TEST(TimbreAnalyzer, InvertNeedsPivoting)
{
    // A zero diagonal forces row interchanges.
    float m[9] = { 0, 2, 1, 1, 0, 3, 4, 1, 0 };
    // The inversion overwrites its input, so the product check needs this copy.
    const float original[9] = { 0, 2, 1, 1, 0, 3, 4, 1, 0 };
    // The determinant is 25, so an inverse exists although the first pivot is zero.
    daz::dsp::invertMatrixInPlace(m, 3);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += original[i * 3 + k] * m[k * 3 + j];
            EXPECT_NEAR(sum, i == j ? 1.0f : 0.0f, 1e-5f) << i << " " << j;
        }
    }
}

TEST(TimbreAnalyzer, CoreCapacityAndShortTrack)
{
    // Shorter than one coarse frame: the record stays all zero.
    daz::dsp::AnalyzerCore shortCore;
    const std::vector<float> blip(400, 0.3f);
    shortCore.configure(800, true, true, true);
    shortCore.process(blip.data(), uint32_t(blip.size()));
    const TimbreFeatures& empty = shortCore.timbreFeatures();
    const TimbreFeatures zero;
    EXPECT_EQ(std::memcmp(&empty, &zero, sizeof(TimbreFeatures)), 0);

    // The capacity is sampleCount >> 9 rows, however long the audio runs.
    std::vector<float> x(22050 * 2);
    // The second sine switches on and off every 1500 samples, so rows differ and the variance
    // rises above the 1e-9 floor.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(std::sin(i * 0.05) * 0.3 + std::sin(i * 0.31) * 0.2 * (i % 3000 < 1500));
    daz::dsp::AnalyzerCore core;
    // Announces 15360 samples, 30 rows, while 44100 are fed, enough for 86.
    core.configure(512 * 30, true, false, true);
    core.process(x.data(), uint32_t(x.size()));
    const TimbreFeatures& model = core.timbreFeatures();
    EXPECT_EQ(core.engine().timbre().capacity(), 30u);
    EXPECT_EQ(core.engine().timbre().rowsComputed(), 30u);
    EXPECT_NE(model.mean[0], 0.0f);
    EXPECT_GT(model.covariance[0], 1e-9f);
}
