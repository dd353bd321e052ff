#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "core/dsp/RingCopy.h"

using zo::kesk::clearRing;
using zo::kesk::copyFromRing;
using zo::kesk::copyIntoRing;

// Runs that fit, that end at the ring's end, that wrap, and that fill it,
// from frames past the first lap: each lands where frame % 8 says, and
// comes back as it went in; a clear zeroes those places alone.
TEST(RingCopy, RunsLandWhereTheirFramesFallAndComeBackWhole)
{
    struct Case {
        int64_t at;
        size_t n;
    };
    const Case cases[] = { { 1, 3 }, { 5, 3 }, { 6, 5 }, { 19, 8 }, { 4, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        std::array<int32_t, 8> ring {};
        ring.fill(-1);
        std::vector<int32_t> line(c.n);
        for (size_t i = 0; i < c.n; ++i) {
            line[i] = static_cast<int32_t>(100 + i);
        }
        copyIntoRing(ring.data(), 8, c.at, line.data(), c.n);
        std::array<int32_t, 8> expected {};
        expected.fill(-1);
        for (size_t i = 0; i < c.n; ++i) {
            expected[static_cast<size_t>((c.at + static_cast<int64_t>(i)) % 8)] = line[i];
        }
        EXPECT_EQ(ring, expected);

        std::vector<int32_t> back(c.n, 0);
        copyFromRing(ring.data(), 8, c.at, back.data(), c.n);
        EXPECT_EQ(back, line);

        clearRing(ring.data(), 8, c.at, c.n);
        for (size_t i = 0; i < c.n; ++i) {
            expected[static_cast<size_t>((c.at + static_cast<int64_t>(i)) % 8)] = 0;
        }
        EXPECT_EQ(ring, expected);
    }
}
