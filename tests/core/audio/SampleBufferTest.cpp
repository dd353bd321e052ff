/*
 * Checks that a SampleBuffer stops filling at its capacity and that two buffers compare equal only
 * once enough samples match.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/audio/sampler/SampleBuffer.h"

using namespace zo::kesk;

TEST(SampleBuffer, AppendStopsAtCapacityAndComparesStarts)
{
    SampleBuffer a, b;
    EXPECT_EQ(a.FillCount(), 0);
    std::vector<int32_t> chunk(100000, 0x00030003);
    a.Append(chunk.data(), 100000);
    EXPECT_FALSE(a.IsFull());
    a.Append(chunk.data(), 100000);
    EXPECT_TRUE(a.IsFull());
    EXPECT_EQ(a.FillCount(), SampleBuffer::kCapacity);

    // Equal contents are not enough while b is short: 100000 samples still answer false, and
    // another 40000 make the same comparison true.
    b.Append(chunk.data(), 100000);
    EXPECT_FALSE(a.SameStart(b));
    b.Append(chunk.data(), 40000);
    EXPECT_TRUE(a.SameStart(b));
    SampleBuffer c;
    std::vector<int32_t> other(chunk);
    other[10] = 0x00030009; // a 16-bit half differs by 6
    c.Append(other.data(), 100000);
    c.Append(other.data(), 100000);
    EXPECT_FALSE(a.SameStart(c));
}
