/*
 * Checks that sortTransients orders a list by position, drops duplicates and accepts an empty
 * list.
 */
#include "core/analysis/Transient.h"

#include <gtest/gtest.h>

using daz::dsp::Transient;

TEST(SortTransients, SortsAndDropsEqualPositions)
{
    std::vector<Transient> list = { { 1.5, 0.5f, 0.0f }, { 0.25, 1.0f, 2.0f }, { 1.5, 0.7f, 0.0f }, { 0.0, 0.1f, 0.0f },
        { 1.5, 0.2f, 0.0f }, { 0.2500001, 0.3f, 0.0f } };
    daz::dsp::sortTransients(list);
    // Three entries at 1.5 become one, while 0.2500001 stays beside 0.25: only exactly equal
    // positions merge.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].position, 0.0);
    EXPECT_EQ(list[1].position, 0.25);
    EXPECT_EQ(list[1].lowRise, 2.0f);
    EXPECT_EQ(list[2].position, 0.2500001);
    EXPECT_EQ(list[3].position, 1.5);

    std::vector<Transient> empty;
    daz::dsp::sortTransients(empty);
    EXPECT_TRUE(empty.empty());
}
