/*
 * Checks what the two-deck mapping gives back to the controller, as LED values, pad colours and
 * timed commands, for a given session state. A test edits the published state and calls tick(),
 * which copies that state into the mapping and recomputes the LEDs; nothing changes on the output
 * before that. Time comes from the fixture's clock and moves when the test sets it. Commands
 * gather in the bridge until drained, so a test that counts them empties the bridge first. The
 * last test runs the real adapter and accessory down to the bytes written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "HardwareTestSupport.h"
#include "MappingTestSupport.h"
#include "core/hardware/OrrinInOut.h"
#include "core/hardware/OrrinMapping.h"
#include "core/hardware/TactraOrrinAccessory.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/UIMessage.h"

namespace {

using hardware_test::LEDRecorder;
using hardware_test::setGridEditing;

// Unlike sentCommands, keeps the commands themselves, so a test can read typed parameters. The
// bridge is left empty.
std::vector<Command> drain(ControlBridge& bridge)
{
    std::vector<Command> out;
    Command command;
    while (bridge.popCommand(command))
        out.push_back(command);
    return out;
}

struct FeedbackFixture : hardware_test::MappingFixture<OrrinMapping, LEDRecorder> {
    FeedbackFixture()
        : MappingFixture(100.0)
    {
    }
};

// Building the mapping queues this one command, which is why tests that count commands drain the
// bridge before they begin.
TEST(OrrinFeedbackTest, AnnouncesItsFeaturesWhenBuilt)
{
    FeedbackFixture f;
    auto commands = drain(f.bridge);
    ASSERT_EQ(commands.size(), 1u);
    unsigned features = 0;
    EXPECT_EQ(commands[0].getType(), kCmdSetControllerFeatures);
    EXPECT_TRUE(commands[0].getParam(CommandKey::Controller::kFeatureBits, features));
    EXPECT_EQ(features, 0xBFDEu);
}

TEST(OrrinFeedbackTest, LEDRulesFollowTheStateAndTheHeldButtons)
{
    // A row gives the published state, the buttons held during the tick, and the value expected on
    // one LED. Rows for the same LED show which rule wins: a playing deck lights LED 64, but with
    // button 19 held the LED shows keylock instead.
    const struct {
        const char* name;
        std::function<void(ControlState&)> state;
        std::vector<size_t> held;
        int led;
        float expected;
    } cases[] = {
        { "play off", [](ControlState&) {}, {}, 64, 0.0f },
        { "playing", [](ControlState& s) { s.setPlaying(0, true); }, {}, 64, 1.0f },
        { "shift shows keylock", [](ControlState& s) { s.setPlaying(0, true); }, { 19 }, 64, 0.0f },
        { "shift with keylock", [](ControlState& s) { s.setKeylockOn(0, true); }, { 19 }, 64, 1.0f },
        { "deck B playing", [](ControlState& s) { s.setPlaying(1, true); }, {}, 68, 1.0f },
        { "cue held", [](ControlState&) {}, { 17 }, 63, 1.0f },
        { "freeze on the beat",
            [](ControlState& s) {
                s.setFreezeMode(0, true);
                // With freeze on, the beat blink picks the value: 1 gives 0.4 here, and the
                // default in the next row gives -0.2.
                s.setBeatBlink(0, 1.0f);
            },
            {}, 63, 0.4f },
        { "freeze between beats", [](ControlState& s) { s.setFreezeMode(0, true); }, {}, 63, -0.2f },
        { "cue set", [](ControlState& s) { s.setCueSet(0, true); }, {}, 63, 0.4f },
        { "no cue", [](ControlState&) {}, {}, 63, -0.2f },
        { "drift on", [](ControlState& s) { s.setDriftModeOn(0, true); }, {}, 31, 1.0f },
        { "drift dims with shift", [](ControlState& s) { s.setDriftModeOn(0, true); }, { 19 }, 31, 0.0f },
        { "drift button and shift", [](ControlState&) {}, { 19, 29 }, 31, 1.0f },
        { "sync locked", [](ControlState& s) { s.setSyncState(0, 2); }, {}, 62, 1.0f },
        { "sync blinking, off beat", [](ControlState& s) { s.setSyncState(0, 1); }, {}, 62, 0.0f },
        { "loop in with touch mode", [](ControlState& s) { s.setHotCueTouchMode(0, true); }, {}, 32, 1.0f },
        { "loop out off", [](ControlState& s) { s.setHotCueTouchMode(0, true); }, {}, 33, 0.0f },
        { "fx slot 1 of deck B", [](ControlState& s) { s.setFxSlotOn(1, 1, true); }, {}, 20, 1.0f },
        { "deck B shift held", [](ControlState&) {}, { 3 }, 65, 1.0f },
    };
    for (const auto& c : cases) {
        // A new fixture per row keeps held buttons and state from leaking into the next one.
        FeedbackFixture f;
        c.state(f.published);
        for (size_t button : c.held)
            f.mapping.onButton(static_cast<uint32_t>(button), true);
        f.tick();
        // Reading the map with [] would insert 0 for an LED that was not set, and rows expecting 0
        // would pass by accident.
        ASSERT_EQ(f.output.leds.count(c.led), 1u) << c.name;
        EXPECT_NEAR(f.output.leds[c.led], c.expected, 1e-6) << c.name;
    }
}

TEST(OrrinFeedbackTest, MeterSegmentsAtZeroAreOffAndTheShownLevelFalls)
{
    FeedbackFixture f;
    f.published.setDeckLevel(0, 6.0f);
    f.published.setDeckLevel(1, -99.0f);
    f.tick();
    // A level of 6 dB reaches the top of this segment, so it is fully lit.
    EXPECT_FLOAT_EQ(f.output.leds[4], 1.0f); // 3..6 dB full
    EXPECT_FLOAT_EQ(f.output.leds[5], -1.0f); // deck B silent: off, not dim
    f.published.setDeckLevel(0, -99.0f);
    // The shown level drops by 1.25 per tick although the input fell to -99 at once: 6, 4.75, 3.5,
    // 2.25.
    const float expectedShown[] = { 4.75f, 3.5f, 2.25f };
    for (float shown : expectedShown) {
        f.tick();
        EXPECT_FLOAT_EQ(f.mapping.meter(0).shownLevel, shown);
    }
    // 2.25 lies below the segment's lower edge of 3 dB, so it is now off.
    EXPECT_FLOAT_EQ(f.output.leds[4], -1.0f);
    f.published.setDeckLevel(0, 14.0f);
    f.tick();
    // A rise is taken over in a single tick, from 2.25 up to the limit of 10.
    EXPECT_FLOAT_EQ(f.mapping.meter(0).shownLevel, 10.0f);
}

TEST(OrrinFeedbackTest, PadsShowTheCueColourDimUnlessHeld)
{
    FeedbackFixture f;
    f.published.setHotCueTypes(0, { 1, 1, 1, 1 });
    // With zero brightness the dim and full values would be equal and the comparisons below would
    // prove nothing.
    ASSERT_GT(f.published.getHotCueColour(0, 0).brightness, 0.0f);
    f.tick();
    ASSERT_EQ(f.output.pads.count(37), 1u);
    f.mapping.onButton(23, true); // deck A pad 1
    f.tick();
    auto held = f.output.pads[37];
    // A pad takes three LEDs, so the second one starts at 40. It is not held, and both its level
    // and its colour are scaled by 0.2.
    auto loose = f.output.pads[40];
    ControlState::HotCueColour colour = f.published.getHotCueColour(0, 0);
    EXPECT_FLOAT_EQ(held[3], colour.brightness);
    EXPECT_FLOAT_EQ(loose[3], f.published.getHotCueColour(0, 1).brightness * 0.2f);
    EXPECT_FLOAT_EQ(loose[0], f.published.getHotCueColour(0, 1).red * 0.2f);
}

TEST(OrrinFeedbackTest, BeatGridEditingIsKeptAliveEveryTwoSeconds)
{
    FeedbackFixture f;
    drain(f.bridge);
    setGridEditing(f.published, 0, true);
    // Drains on each call, so the count covers the time since the previous call.
    auto gridOffsetCommits = [&] {
        int n = 0;
        for (const Command& command : drain(f.bridge))
            n += command.getType() == kCmdGridOffsetCommit ? 1 : 0;
        return n;
    };
    f.tick(); // first seen at 100 s
    f.now = 102.0;
    f.tick();
    EXPECT_EQ(gridOffsetCommits(), 0); // not more than 2 s yet
    f.now = 102.5;
    // 2.5 s have passed since editing was first seen, so one commit is sent and the timer restarts
    // at 102.5.
    f.tick();
    EXPECT_EQ(gridOffsetCommits(), 1);
    f.now = 104.0;
    f.tick();
    EXPECT_EQ(gridOffsetCommits(), 0);
    setGridEditing(f.published, 0, false);
    // The mapping must see the off state in a tick of its own; switching off and on between two
    // ticks would go unnoticed.
    f.tick(); // leaving clears the timer
    setGridEditing(f.published, 0, true);
    // Counted from the old commit at 102.5 this would be 2.1 s and would send one. With the timer
    // cleared, counting starts anew here, and 106.0 is just 1.4 s later.
    f.now = 104.6;
    f.tick();
    f.now = 106.0;
    f.tick();
    EXPECT_EQ(gridOffsetCommits(), 0);
}

TEST(OrrinFeedbackTest, QueuedFilterStepsApplyOnePerTickClampedAndReportOnOutsideTheDeadBand)
{
    FeedbackFixture f;
    drain(f.bridge);
    f.published.setFilterValue(0, 0.99f);
    // Queued steps are not merged: together they would give 0.54, outside the dead band, while one
    // at a time they give the two results below.
    f.mapping.queueFilterDelta(0, 0.05);
    f.mapping.queueFilterDelta(0, -0.5);
    f.mapping.updateFromControlState();
    auto first = drain(f.bridge);
    // One step makes two commands, the on/off state first and the value second.
    ASSERT_EQ(first.size(), 2u);
    bool on = false;
    float value = 0.0f;
    EXPECT_TRUE(first[0].getParam(CommandKey::Fx::kLocked, on));
    EXPECT_TRUE(on);
    EXPECT_TRUE(first[1].getParam(CommandKey::Fx::kParameter1, value));
    // 0.99 + 0.05 is cut to 1.
    EXPECT_FLOAT_EQ(value, 1.0f);
    // The published value is still 0.99, since nothing feeds the commands back, so the second step
    // starts from there.
    f.mapping.updateFromControlState();
    auto second = drain(f.bridge);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_TRUE(second[0].getParam(CommandKey::Fx::kLocked, on));
    EXPECT_FALSE(on); // 0.49 is within 0.02 of the middle
    f.mapping.updateFromControlState();
    EXPECT_TRUE(drain(f.bridge).empty());
}

TEST(OrrinFeedbackTest, FirstTickSendsAFullReportThenOnlyChangesAndEverySixtiethTick)
{
    ZO::PADO2::Turnova::TactraOrrin::Accessory accessory;
    hardware_test::RecordingLink link("1.0.8");
    accessory.setSession(&link);
    ControlBridge bridge;
    OrrinInOut adapter(&accessory, bridge, [] { return 0.0; });
    adapter.onUITick();
    EXPECT_EQ(link.writes.size(), 1u); // forced: the brightness starts as changed
    // 59 more calls bring the total to 60, none of which is due for a forced report after the
    // first.
    for (int tick = 1; tick < 60; ++tick)
        adapter.onUITick();
    EXPECT_EQ(link.writes.size(), 1u); // nothing changed
    adapter.onUITick(); // the 61st tick
    EXPECT_EQ(link.writes.size(), 2u);
    // The change waits for the next LED update, which happens on every second tick.
    adapter.setMinBrightness(0.2f);
    adapter.onUITick(); // odd: no LED update
    EXPECT_EQ(link.writes.size(), 2u);
    adapter.onUITick();
    EXPECT_EQ(link.writes.size(), 3u);
    // The link is destroyed before the accessory, being declared after it, so the pointer is
    // dropped while it is still valid.
    accessory.setSession(nullptr);
}

} // namespace
