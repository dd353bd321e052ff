/*
 * Checks the loudness figure at each stage: bin weights, the energy of one frame, and the figure
 * taken from a list of frame energies. Frames are grouped into blocks of five that share their end
 * frames, and one high-ranking block is turned into a logarithmic figure that falls as the energy
 * rises. A last test runs silence through AnalyzerCore to check the whole chain.
 */
#include "core/analysis/LoudnessMeter.h"
#include "core/analysis/AnalyzerCore.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using daz::dsp::LoudnessMeter;

TEST(LoudnessMeter, FigureFromFrames)
{
    const float equal = 0.37f;
    // 5.828427 is the sum of the block weights, 3 + 2 * 1.4142135, because the two end frames
    // count by the square root of 2.
    const double equalFigure = -10.0 * std::log10(5.828427 * equal / 1024.0) + 64.82;

    // Ten frames make two blocks (frames 0..4 and 4..8); the figure takes the larger.
    std::vector<float> ten(10, 1.0f);
    // Frame 8 belongs to the second block alone. That block sums to about 8.66 against 5.83 for
    // the first, giving a figure near 85.5.
    ten[8] = 3.0f;
    const float larger = 1.4142135f * 1.0f + 1.0f + 1.0f + 1.0f + 1.4142135f * 3.0f;
    const double tenFigure = -10.0 * std::log10(double(larger * 0.0009765625f)) + 64.82;

    struct Case {
        const char* name;
        std::vector<float> frames;
        double expected;
    };
    // Too few frames, silence and infinite energy all give 0, so the logarithm never passes an
    // infinity on.
    const Case cases[] = {
        { "9 frames", std::vector<float>(9, 5.0f), 0.0 },
        { "10 frames", ten, tenFigure },
        { "equal frames", std::vector<float>(101, equal), equalFigure },
        { "digital silence", std::vector<float>(400, 0.0f), 0.0 },
        { "infinite energy", std::vector<float>(40, std::numeric_limits<float>::infinity()), 0.0 },
    };
    for (const Case& c : cases) {
        const float figure = LoudnessMeter::figure(c.frames.data(), c.frames.size());
        EXPECT_NEAR(figure, c.expected, 1e-4) << c.name;
        EXPECT_TRUE(std::isfinite(figure)) << c.name;
    }
}

// The 95th-percentile block, not the loudest one, sets the figure.
TEST(LoudnessMeter, NinetyFifthPercentileBlock)
{
    std::vector<float> frames(4 * 40 + 1, 1.0f); // 40 blocks
    // Offset 2 is inside a block. A frame at offset 0 would be shared with the block before it,
    // and two loud blocks would then fill ranks 38 and 39.
    frames[4 * 39 + 2] = 1000.0f; // the loudest block is index 39 after sorting
    frames[4 * 38 + 2] = 2.0f; // index 38 = trunc(40 * 0.95)
    const float block = 1.4142135f + 1.0f + 2.0f + 1.0f + 1.4142135f;
    EXPECT_NEAR(LoudnessMeter::figure(frames.data(), frames.size()),
        -10.0 * std::log10(double(block * 0.0009765625f)) + 64.82, 1e-4);
}

TEST(LoudnessMeter, WeightingPassesThroughTheMeasuredPoints)
{
    const float* w = LoudnessMeter::weights();
    const struct {
        int bin;
        float weight;
    } rows[] = { { 0, 0.0000046027076f }, { 1, 0.034281f }, { 2, 0.132375f }, { 3, 0.248868f }, { 5, 0.379300f },
        { 11, 0.456342f }, { 20, 0.391234f }, { 30, 0.343813f }, { 50, 0.521832f }, { 86, 0.965485f },
        { 128, 0.482387f }, { 197, 0.156705f }, { 227, 0.171926f }, { 255, 0.110515f } };
    for (const auto& row : rows)
        EXPECT_EQ(w[row.bin], row.weight) << row.bin;

    // Maxima at 11 (local), 86 (global) and 227 (local); dips at 30 and 197.
    for (int l = 0; l < 256; ++l) {
        // The comparisons allow equality because each range includes the extreme bin itself.
        EXPECT_GT(w[l], 0.0f) << l;
        EXPECT_LE(w[l], w[86]) << l;
        if (l >= 5 && l <= 20) {
            EXPECT_LE(w[l], w[11]) << l;
        }
        if (l >= 20 && l <= 50) {
            EXPECT_GE(w[l], w[30]) << l;
        }
        if (l >= 128 && l <= 227) {
            EXPECT_GE(w[l], w[197]) << l;
        }
        if (l >= 197) {
            EXPECT_LE(w[l], w[227]) << l;
        }
    }
}

// A frame's energy weights every bin but DC twice.
TEST(LoudnessMeter, FrameEnergy)
{
    std::vector<float> mags(256, 0.0f);
    mags[0] = 3.0f;
    mags[86] = 2.0f;
    const float* w = LoudnessMeter::weights();
    // The weight scales the magnitude before squaring, so it enters the energy squared.
    const float dc = w[0] * 3.0f, top = w[86] * 2.0f;
    EXPECT_FLOAT_EQ(LoudnessMeter::frameEnergy(mags.data()), (dc * dc + 2.0f * top * top) / 512.0f);
}

TEST(LoudnessMeter, SilentTrackThroughTheCoreGivesZero)
{
    const std::vector<float> silence(22050 * 3, 0.0f);
    // The result must be exactly 0 whether or not transients are requested.
    for (bool transients : { true, false }) {
        daz::dsp::AnalyzerCore core;
        core.configure(silence.size() * 2, transients, true, false);
        core.process(silence.data(), uint32_t(silence.size()));
        EXPECT_EQ(core.loudness(), 0.0f) << transients;
    }
}
