#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "HardwareTestSupport.h"
#include "MappingTestSupport.h"
#include "core/hardware/TactraTamsinAccessory.h"
#include "core/hardware/TamsinInOut.h"
#include "core/hardware/TamsinMapping.h"

namespace {

class MixerLEDs : public OutputAdapter {
public:
    std::map<int, float> leds;
    void setLED(int index, float value) override { leds[index] = value; }
};

struct MixerFixture {
    ControlBridge bridge;
    MixerLEDs output;
    ControlState published;
    TamsinMapping mapping { output, bridge };

    MixerFixture()
    {
        bridge.setStateListener([this](ControlState& state) { state = published; });
    }
    std::vector<std::string> sent() { return hardware_test::sentCommands(bridge); }
    void tick()
    {
        mapping.updateFromControlState();
        mapping.updateLEDs();
    }
};

TEST(TamsinMappingTest, AnnouncesItsFeatures)
{
    MixerFixture f;
    EXPECT_EQ(f.sent(), (std::vector<std::string> { "83 {84: 36869}" }));
}

TEST(TamsinMappingTest, TheFirstKnobMoveSyncsBothChannelsOnce)
{
    MixerFixture f;
    f.sent();
    f.mapping.onAnalog(4, 0.25f);
    std::vector<std::string> expected;
    for (int deck = 0; deck < 2; ++deck) {
        std::string d = std::to_string(deck);
        float knob = deck == 0 ? 0.25f : 0.0f;
        char k[16];
        std::snprintf(k, sizeof(k), "%g", static_cast<double>(knob));
        expected.push_back("134 {2: " + d + ", 50: false, 51: true}");
        for (int slot : { 2, 1, 0 })
            expected.push_back(
                "85 {2: " + d + ", 77: " + std::to_string(slot) + ", 70: " + k + ", 71: 1, 82: true, 86: true}");
        expected.push_back("85 {2: " + d + ", 77: 4, 70: " + k + ", 71: 0.5, 82: true, 86: true}");
    }
    expected.push_back("85 {2: 0, 77: 4, 70: 0.25, 82: true}"); // filter mode
    EXPECT_EQ(f.sent(), expected);
    f.mapping.onAnalog(4, 0.5f);
    EXPECT_EQ(f.sent(), (std::vector<std::string> { "85 {2: 0, 77: 4, 70: 0.5, 82: true}" }));
}

TEST(TamsinMappingTest, TheKnobInFxModeWithNoSlotSendsMinusOne)
{
    MixerFixture f;
    f.published.setMixerFxMode(1, true);
    f.tick();
    f.mapping.syncMixerFxState();
    f.sent();
    f.mapping.onAnalog(9, 0.75f);
    EXPECT_EQ(f.sent(), (std::vector<std::string> { "85 {2: 1, 77: -1, 70: 0.75, 71: -1, 82: true, 86: false}" }));
}

TEST(TamsinMappingTest, FxButtonTogglesTheTargetOrSwapsItWithShift)
{
    MixerFixture f;
    f.tick();
    f.sent();
    f.mapping.onButton(2, true); // filter mode: the filter on, the effect off
    f.mapping.onButton(2, false);
    EXPECT_EQ(f.sent(),
        (std::vector<std::string> { "88 {2: 0, 77: 4, 82: true, 74: true}", "88 {2: 0, 77: -1, 82: true, 74: false}",
            "85 {2: 0, 77: 4, 70: 0, 82: true}" }));

    f.mapping.onButton(1, true); // shift
    f.mapping.onButton(2, true);
    EXPECT_EQ(f.sent(),
        (std::vector<std::string> { "88 {2: 0, 77: 4, 82: true, 74: false}", "52 {2: 0}",
            "134 {2: 0, 50: true, 51: false}", "85 {2: 0, 77: -1, 70: 0, 71: -1, 82: true, 86: false}",
            "85 {2: 0, 77: 4, 70: 0, 82: true}" }));
}

TEST(TamsinMappingTest, OneEQKnobSendsAllThreeOfItsChannel)
{
    MixerFixture f;
    f.mapping.onAnalog(6, 0.1f);
    f.mapping.onAnalog(7, 0.2f);
    f.sent();
    f.mapping.onAnalog(8, 0.3f);
    EXPECT_EQ(f.sent(), (std::vector<std::string> { "85 {2: 1, 77: 3, 70: 0.3, 71: 0.1, 72: 0.2, 82: true}" }));
}

TEST(TamsinMappingTest, CueButtonsPlayWithShiftAndTheLEDsFollow)
{
    MixerFixture f;
    f.published.setPlaying(0, true);
    f.published.setDeckLevel(0, 10.0f);
    f.tick();
    f.sent();
    f.mapping.onButton(4, true);
    EXPECT_EQ(f.sent(), (std::vector<std::string> { "27 {2: 0}" }));
    EXPECT_FLOAT_EQ(f.output.leds[14], 0.1f); // not cued
    EXPECT_FLOAT_EQ(f.output.leds[17], 0.1f); // filter mode, filter off
    EXPECT_FLOAT_EQ(f.output.leds[16], 0.0f);
    EXPECT_FLOAT_EQ(f.output.leds[6], 1.0f); // segment 0 (9..6 dB) of deck A
    EXPECT_FLOAT_EQ(f.output.leds[13], 0.0f);
    f.mapping.onButton(1, true);
    f.mapping.onButton(4, true);
    EXPECT_EQ(f.sent(), (std::vector<std::string> { "23 {2: 0}" }));
    f.tick();
    EXPECT_FLOAT_EQ(f.output.leds[14], 1.0f); // the play state while shift is held
    EXPECT_FLOAT_EQ(f.output.leds[18], 1.0f);
}

TEST(TamsinMappingTest, ReportsGoOutOnTheThirdTickThenEverySecondWhenChanged)
{
    ZO::PADO2::Turnova::TactraTamsin::Accessory accessory;
    hardware_test::RecordingLink link("1.0.8");
    accessory.setSession(&link);
    ControlBridge bridge;
    TamsinInOut adapter(&accessory, bridge);
    adapter.onUITick();
    adapter.onUITick();
    EXPECT_EQ(link.writes.size(), 0u);
    adapter.onUITick();
    EXPECT_EQ(link.writes.size(), 1u);
    adapter.onUITick();
    adapter.onUITick();
    EXPECT_EQ(link.writes.size(), 1u); // nothing changed
    adapter.onButton(1, true); // the shift LED lights
    adapter.onUITick();
    EXPECT_EQ(link.writes.size(), 1u); // an odd tick
    adapter.onUITick();
    EXPECT_EQ(link.writes.size(), 2u);
    accessory.setSession(nullptr);
}

} // namespace
