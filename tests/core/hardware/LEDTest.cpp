/*
 * LED values are set through the accessories' different entry points and checked either in the LED
 * buffer, through ledByte, or in the report that reaches a recording link. A report is a 6-byte
 * header followed by one byte per LED, so LED n is found at 6 + n. Setting an LED changes the
 * buffer; sendLEDs then writes it out if something changed or the call is forced. Tests that look
 * at the buffer alone need no session.
 */
#include <gtest/gtest.h>

#include "HardwareTestSupport.h"
#include "core/hardware/TactraBellacAccessory.h"
#include "core/hardware/TactraOrrinAccessory.h"
#include "core/hardware/TactraTamsinAccessory.h"

using namespace hardware_test;
using ZO::PADO2::fourCharCode;
using ZO::PADO2::Interfaces::LEDInfo;
namespace Orrin = ZO::PADO2::Turnova::TactraOrrin;
namespace Bellac = ZO::PADO2::Turnova::TactraBellac;
namespace Tamsin = ZO::PADO2::Turnova::TactraTamsin;

TEST(LEDTest, ReportsOfTheThreeModels)
{
    {
        Orrin::Accessory twoDeck;
        RecordingLink link;
        twoDeck.setSession(&link);
        // Values from 0x80 up carry a percentage in the low seven bits: 0x9E is 128 + 30, and 30 %
        // of 127 is sent as 38. Lower values, such as the 100 below, are sent as they are.
        twoDeck.setLEDRaw(3, 0x9E); // 30 %
        twoDeck.setLEDRaw(4, 100);
        twoDeck.sendLEDs(false);
        ASSERT_EQ(link.writes.size(), 1u);
        const auto& report = link.writes[0];
        // 69 LED bytes after the header; the length field says 70 because it includes the type
        // byte.
        ASSERT_EQ(report.size(), 75u);
        EXPECT_EQ(std::vector<uint8_t>(report.begin(), report.begin() + 6),
            (std::vector<uint8_t> { 0xB3, 0xC3, 0x00, 70, 0, 0x83 }));
        EXPECT_EQ(report[6 + 3], 38);
        EXPECT_EQ(report[6 + 4], 100);
        EXPECT_EQ(report[6 + 28], 127); // always lit
        EXPECT_EQ(report[6 + 0], 0);
        twoDeck.sendLEDs(false); // nothing changed
        EXPECT_EQ(link.writes.size(), 1u);
        // Forcing writes the report even though the buffer is unchanged.
        twoDeck.sendLEDs(true);
        EXPECT_EQ(link.writes.size(), 2u);
    }
    {
        Bellac::Accessory fourDeck;
        RecordingLink link;
        fourDeck.setSession(&link);
        fourDeck.sendLEDs(true);
        ASSERT_EQ(link.writes.size(), 1u);
        // 174 LEDs and the header, with 174 + 1 in the length field.
        ASSERT_EQ(link.writes[0].size(), 180u);
        EXPECT_EQ(link.writes[0][3], 175);
        // No LED was set here, so this one is lit by the accessory itself.
        EXPECT_EQ(link.writes[0][6 + 41], 127);
    }
    {
        Tamsin::Accessory mixer;
        RecordingLink link;
        mixer.setSession(&link);
        mixer.setLEDPercent(2, 0.99f); // a meter LED below full: dark
        mixer.setLEDPercent(5, 1.0f);
        // Half of 127 is 63.5, expected as 64 in the report.
        mixer.setLEDPercent(15, 0.5f); // other LEDs follow the percentage
        mixer.sendLEDs(true);
        ASSERT_EQ(link.writes.size(), 1u);
        const auto& report = link.writes[0];
        ASSERT_EQ(report.size(), 27u);
        EXPECT_EQ(report[3], 22);
        EXPECT_EQ(report[5], 0x80);
        EXPECT_EQ(report[6 + 2], 0);
        EXPECT_EQ(report[6 + 5], 127);
        EXPECT_EQ(report[6 + 15], 64);
    }
}

TEST(LEDTest, WithoutASessionTheBufferAndTheDirtyFlagKeepTheirState)
{
    Orrin::Accessory twoDeck;
    twoDeck.setLEDRaw(1, 50);
    // With no link to write to, the change must stay pending. If the flag were cleared here, the
    // unforced send after setSession would write nothing.
    twoDeck.sendLEDs(false);
    RecordingLink link;
    twoDeck.setSession(&link);
    twoDeck.sendLEDs(false);
    ASSERT_EQ(link.writes.size(), 1u);
    EXPECT_EQ(link.writes[0][6 + 1], 50);
}

