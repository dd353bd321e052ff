/*
 * Tests two functions that compare id lists and append what is found in only one of them, once
 * each and in ascending order. Both sort their inputs in place, so callers get their lists back
 * reordered. One takes plain unsigned ids, the other ids that carry a type.
 */
#include "core/session/IdSetDifference.h"

#include <gtest/gtest.h>

using zo::kesk::diffAssetIdSets;
using zo::kesk::diffSortedIdSets;

namespace {

using Ids = std::vector<uint32_t>;

TEST(IdSetDifferenceTest, AppearedAndDisappearedIdsOnceAscendingAndTheInputsLeftSorted)
{
    struct Case {
        Ids a;
        Ids b;
        Ids onlyInA;
        Ids onlyInB;
        Ids sortedA;
    };
    // In the first row a sorts to 1, 3, 3 and b to 2, 3: the 3s match despite the duplicate,
    // leaving 1 and 2.
    const Case cases[] = {
        { { 3, 1, 3 }, { 2, 3 }, { 1 }, { 2 }, { 1, 3, 3 } },
        { {}, { 7, 2, 7, 5 }, {}, { 2, 5, 7 }, {} },
        { { 4294967295u, 1 }, { 1 }, { 4294967295u }, {}, { 1, 4294967295u } },
        { { 9, 8 }, {}, { 8, 9 }, {}, { 8, 9 } },
        { { 1, 2 }, { 2, 1 }, {}, {}, { 1, 2 } },
    };
    for (const Case& c : cases) {
        Ids a = c.a;
        Ids b = c.b;
        Ids onlyInA { 100 }; // appended to, not cleared
        Ids onlyInB;
        diffSortedIdSets(a, b, onlyInA, onlyInB);
        Ids expectedA { 100 };
        expectedA.insert(expectedA.end(), c.onlyInA.begin(), c.onlyInA.end());
        EXPECT_EQ(onlyInA, expectedA);
        EXPECT_EQ(onlyInB, c.onlyInB);
        EXPECT_EQ(a, c.sortedA);
    }
}

TEST(IdSetDifferenceTest, TrackIdsSortByTypeBeforeId)
{
    // The second argument is the type, which outranks the id: 5 of type 1 comes before 2 of type
    // 11.
    std::vector<AssetResID> a { AssetResID(2, 11), AssetResID(5, 1), AssetResID(-3, 1) };
    std::vector<AssetResID> b { AssetResID(2, 11) };
    std::vector<AssetResID> onlyInA;
    std::vector<AssetResID> onlyInB;
    diffAssetIdSets(a, b, onlyInA, onlyInB);
    EXPECT_EQ(onlyInA, (std::vector<AssetResID> { AssetResID(-3, 1), AssetResID(5, 1) }));
    EXPECT_TRUE(onlyInB.empty());
    EXPECT_EQ(a.front(), AssetResID(-3, 1)); // signed: -3 before 5
    EXPECT_EQ(a.back(), AssetResID(2, 11));
}

} // namespace
