/*
 * Fixes the contents and order of the effect tables and of the slicer row modes by flattening each
 * into one string and comparing it whole. A changed name, number, code or position therefore shows
 * up as a single readable difference. The remaining tests cover the lookups by name and by type,
 * including what they return on a miss, and the types for which the factory creates nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/effects/EffectFactory.h"
#include "core/effects/EffectNameTables.h"

using namespace zo::kesk;

namespace {

// Each row becomes "name type code;", so the count must not exceed the table's length.
std::string rows(const EffectNameRow* table, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += std::string(table[i].name.c_str()) + " " + std::to_string(table[i].type) + " " + table[i].code.c_str()
            + ";";
    return out;
}

} // namespace

TEST(EffectNameTables, ExactRows)
{
    EXPECT_EQ(rows(effectList(), kEffectListCount),
        "Delay 22 DL;Reverb 14 RV;Gater 5 GT;Flanger 23 FL;Razidoriru 21 ST;Digital LoFi 8 BC;Reverse 29 RG;"
        "Zurodez 26 IV;Transpose 28 TS;LP Filter 1 LP;HP Filter 2 HP;");
    // The catalogue numbers differ from the list's for the same names: Delay is 7 here and 22
    // there, Flanger 6 and 23.
    EXPECT_EQ(rows(effectCatalogue(), kEffectCatalogueCount),
        "Low Pass Filter 1 LP;High Pass Filter 2 HP;Band Pass Filter 3 BP;Notch Filter 4 NT;Gate 5 GT;"
        "Stutter Loop 10 SL;Stutter Stepped 11 SS;Stutter Gate 13 SG;Bitcrusher 8 BC;Flanger 6 FL;"
        "Glitchy Repeater 9 GR;Delay 7 DL;Reverb 14 RV;Pan 15 PN;Compressor 16 CM;Pump 17 PM;EQ 18 EQ;"
        "Ring Modulator 19 RM;");
    std::string modes;
    for (int i = 0; i < kSlicerRowModeCount; ++i) {
        const SlicerRowMode& m = slicerRowModes()[i];
        modes += std::string(m.name.c_str()) + " " + std::to_string(m.index) + " " + std::to_string(m.rowModes[0]) + " "
            + std::to_string(m.rowModes[1]) + " " + std::to_string(m.rowModes[2]) + ";";
    }
    EXPECT_EQ(modes, "Loop 0 1 2 5;Turntable 1 7 16 9;Pitch 2 14 1 13;");
    ASSERT_NE(findSlicerRowMode("Turntable"), nullptr);
    EXPECT_EQ(findSlicerRowMode("Turntable")->index, 1);
    // The lookup is case-sensitive and returns null on a miss.
    EXPECT_EQ(findSlicerRowMode("turntable"), nullptr);
}

TEST(EffectNameTables, NamesForUsageStatistics)
{
    EXPECT_EQ(effectNameForType(22), "Delay");
    EXPECT_EQ(effectNameForType(1), "LP Filter");
    // Type 25 has a name although the effect list has no row for it.
    EXPECT_EQ(effectNameForType(25), "ZFilter");
    EXPECT_TRUE(effectNameForType(15).isEmpty()); // Pan is not in the list
    // The catalogue does name type 18, so an empty result shows that the lookup does not fall back
    // to it.
    EXPECT_TRUE(effectNameForType(18).isEmpty());
    EXPECT_TRUE(effectNameForType(0).isEmpty());
}

TEST(EffectFactory, TypesWithoutAnEffectCreateNothing)
{
    for (int type : { -1, 0, 3, 4, 6, 7, 12, 27, 30, 1000 })
        EXPECT_EQ(createEffectOfType(type), nullptr) << type;
    EXPECT_TRUE(isEffectlessType(12));
    EXPECT_FALSE(isEffectlessType(14));
}
