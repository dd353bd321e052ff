/*
 * Checks what the Bellac controller shows: button LEDs, level meters, coloured pads and the loop
 * display, and when reports are sent to the device. Most tests set up the fixture's published
 * state, press buttons on the mapping, run a tick and compare the levels that the LEDRecorder
 * received. The later tests use the fixture's clock for blinking and timed commands, or put a real
 * adapter and accessory on a recording link to count the reports. Since LEDs are written during a
 * tick, a change to the state or the buttons has to be followed by one before anything is
 * compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "HardwareTestSupport.h"
#include "MappingTestSupport.h"
#include "core/hardware/BellacInOut.h"
#include "core/hardware/BellacMapping.h"
#include "core/hardware/TactraBellacAccessory.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/UIMessage.h"

namespace {

using hardware_test::LEDRecorder;
using hardware_test::setGridEditing;

// LED levels have three landmarks: -1 is off, 0 is dim and 1 is full. Off and dim are different
// results, so an expected 0 must not be read as dark.
constexpr float kOffValue = -1.0f;

struct FourDeckFeedbackFixture : hardware_test::MappingFixture<BellacMapping, LEDRecorder> {
    FourDeckFeedbackFixture()
        : MappingFixture(100.0)
    {
    }
    // Empties the whole queue while counting, so commands of other types are lost too. A call
    // whose result is ignored serves to clear the queue.
    int commandsOfType(int type)
    {
        int n = 0;
        Command command;
        while (bridge.popCommand(command))
            n += command.getType() == type ? 1 : 0;
        return n;
    }
};

TEST(BellacFeedbackTest, LEDRulesFollowTheStateAndTheHeldButtons)
{
    const struct {
        const char* name;
        // Applied to the published state of a fresh fixture, so no case sees what another one left
        // behind.
        std::function<void(ControlState&)> state;
        // Buttons pressed before the tick and not released. In this table 35 is the shift of deck
        // A and 27 that of deck B.
        std::vector<uint32_t> held;
        int led;
        float expected;
    } cases[] = {
        { "shift dim", [](ControlState&) {}, {}, 80, 0.0f },
        { "shift held", [](ControlState&) {}, { 35 }, 80, 1.0f },
        { "deck B shift in grid editing", [](ControlState& s) { setGridEditing(s, 1, true); }, {}, 88, 1.0f },
        { "sync locked", [](ControlState& s) { s.setSyncState(0, 2); }, {}, 81, 1.0f },
        { "sync blinking on the beat",
            [](ControlState& s) {
                // Sync state 1 blinks with the beat and state 2 is lit steadily. A beat blink of
                // 0.5 already gives full light here; without a blink the LED falls back to dim.
                s.setSyncState(1, 1);
                s.setBeatBlink(1, 0.5f);
            },
            {}, 89, 1.0f },
        { "sync blinking between beats", [](ControlState& s) { s.setSyncState(0, 1); }, {}, 81, 0.0f },
        { "cue held", [](ControlState&) {}, { 33 }, 82, 1.0f },
        { "freeze follows the beat",
            [](ControlState& s) {
                // The same blink of 0.5 that lights the sync LED fully gives 0.2 on the cue LED in
                // freeze mode.
                s.setFreezeMode(0, true);
                s.setBeatBlink(0, 0.5f);
            },
            {}, 82, 0.2f },
        { "cue set", [](ControlState& s) { s.setCueSet(1, true); }, {}, 90, 0.4f },
        { "no cue", [](ControlState&) {}, {}, 82, 0.0f },
        { "playing", [](ControlState& s) { s.setPlaying(0, true); }, {}, 83, 1.0f },
        { "shift shows keylock, not play", [](ControlState& s) { s.setPlaying(0, true); }, { 35 }, 83, 0.0f },
        { "shift with keylock", [](ControlState& s) { s.setKeylockOn(1, true); }, { 27 }, 91, 1.0f },
        { "other side's shift shows play", [](ControlState& s) { s.setPlaying(1, true); }, { 35 }, 91, 1.0f },
        { "loop in with touch mode", [](ControlState& s) { s.setHotCueTouchMode(0, true); }, {}, 92, 1.0f },
        { "loop out dim with touch mode", [](ControlState& s) { s.setHotCueTouchMode(0, true); }, {}, 93, 0.0f },
        { "loop on", [](ControlState& s) { s.setLoopOn(1, true); }, {}, 95, 1.0f },
        { "silent deck is off", [](ControlState&) {}, {}, 96, kOffValue },
        { "audible deck", [](ControlState& s) { s.setAudible(1, true); }, {}, 102, 1.0f },
        { "always lit 97", [](ControlState&) {}, {}, 97, 1.0f },
        { "always lit 103", [](ControlState&) {}, {}, 103, 1.0f },
        { "always lit 15", [](ControlState&) {}, {}, 15, 1.0f },
        { "always lit 23", [](ControlState&) {}, {}, 23, 1.0f },
        { "always lit 46", [](ControlState&) {}, {}, 46, 1.0f },
        { "keylock off is off", [](ControlState&) {}, {}, 98, kOffValue },
        { "keylock", [](ControlState& s) { s.setKeylockOn(1, true); }, {}, 104, 1.0f },
        { "drift", [](ControlState& s) { s.setDriftModeOn(1, true); }, {}, 110, 1.0f },
        { "tempo reset held", [](ControlState&) {}, { 16 }, 111, 1.0f },
        { "FX unit held", [](ControlState&) {}, { 79 }, 114, 1.0f },
        { "FX slot 2 of deck B", [](ControlState& s) { s.setFxSlotOn(1, 2, true); }, {}, 129, 1.0f },
        { "FX slot 0 dim", [](ControlState&) {}, {}, 115, 0.0f },
        { "FX panel", [](ControlState& s) { s.setFxPanelOpen(0, true); }, {}, 120, 1.0f },
        { "deck panel", [](ControlState& s) { s.setDeckPanelOpen(1, true); }, {}, 123, 1.0f },
        { "snapshot held is over-full", [](ControlState&) {}, { 66 }, 131, 1.2f },
        { "snapshot stored is dim", [](ControlState& s) { s.setHasFxSnapshot(0, true); }, {}, 130, 0.0f },
        { "no snapshot is off", [](ControlState&) {}, {}, 130, kOffValue },
        { "sub-beat",
            [](ControlState& s) {
                s.setControlFlagA(true);
                s.setAudible(1, true);
                // This LED takes the blink level as it is, 0.75, without rounding it up to full.
                s.setSubBeatBlink(1, 0.75f);
            },
            {}, 134, 0.75f },
        { "track cued", [](ControlState& s) { s.setTrackCued(0, true); }, {}, 137, 1.0f },
        { "tempo nudge held", [](ControlState&) {}, { 10 }, 47, 1.0f },
        { "quantize held", [](ControlState&) {}, { 11 }, 48, 1.0f },
        { "browser open", [](ControlState& s) { s.setBrowserOpen(true); }, {}, 112, 1.0f },
    };
    for (const auto& c : cases) {
        FourDeckFeedbackFixture f;
        c.state(f.published);
        for (uint32_t button : c.held)
            f.mapping.onButton(button, true);
        f.tick();
        // The index operator below would create a missing entry with the value 0, which equals
        // dim. This check keeps an LED that was not written from passing as a dim one.
        ASSERT_EQ(f.output.leds.count(c.led), 1u) << c.name;
        EXPECT_NEAR(f.output.leds[c.led], c.expected, 1e-6) << c.name;
    }
}

TEST(BellacFeedbackTest, MetersShowTheLowestSegmentAtTheFirstLEDAndFall)
{
    FourDeckFeedbackFixture f;
    // Each LED covers a range of levels and shows how far the level has climbed into it: 1.5 is
    // halfway through 0 to 3, so LED 12 gets 0.5, the ones below are full and the ones above are
    // off.
    f.published.setDeckLevel(0, 1.5f); // [0, 3] half lit
    f.published.setDeckLevel(1, -99.0f);
    f.tick();
    EXPECT_FLOAT_EQ(f.output.leds[8], 1.0f); // [-15, -30]
    EXPECT_FLOAT_EQ(f.output.leds[11], 1.0f); // [-3, 0]
    EXPECT_FLOAT_EQ(f.output.leds[12], 0.5f); // [0, 3]
    EXPECT_FLOAT_EQ(f.output.leds[13], kOffValue);
    EXPECT_FLOAT_EQ(f.output.leds[14], kOffValue); // [6, 9]
    EXPECT_FLOAT_EQ(f.output.leds[16], kOffValue); // deck B silent: off, not dim
    f.published.setDeckLevel(0, 9.0f);
    // A rise shows at once: from 1.5 to 9 within one tick, which fills the top segment.
    f.tick();
    EXPECT_FLOAT_EQ(f.output.leds[14], 1.0f);
    f.published.setDeckLevel(0, -99.0f);
    f.tick();
    // A drop is slowed down: one tick takes the shown level from 9 to 7.75, although the deck is
    // already silent.
    EXPECT_FLOAT_EQ(f.mapping.meter(0).shownLevel, 7.75f);
    // The top segment covers 6 to 9, so 7.75 gives (7.75 - 6) / 3 = 0.5833.
    EXPECT_NEAR(f.output.leds[14], 0.5833333f, 1e-5);
}

TEST(BellacFeedbackTest, PadsShowTheCueColourAndSingleLEDPadsTheirLevel)
{
    FourDeckFeedbackFixture f;
    f.published.setHotCueTypes(0, { 1, 1, 1, 1, 1, 1, 1, 1 });
    ControlState::HotCueColour first = f.published.getHotCueColour(0, 0);
    ControlState::HotCueColour fifth = f.published.getHotCueColour(0, 4);
    // With a brightness of 0 the products below would be 0 whatever the scaling, so the test
    // insists on visible colours first.
    ASSERT_GT(first.brightness, 0.0f);
    ASSERT_GT(fifth.brightness, 0.0f);
    f.mapping.onButton(39, true); // pad 0 held
    f.tick();
    // A pad record holds red, green, blue and brightness. The held pad gets the cue colour
    // unscaled; pads that are not held have the colour parts as well as the brightness multiplied
    // by 0.2.
    EXPECT_EQ(f.output.pads[52], (std::vector<float> { first.red, first.green, first.blue, first.brightness }));
    ControlState::HotCueColour second = f.published.getHotCueColour(0, 1);
    EXPECT_FLOAT_EQ(f.output.pads[55][3], second.brightness * 0.2f);
    EXPECT_FLOAT_EQ(f.output.pads[55][1], second.green * 0.2f);
    EXPECT_FLOAT_EQ(f.output.leds[76], fifth.brightness * 0.2f); // pad 4: a single LED
    // LED 76 is written as a single level, so no colour record may exist for it.
    EXPECT_EQ(f.output.pads.count(76), 0u);
    // An empty pad (level 0) is off, not dim.
    f.published.setHotCueTypes(1, {});
    f.tick();
    EXPECT_FLOAT_EQ(f.output.leds[84], kOffValue);
}

TEST(BellacFeedbackTest, TempoLayerShowsHalveDoubleAndTheGridLock)
{
    FourDeckFeedbackFixture f;
    // The tempo layer takes both grid editing and the side's shift, button 35, pressed below.
    setGridEditing(f.published, 0, true);
    RangeValue range;
    range.setMin(60.0);
    range.setMax(200.0);
    range.setValue(150.0); // 75 fits, 300 does not
    f.published.setBpmRange(0, range);
    f.mapping.onButton(35, true);
    f.tick();
    // Pad 0 halves the tempo: 150 / 2 = 75 lies within 60 to 200, so the pad is available and
    // glows at 0.2. Pad 1 doubles it to 300, above the maximum, and stays dark.
    EXPECT_EQ(f.output.pads[52], (std::vector<float> { 0.0f, 0.2f, 0.2f, 0.2f }));
    EXPECT_EQ(f.output.pads[55], (std::vector<float> { 0.0f, 0.0f, 0.0f, 0.0f }));
    EXPECT_EQ(f.output.pads[58], (std::vector<float> { 0.0f, 0.2f, 0.2f, 0.2f }));
    EXPECT_EQ(f.output.pads[61], (std::vector<float> { 0.0f, 0.2f, 0.2f, 0.2f }));
    // Holding wins over the range check: the pad lights fully although 300 still does not fit.
    f.mapping.onButton(38, true); // pad 1 held lights full
    f.tick();
    EXPECT_EQ(f.output.pads[55], (std::vector<float> { 0.0f, 1.0f, 1.0f, 1.0f }));

    range.setFlags(1); // locked: pads 0-2 dark, pad 3 full
    f.published.setBpmRange(0, range);
    f.tick();
    EXPECT_EQ(f.output.pads[52][3], 0.0f);
    // Pad 1 is still held here, so the lock takes precedence over a held button.
    EXPECT_EQ(f.output.pads[55][3], 0.0f);
    EXPECT_EQ(f.output.pads[58][3], 0.0f);
    EXPECT_EQ(f.output.pads[61], (std::vector<float> { 0.0f, 1.0f, 1.0f, 1.0f }));

    // Without the side's shift the pads show the cues again.
    f.mapping.onButton(35, false);
    f.tick();
    ControlState::HotCueColour pad3 = f.published.getHotCueColour(0, 3);
    EXPECT_FLOAT_EQ(f.output.pads[61][3], pad3.brightness * 0.2f);
}

// The digits a display word shows: first digit, second digit ("" blank).
std::string shownDigits(uint16_t word)
{
    static constexpr uint16_t kDigits[10] = { 0xFC, 0x0C, 0xDA, 0x9E, 0x2E, 0xB6, 0xF6, 0x1C, 0xFE, 0x3E };
    auto digitOf = [](uint16_t segments) -> std::string {
        if (segments == 0)
            return "";
        for (int d = 0; d < 10; ++d) {
            if (kDigits[d] == segments)
                return std::to_string(d);
        }
        // An unknown pattern becomes a question mark, so it cannot be mistaken for a blank digit.
        return "?";
    };
    return digitOf(word & 0xFE) + "|" + digitOf(static_cast<uint16_t>((word >> 8) & 0xFE));
}

TEST(BellacFeedbackTest, LoopDisplayTable)
{
    const struct {
        float beats;
        // Set for lengths below one beat, where the display shows the reciprocal: 0.25 appears as
        // 4 with the mark. NaN shows the cap of 32 without it.
        bool mark;
        const char* shown;
    } cases[] = {
        { 4.0f, false, "|4" },
        { 0.25f, true, "|4" },
        { 0.5f, true, "|2" },
        { 0.0f, true, "3|2" }, // the infinite reciprocal shows the cap
        { 64.0f, false, "3|2" },
        { 16.0f, false, "1|6" },
        { 1.5f, false, "|2" }, // halves round away from zero
        { 1.0f, false, "|1" },
        { 10.0f, false, "1|0" },
        { std::nanf(""), false, "3|2" },
    };
    for (const auto& c : cases) {
        FourDeckFeedbackFixture f;
        f.published.setLoopLength(1, c.beats);
        f.tick();
        EXPECT_EQ(shownDigits(BellacMapping::loopDisplayWord(c.beats)), c.shown) << c.beats;
        // The first LED of the display carries the mark; bit k of the word belongs to the LED at
        // base + k.
        const int base = BellacMapping::kLoopDisplayLED[1];
        EXPECT_FLOAT_EQ(f.output.leds[base], c.mark ? 1.0f : kOffValue) << c.beats;
        EXPECT_FLOAT_EQ(f.output.leds[base + 8], kOffValue) << c.beats;
        // The LEDs follow the word's bits.
        uint16_t word = BellacMapping::loopDisplayWord(c.beats);
        // Starts at 1 because LED 0 follows the mark, checked above, and not the word.
        for (int k = 1; k < 16; ++k)
            EXPECT_FLOAT_EQ(f.output.leds[base + k], ((word >> k) & 1) ? 1.0f : kOffValue) << c.beats << " " << k;
    }
}

TEST(BellacFeedbackTest, ActiveLoopDigitsAlternateFullAndDimNeverOff)
{
    FourDeckFeedbackFixture f;
    f.published.setLoopLength(0, 4.0f);
    f.published.setLoopOn(0, true);
    // Offset 9 + 1 is bit 10 of the word, bit 2 of the second digit's pattern 0x2E, which is set.
    const int fourth = BellacMapping::kLoopDisplayLED[0] + 9 + 1; // a lit segment of "4"
    std::vector<float> seen;
    for (int step = 0; step < 4; ++step) {
        // Samples at 100.1, 100.35, 100.6 and 100.85 s. The display changes every quarter second,
        // and the extra 0.1 keeps each sample away from the moment of change.
        f.now = 100.0 + 0.25 * step + 0.1;
        f.tick();
        seen.push_back(f.output.leds[fourth]);
    }
    EXPECT_EQ(seen, (std::vector<float> { 1.0f, 0.0f, 1.0f, 0.0f }));
}

TEST(BellacFeedbackTest, BeatGridEditingIsKeptAliveEveryTwoSeconds)
{
    FourDeckFeedbackFixture f;
    // Clears what the mapping queued when it was created.
    f.commandsOfType(0);
    setGridEditing(f.published, 1, true);
    f.tick(); // first seen at 100 s
    f.now = 102.0;
    f.tick();
    // Exactly 2 s have passed since editing was first seen; the command needs more than that.
    EXPECT_EQ(f.commandsOfType(kCmdGridOffsetCommit), 0);
    f.now = 102.5;
    f.tick();
    EXPECT_EQ(f.commandsOfType(kCmdGridOffsetCommit), 1);
    f.now = 104.0;
    f.tick();
    // The command at 102.5 restarted the timer, so only 1.5 s have passed.
    EXPECT_EQ(f.commandsOfType(kCmdGridOffsetCommit), 0);
    setGridEditing(f.published, 1, false);
    f.tick(); // leaving clears the timer
    setGridEditing(f.published, 1, true);
    f.now = 104.6;
    f.tick();
    f.now = 106.0;
    f.tick();
    // The second editing period is first seen at 104.6, so 106.0 is 1.4 s into it. Had the old
    // timer survived, 2.1 s would already have passed at 104.6 and a command would be queued.
    EXPECT_EQ(f.commandsOfType(kCmdGridOffsetCommit), 0);
}

TEST(BellacFeedbackTest, ReportsAtMostEverySecondTickAndForcedEverySixtieth)
{
    ZO::PADO2::Turnova::TactraBellac::Accessory accessory;
    hardware_test::RecordingLink link("1.0.8");
    accessory.setSession(&link);
    ControlBridge bridge;
    ControlState published;
    bridge.setStateListener([&](ControlState& state) { state = published; });
    // The clock stands still, so nothing that depends on time can change an LED and cause an extra
    // report.
    BellacInOut adapter(&accessory, bridge, [] { return 0.0; });
    adapter.onUITick();
    ASSERT_EQ(link.writes.size(), 1u); // forced: the brightness starts as changed
    EXPECT_EQ(link.writes[0].size(), 180u);
    for (int tick = 1; tick < 60; ++tick)
        adapter.onUITick();
    EXPECT_EQ(link.writes.size(), 1u); // nothing changed
    // Counting ticks from 0, this is number 60, and a report goes out although nothing has
    // changed.
    adapter.onUITick(); // the 61st tick
    EXPECT_EQ(link.writes.size(), 2u);

    // A change on an odd tick waits for the next even one.
    published.setPlaying(0, true);
    // Tick number 61, odd: the change is held back. Number 62 then sends it.
    adapter.onUITick();
    EXPECT_EQ(link.writes.size(), 2u);
    adapter.onUITick();
    ASSERT_EQ(link.writes.size(), 3u);
    // LED 83 (deck A play) at full: the report's LEDs follow its 5-byte header and type.
    EXPECT_EQ(link.writes[2][6 + 83], 127);

    adapter.setMaxBrightness(0.5f);
    // Ticks 63 and 64: the new brightness also waits for the even one and causes a single report.
    adapter.onUITick();
    adapter.onUITick();
    EXPECT_EQ(link.writes.size(), 4u);
    // The link is declared after the accessory and is therefore destroyed first; detaching it
    // keeps the accessory from holding a pointer to a dead object.
    accessory.setSession(nullptr);
}

TEST(BellacFeedbackTest, DeviceAndFocusEventsOnlyLog)
{
    testing_support::LogCapture log;
    ControlBridge bridge;
    BellacInOut adapter(nullptr, bridge);
    Command command;
    // Creating the adapter queues commands of its own. They are removed so that the last check
    // sees just what the two events caused.
    while (bridge.popCommand(command)) { }
    adapter.onDeviceEvent(true);
    adapter.onFocusEvent(false);
    // Whole lines: without their line ends they ran into the next ones.
    EXPECT_EQ(log.take(), (std::vector<std::string> { "onDeviceEvent(true)\n", "onFocusEvent(false)\n" }));
    EXPECT_FALSE(bridge.popCommand(command));
}

} // namespace
