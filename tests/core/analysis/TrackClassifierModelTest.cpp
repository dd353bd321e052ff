/*
 * Pins the built-in classifier data to known figures, so that a damaged, shifted or wrongly
 * rounded table shows up. The tests cover the weights and basis vectors of the decision function,
 * its parameters and component ranges, the projection and its companion tables, and the rhythm
 * templates. Besides spot values they check properties that involve a whole table, such as weights
 * summing to zero or orthonormal rows, and one decision value is recomputed by hand from the
 * parts.
 */
#include "core/analysis/TrackClassifierModel.h"

#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

using daz::dsp::TrackClassifierModel;

TEST(TrackClassifierModel, Weights)
{
    const TrackClassifierModel& model = daz::dsp::trackClassifierModel();
    const auto& alpha = model.decisionFunction().alpha;
    ASSERT_EQ(alpha.size(), 289);
    int ones = 0, fractions = 0;
    for (long i = 0; i < alpha.size(); ++i) {
        // The first 144 weights belong to one class and are positive; the other 145 are negative.
        if (i < 144) {
            EXPECT_GT(alpha(i), 0.0f) << i;
        } else {
            EXPECT_LT(alpha(i), 0.0f) << i;
        }
        // A magnitude above 1 would enter neither counter. As 237 + 52 makes 289, the two totals
        // below also prove that no weight exceeds 1.
        if (std::fabs(alpha(i)) == 1.0f)
            ++ones;
        else if (std::fabs(alpha(i)) < 1.0f)
            ++fractions;
    }
    EXPECT_EQ(ones, 237);
    EXPECT_EQ(fractions, 52);
    // The expected double is narrowed to float before comparing, so the stored weight must be the
    // same value rounded once.
    EXPECT_EQ(alpha(0), float(0.422537764451));
    EXPECT_EQ(alpha(1), 1.0f);
    EXPECT_EQ(alpha(143), 1.0f);
    EXPECT_EQ(alpha(144), -1.0f);
    EXPECT_EQ(alpha(288), -1.0f);

    // The stored doubles, with the appended -1, sum to zero.
    const std::vector<double>& stored = daz::dsp::trackClassifierStoredWeights();
    ASSERT_EQ(stored.size(), 288u);
    double sum = -1.0;
    for (double w : stored)
        sum += w;
    EXPECT_NEAR(sum, 0.0, 1e-11);
    double floatSum = 0.0;
    for (long i = 0; i < alpha.size(); ++i)
        floatSum += alpha(i);
    // The ones are exact in float, so only the 52 fractions carry rounding, each at most about
    // 3e-8. Their sum stays below 2e-6, well inside this limit.
    EXPECT_NEAR(floatSum, 0.0, 1e-5);
}

TEST(TrackClassifierModel, BasisVectorsAndParameters)
{
    const TrackClassifierModel& model = daz::dsp::trackClassifierModel();
    const auto& basis = model.decisionFunction().basis_vectors;
    ASSERT_EQ(basis.size(), 289);
    bool zero = false, one = false;
    for (long r = 0; r < basis.size(); ++r) {
        for (long c = 0; c < 11; ++c) {
            const float v = basis(r)(c);
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
            zero |= v == 0.0f;
            one |= v == 1.0f;
        }
    }
    // Both ends of the range must occur somewhere, so a table squeezed into a narrower range fails
    // even though each value passes the bounds.
    EXPECT_TRUE(zero && one);
    const double row0[11] = { 0.541076340699, 0.613895939604, 0.121541692283, 0.319348513307, 0.582188721065,
        0.180671116993, 0.67806820139, 0.751487005294, 0.539752256734, 0.460958638535, 0.284484689262 };
    const double row1[11] = { 0.502280895874, 0.690221126998, 0.679840990236, 0.668966369567, 0.570714649215,
        0.510505849143, 0.401587106655, 0.449087373882, 0.477961176016, 0.476242678717, 0.481648256462 };
    const double row288[11] = { 0.514659276303, 0.268255151119, 0.430220598294, 0.63497152584, 0.347154220042,
        0.341548470795, 0.670060367839, 0.564046258446, 0.46867542431, 0.409370754468, 0.161279321214 };
    // Comparing the first two rows and the last one catches a table that is shifted, transposed or
    // cut short.
    for (int c = 0; c < 11; ++c) {
        EXPECT_EQ(basis(0)(c), float(row0[c]));
        EXPECT_EQ(basis(1)(c), float(row1[c]));
        EXPECT_EQ(basis(288)(c), float(row288[c]));
    }

    EXPECT_EQ(model.decisionFunction().b, 0.146206f);
    EXPECT_EQ(model.decisionFunction().kernel_function.gamma, 2.0f);
    EXPECT_EQ(model.componentCount(), 11);
    ASSERT_EQ(model.componentLows().size(), 11u);
    ASSERT_EQ(model.componentHighs().size(), 11u);
    EXPECT_EQ(model.componentLows()[0], -7.43605f);
    EXPECT_EQ(model.componentLows()[10], -0.86857f);
    EXPECT_EQ(model.componentHighs()[0], 15.84512f);
    EXPECT_EQ(model.componentHighs()[10], 2.12808f);
    for (int c = 0; c < 11; ++c) {
        // Zero lies strictly inside each component's range, so no range is empty and high minus
        // low is never 0.
        EXPECT_LT(model.componentLows()[c], 0.0f);
        EXPECT_GT(model.componentHighs()[c], 0.0f);
    }

    // A decision value evaluates as the kernel sum minus b.
    TrackClassifierModel::Sample x;
    for (int c = 0; c < 11; ++c)
        x(c) = 0.1f * float(c % 7);
    // The sum is kept in double so that its own rounding stays far below the tolerance. The factor
    // -2 in the exponent is the gamma checked above.
    double expected = -double(model.decisionFunction().b);
    for (long i = 0; i < basis.size(); ++i) {
        double distance = 0.0;
        for (int c = 0; c < 11; ++c)
            distance += double(x(c) - basis(i)(c)) * double(x(c) - basis(i)(c));
        expected += model.decisionFunction().alpha(i) * std::exp(-2.0 * distance);
    }
    EXPECT_NEAR(model.decisionValue(x), expected, 1e-4);
}

