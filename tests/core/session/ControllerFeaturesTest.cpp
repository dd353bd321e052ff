/*
 * Checks how a controller's feature word is exposed through named accessors. reported() rebuilds a
 * word from the sixteen accessors, so comparing it with the input shows that each one reads its
 * own bit. A second test covers the keylock override, which changes one answer without touching
 * the word.
 */
#include <gtest/gtest.h>

#include "core/session/ControllerFeatures.h"

namespace {

// The bits the accessors report, as a word.
uint32_t reported(const ControllerFeatures& f)
{
    // The position in this array is the bit number, so the order must stay that of the bits.
    const bool bits[16] = { f.hasMixerFxMode(), f.hasFxControls(), f.hasFeatureBit2(), f.hasFeatureBit3(),
        f.hasHotCueButtons(), f.hasEightHotCueButtons(), f.hasLoopSizeControl(), f.hasFeatureBit7(), f.hasChainedFx(),
        f.hasFeatureBit9(), f.hasKeylockControl(), f.hasGainControl(), f.hasCrossfaderControl(), f.hasDriftControl(),
        f.hasFxSnapshot(), f.hasFeatureBit15() };
    uint32_t word = 0;
    for (unsigned i = 0; i < 16; ++i)
        word |= bits[i] ? (1u << i) : 0u;
    return word;
}

TEST(ControllerFeaturesTest, EachControllerWordReportsItsBits)
{
    // two-deck: bits 1-4, 6-13, 15; four-deck: 1-8, 10-15; mixer: 0, 2, 12, 15
    const std::pair<uint32_t, uint32_t> cases[] = {
        { 0xBFDE, 0b1011'1111'1101'1110 },
        { 0xFDFE, 0b1111'1101'1111'1110 },
        { 0x9005, (1u << 0) | (1u << 2) | (1u << 12) | (1u << 15) },
        { 0, 0 },
    };
    for (const auto& [word, bits] : cases) {
        const ControllerFeatures features(word);
        EXPECT_EQ(features.getBits(), word);
        EXPECT_EQ(reported(features), bits) << std::hex << word;
    }
    // 0xBFDE has bits 0, 5 and 14 clear, the ones these three accessors read.
    EXPECT_FALSE(ControllerFeatures(0xBFDE).hasMixerFxMode());
    EXPECT_FALSE(ControllerFeatures(0xBFDE).hasEightHotCueButtons());
    EXPECT_FALSE(ControllerFeatures(0xBFDE).hasFxSnapshot());
    EXPECT_EQ(ControllerFeatures().getBits(), 0u);
}

TEST(ControllerFeaturesTest, KeylockOverrideStandsInForBitTenUntilANewWord)
{
    // Bit 10 is clear in 0x9005, so a true answer below can only come from the override.
    ControllerFeatures features(0x9005);
    EXPECT_FALSE(features.hasKeylockControl());
    features.setKeylockOverride(true);
    EXPECT_TRUE(features.hasKeylockControl());
    EXPECT_EQ(features.getBits(), 0x9005u);
    features.setKeylockOverride(false);
    EXPECT_FALSE(features.hasKeylockControl());

    features.setKeylockOverride(true);
    // The override belongs to the object, so assigning a new one drops it.
    features = ControllerFeatures(0x9005);
    EXPECT_FALSE(features.hasKeylockControl());
}

} // namespace
