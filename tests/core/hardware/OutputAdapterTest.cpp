#include <gtest/gtest.h>

#include "core/hardware/LEDs.h"
#include "core/hardware/LevelMeterModel.h"
#include "core/hardware/OutputAdapterPADO.h"
#include "core/hardware/TactraBellacAccessory.h"
#include "core/hardware/TactraOrrinAccessory.h"

namespace Bellac = ZO::PADO2::Turnova::TactraBellac;

namespace {

// The segment mask a digit of the four-deck display shows.
uint8_t shownMask(const Bellac::Accessory& fourDeck, int digit)
{
    uint8_t mask = 0;
    for (int b = 0; b < 8; ++b) {
        if (fourDeck.ledByte(static_cast<size_t>(140 + 8 * digit + b)) == 228)
            mask = static_cast<uint8_t>(mask | (1 << b));
    }
    return mask;
}

} // namespace

TEST(OutputAdapterTest, LEDValuesFollowTheBrightnessRange)
{
    ZO::PADO2::Turnova::TactraOrrin::Accessory twoDeck;
    OutputAdapterPADO adapter(&twoDeck, 1.0f, 0.05f);
    struct Case {
        float value;
        uint8_t written;
    };
    for (const Case& c : { Case { 0.0f, 6 }, Case { 1.0f, 127 }, Case { -1.0f, 0 }, Case { 0.5f, 66 } }) {
        adapter.setLED(20, c.value);
        EXPECT_EQ(twoDeck.ledByte(20), c.written) << c.value;
    }
}

TEST(OutputAdapterTest, BrightnessStepsStopAtTheOtherEnd)
{
    OutputAdapterPADO adapter(nullptr, 1.0f, 0.05f);
    EXPECT_TRUE(adapter.takeBrightnessChanged());
    EXPECT_FALSE(adapter.takeBrightnessChanged());
    for (int i = 0; i < 40; ++i)
        adapter.setMaxBrightness(OutputAdapterPADO::kStepDown);
    EXPECT_FLOAT_EQ(adapter.maximum(), 0.05f);
    EXPECT_TRUE(adapter.takeBrightnessChanged());
    EXPECT_FALSE(adapter.takeBrightnessChanged());

    adapter.setMaxBrightness(0.8f);
    for (int i = 0; i < 40; ++i)
        adapter.setMinBrightness(OutputAdapterPADO::kStepUp);
    EXPECT_FLOAT_EQ(adapter.minimum(), 0.8f);
    for (int i = 0; i < 40; ++i)
        adapter.setMaxBrightness(OutputAdapterPADO::kStepUp);
    EXPECT_FLOAT_EQ(adapter.maximum(), 1.0f);
}

TEST(OutputAdapterTest, DisplayNumbersAndLoopSizes)
{
    Bellac::Accessory fourDeck;
    OutputAdapterPADO adapter(&fourDeck, 1.0f, 0.05f);
    adapter.setDisplayLoopSize(true, 0.0625f);
    EXPECT_EQ(shownMask(fourDeck, 2), Bellac::Accessory::kSegmentDigits[1] | 1);
    EXPECT_EQ(shownMask(fourDeck, 3), Bellac::Accessory::kSegmentDigits[6]);
    adapter.setDisplayLoopSize(false, 0.5f);
    EXPECT_EQ(shownMask(fourDeck, 0), 0);
    EXPECT_EQ(shownMask(fourDeck, 1), Bellac::Accessory::kSegmentDigits[2] | 1);
    adapter.setDisplayNumber(false, 128);
    EXPECT_EQ(shownMask(fourDeck, 0), Bellac::Accessory::kSegmentDigits[2]);
    EXPECT_EQ(shownMask(fourDeck, 1), Bellac::Accessory::kSegmentDigits[8]);
    adapter.setDisplayText(true, "Lo");
    EXPECT_EQ(shownMask(fourDeck, 2), 224);
    EXPECT_EQ(shownMask(fourDeck, 3), 198);
}

TEST(OutputAdapterTest, ColourTable2HasItsRows)
{
    const auto& table = ZO::PADO2::Interfaces::kLEDColourTable2;
    EXPECT_EQ(std::size(table), 19u);
    EXPECT_EQ(table[0][0], 0xFF7F0000u); // Red, bright
    EXPECT_EQ(table[4][1], 0xFF090800u); // Yellow, dim
    EXPECT_EQ(table[11][2], 0xFF4232D2u); // Plum, screen
    EXPECT_EQ(table[17][0], 0xFF232828u); // Grey
    EXPECT_EQ(table[18][2], 0xFFFFFFFFu); // White
}

TEST(LevelMeterModelTest, FallsByAStepAndCapsAt10dB)
{
    LevelMeterModel meter;
    meter.segments = { { -20.0f, -30.0f }, { 0.0f, -10.0f }, { 5.0f, 5.0f, 0.3f } };
    meter.update(0.0f);
    EXPECT_FLOAT_EQ(meter.shownLevel, 0.0f);
    EXPECT_FLOAT_EQ(meter.segments[0].value, 1.0f);
    EXPECT_FLOAT_EQ(meter.segments[1].value, 1.0f);
    EXPECT_FLOAT_EQ(meter.segments[2].value, 0.3f); // no span: kept
    for (float expected : { -1.25f, -2.5f, -3.75f }) {
        meter.update(-40.0f);
        EXPECT_FLOAT_EQ(meter.shownLevel, expected);
    }
    EXPECT_FLOAT_EQ(meter.segments[1].value, (-3.75f + 10.0f) / 10.0f);
    meter.update(20.0f);
    EXPECT_FLOAT_EQ(meter.shownLevel, 10.0f);
}