TEST(TrackClassifierModel, CompanionTables)
{
    const float* a = daz::dsp::trackClassifierProjection();
    // Aligned 256-bit vector loads need addresses that are multiples of 32.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 32, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(daz::dsp::trackClassifierTableD()) % 32, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(daz::dsp::trackClassifierTableE()) % 32, 0u);
    const float row0[16] = { 0.0119f, -0.1153f, 0.0439f, -0.0099f, -0.0870f, -0.1179f, -0.0905f, -0.1112f, 0.3754f,
        0.3092f, 0.3580f, 0.3395f, 0.3022f, 0.3540f, 0.3237f, 0.3757f };
    // Row 0 is listed to four decimals, hence a tolerance of half a unit in the last one; the
    // start of row 1 must match exactly.
    for (int j = 0; j < 16; ++j)
        EXPECT_NEAR(a[j], row0[j], 5e-5f) << j;
    const float row1Head[4] = { 0.3964f, 0.2937f, 0.3918f, 0.3440f };
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(a[16 + j], row1Head[j]) << j;
    // The 11 rows of 16 must be orthonormal: each has length 1 and is perpendicular to the others.
    for (int r = 0; r < 11; ++r) {
        for (int q = 0; q < 11; ++q) {
            double dot = 0.0;
            for (int j = 0; j < 16; ++j)
                dot += double(a[r * 16 + j]) * a[q * 16 + j];
            EXPECT_NEAR(dot, r == q ? 1.0 : 0.0, 1e-6) << r << " " << q;
        }
    }
    EXPECT_EQ(daz::dsp::trackClassifierTableD()[0], 1.5441f);
    EXPECT_EQ(daz::dsp::trackClassifierTableD()[15], 0.6699f);
    EXPECT_EQ(daz::dsp::trackClassifierTableE()[2], 0.7095f);
    EXPECT_EQ(daz::dsp::trackClassifierTableE()[15], 0.2269f);
}

TEST(TrackClassifierModel, RhythmTemplates)
{
    const auto& templates = daz::dsp::trackClassifierRhythmTemplates();
    ASSERT_EQ(templates.size(), 8u);
    for (const auto& t : templates) {
        double sum = 0.0;
        for (float v : t)
            sum += v;
        // With a zero sum, a pattern that is equal in all cells scores 0 against the template.
        EXPECT_NEAR(sum, 0.0, 1e-5);
    }
    // Template 3: row 0 steps 0, 4, 8, 12; row 1 steps 4, 12.
    const auto& t3 = templates[2];
    for (int cell = 0; cell < 64; ++cell) {
        // Each template row has 32 steps, so row 1 starts at cell 32. Six set cells of 64 have a
        // mean of 0.09375; subtracting it leaves 0.90625 in set cells and -0.09375 elsewhere.
        const bool set = cell == 0 || cell == 4 || cell == 8 || cell == 12 || cell == 32 + 4 || cell == 32 + 12;
        EXPECT_EQ(t3[cell], set ? 1.0f - 6.0f / 64.0f : -6.0f / 64.0f) << cell;
    }
    // Even templates double the steps of the odd one before them.
    for (int k = 0; k < 8; k += 2) {
        for (int step = 0; step < 16; ++step) {
            // Set cells are the positive ones once the mean is off. Step 4 of one template must
            // match step 8 of the next.
            EXPECT_EQ(templates[k][step] > 0.0f, templates[k + 1][2 * step] > 0.0f) << k << " " << step;
            EXPECT_EQ(templates[k][32 + step] > 0.0f, templates[k + 1][32 + 2 * step] > 0.0f) << k << " " << step;
        }
    }
}
