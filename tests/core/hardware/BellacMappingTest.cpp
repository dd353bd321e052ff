/*
 * Checks which commands the Bellac mapping sends for buttons, analog controls and encoders. A test
 * feeds events straight into the mapping, which queues commands on the bridge; the fixture's
 * sent() drains that queue and returns each command as text, its type followed by its parameters
 * in braces. Because draining removes what it returns, tests call it after preparing modifiers and
 * knobs, so the comparison covers the last event alone. Published state and the fixture's clock
 * come in where the outcome depends on what the session reports back or how long a button is held.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MappingTestSupport.h"
#include "core/hardware/BellacMapping.h"
#include "core/hardware/OutputAdapter.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/UIMessage.h"

namespace {

using hardware_test::BrightnessOutput;
using hardware_test::commandText;
using hardware_test::setGridEditing;

// Past the features announcement.
struct FourDeckMappingFixture : hardware_test::MappingFixture<BellacMapping, BrightnessOutput> {
    FourDeckMappingFixture()
        : MappingFixture(50.0)
    {
        // The mapping queues its announcement when it is created. Dropping it here lets each test
        // start from an empty queue.
        sent();
    }
};

using Lines = std::vector<std::string>;

TEST(BellacMappingTest, AnnouncesItsFeaturesFirst)
{
    ControlBridge bridge;
    BrightnessOutput output;
    BellacMapping mapping(output, bridge);
    Command command;
    ASSERT_TRUE(bridge.popCommand(command));
    EXPECT_EQ(commandText(command), "83 {84: 65022}"); // 0xFDFE
    // Exactly one command comes from construction; the fixture relies on nothing more being needed
    // than one drain.
    EXPECT_FALSE(bridge.popCommand(command));
}

TEST(BellacMappingTest, ButtonsAndTheirModifiers)
{
    const struct {
        const char* name;
        // Modifiers pressed beforehand. 35 is the shift of deck A and 27 that of deck B; for play
        // a shift counts on its own side only, while for load the other side's shift changes the
        // command.
        std::vector<uint32_t> held;
        uint32_t button;
        bool pressed;
        // Parameter 2 carries the deck, 0 for A and 1 for B. An empty list means that the event
        // must send nothing, as when play is released.
        Lines expected;
    } cases[] = {
        { "play", {}, 32, true, { "23 {2: 0}" } },
        { "deck B play", {}, 24, true, { "23 {2: 1}" } },
        { "play with shift toggles keylock", { 35 }, 32, true, { "132 {2: 0, 19: true}" } },
        { "play with the other side's shift", { 27 }, 32, true, { "23 {2: 0}" } },
        { "play release", {}, 32, false, {} },
        { "cue press with jog touch", { 64 }, 33, true, { "48 {2: 0, 58: true, 57: false}" } },
        { "cue release with shift", { 27 }, 25, false, { "49 {2: 1, 58: false, 57: true}" } },
        { "shift press holds the fader", {}, 35, true, { "32 {2: 0}" } },
        { "shift release sends the fader again", { 27 }, 27, false, { "31 {106: 0, 2: 1, 57: true}", "33 {2: 1}" } },
        { "tempo reset with shift cycles the range", { 35 }, 40, true, { "118 {12: true}" } },
        { "drift", {}, 17, true, { "28 {2: 1}" } },
        { "drift with shift cycles the range", { 27 }, 17, true, { "118 {12: false}" } },
        { "pad", {}, 39, true, { "169 {2: 0, 57: false, 39: 0}" } },
        { "pad 7 release", {}, 20, false, { "170 {2: 1, 57: false, 39: 7}" } },
        { "pad with shift", { 35 }, 44, true, { "169 {2: 0, 57: true, 39: 7}" } },
        { "pad with shift and sync", { 35, 34 }, 38, true, { "169 {2: 0, 57: false, 39: 1}" } },
        { "loop toggle release", {}, 84, false, { "43 {2: 1, 12: false}" } },
        { "slicer", {}, 80, true, { "171 {2: 0}" } },
        { "slicer release", {}, 83, false, { "172 {2: 1}" } },
        { "headphone cue", {}, 14, true, { "27 {2: 1}" } },
        { "load", {}, 52, true, { "77 {2: 0}" } },
        { "load with the other side's shift duplicates", { 27 }, 52, true, { "78 {2: 0}" } },
        { "unity gain", {}, 70, true, { "13 {2: 1, 7: 1, 82: true}" } },
        { "FX panel", {}, 73, true, { "136 {2: 0, 11: true, 82: true}" } },
        { "deck panel", {}, 62, true, { "137 {2: 1, 11: true, 82: true}" } },
        { "FX unit switches all off", {}, 79, true,
            { "88 {2: 0, 77: 0, 82: true, 74: false}", "88 {2: 0, 77: 1, 82: true, 74: false}",
                "88 {2: 0, 77: 2, 82: true, 74: false}" } },
        { "FX unit with shift switches all on", { 27 }, 59, true,
            { "88 {2: 1, 77: 0, 82: true, 74: true}", "88 {2: 1, 77: 1, 82: true, 74: true}",
                "88 {2: 1, 77: 2, 82: true, 74: true}" } },
        { "FX unit release", {}, 79, false, {} },
        { "recall snapshot", {}, 67, true, { "90 {2: 0}" } },
        { "store snapshot with shift", { 27 }, 66, true, { "89 {2: 1}" } },
        { "browser back", {}, 82, true, { "75 {57: false}" } },
        { "browser back with shift", { 27 }, 82, true, { "75 {57: true}" } },
        { "browser back while tempo nudge is held", { 10 }, 82, true, {} },
        { "browser focus", { 35 }, 48, true, { "80 {57: true}" } },
        { "beat quantize", {}, 11, true, { "131 {12: true}" } },
        { "beat quantize with shift", { 35 }, 11, true, { "131 {12: false}" } },
        { "tap tempo clear on press", {}, 10, true, { "59 {}" } },
        { "tap tempo clear on release", {}, 10, false, { "59 {}" } },
        { "unbound button", {}, 0, true, {} },
    };
    for (const auto& c : cases) {
        FourDeckMappingFixture f;
        for (uint32_t button : c.held)
            f.press(button);
        // Pressing a modifier sends commands itself: shift on deck A queues "32 {2: 0}", which
        // would otherwise come first in the comparison.
        f.sent();
        f.mapping.onButton(c.button, c.pressed);
        EXPECT_EQ(f.sent(), c.expected) << c.name;
    }
}

TEST(BellacMappingTest, AnalogsAndEncoders)
{
    const struct {
        const char* name;
        std::vector<uint32_t> held;
        // Positions of other knobs, needed because some commands carry several at once. Moving
        // analog 8 to 0.3 after 10 to 0.1 and 9 to 0.9 sends 0.1, 0.3 and 0.9 together; a knob
        // that has not moved yet counts as 0, as the deck B case shows.
        std::vector<std::pair<uint32_t, float>> before; // analogs set first
        bool encoder;
        uint32_t index;
        // The crossfader is sent as twice the value minus one, so 0.25 becomes -0.5. The filter is
        // switched off from 0.45 to 0.55, both edges included, and its position is sent even then,
        // in a second command.
        float value; // analog value or encoder steps
        Lines expected;
    } cases[] = {
        { "crossfader", {}, {}, false, 0, 0.25f, { "26 {1: 1, 8: -0.5, 17: true, 82: true}" } },
        { "cue mix", {}, {}, false, 3, 0.75f, { "30 {7: 0.75}" } },
        { "live input", {}, {}, false, 4, 0.5f, { "3 {7: 0.5}" } },
        { "channel volume B", {}, {}, false, 25, 0.5f, { "15 {2: 1, 77: 3, 7: 0.5, 82: true}" } },
        { "one EQ knob sends all three bands", {}, { { 10, 0.1f }, { 9, 0.9f } }, false, 8, 0.3f,
            { "85 {2: 0, 77: 3, 70: 0.1, 71: 0.3, 72: 0.9, 82: true}" } },
        { "deck B EQ", {}, { { 12, 0.2f } }, false, 14, 0.6f,
            { "85 {2: 1, 77: 3, 70: 0.6, 71: 0.2, 72: 0, 82: true}" } },
        { "filter inside the dead band is off", {}, {}, false, 11, 0.45f,
            { "85 {2: 0, 77: 4, 74: false, 82: true}", "85 {2: 0, 77: 4, 70: 0.45, 82: true}" } },
        { "filter upper edge of the band", {}, {}, false, 15, 0.55f,
            { "85 {2: 1, 77: 4, 74: false, 82: true}", "85 {2: 1, 77: 4, 70: 0.55, 82: true}" } },
        { "filter just outside is on", {}, {}, false, 11, 0.43f,
            { "85 {2: 0, 77: 4, 74: true, 82: true}", "85 {2: 0, 77: 4, 70: 0.43, 82: true}" } },
        { "filter above is on", {}, {}, false, 15, 0.57f,
            { "85 {2: 1, 77: 4, 74: true, 82: true}", "85 {2: 1, 77: 4, 70: 0.57, 82: true}" } },
        { "slot knob", {}, { { 28, 0.4f } }, false, 30, 0.8f,
            { "85 {2: 0, 77: 1, 70: 0.8, 71: 0.4, 82: true, 86: false}" } },
        { "second knob without a selected slot", {}, { { 0, 0.25f } }, false, 32, 0.7f,
            { "85 {2: 1, 77: -1, 70: 0.25, 71: 0.7, 82: true, 86: false}" } },
        { "browse", {}, {}, true, 2, 3, { "76 {13: 3, 57: false}" } },
        { "browse while tempo nudge is held", { 10 }, {}, true, 2, -2, { "8 {10: -2, 17: true}" } },
        { "gain B", {}, {}, true, 6, -1, { "14 {2: 1, 13: -1, 82: true}" } },
        { "loop size with the other side's shift", { 27 }, {}, true, 1, 2, { "66 {2: 0, 13: 2, 57: true}" } },
        { "jump with the slicer held", { 83 }, {}, true, 3, 1, { "65 {13: 1, 2: 1, 59: true}" } },
        { "jump with shift zooms", { 35 }, {}, true, 0, -1, { "42 {13: -1, 2: 0}" } },
        { "brightness encoder without its modifier", {}, {}, true, 7, 1, {} },
    };
    for (const auto& c : cases) {
        FourDeckMappingFixture f;
        for (uint32_t button : c.held)
            f.press(button);
        // These come after the modifiers and before the drain, so their positions are remembered
        // while their own commands are discarded.
        for (const auto& [index, value] : c.before)
            f.mapping.onAnalog(index, value);
        f.sent();
        // The table keeps both kinds of value in one float; encoder steps are whole numbers, so
        // the cast loses nothing.
        if (c.encoder)
            f.mapping.onEncoder(c.index, static_cast<int>(c.value));
        else
            f.mapping.onAnalog(c.index, c.value);
        EXPECT_EQ(f.sent(), c.expected) << c.name;
    }
}

TEST(BellacMappingTest, SecondEffectKnobUsesTheSelectedSlot)
{
    FourDeckMappingFixture f;
    // Analog 31 belongs to slot 2 of deck A. It is moved before that slot is selected, so its
    // position has to be remembered for the command below.
    f.mapping.onAnalog(31, 0.9f);
    f.published.setSelectedFxSlot(0, 2);
    f.sent();
    f.mapping.onAnalog(28, 0.3f);
    // Moving the second knob sends the pair: 0.9 from the selected slot's own knob and 0.3 from
    // the one just moved.
    EXPECT_EQ(f.sent(), Lines { "85 {2: 0, 77: 2, 70: 0.9, 71: 0.3, 82: true, 86: false}" });
}

TEST(BellacMappingTest, BrightnessEncodersActOnlyWithTheirModifier)
{
    FourDeckMappingFixture f;
    // Turned before button 55 is held, so it leaves no trace: four turns, three calls.
    f.mapping.onEncoder(8, -1);
    f.press(55);
    f.mapping.onEncoder(7, 1);
    f.mapping.onEncoder(7, -2);
    f.mapping.onEncoder(8, 3);
    EXPECT_EQ(f.output.calls, (Lines { "min -5", "min -10", "max -5" }));
    // Brightness goes to the output directly and puts nothing on the bridge.
    EXPECT_TRUE(f.sent().empty());
}

TEST(BellacMappingTest, FxSlotButtonsToggleOrHoldWithShift)
{
    FourDeckMappingFixture f;
    // Analog 29 is the knob of slot 0 and 28 the shared second knob. Switching a slot sends their
    // positions right after the on or off command, so the effect starts where the knobs stand.
    f.mapping.onAnalog(29, 0.6f);
    f.mapping.onAnalog(28, 0.2f);
    f.sent();
    f.press(78);
    EXPECT_EQ(
        f.sent(), (Lines { "85 {2: 0, 77: 0, 74: true}", "85 {2: 0, 77: 0, 70: 0.6, 71: 0.2, 82: true, 86: false}" }));
    f.release(78);
    // Without shift a press toggles the slot, so the release has nothing to do.
    EXPECT_TRUE(f.sent().empty());

    // With shift the slot is on only while held: off again on release.
    f.press(27);
    f.sent();
    f.press(57);
    EXPECT_EQ(
        f.sent(), (Lines { "85 {2: 1, 77: 1, 74: true}", "85 {2: 1, 77: 1, 70: 0, 71: 0, 82: true, 86: false}" }));
    f.published.setFxSlotOn(1, 1, true); // the session switched it on meanwhile
    // Shift goes first on purpose: the slot must still switch off when its button is released, so
    // the mode is fixed at the press and not looked up again.
    f.release(27);
    f.sent();
    f.release(57);
    EXPECT_EQ(
        f.sent(), (Lines { "85 {2: 1, 77: 1, 74: false}", "85 {2: 1, 77: 1, 70: 0, 71: 0, 82: true, 86: false}" }));
}

TEST(BellacMappingTest, SyncEntersAndLeavesBeatGridEditing)
{
    // A plain press is the bridge's sync; its release sends nothing.
    {
        FourDeckMappingFixture f;
        f.press(34);
        f.release(34);
        EXPECT_EQ(f.sent(), Lines { "35 {106: 0, 2: 0}" });
    }
    // Shift + sync enters; a quick release leaves editing on.
    {
        FourDeckMappingFixture f;
        f.press(35);
        f.sent();
        f.press(34);
        EXPECT_EQ(f.sent(), Lines { "158 {2: 0}" });
        setGridEditing(f.published, 0, true);
        // Lets the mapping notice that editing is on. The hold time is measured from this point
        // and not from the press, so the clock moves on afterwards.
        f.mapping.updateFromControlState();
        // 0.2 s is below the 0.4 s limit, so this release counts as part of entering and sends
        // nothing.
        f.now += 0.2;
        f.release(34);
        EXPECT_TRUE(f.sent().empty());
    }
    // Held for more than 0.4 s once editing shows: the release leaves again.
    {
        FourDeckMappingFixture f;
        f.press(27);
        f.sent();
        f.press(26);
        setGridEditing(f.published, 1, true);
        f.mapping.updateFromControlState();
        f.now += 0.5;
        f.release(26);
        // The queue was not drained after the press, so the first command is the one that entered
        // editing and the second, sent 0.5 s later by the release, leaves it. Both have the same
        // form.
        EXPECT_EQ(f.sent(), (Lines { "158 {2: 1}", "158 {2: 1}" }));
    }
}

TEST(BellacMappingTest, LoopButtonsLogEachPressAndRelease)
{
    testing_support::LogCapture log;
    FourDeckMappingFixture f;
    f.press(43);
    f.release(43);
    f.press(18);
    // Button 43 sends one command when pressed and another when released. Button 18 is still held
    // at this point and so adds just its press.
    EXPECT_EQ(f.sent(), (Lines { "46 {2: 0, 57: false}", "47 {2: 0, 57: false}", "44 {2: 1, 57: false}" }));
    // The logged values are the deck, the loop button's number on that deck and whether it is
    // pressed: button 43 is number 1 of deck A, button 18 number 0 of deck B.
    EXPECT_EQ(log.count("OnLoopBtnEvent(0, 1, TRUE)"), 1);
    EXPECT_EQ(log.count("OnLoopBtnEvent(0, 1, FALSE)"), 1);
    EXPECT_EQ(log.count("OnLoopBtnEvent(1, 0, TRUE)"), 1);
}

} // namespace
