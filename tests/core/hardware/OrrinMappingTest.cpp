/*
 * Button, knob and encoder input is given to the two-deck mapping, and the commands it queues are
 * compared as text of the form "id {key: value}". Modifiers are ordinary buttons held beforehand;
 * pressing them can queue commands too, so sent() is called to throw those away before the step
 * under test. The mapping works on its own copy of the session state, so a change to the published
 * state counts after a refresh or update. Brightness changes go to the output instead of the
 * bridge.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MappingTestSupport.h"
#include "core/hardware/OrrinMapping.h"
#include "core/hardware/OutputAdapter.h"
#include "vekit/base/UIMessage.h"

namespace {

using hardware_test::BrightnessOutput;
using hardware_test::commandText;

// With no filter history, past the features announcement.
struct MappingFixture : hardware_test::MappingFixture<OrrinMapping, BrightnessOutput> {
    // The filter history belongs to the class, not to one mapping, so it would carry over from an
    // earlier test and change the encoder step. The base has already built the mapping, so sent()
    // can discard the announcement.
    MappingFixture()
        : hardware_test::MappingFixture<OrrinMapping, BrightnessOutput>(50.0)
    {
        OrrinMapping::resetFilterHistory();
        sent();
    }
};

TEST(OrrinMappingTest, ButtonsAndTheirModifiers)
{
    // Key 2 carries the deck, 0 for A and 1 for B. Deck A's pads count down from button 23, so
    // button 20 is pad index 3. An FX unit button sends three commands, one for each slot index
    // from 0 to 2 in key 77.
    const struct {
        const char* name;
        std::vector<uint32_t> held;
        uint32_t button;
        bool pressed;
        std::vector<std::string> expected;
    } cases[] = {
        { "play", {}, 16, true, { "23 {2: 0}" } },
        { "play with shift toggles keylock", { 19 }, 16, true, { "132 {2: 0, 19: true}" } },
        { "play release", {}, 16, false, {} },
        { "deck B play", {}, 0, true, { "23 {2: 1}" } },
        { "cue press with jog touch", { 8 }, 17, true, { "48 {2: 0, 58: true, 57: false}" } },
        { "cue release with shift", { 19 }, 17, false, { "49 {2: 0, 58: false, 57: true}" } },
        { "pad with shift", { 19 }, 23, true, { "169 {2: 0, 57: true, 39: 0}" } },
        { "pad with shift and sync", { 19, 18 }, 22, true, { "169 {2: 0, 57: false, 39: 1}" } },
        { "pad release", {}, 20, false, { "170 {2: 0, 57: false, 39: 3}" } },
        { "FX unit", {}, 44, true,
            { "88 {2: 0, 77: 0, 82: true, 74: false}", "88 {2: 0, 77: 1, 82: true, 74: false}",
                "88 {2: 0, 77: 2, 82: true, 74: false}" } },
        { "FX unit with shift", { 3 }, 34, true,
            { "88 {2: 1, 77: 0, 82: true, 74: true}", "88 {2: 1, 77: 1, 82: true, 74: true}",
                "88 {2: 1, 77: 2, 82: true, 74: true}" } },
        { "load with the other deck's shift duplicates", { 3 }, 27, true, { "78 {2: 0}" } },
        { "browse back", {}, 50, true, { "75 {57: false}" } },
    };
    for (const auto& c : cases) {
        MappingFixture f;
        for (uint32_t button : c.held)
            f.press(button);
        // Holding 19 and then 18, for example, queues a beat-grid command of its own, which would
        // otherwise appear in the result.
        f.sent();
        // Release rows send a release without a press before it; the handler still runs.
        f.mapping.onButton(c.button, c.pressed);
        EXPECT_EQ(f.sent(), c.expected) << c.name;
    }
}

TEST(OrrinMappingTest, FxSlotButtonsToggleOrHoldWithShift)
{
    MappingFixture f;
    f.press(47);
    EXPECT_EQ(f.sent(),
        (std::vector<std::string> {
            "85 {2: 0, 77: 0, 74: true}", "85 {2: 0, 77: 0, 70: 0, 71: 0, 82: true, 86: false}" }));
    // Without shift the press has already toggled the slot, so letting go sends nothing.
    f.release(47);
    EXPECT_TRUE(f.sent().empty());

    f.press(19);
    f.sent();
    f.press(46);
    // With shift held the slot is on just while the button is down, so the release sends the pair
    // again with key 74 false.
    f.release(46);
    EXPECT_EQ(f.sent(),
        (std::vector<std::string> { "85 {2: 0, 77: 1, 74: true}", "85 {2: 0, 77: 1, 70: 0, 71: 0, 82: true, 86: false}",
            "85 {2: 0, 77: 1, 74: false}", "85 {2: 0, 77: 1, 70: 0, 71: 0, 82: true, 86: false}" }));
}

TEST(OrrinMappingTest, KnobsSendTheirCommands)
{
    MappingFixture f;
    f.mapping.onAnalog(0, 0.25f); // crossfader
    // Discards the crossfader's own command.
    f.sent();
    f.mapping.onAnalog(9, 0.75f); // deck A dry/wet with no slot selected
    EXPECT_EQ(f.sent(), (std::vector<std::string> { "85 {2: 0, 77: -1, 70: 0.25, 71: 0.75, 82: true, 86: false}" }));
    f.mapping.onAnalog(17, 0.1f);
    f.mapping.onAnalog(18, 0.2f);
    f.sent();
    // The command carries the whole group: 0.3 from this knob in key 70, with the stored 0.1 and
    // 0.2 of knobs 17 and 18 in keys 71 and 72.
    f.mapping.onAnalog(19, 0.3f);
    EXPECT_EQ(f.sent(), (std::vector<std::string> { "85 {2: 0, 77: 3, 70: 0.3, 71: 0.1, 72: 0.2, 82: true}" }));
}

TEST(OrrinMappingTest, ShiftSyncEntersBeatGridEditingAndALongHoldLeavesIt)
{
    MappingFixture f;
    f.press(19);
    f.sent();
    f.press(18);
    EXPECT_EQ(f.sent(), (std::vector<std::string> { "158 {2: 0}" }));
    // The session now mirrors the editing.
    zo::vekit::UIMessage message(211);
    message.setInt("deckid", 0);
    message.setInt("ivalue", 1);
    f.published.handleUIMessage(message);
    // Without this the mapping would still hold the state from before editing began when button 18
    // is released.
    f.mapping.refreshControlState();
    f.now += 0.2;
    f.release(18);
    EXPECT_TRUE(f.sent().empty()); // a quick tap stays in editing
    f.press(18);
    // Held from 50.2 to 50.7 s, against 0.2 s for the tap above.
    f.now += 0.5;
    f.release(18);
    // The press and the release are read together, so the test fixes the total of two commands and
    // not which event sent which.
    EXPECT_EQ(f.sent(), (std::vector<std::string> { "158 {2: 0}", "158 {2: 0}" }));
}

TEST(OrrinMappingTest, FilterEncoderStepsAndTheBrightnessChord)
{
    MappingFixture f;
    f.mapping.onEncoder(5, 2); // after a long rest: 0.00625 per step
    // The turn is queued and added to the state at the update, so a value published after the turn
    // still counts: 0.5 + 2 x 0.00625 = 0.5125.
    f.published.setFilterValue(0, 0.5f);
    f.mapping.updateFromControlState();
    auto sent = f.sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], "85 {2: 0, 77: 4, 70: 0.5125, 82: true}");

    // While both buttons are down, encoders 5 and 6 change the minimum and maximum brightness
    // instead of the filters.
    f.press(24);
    f.press(25);
    f.sent();
    f.mapping.onEncoder(5, 1);
    f.mapping.onEncoder(6, -1);
    // A filter step queued by mistake would turn into commands here, so the update is needed
    // before checking that nothing was sent.
    f.mapping.updateFromControlState();
    EXPECT_TRUE(f.sent().empty());
    EXPECT_EQ(f.output.calls, (std::vector<std::string> { "min -5", "max -10" }));
}

TEST(OrrinMappingTest, BrowseNeverSendsTheNudgeForm)
{
    MappingFixture f;
    f.press(3);
    f.sent();
    // The signed step goes into key 13 as it is, and the held shift button sets key 57.
    f.mapping.onEncoder(2, -3);
    EXPECT_EQ(f.sent(), (std::vector<std::string> { "76 {13: -3, 57: true}" }));
}

} // namespace
