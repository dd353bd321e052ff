/*
 * Tests the session's control state record through its setters, its getters and the UI messages it
 * mirrors. Messages are built with a numeric id and named fields, passed to handleUIMessage, and
 * judged by what the getters then report. Pad colours and blinks are derived values, so those
 * tests first set up the mode, range, position or time they depend on. Tests that involve time
 * replace the process-wide time source through FixedClock and move g_now by hand. The last test
 * covers RangeValue, alone and stored in the record.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/session/ControlState.h"
#include "core/session/RangeValue.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/base/UIMessage.h"

namespace {

using zo::vekit::UIMessage;

// Turns the getter's output parameter into a return value, so the eight types can be compared in
// one expectation.
std::vector<int> hotCueTypes(const ControlState& state, unsigned deck)
{
    std::vector<int> types;
    state.getHotCueTypes(deck, types);
    return types;
}

// Global because the time source is a plain function pointer: fixedNow cannot capture anything, so
// tests change the time through this variable.
double g_now = 0.0;
double fixedNow()
{
    return g_now;
}

// Holds the wall clock at g_now while it lives.
struct FixedClock {
    explicit FixedClock(double now)
    {
        g_now = now;
        zo::vekit::setCurrentTimeSource(&fixedNow);
    }
    // Runs on every way out of a test, failed ASSERTs included, so later tests do not run on this
    // test's time.
    ~FixedClock() { zo::vekit::setCurrentTimeSource(nullptr); }
};

TEST(ControlStateTest, FreshRecordHasNoSlotUnityGainAndBluePads)
{
    const ControlState state;
    for (unsigned deck = 0; deck < 2; ++deck) {
        EXPECT_EQ(state.getSelectedFxSlot(deck), -1);
        EXPECT_EQ(state.getTrackGain(deck), 1.0f);
        EXPECT_EQ(hotCueTypes(state, deck), std::vector<int>(8, 0));
        // A RangeValue on its own starts at -1, as the last test shows; the one inside a fresh
        // record reads 0.
        EXPECT_EQ(state.getBpmRange(deck).getValue(), 0.0);
        for (unsigned pad = 0; pad < 8; ++pad) {
            const auto colour = state.getHotCueColour(deck, pad);
            EXPECT_EQ(colour.blue, 1.0f);
            EXPECT_EQ(colour.brightness, 1.0f);
        }
    }
}

TEST(ControlStateTest, DeckAboveOneAndSlotAboveFourChangeNothingAndReadDefaults)
{
    ControlState state;
    // The values written differ from the fresh defaults, so a write that landed on a valid deck or
    // slot would show in the loop below.
    state.setPlaying(2, true);
    state.setTrackGain(2, 3.0f);
    state.setFilterValue(2, 0.7f);
    state.setFxSlotOn(0, 5, true);
    state.setFxSlotValue(0, 5, 0.9f);
    state.setHotCueTypes(2, { 1, 1 });
    state.setMixerFxMode(7, true);

    // Nothing of the valid decks moved.
    const ControlState fresh;
    for (unsigned deck = 0; deck < 2; ++deck) {
        EXPECT_FALSE(state.isPlaying(deck));
        EXPECT_EQ(state.getTrackGain(deck), fresh.getTrackGain(deck));
        EXPECT_EQ(state.getFilterValue(deck), 0.0f);
        for (unsigned slot = 0; slot < 5; ++slot) {
            EXPECT_FALSE(state.isFxSlotOn(deck, slot));
            EXPECT_EQ(state.getFxSlotValue(deck, slot), 0.0f);
        }
    }

    // The checked getters' defaults for a deck above 1 (and slot above 4).
    EXPECT_FALSE(state.isTrackCued(2));
    EXPECT_FALSE(state.isFxSlotOn(2, 0));
    EXPECT_FALSE(state.isFxSlotOn(0, 5));
    EXPECT_EQ(state.getSyncState(2), 0);
    EXPECT_FALSE(state.isPlaying(2));
    EXPECT_FALSE(state.isAudible(2));
    EXPECT_FALSE(state.isKeylockOn(2));
    EXPECT_FALSE(state.isFreezeMode(2));
    EXPECT_FALSE(state.isFxPanelOpen(2));
    EXPECT_FALSE(state.isDriftModeOn(2));
    // The out-of-range answer is not always the fresh value: an effect slot that exists starts at
    // 0, one that does not reads -1.
    EXPECT_EQ(state.getFxSlotValue(2, 0), -1.0f);
    EXPECT_EQ(state.getFxSlotValue(0, 5), -1.0f);
    EXPECT_EQ(state.getSubBeatBlink(2), 0.0f);
    // NaN is unequal to everything, itself included, so EXPECT_EQ could not check this default.
    EXPECT_TRUE(std::isnan(state.getFilterValue(2)));
    EXPECT_EQ(state.getTrackGain(2), 0.0f);
    EXPECT_FALSE(state.isMixerFxMode(7));
    EXPECT_EQ(state.getDeckLevel(2), 0.0f);
    // Filled beforehand to show that an invalid deck leaves the caller's vector as it was, neither
    // cleared nor resized.
    std::vector<int> untouched { 42 };
    state.getHotCueTypes(2, untouched);
    EXPECT_EQ(untouched, std::vector<int> { 42 });
    // The formerly unchecked getters stay inside the record too.
    EXPECT_EQ(state.getSelectedFxSlot(5), -1);
    EXPECT_FALSE(state.hasFxSnapshot(1000));
    EXPECT_EQ(state.getLoopLength(3), 0.0f);
    EXPECT_EQ(state.getHotCueColour(2, 0).brightness, 0.0f);
}

TEST(ControlStateTest, HotCueTypesFillFromTheFrontAndRefuseMoreThanEight)
{
    struct Case {
        std::vector<int> input;
        std::vector<int> expected;
    };
    // Pads without an entry become -1: three entries set pads 0 to 2 and blank the other five, and
    // an empty list blanks all eight. Nine entries are refused, which leaves the fresh zeros.
    const Case cases[] = {
        { { 0, 1, 5 }, { 0, 1, 5, -1, -1, -1, -1, -1 } },
        { { 1, 1, 1, 1, 1, 1, 1, 1, 1 }, std::vector<int>(8, 0) }, // ignored as a whole
        { {}, std::vector<int>(8, -1) },
    };
    for (const Case& c : cases) {
        ControlState state;
        state.setHotCueTypes(1, c.input);
        EXPECT_EQ(hotCueTypes(state, 1), c.expected) << c.input.size() << " entries";
        // The types went to deck 1, so deck 0 must still hold its fresh ones.
        EXPECT_EQ(hotCueTypes(state, 0), std::vector<int>(8, 0));
    }
}

TEST(ControlStateTest, LoopLengthMessageMirrorsTheDeckAndAlwaysRestartsTheBlink)
{
    FixedClock clock(100.0);
    ControlState state;
    UIMessage loop(23);
    loop.setInt("DeckUIPos", 1);
    loop.setFloat("fvalue", 8.0f);
    state.handleUIMessage(loop);
    EXPECT_EQ(state.getLoopLength(1), 8.0f);
    EXPECT_EQ(state.getLoopChangeTime(), 100.0);

    g_now = 200.0;
    // Deck 3 does not exist, so both loop lengths stay, yet the change time moves from 100 to 200.
    // That time belongs to the whole record, not to a deck.
    UIMessage farDeck(23);
    farDeck.setInt("DeckUIPos", 3);
    farDeck.setFloat("fvalue", 2.0f);
    state.handleUIMessage(farDeck);
    EXPECT_EQ(state.getLoopLength(0), 0.0f);
    EXPECT_EQ(state.getLoopLength(1), 8.0f);
    EXPECT_EQ(state.getLoopChangeTime(), 200.0);

    // Without a deck the message addresses deck 0; without a value, 0 beats.
    state.handleUIMessage(UIMessage(23));
    EXPECT_EQ(state.getLoopLength(0), 0.0f);
}

TEST(ControlStateTest, HotCueInfoNeedsAPadAndKeepsWhatIsMissing)
{
    ControlState state;
    UIMessage full(208);
    full.setInt("DeckUIPos", 1);
    full.setInt("hotcuenum", 2);
    full.setInt64("start", 100);
    full.setInt64("end", 200);
    state.handleUIMessage(full);

    // Only the start is sent, so the range goes from [100, 200) to [150, 200). The end of 200 has
    // to survive from the first message for the checks below to hold.
    UIMessage startOnly(208);
    startOnly.setInt("DeckUIPos", 1);
    startOnly.setInt("hotcuenum", 2);
    startOnly.setInt64("start", 150);
    state.handleUIMessage(startOnly);

    // Pad 8, no pad and deck 2 change nothing.
    for (int variant = 0; variant < 3; ++variant) {
        UIMessage bad(208);
        bad.setInt("DeckUIPos", variant == 2 ? 2 : 1);
        if (variant == 0)
            bad.setInt("hotcuenum", 8);
        if (variant == 2)
            bad.setInt("hotcuenum", 2);
        // Had one of these been accepted for pad 2 of deck 1, its range would be [0, 1) and the
        // pad would be dim at 150 and 199.
        bad.setInt64("start", 0);
        bad.setInt64("end", 1);
        state.handleUIMessage(bad);
    }

    // Slicer mode shows the pad's range: bright inside [150, 200).
    UIMessage slicer(215);
    slicer.setInt("DeckUIPos", 1);
    slicer.setInt("ivalue", 9);
    state.handleUIMessage(slicer);
    // The four positions sit on either side of both ends: 149 is dim, 150 and 199 are bright, and
    // 200 is dim again because the end is exclusive.
    state.setPosition(1, 149, 0, 0);
    EXPECT_FLOAT_EQ(state.getHotCueColour(1, 2).brightness, 0.2f);
    state.setPosition(1, 150, 0, 0);
    EXPECT_FLOAT_EQ(state.getHotCueColour(1, 2).brightness, 1.0f);
    state.setPosition(1, 199, 0, 0);
    EXPECT_FLOAT_EQ(state.getHotCueColour(1, 2).brightness, 1.0f);
    state.setPosition(1, 200, 0, 0);
    EXPECT_FLOAT_EQ(state.getHotCueColour(1, 2).brightness, 0.2f);
}

TEST(ControlStateTest, GridEditMessagesMirrorIvalueForDecksZeroAndOne)
{
    ControlState state;
    // The grid messages name their deck in "deckid", unlike the loop, cue and mode messages, which
    // use "DeckUIPos".
    UIMessage flag(211);
    flag.setInt("deckid", 1);
    flag.setInt("ivalue", 1);
    state.handleUIMessage(flag);
    UIMessage value(213);
    value.setInt("deckid", 1);
    value.setInt("ivalue", 2);
    state.handleUIMessage(value);
    EXPECT_TRUE(state.getMirroredFlag(1));
    EXPECT_EQ(state.getMirroredValue(1), 2);
    EXPECT_FALSE(state.getMirroredFlag(0));

    // An unknown deck is dropped rather than redirected, so the 7 may appear on neither deck.
    UIMessage other(213);
    other.setInt("deckid", 5);
    other.setInt("ivalue", 7);
    state.handleUIMessage(other);
    EXPECT_EQ(state.getMirroredValue(0), 0);
    EXPECT_EQ(state.getMirroredValue(1), 2);

    UIMessage leave(211);
    leave.setInt("deckid", 1);
    state.handleUIMessage(leave); // "ivalue" absent reads 0
    EXPECT_FALSE(state.getMirroredFlag(1));
}

TEST(ControlStateTest, TouchModeMessageSetsThePadMode)
{
    // Pairs of touch mode and expected pad mode: 6 to 8 share pad mode 1, 9 gives 2 and 10 gives
    // 3. The other values tried, 0 and 12, fall back to 0.
    const std::pair<int, int> cases[] = { { 6, 1 }, { 7, 1 }, { 8, 1 }, { 9, 2 }, { 10, 3 }, { 12, 0 }, { 0, 0 } };
    for (const auto& [touchMode, padMode] : cases) {
        ControlState state;
        state.handleUIMessage(UIMessage(215)); // deck 0, ivalue 0
        UIMessage message(215);
        message.setInt("DeckUIPos", 0);
        message.setInt("ivalue", touchMode);
        state.handleUIMessage(message);
        EXPECT_EQ(state.getPadMode(0), padMode) << "touch mode " << touchMode;
    }
    ControlState state;
    UIMessage farDeck(215);
    farDeck.setInt("DeckUIPos", 2);
    // Mode 9 would give pad mode 2, so the zeros below show that deck 2 was ignored.
    farDeck.setInt("ivalue", 9);
    state.handleUIMessage(farDeck);
    EXPECT_EQ(state.getPadMode(0), 0);
    EXPECT_EQ(state.getPadMode(1), 0);
}

TEST(ControlStateTest, PadColours)
{
    ControlState state;
    // Beat-grid edit: the pad of the beat in the bar lights up.
    UIMessage grid(215);
    grid.setInt("DeckUIPos", 0);
    grid.setInt("ivalue", 10);
    state.handleUIMessage(grid);
    // With 9000 as the third argument the lit pad is number 2; pads 0, 1 and 3 show the same cyan
    // at brightness 0.2.
    state.setPosition(0, 0, 9000, 0);
    for (unsigned pad = 0; pad < 4; ++pad) {
        const auto colour = state.getHotCueColour(0, pad);
        EXPECT_EQ(colour.red, 0.0f);
        EXPECT_EQ(colour.green, 1.0f);
        EXPECT_EQ(colour.blue, 1.0f);
        EXPECT_FLOAT_EQ(colour.brightness, pad == 2 ? 1.0f : 0.2f) << pad;
    }
    // The upper four pads stand for no beat here: they are black, though their brightness still
    // reads 0.2 and not 0.
    for (unsigned pad = 4; pad < 8; ++pad) {
        const auto colour = state.getHotCueColour(0, pad);
        EXPECT_EQ(colour.red + colour.green + colour.blue, 0.0f);
        EXPECT_FLOAT_EQ(colour.brightness, 0.2f);
    }
    // A pad past the last on a valid deck reads full brightness, while an invalid deck reads 0, as
    // tested further up.
    EXPECT_EQ(state.getHotCueColour(0, 8).brightness, 1.0f);

    // Hot-cue mode: by type.
    struct Case {
        int type;
        float red, green, blue, brightness;
    };
    // Each row is a type followed by red, green, blue and brightness. Types 2 and 3 share one
    // orange, and values outside 0 to 5 give a black, unlit pad.
    const Case cases[] = {
        { 0, 0, 0, 1, 1 },
        { 1, 0, 1, 0, 1 },
        { 2, 1, 90.0f / 255.0f, 0, 1 },
        { 3, 1, 90.0f / 255.0f, 0, 1 },
        { 4, 1, 1, 0, 1 },
        { 5, 1, 1, 1, 1 },
        { -1, 0, 0, 0, 0 },
        { 6, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        // A new record for each type is still in its initial pad mode, where the type decides the
        // colour. The single entry sets pad 0 only.
        ControlState typed;
        typed.setHotCueTypes(1, { c.type });
        const auto colour = typed.getHotCueColour(1, 0);
        EXPECT_FLOAT_EQ(colour.red, c.red) << c.type;
        EXPECT_FLOAT_EQ(colour.green, c.green) << c.type;
        EXPECT_FLOAT_EQ(colour.blue, c.blue) << c.type;
        EXPECT_FLOAT_EQ(colour.brightness, c.brightness) << c.type;
    }

    // Freeze: cyan, bright inside the pad's range.
    ControlState freeze;
    // Neither this message nor the range below names a deck, so both go to deck 0. Touch mode 6
    // selects pad mode 1.
    UIMessage freezeMode(215);
    freezeMode.setInt("ivalue", 6);
    freeze.handleUIMessage(freezeMode);
    UIMessage range(208);
    range.setInt("hotcuenum", 0);
    range.setInt64("start", 100);
    range.setInt64("end", 200);
    freeze.handleUIMessage(range);
    // Position 100 is the first one inside [100, 200), so the pad must already be bright.
    freeze.setPosition(0, 100, 0, 0);
    const auto lit = freeze.getHotCueColour(0, 0);
    EXPECT_EQ(lit.green, 1.0f);
    EXPECT_EQ(lit.blue, 1.0f);
    EXPECT_EQ(lit.brightness, 1.0f);
}

TEST(ControlStateTest, LoopBlinkIsOnInTheFirstAndThirdQuarterOfEachSecond)
{
    FixedClock clock(50.0);
    ControlState state;
    // The message sets the loop change time to the clock's 50.0, and the blink is counted from
    // there.
    state.handleUIMessage(UIMessage(23));
    // Pairs of seconds since the loop change and expected blink. Exactly 0.25, 0.5 and 0.75 all
    // read off, so the second lit stretch begins just after 0.5. The pattern repeats each second:
    // 3.1 falls where 0.1 does and is on.
    const std::pair<double, float> cases[] = { { 0.0, 1.0f }, { 0.2, 1.0f }, { 0.25, 0.0f }, { 0.5, 0.0f },
        { 0.6, 1.0f }, { 0.75, 0.0f }, { 0.9, 0.0f }, { 3.1, 1.0f } };
    for (const auto& [elapsed, blink] : cases)
        EXPECT_EQ(state.getLoopBlinkAt(50.0 + elapsed), blink) << elapsed;
    // getLoopBlink takes its time from the clock: 50.6 is 0.6 after the change, inside the second
    // lit stretch.
    g_now = 50.6;
    EXPECT_EQ(state.getLoopBlink(), 1.0f);
}

TEST(ControlStateTest, SubBeatBlinkNeedsATrackListAndIsSteadyForASilentDeck)
{
    ControlState state;
    state.setSubBeatBlink(0, 0.0f);
    state.setAudible(0, true);
    EXPECT_EQ(state.getSubBeatBlink(0), 0.0f);
    state.setAudible(1, false);
    EXPECT_EQ(state.getSubBeatBlink(1), 0.0f); // no track list: off, audible or not

    state.setControlFlagA(true);
    EXPECT_EQ(state.getSubBeatBlink(0), 0.0f); // audible: the stored blink
    state.setSubBeatBlink(0, 1.0f);
    EXPECT_EQ(state.getSubBeatBlink(0), 1.0f);
    // A stored 0 proves that the 1 read next comes from the deck being silent and not from the
    // stored blink.
    state.setSubBeatBlink(1, 0.0f);
    EXPECT_EQ(state.getSubBeatBlink(1), 1.0f); // not audible: steady
}

TEST(RangeValueTest, KeepsValuesOutsideItsLimits)
{
    RangeValue range;
    EXPECT_EQ(range.getValue(), -1.0);
    range.setMin(40.0);
    range.setMax(250.0);
    range.setValue(120.0);
    // 260 is above the maximum of 250, so it is dropped, not clamped, and 120 stays. The 39.9
    // below the minimum is treated alike.
    range.setValue(260.0);
    EXPECT_EQ(range.getValue(), 120.0);
    range.setValue(39.9);
    EXPECT_EQ(range.getValue(), 120.0);
    // Both limits count as inside. The answer is a number, 1.0 or 0.0, not a bool.
    EXPECT_EQ(range.contains(40.0), 1.0);
    EXPECT_EQ(range.contains(250.0), 1.0);
    EXPECT_EQ(range.contains(250.5), 0.0);
    range.setFlags(1);
    ControlState state;
    state.setBpmRange(1, range);
    EXPECT_EQ(state.getBpmRange(1).getValue(), 120.0);
    EXPECT_EQ(state.getBpmRange(1).getFlags(), 1);
}

} // namespace
