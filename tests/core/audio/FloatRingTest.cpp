/*
 * Checks a bounded queue of floats first from one thread, where short reads, full writes and the
 * wrap can be counted exactly, then with one producer and one consumer thread running against each
 * other.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/audio/engine/FloatRing.h"

using zo::kesk::FloatRing;

TEST(FloatRing, UnderrunGivesZerosAndOverflowDrops)
{
    FloatRing ring(8);
    const float in[10] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    EXPECT_EQ(ring.push(in, 10), 8u);
    EXPECT_EQ(ring.available(), 8u);
    float out[12];
    EXPECT_EQ(ring.pop(out, 12), 8u);
    EXPECT_EQ(out[7], 8.0f);
    EXPECT_EQ(out[8], 0.0f);
    EXPECT_EQ(out[11], 0.0f);
    // Across the wrap.
    ring.push(in, 5);
    ring.pop(out, 3);
    ring.push(in + 5, 5);
    // Values 4 and 5 were left by the pop of three, and 6 to 10 follow them, so seven come out.
    EXPECT_EQ(ring.pop(out, 7), 7u);
    EXPECT_EQ(out[0], 4.0f);
    EXPECT_EQ(out[6], 10.0f);
    ring.push(in, 3);
    ring.drain();
    EXPECT_EQ(ring.available(), 0u);
}

TEST(FloatRing, TwoThreadsPassEverySampleInOrder)
{
    FloatRing ring(1024);
    // Stays below 2^24, so each counter value is exact as a float and can be compared for
    // equality.
    constexpr int kTotal = 200000;
    std::thread producer([&] {
        std::vector<float> chunk(100);
        int next = 0;
        while (next < kTotal) {
            for (int i = 0; i < 100; ++i)
                chunk[i] = static_cast<float>(next + i);
            uint32_t taken = 0;
            // A full ring takes only part of the chunk; the rest is offered again, or samples
            // would go missing.
            while (taken < 100)
                taken += ring.push(chunk.data() + taken, 100 - taken);
            next += 100;
        }
    });
    int expected = 0;
    float value = 0;
    while (expected < kTotal) {
        if (ring.available() > 0 && ring.pop(&value, 1) == 1) {
            ASSERT_EQ(value, static_cast<float>(expected));
            ++expected;
        }
    }
    producer.join();
}