TEST(LEDTest, SingleCodedAndRGBLEDs)
{
    Orrin::Accessory twoDeck;
    // Single LED 20.
    EXPECT_TRUE(twoDeck.setLED(20, 5, 2));
    // 0xE4 is the coded form of 100 % (128 + 100), used for level 2; level 1 gives 30 %.
    EXPECT_EQ(twoDeck.ledByte(20), 0xE4);
    EXPECT_TRUE(twoDeck.setLED(20, 0, 2));
    EXPECT_EQ(twoDeck.ledByte(20), 0);
    twoDeck.setLED(20, 5, 1);
    EXPECT_EQ(twoDeck.ledByte(20), 0x9E);
    // Level 4 turns the LED off, yet the call still succeeds.
    EXPECT_TRUE(twoDeck.setLED(20, 5, 4));
    EXPECT_EQ(twoDeck.ledByte(20), 0);

    // RGB pad at 37-39: rows and columns of colour table 2.
    struct Case {
        int colour, level;
        uint8_t r, g, b;
    };
    const std::vector<Case> cases = {
        { 30, 2, 35, 40, 40 }, // row 17 (Grey), bright column
        { 25, 2, 127, 127, 127 }, // above 19: row 18 (White)
        { 1, 2, 127, 0, 0 }, // row 0 (Red), bright
        { 1, 0, 12, 0, 0 }, // level 0: dim column
        { 1, 1, 12, 0, 0 }, { 7, 3, 0, 127, 3 }, // row 6 (Green)
        { 0, 2, 0, 0, 0 }, // colour 0: off
    };
    // The cases share one accessory and run in order, so the last one also shows that colour 0
    // clears the green left by the case before it.
    for (const Case& c : cases) {
        // Addressing the middle LED of the pad sets all three of its bytes.
        twoDeck.setLED(38, c.colour, c.level);
        EXPECT_EQ(twoDeck.ledByte(37), c.r) << c.colour << "/" << c.level;
        EXPECT_EQ(twoDeck.ledByte(38), c.g) << c.colour << "/" << c.level;
        EXPECT_EQ(twoDeck.ledByte(39), c.b) << c.colour << "/" << c.level;
    }

    EXPECT_TRUE(twoDeck.setLEDRaw(5, 0x7F));
    // The result tells whether the byte changed, so repeating a value gives false.
    EXPECT_FALSE(twoDeck.setLEDRaw(5, 0x7F));
    twoDeck.setLEDRaw(5, 200);
    EXPECT_EQ(twoDeck.ledByte(5), 200);
    twoDeck.setLEDRaw(5, 120);
    EXPECT_EQ(twoDeck.ledByte(5), 120);
    // Indexes run from 0 to 68 on this model, and 69 is refused.
    EXPECT_FALSE(twoDeck.setLEDRaw(69, 1));
}

TEST(LEDTest, BrightnessPropertyIsClampedAndAChangeIsSent)
{
    Orrin::Accessory twoDeck;
    RecordingLink link;
    twoDeck.setSession(&link);
    EXPECT_TRUE(twoDeck.setProperty(fourCharCode("LED1"), 150));
    int value = 0;
    EXPECT_TRUE(twoDeck.getProperty(fourCharCode("LED1"), value));
    // 150 is cut to the upper limit before it is stored.
    EXPECT_EQ(value, 100);
    EXPECT_TRUE(twoDeck.setProperty(fourCharCode("LED0"), 20));
    EXPECT_EQ(link.writes.size(), 1u);
    // Equal to the stored value, so the call succeeds without another write.
    EXPECT_TRUE(twoDeck.setProperty(fourCharCode("LED1"), 100));
    EXPECT_EQ(link.writes.size(), 1u);
    // This property can be read but not set.
    EXPECT_FALSE(twoDeck.setProperty(fourCharCode("BPwr"), 1));
}

TEST(LEDTest, MetersAndDigits)
{
    Orrin::Accessory twoDeck;
    // Five segments per meter: 0.6 of 5 lights the first three. LEDs 5 to 9 belong to the second
    // meter and stay dark.
    EXPECT_TRUE(twoDeck.setMeter(0, false, 0.6f));
    std::vector<uint8_t> lit;
    for (uint32_t i = 0; i < 10; ++i)
        lit.push_back(twoDeck.ledByte(i));
    EXPECT_EQ(lit, (std::vector<uint8_t> { 228, 228, 228, 0, 0, 0, 0, 0, 0, 0 }));
    // The flag lights the meter's last segment even at level 0.
    EXPECT_TRUE(twoDeck.setMeter(1, true, 0.0f));
    EXPECT_EQ(twoDeck.ledByte(9), 228);
    EXPECT_EQ(twoDeck.ledByte(5), 0);
    EXPECT_FALSE(twoDeck.setMeter(2, true, 1.0f));

    Bellac::Accessory fourDeck;
    EXPECT_TRUE(fourDeck.setDigit(3, 7, true));
    std::vector<uint32_t> on;
    // Eight LEDs belong to digit 3. One that is neither fully lit nor 0 fails in the else branch
    // instead of being passed over.
    for (uint32_t led = 164; led <= 171; ++led) {
        if (fourDeck.ledByte(led) == 228)
            on.push_back(led);
        else
            EXPECT_EQ(fourDeck.ledByte(led), 0);
    }
    EXPECT_EQ(on, (std::vector<uint32_t> { 164, 166, 167, 168 }));
    EXPECT_FALSE(fourDeck.setDigit(4, 1, false));

    LEDInfo info;
    // The index is the input and the other fields are filled in, so one object serves all three
    // lookups.
    info.index = 7;
    EXPECT_TRUE(fourDeck.getLEDInfo(info));
    EXPECT_EQ(info.kind, LEDInfo::kSingle);
    EXPECT_EQ(info.groupCount, 0);
    info.index = 10;
    EXPECT_TRUE(fourDeck.getLEDInfo(info));
    EXPECT_EQ(info.groupSize, 7);
    EXPECT_EQ(info.position, 2);
    // The last LED is 173, so this index is refused.
    info.index = 174;
    EXPECT_FALSE(fourDeck.getLEDInfo(info));
}
