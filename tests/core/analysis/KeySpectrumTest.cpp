#include "core/analysis/CepstralLifter.h"
#include "core/analysis/PitchAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

using daz::dsp::CepstralLifter;
using daz::dsp::PitchAnalysisParams;
using daz::dsp::PitchAnalyzer;
using daz::dsp::SemitoneProjection;

namespace {

// The key detector's settings: notes 33..92, compression 250.
PitchAnalysisParams keyParams()
{
    PitchAnalysisParams p;
    p.lowestNote = 33;
    p.highestNote = 92;
    p.compress = true;
    p.compressionFactor = 250.0f;
    p.bandwidthFactor = 0.25f;
    p.referenceA4 = 440.0f;
    p.sparse = true;
    p.normalise = true;
    return p;
}

} // namespace

TEST(PitchAnalyzer, DefaultsAndFrameOfASine)
{
    PitchAnalyzer analyzer(8192);
    const PitchAnalysisParams defaults;
    EXPECT_EQ(defaults.compressionFactor, 1000.0f);
    EXPECT_TRUE(defaults.sparse && defaults.normalise && defaults.compress);

    analyzer.configure(5513, keyParams(), 22050.0f);
    ASSERT_EQ(analyzer.semitoneCount(), 60);

    // A 440 Hz sine peaks at note 69 (index 36); two semitones away is near zero.
    std::vector<float> frame(5513);
    for (size_t n = 0; n < frame.size(); ++n)
        frame[n] = float(std::sin(2.0 * M_PI * 440.0 * n / 22050.0));
    std::vector<float> out(60);
    analyzer.process(frame.data(), out.data());
    EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin(), 36);
    EXPECT_GT(out[36], 8.0f); // log10(1 + 250 s^2) of a large peak
    for (float v : out)
        EXPECT_GE(v, 0.0f);

    // Before compression: the peak is the DFT magnitude of the windowed sine
    // (twice N/4, the factor 2 of the FFT included) spread over its row.
    PitchAnalysisParams linear = keyParams();
    linear.compress = false;
    analyzer.configure(5513, linear, 22050.0f);
    analyzer.process(frame.data(), out.data());
    EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin(), 36);
    EXPECT_GT(out[36], 1000.0f);
    EXPECT_LT(out[34], 1e-3f * out[36]);
    EXPECT_LT(out[38], 1e-3f * out[36]);
}

TEST(SemitoneProjection, RowsOfTheKeyDetector)
{
    SemitoneProjection projection;
    projection.configure(8192, 33, 92, true, true, 22050.0f / 8192.0f, 0.25f, 440.0f);
    ASSERT_EQ(projection.semitoneCount(), 60);
    EXPECT_FLOAT_EQ(projection.centre(0), 55.0f);
    EXPECT_NEAR(projection.centre(59), 1661.2, 0.1);
    EXPECT_NEAR(projection.centre(36), 440.0f, 1e-3);

    // The 55 Hz row holds bins 20 and 21; the top row 52 bins.
    EXPECT_EQ(projection.firstBin(0), 20);
    EXPECT_EQ(projection.row(0).size(), 2u);
    EXPECT_EQ(projection.row(59).size(), 52u);
    for (int i = 0; i < 60; ++i) {
        ASSERT_GE(projection.row(i).size(), 2u) << i;
        float sum = 0.0f;
        for (float w : projection.row(i))
            sum += w;
        EXPECT_NEAR(sum, 1.0f, 1e-5f) << i;
    }

    // Normalised rows turn a flat spectrum into the flat level everywhere.
    const std::vector<float> flat(4096, 3.0f);
    std::vector<float> out(60);
    projection.apply(flat.data(), out.data());
    for (int i = 0; i < 60; ++i)
        EXPECT_NEAR(out[i], 3.0f, 1e-5f) << i;

    // Dense rows span every bin; without normalising the peak weight is 1.
    SemitoneProjection dense;
    dense.configure(8192, 69, 69, false, false, 22050.0f / 8192.0f, 0.25f, 440.0f);
    ASSERT_EQ(dense.semitoneCount(), 1);
    EXPECT_EQ(dense.row(0).size(), 4096u);
    const auto peak = std::max_element(dense.row(0).begin(), dense.row(0).end());
    EXPECT_EQ(peak - dense.row(0).begin(), 163); // 440 Hz / 2.69 Hz = bin 163.5
    EXPECT_GT(*peak, 0.95f);
    EXPECT_LE(*peak, 1.0f);

    // highest = lowest - 1: no semitones at all.
    SemitoneProjection empty;
    empty.configure(8192, 40, 39, true, true, 22050.0f / 8192.0f, 0.25f, 440.0f);
    EXPECT_EQ(empty.semitoneCount(), 0);
}

TEST(CepstralLifter, RemovesTheLowCepstralRows)
{
    CepstralLifter lifter(60, 0.36f);
    EXPECT_EQ(lifter.cutoff(), 22);
    for (int i = 0; i < 60; ++i) {
        for (int j = 0; j < 60; ++j)
            ASSERT_EQ(lifter.row(i)[j], lifter.row(j)[i]) << i << " " << j;
    }

    std::vector<float> in(60), out(60);
    for (int k : { 0, 1, 5, 21, 22, 30, 59 }) {
        for (int j = 0; j < 60; ++j)
            in[j] = float(2.5 * CepstralLifter::dct(60, k, j));
        lifter.apply(in.data(), out.data());
        for (int j = 0; j < 60; ++j)
            EXPECT_NEAR(out[j], k < 22 ? 0.0f : in[j], 1e-5f) << "row " << k << " entry " << j;
    }
}
