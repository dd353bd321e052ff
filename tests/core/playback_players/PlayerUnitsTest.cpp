#include <cstdint>
#include <type_traits>

#include <gtest/gtest.h>

#include "core/playback_players/PlayerUnits.h"

using namespace zo::kesk;

namespace {

template <typename A, typename B>
concept Addable = requires(A a, B b)
{
    a + b;
};
template <typename A, typename B>
concept Comparable = requires(A a, B b)
{
    a < b;
};

// Counts of two units never meet without a named conversion, and a count
// never turns back into a plain number on its own; a plain number converts
// to any unit (the players' callers pass raw counts).
static_assert(!std::is_convertible_v<MasterTicks, ClipTicks>);
static_assert(!std::is_convertible_v<TrackTime, EngineSamples>);
static_assert(!std::is_convertible_v<ClipTicks, int64_t>);
static_assert(!Addable<MasterTicks, ClipTicks>);
static_assert(!Addable<TrackTime, EngineSamples>);
static_assert(!Comparable<ClipTicks, MasterTicks>);
static_assert(Addable<MasterTicks, int64_t>);
static_assert(std::is_convertible_v<int64_t, TrackTime>);

} // namespace

// The arithmetic is int64_t's, negative counts included: division and
// remainder truncate toward zero, as the players' plain code did.
TEST(PlayerUnits, ArithmeticIsThatOfPlainCounts)
{
    struct Case {
        int64_t a, b;
    };
    for (const Case c : { Case { -5000, 4096 }, Case { 5000, 4096 }, Case { -4096, 4096 }, Case { 7, -2 } }) {
        const ClipTicks a = c.a;
        const ClipTicks b = c.b;
        EXPECT_EQ((a + b).value, c.a + c.b);
        EXPECT_EQ((a - b).value, c.a - c.b);
        EXPECT_EQ((-a).value, -c.a);
        EXPECT_EQ((a * c.b).value, c.a * c.b);
        EXPECT_EQ((a / c.b).value, c.a / c.b);
        EXPECT_EQ((a % c.b).value, c.a % c.b);
        EXPECT_EQ(a / b, c.a / c.b);
        EXPECT_EQ((a % b).value, c.a % c.b);
        EXPECT_EQ(a < b, c.a < c.b);
        EXPECT_EQ(a == b, c.a == c.b);
        ClipTicks sum = a;
        sum += b;
        sum -= 1;
        EXPECT_EQ(sum.value, c.a + c.b - 1);
    }
}
