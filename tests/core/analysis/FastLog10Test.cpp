#include "core/analysis/FastLog10.h"

#include <cmath>

#include <gtest/gtest.h>

using daz::dsp::fastLog10;

// The approximation is reproduced bit for bit: e and m are taken here with
// frexp (y = f * 2^x, f in [0.5, 1), so e = x - 1 and m = 2f - 1 exactly).
TEST(FastLog10, MatchesTheFormulaBitForBit)
{
    for (float y : { 1.0f, 2.0f, 10.0f, 1e-3f, 1e6f, 0.75f, 3.0f, 1234.5678f }) {
        int x = 0;
        const float f = std::frexp(y, &x);
        const float e = float(x - 1);
        const float m = 2.0f * f - 1.0f;
        const float expected = 0.30103f * (e + m * (1.34625f - 0.346247f * m));
        EXPECT_EQ(fastLog10(y), expected) << y;
        EXPECT_NEAR(fastLog10(y), std::log10(y), 0.005) << y;
    }
    EXPECT_EQ(fastLog10(1.0f), 0.0f);
    EXPECT_EQ(fastLog10(2.0f), 0.30103f);
    EXPECT_EQ(fastLog10(0.5f), -0.30103f);
}
