#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "DeckFixture.h"

// The click finder the deck tests measure with: a window that opens inside a
// click must not report the click's remainder as a click of its own (it
// would read as one that starts late, off its beat).
TEST(DeckFixtureOnsets, AWindowOpeningInsideAClickSkipsThatClick)
{
    DeckFixture f;
    f.output.assign(12000, 0.0f);
    for (size_t at : { size_t { 500 }, size_t { 5000 }, size_t { 9000 } }) {
        for (size_t i = at; i < at + 64; ++i)
            f.output[i] = 1.0f;
    }
    EXPECT_EQ(f.onsets(), (std::vector<int64_t> { 500, 5000, 9000 }));
    EXPECT_EQ(f.onsets(3000, 0.5f), (std::vector<int64_t> { 5000, 9000 }));
    EXPECT_EQ(f.onsets(5000, 0.5f), (std::vector<int64_t> { 5000, 9000 }));
    EXPECT_EQ(f.onsets(5053, 0.5f), (std::vector<int64_t> { 9000 }));
    EXPECT_EQ(f.onsets(8000, 0.5f), (std::vector<int64_t> { 9000 }));
    EXPECT_TRUE(f.onsets(20000, 0.5f).empty());
}
