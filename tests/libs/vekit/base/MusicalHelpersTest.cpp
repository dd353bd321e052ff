#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vekit/base/DeviceClass.h"
#include "vekit/base/Fraction.h"
#include "vekit/base/MovingAverage.h"
#include "vekit/base/MusicalHelpers.h"

TEST(MusicalHelpers, KeyTexts)
{
    struct Case {
        int index;
        const char* text;
        const char* name;
        int wheel;
    };
    const Case cases[] = {
        { 0, "1d", "C", 1 },
        { 3, "10d", "D#", 10 },
        { 11, "6d", "B", 6 },
        { 12, "10m", "Cm", 10 },
        { 21, "1m", "Am", 1 },
        { 23, "3m", "Bm", 3 },
        { -1, "none", "", 1000 },
        { 24, "", "", 1000 },
        { 1000, "", "", 1000 },
        { -2, "", "", 1000 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyIndexToText(c.index), c.text) << c.index;
        EXPECT_EQ(keyIndexToName(static_cast<unsigned>(c.index)), c.name) << c.index;
        EXPECT_EQ(keyIndexToWheelNumber(c.index), c.wheel) << c.index;
    }
}

TEST(MusicalHelpers, KeyWheelDistance)
{
    struct Case {
        int a, b, distance;
    };
    const Case cases[] = {
        { 0, 21, 0 }, // C and A minor share number 1
        { 0, 7, 1 }, // 1 and 2
        { 0, 5, 1 }, // 1 and 12 are neighbours across the wheel's end
        { 0, 6, 6 }, // 1 and 7: opposite
        { 0, 1000, -987 },
        { 1000, -5, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyWheelDistance(c.a, c.b), c.distance) << c.a << "," << c.b;
        EXPECT_EQ(keyWheelDistance(c.b, c.a), c.distance) << c.b << "," << c.a;
    }
}

TEST(MusicalHelpers, BeatDivisionLength)
{
    struct Case {
        float x;
        float expected;
    };
    const Case cases[] = { { 0.0f, 0.25f }, { 0.5f, 1.0f / 16 }, { 0.874f, 1.0f / 32 }, { 0.875f, 1.0f / 48 },
        { 0.99f, 1.0f / 48 }, { 1.0f, 1.0f / 48 }, { -0.3f, 0.25f }, { 1e30f, 1.0f / 48 },
        { std::numeric_limits<float>::quiet_NaN(), 0.25f } };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(beatDivisionLength(c.x, 1.0f), c.expected) << c.x;
    }
}

TEST(MusicalHelpers, NextPowerOfTwo)
{
    const int cases[][2] = { { -4, 1 }, { 0, 1 }, { 1, 1 }, { 2, 2 }, { 5, 8 }, { 64, 64 }, { 65, 128 },
        { 1 << 30, 1 << 30 }, { (1 << 30) + 1, 0 } };
    for (const auto& c : cases) {
        EXPECT_EQ(zo::vekit::nextPowerOfTwo(c[0]), c[1]) << c[0];
    }
}

TEST(Fraction, DividesUnlessTheDenominatorIsZero)
{
    float value = -1.0f;
    EXPECT_TRUE(Fraction(3, 4).toFloat(value));
    EXPECT_FLOAT_EQ(value, 0.75f);
    Fraction broken;
    broken.set(1, 0);
    EXPECT_FALSE(broken.toFloat(value));
    EXPECT_FLOAT_EQ(value, 0.75f);
}

TEST(MovingAverage, AveragesWhatWasPushedAndRampsUpAfterReset)
{
    MovingAverage average(5);
    EXPECT_FLOAT_EQ(average.push(1), 1.0f);
    EXPECT_FLOAT_EQ(average.push(2), 1.5f);
    EXPECT_FLOAT_EQ(average.push(3), 2.0f);
    average.push(4);
    average.push(5);
    EXPECT_FLOAT_EQ(average.push(6), 4.0f); // 2..6: the oldest fell out

    MovingAverage reset(5);
    for (int i = 0; i < 5; ++i) {
        reset.push(5);
    }
    reset.reset();
    EXPECT_EQ(reset.count(), 5);
    const float ramp[] = { 1, 2, 3, 4, 5, 5 };
    for (float expected : ramp) {
        EXPECT_FLOAT_EQ(reset.push(5), expected);
    }
}

TEST(DeviceClass, FromMachineAndPredicates)
{
    struct Case {
        const char* machine;
        int deviceClass;
        bool slow;
        bool isNew;
        bool known;
        bool iphone5OrNew;
        int frameInterval;
    };
    const Case cases[] = {
        { "iPhone2,1", 1, true, false, true, false, 3 },
        { "iPhone3,3", 2, true, false, true, false, 2 },
        { "iPhone4,1", 3, false, false, true, false, 1 },
        { "iPhone5,2", 4, false, false, true, true, 1 },
        { "iPod4,1", 5, true, false, true, false, 3 },
        { "iPod5,1", 6, false, false, true, false, 1 },
        { "iPad2,5", 7, false, false, true, false, 1 },
        { "iPad3,3", 8, false, false, true, false, 1 },
        { "iPad3,4", 0, false, true, false, true, 1 },
        { "x86_64", 0, false, true, false, true, 1 },
        { "iPhone", 0, false, true, false, true, 1 },
        { "", 0, false, true, false, true, 1 },
    };
    for (const Case& c : cases) {
        setDeviceClassFromMachine(c.machine);
        EXPECT_EQ(getDeviceClass(), c.deviceClass) << c.machine;
        EXPECT_EQ(isSlowDevice(), c.slow) << c.machine;
        EXPECT_EQ(isFastDevice(), !c.slow) << c.machine;
        EXPECT_EQ(isFastDeviceForRatePopup(), !c.slow) << c.machine;
        EXPECT_EQ(isFastDeviceForSynth(), !c.slow) << c.machine;
        EXPECT_EQ(isNewDevice(), c.isNew) << c.machine;
        EXPECT_EQ(isNewDeviceForEngine(), c.isNew) << c.machine;
        EXPECT_EQ(isKnownDeviceClass(), c.known) << c.machine;
        EXPECT_EQ(isDeviceClassIPhone5OrNew(), c.iphone5OrNew) << c.machine;
        EXPECT_EQ(isDeviceClassIPhone3(), c.deviceClass == 2) << c.machine;
        EXPECT_EQ(isDeviceClassIPhone2OrIPod4(), c.deviceClass == 1 || c.deviceClass == 5) << c.machine;
        EXPECT_EQ(isFastDeviceForPhoneFrame(), !c.slow) << c.machine;
        EXPECT_EQ(isFastDeviceForPhoneLayout(), !c.slow) << c.machine;
        EXPECT_EQ(isFastDeviceForSliders(), !c.slow) << c.machine;
        EXPECT_TRUE(isMasterEffectDevice()) << c.machine;
        EXPECT_EQ(displayFrameInterval(), c.frameInterval) << c.machine;
    }
    setDeviceClass(9);
    EXPECT_TRUE(isNewDevice());
    EXPECT_TRUE(isDeviceClassIPhone5OrNew());
    setDeviceClassFromMachine(nullptr);
    EXPECT_EQ(getDeviceClass(), 0);
    setDeviceClass(2);
    setDeviceClassFromSystem(); // a Linux machine is "new and unknown"
    EXPECT_EQ(getDeviceClass(), 0);
    EXPECT_TRUE(isFastDevice());
}
