/*
 * Checks the slicer, which cuts a playing loop into eight cells and plays the span that fingers
 * and hardware buttons cover. The first cases feed the pure planning functions with made-up cells.
 * The others drive a real deck by commands: a loop must play before the freeze button opens the
 * slicer (touch mode 9), pads then start, widen and release a slice, and the results are read from
 * the player and from the messages sent to the screen. Reading messages also empties them, so a
 * later read shows just what came since.
 */
#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "DirectDeck.h"
#include "core/audio/engine/BeatClock.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/decks/DeckColdCues.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/decks/DeckSettings.h"
#include "core/session_manager/decks/SlicePlan.h"
#include "vekit/base/CommandKeys.h"
#include "vekit/base/SettingsMgr.h"

namespace deck_slicer_test {

using namespace session_test;
using deck_test::DirectDeck;
using zo::kesk::DeckController;
using zo::kesk::DeckPlayer;
using zo::kesk::SessionMgr;
using zo::kesk::SliceCell;
using zo::kesk::SliceTouch;

constexpr uint32_t kHotCueButtons = 1u << 4;
constexpr uint32_t kEightButtons = 1u << 5;

// Eight cells of 100 time units from 1000; the hardware grid of four
// buttons covers two cells each.
struct Grids {
    // Both grids span 1000 to 1800: screen cell 2 is 1200 to 1300, and four-button cell 1 is 1200
    // to 1400, which covers screen columns 2 and 3.
    Grids()
    {
        for (size_t i = 0; i < 8; ++i) {
            screen[i] = SliceCell { 1000 + 100 * static_cast<int64_t>(i), 1100 + 100 * static_cast<int64_t>(i), true };
            if (i < 4)
                four[i]
                    = SliceCell { 1000 + 200 * static_cast<int64_t>(i), 1200 + 200 * static_cast<int64_t>(i), true };
        }
    }
    // Gives a time well inside the column, so that a touch there cannot fall on the border of two
    // cells. Column 2 gives 1300 / 2 + 1200 / 2 = 1250.
    int64_t middle(int column) const
    {
        const SliceCell& c = screen[static_cast<size_t>(column)];
        return c.end / 2 + c.start / 2;
    }
    std::array<SliceCell, 8> screen {};
    std::array<SliceCell, 8> four {};
};

TEST(SlicePlanTest, FingersAndButtonsPlayTheSpanTheyCoverInScreenColumns)
{
    const Grids g;
    struct Case {
        const char* name;
        std::vector<SliceTouch> touches;
        std::vector<int> buttons;
        bool fourButtons;
        bool hardwareSlicing;
        int64_t start, end;
        int startColumn, endColumn, columns, row;
    };
    // The span runs from the start of the leftmost covered cell to the end of the rightmost. In
    // the finger and button case, the finger covers 1100 to 1200 and button 3 of four covers 1600
    // to 1800, which makes 1100 to 1800 or screen columns 1 to 7. Pads 1 and 2 alone also reach
    // over four screen columns, yet columns is 2 there because it counts the hardware cells.
    const Case cases[] = {
        { "two fingers", { { 5, g.middle(2), 1, false }, { 6, g.middle(5), 2, false } }, {}, false, false, 1200, 1600,
            2, 5, 4, 1 },
        { "finger with touch id 0 counts for nothing", { { 0, g.middle(7), 2, false }, { 6, g.middle(3), 1, false } },
            {}, false, false, 1300, 1400, 3, 3, 1, 2 },
        { "four-button pads 1 and 2", {}, { 1, 2 }, true, true, 1200, 1600, 2, 5, 2, 0 },
        { "eight buttons", {}, { 3, 6 }, false, true, 1300, 1700, 3, 6, 4, 0 },
        { "finger and button", { { 5, g.middle(1), 2, false } }, { 3 }, true, false, 1100, 1800, 1, 7, 7, 2 },
        { "buttons start it: row 0", { { 5, g.middle(1), 2, false } }, { 3 }, true, true, 1100, 1800, 1, 7, 7, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<bool, 8> held {};
        for (int b : c.buttons)
            held[static_cast<size_t>(b)] = true;
        zo::kesk::SliceInput input;
        input.touches = c.touches;
        input.buttonsHeld = &held;
        input.screen = &g.screen;
        // With eight buttons the hardware cells are the screen cells, so button 3 is column 3;
        // with four, button 3 covers columns 6 and 7.
        input.hardware = c.fourButtons ? &g.four : &g.screen;
        input.fourButtons = c.fourButtons;
        // This flag decides the row when a finger and a button are both down: the last two cases
        // differ in nothing else, and the row goes from the finger's 2 to 0.
        input.hardwareSlicing = c.hardwareSlicing;
        const zo::kesk::SlicePlan plan = zo::kesk::planSlices(input);
        EXPECT_EQ(plan.start, c.start);
        EXPECT_EQ(plan.end, c.end);
        EXPECT_EQ(plan.startColumn, c.startColumn);
        EXPECT_EQ(plan.endColumn, c.endColumn);
        EXPECT_EQ(plan.columns, c.columns);
        EXPECT_EQ(plan.row, c.row);
    }
}

TEST(SlicePlanTest, AQuantizedSliceStartsOnTheNext1024TickLine)
{
    // Rounding goes up, not to the nearest line: 9300 is just 84 ticks past 9216 but still moves
    // on to 10240. A tick already on a line stays there, and -100 rounds up to 0.
    const std::pair<int64_t, int64_t> cases[] = {
        { 10000, 10240 },
        { 10240, 10240 },
        { 9300, 10240 },
        { 10751, 11264 },
        { 10752, 11264 },
        { 0, 0 },
        { -100, 0 },
    };
    for (const auto& [tick, start] : cases)
        EXPECT_EQ(zo::kesk::quantizedSliceStart(tick), start) << tick;
}

// The slicer's deck: a four-beat loop from beat 4 waits in the loop region.
struct SlicerDeck : DirectDeck {
    // The bits choose the hardware buttons the deck believes it has. At 4096 ticks a beat, the
    // region starts at beat 4 and is four beats long, but it does not play yet.
    explicit SlicerDeck(uint32_t bits = 0)
        : DirectDeck(bits)
    {
        loop(16384, 16384);
    }
    // The order matters: the freeze button opens the slicer only from a playing loop, and without
    // one it freezes the deck in mode 6 instead.
    void enterSlicer()
    {
        send(kCmdBeatLoop); // a loop plays: mode 2
        send(kCmdFreezeToggle);
    }
};

TEST(DeckSlicerTest, TheFreezeButtonInLoopModeDividesTheLoopIntoEightSlices)
{
    {
        SlicerDeck d;
        d.send(kCmdBeatLoop);
        ASSERT_EQ(d.deck()->getTouchMode(), 2);
        const int64_t in = d.player()->GetLoopIn();
        const int64_t length = d.player()->GetLoopLength();
        ASSERT_EQ(length, 16384);
        // Discards the messages collected so far, so the loop range read below must come from the
        // freeze button.
        d.messages(0);
        d.send(kCmdFreezeToggle);
        EXPECT_EQ(d.deck()->getTouchMode(), 9);
        // 16384 ticks over eight cells makes 2048 each, half a beat. The cells hold times, so the
        // tick borders are converted before they are compared.
        for (int i = 0; i < 8; ++i) {
            const auto& cell = d.deck()->coldCues().getScreenColdCue(i);
            EXPECT_EQ(cell.start, d.player()->TicksToTime(in + 2048 * i)) << i;
            EXPECT_EQ(cell.end, cell.start + d.player()->TicksToDuration(2048)) << i;
        }
        const std::vector<UIMessage> ranges = d.messages(kUIMsgLoopRange);
        ASSERT_FALSE(ranges.empty());
        bool twoBeat = false;
        int64_t start = 0;
        EXPECT_TRUE(ranges.back().getBool("twobeat", twoBeat) && twoBeat);
        EXPECT_TRUE(ranges.back().getInt64("start", start));
        EXPECT_EQ(start, d.player()->TicksToTime(in));
    }

    // The latched freeze button's release stays in the loop; the next enters.
    SlicerDeck latched;
    latched.send(kCmdBeatLoop);
    latched.send(kCmdFreezeButtonDown); // not taken in mode 2: only its release counts
    latched.send(kCmdFreezeButtonUp);
    EXPECT_EQ(latched.deck()->getTouchMode(), 9);
}

TEST(DeckSlicerTest, TwoFingersPlayTheSpanAndLiftingTheLastReleasesIt)
{
    SlicerDeck d;
    d.enterSlicer();
    d.messages(0);
    d.send(kCmdSlicerPadDown,
        { { CommandKey::kTouchId, 11 }, { CommandKey::Slicer::kColumn, 2 }, { CommandKey::Slicer::kRow, 0 } });
    d.send(kCmdSlicerPadDown,
        { { CommandKey::kTouchId, 12 }, { CommandKey::Slicer::kColumn, 5 }, { CommandKey::Slicer::kRow, 0 } });
    ASSERT_TRUE(d.player()->IsSlicing());
    // Columns 2 to 5 are four half-beat slices, so the slice lasts two beats, or 8192 ticks.
    EXPECT_EQ(d.slice(), d.columnsInTicks(2, 5));
    const std::vector<UIMessage> plays = d.messages(kUIMsgSlicePlay);
    // One message for each finger: the first starts the slice and the second widens it, so the
    // last one carries the full span.
    ASSERT_EQ(plays.size(), 2u);
    int startColumn = -1;
    int endColumn = -1;
    EXPECT_TRUE(plays.back().getInt("startcol", startColumn));
    EXPECT_TRUE(plays.back().getInt("endcol", endColumn));
    EXPECT_EQ(startColumn, 2);
    EXPECT_EQ(endColumn, 5);

    // Ignored: a column off the grid, a finger the slicer never saw.
    d.send(kCmdSlicerPadDown, { { CommandKey::kTouchId, 13 }, { CommandKey::Slicer::kColumn, 8 } });
    d.send(kCmdSlicerPadUp, { { CommandKey::kTouchId, 99 }, { CommandKey::Slicer::kColumn, 1 } });
    // Still the two real fingers: column 8 is one past the last column and added no touch, and
    // lifting the unknown finger 99 took none away.
    EXPECT_EQ(d.deck()->coldCues().getSliceTouchCount(), 2);
    EXPECT_TRUE(d.messages(kUIMsgSlicePlay).empty()); // the span did not change

    // Lifting finger 11 leaves finger 12 holding the slice, so the release is checked only after
    // both are up.
    d.send(kCmdSlicerPadUp, { { CommandKey::kTouchId, 11 }, { CommandKey::Slicer::kColumn, 2 } });
    d.send(kCmdSlicerPadUp, { { CommandKey::kTouchId, 12 }, { CommandKey::Slicer::kColumn, 5 } });
    EXPECT_FALSE(d.player()->IsSlicing());
    const std::vector<UIMessage> after = d.messages(kUIMsgSlicePlay);
    ASSERT_FALSE(after.empty());
    bool enable = true;
    EXPECT_TRUE(after.back().getBool("enable", enable));
    EXPECT_FALSE(enable);
}

TEST(DeckSlicerTest, AFingerAlreadyDownWhenTheSlicerBeginsPlaysNothingUntilLifted)
{
    SlicerDeck d;
    // Freezing first lets the finger land on the plot before there are any slicer pads, so the
    // slicer finds it already down when it begins.
    d.send(kCmdFreezeToggle); // mode 6
    Command touch(kCmdPlotTouchDown);
    touch.setDeckId(static_cast<int>(d.player()->GetDeckId()));
    touch.setParam(CommandKey::kTouchId, 7);
    touch.setParam(CommandKey::kTrackTime, d.player()->TicksToTime(16384));
    d.deck()->handleCommand(touch, d.settings, d.reply);
    d.send(kCmdBeatLoop); // a four-beat loop in freeze becomes the slicer
    ASSERT_EQ(d.deck()->getTouchMode(), 9);
    d.messages(0);
    // The slicer saw no pad press from finger 7, so neither its move nor its lift may start a
    // slice.
    d.send(kCmdSlicerPadMove, { { CommandKey::kTouchId, 7 }, { CommandKey::Slicer::kColumn, 3 } });
    d.send(kCmdSlicerPadUp, { { CommandKey::kTouchId, 7 }, { CommandKey::Slicer::kColumn, 3 } });
    EXPECT_TRUE(d.messages(kUIMsgSlicePlay).empty());
    // Put down again, the same finger plays.
    d.send(kCmdSlicerPadDown, { { CommandKey::kTouchId, 7 }, { CommandKey::Slicer::kColumn, 3 } });
    EXPECT_EQ(d.messages(kUIMsgSlicePlay).size(), 1u);
    EXPECT_TRUE(d.player()->IsSlicing());
}

TEST(DeckSlicerTest, ANewRowModeWaitsForTheFingersDownAtTheChange)
{
    SlicerDeck d;
    d.enterSlicer();
    d.send(kCmdSlicerPadDown,
        { { CommandKey::kTouchId, 3 }, { CommandKey::Slicer::kColumn, 1 }, { CommandKey::Slicer::kRow, 0 } });
    ASSERT_TRUE(d.player()->IsSlicing());
    // Slot mode 1 belongs to the row mode in force before the change and is the value that must
    // survive while finger 3 stays down.
    ASSERT_EQ(d.player()->GetSliceSlotMode(0), 1);
    d.messages(0);

    // An accepted row mode is answered with a command of the same type that names the deck's
    // position.
    const Command& reply = d.send(kCmdSlicerRowMode, { { CommandKey::Slicer::kRowMode, 1 } });
    EXPECT_EQ(reply.getType(), kCmdSlicerRowMode);
    int position = -1;
    EXPECT_TRUE(reply.getParam(CommandKey::kDeckPosition, position));
    EXPECT_EQ(position, 0);
    // The move to another column gives the slicer a chance to apply the new row mode too early. It
    // takes effect at the first press after the last finger has lifted.
    d.send(kCmdSlicerPadMove,
        { { CommandKey::kTouchId, 3 }, { CommandKey::Slicer::kColumn, 4 }, { CommandKey::Slicer::kRow, 0 } });
    EXPECT_EQ(d.player()->GetSliceSlotMode(0), 1); // still the old mode under the finger
    d.send(kCmdSlicerPadUp, { { CommandKey::kTouchId, 3 }, { CommandKey::Slicer::kColumn, 4 } });
    d.send(kCmdSlicerPadDown,
        { { CommandKey::kTouchId, 4 }, { CommandKey::Slicer::kColumn, 1 }, { CommandKey::Slicer::kRow, 0 } });
    EXPECT_EQ(d.player()->GetSliceSlotMode(0), 7);
    EXPECT_EQ(d.player()->GetSliceSlotMode(1), 16);
    EXPECT_EQ(d.player()->GetSliceSlotMode(2), 9);

    // Outside the table: no slot change and no reply, but the screen hears it.
    d.messages(0);
    // Row mode 3 is refused, which shows as a reply of type 0 and unchanged slots. The message to
    // the screen still carries the 3 as it was sent.
    const Command& refused = d.send(kCmdSlicerRowMode, { { CommandKey::Slicer::kRowMode, 3 } });
    EXPECT_EQ(refused.getType(), 0);
    EXPECT_EQ(d.player()->GetSliceSlotMode(0), 7);
    const std::vector<UIMessage> rows = d.messages(kUIMsgSlicerRowMode);
    ASSERT_EQ(rows.size(), 1u);
    int value = -1;
    EXPECT_TRUE(rows[0].getInt("ivalue", value));
    EXPECT_EQ(value, 3);
}

TEST(DeckSlicerTest, TheSessionStoresTheRowModeOfADeckNamedById)
{
    SlicerDeck d;
    d.enterSlicer();
    Command command(kCmdSlicerRowMode);
    command.setDeckId(static_cast<int>(d.player()->GetDeckId()));
    command.setParam(CommandKey::Slicer::kRowMode, 2);
    // The command goes through the session instead of straight to the deck, because it is the
    // session that writes the setting. Row mode 2 is stored by name, not by number.
    d.session.handleCommand(command);
    EXPECT_EQ(d.session.settings()->getString("ChopGrid Row Mode0", String(""), 0).toStdString(), "Pitch");
}

TEST(DeckSlicerTest, FourHardwareButtonsPlayTwoColumnsEach)
{
    SlicerDeck d(kHotCueButtons);
    d.enterSlicer();
    ASSERT_EQ(d.deck()->getTouchMode(), 9);
    d.messages(0);
    // Each of four buttons covers two of the eight columns: pad 1 takes columns 2 and 3, pad 2
    // takes 4 and 5, so together they play the same span as fingers on columns 2 and 5.
    d.send(kCmdHotCueButtonDown, { { CommandKey::kPad, 1 } });
    d.send(kCmdHotCueButtonDown, { { CommandKey::kPad, 2 } });
    ASSERT_TRUE(d.player()->IsSlicing());
    EXPECT_EQ(d.slice(), d.columnsInTicks(2, 5));
    const std::vector<UIMessage> plays = d.messages(kUIMsgSlicePlay);
    ASSERT_FALSE(plays.empty());
    int startColumn = -1;
    int endColumn = -1;
    EXPECT_TRUE(plays.back().getInt("startcol", startColumn));
    EXPECT_TRUE(plays.back().getInt("endcol", endColumn));
    EXPECT_EQ(startColumn, 2);
    EXPECT_EQ(endColumn, 5);
    d.send(kCmdHotCueButtonDown, { { CommandKey::kPad, 9 } }); // no such button
    // In the slicer this command acts as the button's release, and the slice ends once both held
    // pads have had theirs.
    d.send(kCmdDeleteHotCue, { { CommandKey::kPad, 1 } });
    d.send(kCmdDeleteHotCue, { { CommandKey::kPad, 2 } });
    EXPECT_FALSE(d.player()->IsSlicing());
}

TEST(DeckSlicerTest, ResizingInTheSlicerKeepsTheLoopBetweenOneAndEightBeats)
{
    struct Case {
        int64_t length; // ticks
        int steps; // 99: key 13 absent
        int64_t after;
    };
    // The limits are tested against the length before the step. 32768 is exactly eight beats, so
    // it may still double to 65536, while 32972 is over the limit and stays as it is in both
    // directions. 4014 is under one beat and is not halved. A step of 0 halves as a missing one
    // does: 8192 becomes 4096.
    for (const Case& c : { Case { 32972, 1, 32972 }, Case { 32768, 1, 65536 }, Case { 4014, -1, 4014 },
             Case { 4014, 0, 4014 }, Case { 8192, 0, 4096 }, Case { 32972, 0, 32972 }, Case { 32768, 99, 16384 } }) {
        SCOPED_TRACE(testing::Message() << c.length << " by " << c.steps);
        SlicerDeck d;
        d.loop(16384, c.length);
        Command pressed(kCmdBeatLoop);
        pressed.setParam(CommandKey::Loop::kButtonDown, true);
        d.send(pressed);
        ASSERT_TRUE(d.player()->IsLoopActive());
        // The length is set again once the loop plays, so the slicer opens on exactly c.length
        // whatever the loop button made of the region.
        d.loop(16384, c.length);
        d.send(kCmdFreezeToggle);
        ASSERT_EQ(d.deck()->getTouchMode(), 9);
        if (c.steps == 99)
            d.send(kCmdLoopSizeStep);
        else
            d.send(kCmdLoopSizeStep, { { CommandKey::kSteps, c.steps } });
        EXPECT_EQ(d.player()->GetLoopLength(), c.after);
        EXPECT_EQ(d.deck()->getTouchMode(), 9);
    }
}

TEST(DeckSlicerTest, LeavingTheSlicer)
{
    {
        SCOPED_TRACE("157 keeps the loop playing");
        SlicerDeck d;
        // Each block builds its own deck, since every exit leaves a different touch mode behind.
        d.enterSlicer();
        d.send(kCmdFreezeToggle);
        EXPECT_EQ(d.deck()->getTouchMode(), 2);
        EXPECT_TRUE(d.player()->IsLoopActive());
    }
    {
        SCOPED_TRACE("the loop button ends the loop");
        SlicerDeck d;
        d.enterSlicer();
        d.send(kCmdBeatLoop);
        EXPECT_EQ(d.deck()->getTouchMode(), 1);
        EXPECT_FALSE(d.player()->IsLoopActive());
    }
    {
        SCOPED_TRACE("a released hardware loop button without Drift stays");
        SlicerDeck d;
        d.enterSlicer();
        // The button state is sent explicitly as up. The same command without that parameter
        // counts as a press and would end the loop, as in the block above.
        Command released(kCmdBeatLoop);
        released.setParam(CommandKey::Loop::kButtonDown, false);
        d.send(released);
        EXPECT_EQ(d.deck()->getTouchMode(), 9);
    }
    {
        SCOPED_TRACE("a stripe touch on a stopped deck freezes it");
        SlicerDeck d;
        d.enterSlicer();
        // The touch does three things at once: it ends the loop, freezes the deck in mode 6 and
        // moves the view to the touched time.
        Command stripe(kCmdStripeTouchDown);
        stripe.setParam(CommandKey::kTrackTime, int64_t { 2000000 });
        d.send(stripe);
        EXPECT_EQ(d.deck()->getTouchMode(), 6);
        EXPECT_FALSE(d.player()->IsLoopActive());
        EXPECT_EQ(d.deck()->getViewPosition(), 2000000);
    }
}

} // namespace deck_slicer_test
