/*
 * Checks the instrument's containers and name tables without an engine or any audio. Patches,
 * zones and routes go into stores of fixed size that refuse additions once full, and the first
 * patch decides whether the instrument needs its own voices.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/audio/sampler/ModulationNames.h"
#include "core/audio/sampler/SynthInstrument.h"

using namespace zo::kesk;

TEST(SynthInstrument, CapacitiesAreKept)
{
    SynthInstrument instrument;
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(instrument.AddPatch(std::make_unique<SynthPatch>()));
    // The thirteenth is refused and freed (ASan reports a leak otherwise).
    EXPECT_FALSE(instrument.AddPatch(std::make_unique<SynthPatch>()));
    EXPECT_EQ(instrument.GetPatchCount(), 12);

    SynthZone zoneTemplate;
    zoneTemplate.rootKey = 48;
    zoneTemplate.sampleSlot = 77;
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(instrument.AddZone(zoneTemplate, i));
    // The second argument replaces the template's sample slot, and the rest of the zone is copied.
    // Zone 5 therefore holds slot 5 instead of 77 but keeps root key 48.
    EXPECT_FALSE(instrument.AddZone(zoneTemplate, 64));
    EXPECT_EQ(instrument.GetZoneCount(), 64);
    SynthZone* zone = nullptr;
    ASSERT_TRUE(instrument.GetZone(5, zone));
    EXPECT_EQ(zone->sampleSlot, 5);
    EXPECT_EQ(zone->rootKey, 48);
    // Valid indices end at 63, so an index equal to the count must fail.
    EXPECT_FALSE(instrument.GetZone(64, zone));

    SynthPatch patch;
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(patch.AddModulationRoute(ModulationRoute { i, 0, 1, 0.5f, 0.5f, false, false }));
    EXPECT_FALSE(patch.AddModulationRoute(ModulationRoute {}));
    ModulationRoute* route = nullptr;
    ASSERT_TRUE(patch.GetModulationRoute(8, route));
    EXPECT_EQ(route->source, 8);
    EXPECT_FALSE(patch.GetModulationRoute(9, route));
}

// Either a streamed first patch or a voice count is enough on its own, and an instrument without
// patches must answer false.
TEST(SynthInstrument, VoicePoolFollowsTheFirstPatch)
{
    SynthInstrument empty;
    EXPECT_FALSE(empty.UsesVoicePool());
    SynthInstrument streamed;
    auto patch = std::make_unique<SynthPatch>();
    patch->streamed = true;
    streamed.AddPatch(std::move(patch));
    EXPECT_TRUE(streamed.UsesVoicePool());
    SynthInstrument reserved;
    patch = std::make_unique<SynthPatch>();
    patch->voiceCount = 4;
    reserved.AddPatch(std::move(patch));
    EXPECT_TRUE(reserved.UsesVoicePool());
}

// A name's position in its table is not always its value: Velocity sits at index 8 with value 9,
// while Play Rate has 12 for both. Reordering a table would break code that relies on these pairs.
TEST(ModulationNames, TablesHoldTheFixedNames)
{
    EXPECT_STREQ(ModulationNames::Sources()[8].name.c_str(), "Velocity");
    EXPECT_EQ(ModulationNames::Sources()[8].value, 9);
    EXPECT_STREQ(ModulationNames::Destinations()[12].name.c_str(), "Play Rate");
    EXPECT_EQ(ModulationNames::Destinations()[12].value, 12);
    EXPECT_STREQ(ModulationNames::LfoShapes()[2].name.c_str(), "Square");
    EXPECT_EQ(ModulationNames::LfoShapes()[2].value, 3);
}
