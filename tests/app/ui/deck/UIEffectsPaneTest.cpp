/*
 * Exercises a pane with three effect selectors, an XY pad and a hold button. The pane also
 * supplies the rows of the selectors' lists and receives their taps, using the table it is handed
 * to find the slot. Choices and touches leave as messages with a slot number, and titles,
 * selection and the pad's marker follow the state that engine messages bring back. Opening,
 * closing and the hint's bounce are animated, so several checks look once at the immediate state
 * and again after run() has moved the test clock on.
 */
#include <gtest/gtest.h>

#include "DeckViewTest.h"
#include "app/ui/browser_cell/UIMediaTableCell.h"
#include "app/ui/browser_cell/UIMediaTableRowInfo.h"
#include "app/ui/deck/UIEffectSelector.h"
#include "app/ui/deck/UIEffectsPane.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UITable.h"
#include "vekit/ui/UIXYPad.h"

using zo::kesk::UIEffectSelector;
using zo::kesk::UIEffectsPane;
using zo::vekit::Size;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

// Places a 472 by 300 pane at the origin, so its top edge is at y = 300 and y grows upwards. The
// helpers imitate the pane's three sources of change: time, the engine and its own buttons.
class UIEffectsPaneTest : public deck_test::DeckViewTest {
protected:
    void SetUp() override
    {
        DeckViewTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_pane = new UIEffectsPane();
        m_root->addChild(m_pane);
        m_pane->setOriginAndSize(UIPoint(0, 0), Size<float>(472, 300));
        m_pane->setClipRect(zo::vekit::UIRect(UIPoint(0, 0), Size<float>(472, 300)));
        ASSERT_EQ(m_pane->selectors().size(), 3u);
        ASSERT_NE(m_pane->xyPad(), nullptr);
        ASSERT_NE(m_pane->holdButton(), nullptr);
    }
    UIEffectSelector* selector(int i) { return m_pane->selectors()[static_cast<size_t>(i)]; }
    // Moves the clock first and then steps the animations, frame by frame. A started frame counts
    // in full: 0.125 seconds is 7.5 frames, so 8 are run, or about 0.133 seconds.
    void run(double seconds)
    {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            m_clock.advance(1.0 / 60);
            m_root->stepAnimations();
        }
    }
    // Builds an engine message from just the keys listed, which lets a test leave one out on
    // purpose and see how the pane copes.
    void engine(int type, std::initializer_list<std::pair<const char*, int>> ints,
        std::initializer_list<std::pair<const char*, bool>> bools = {})
    {
        UIMessage message(static_cast<uint32_t>(type));
        for (const auto& [k, v] : ints) {
            message.setInt(k, v);
        }
        for (const auto& [k, v] : bools) {
            message.setBool(k, v);
        }
        m_pane->handleEngineMessage(message);
    }
    // Imitates a release that has come up from a selector, whose slot travels with it. The hold
    // button belongs to no slot and is sent with -1.
    void release(int id, int slot)
    {
        UIMessage message(kUIMsgButtonReleased);
        message.setInt("id", id);
        message.setInt("fxslot", slot);
        m_pane->handleMessage(message);
    }
    static bool boolOf(const UIMessage& message, const char* key)
    {
        bool value = false;
        EXPECT_TRUE(message.getBool(key, value)) << key;
        return value;
    }
    // Worked out afresh on every call, because the button moves with its selector when that opens
    // or closes.
    UIPoint selectCentre(int i) { return selector(i)->selectButton()->getCenter(); }

    UIEffectsPane* m_pane = nullptr;
};

TEST_F(UIEffectsPaneTest, ListsHoldTheElevenEffectsAsGroupRows)
{
    // The rows are asked for without a table, so the lists share the same content whichever
    // selector they belong to.
    ASSERT_EQ(m_pane->numberOfRows(nullptr), 11);
    const char* titles[] = { "Delay", "Reverb", "Gater", "Flanger", "Razidoriru", "Digital LoFi", "Reverse", "Zurodez",
        "Transpose", "LP Filter", "HP Filter" };
    // Row ids are effect types, not positions: row 0 is type 22. This is the number a tap hands
    // back, so titles and ids must stay in step.
    const int ids[] = { 22, 14, 5, 23, 21, 8, 29, 26, 28, 1, 2 };
    for (int row = 0; row < 11; ++row) {
        // rowInfo, like createCell below, returns an object the caller owns.
        std::unique_ptr<zo::vekit::UITableRowInfo> info(m_pane->rowInfo(nullptr, row));
        auto* media = dynamic_cast<zo::kesk::UIMediaTableRowInfo*>(info.get());
        ASSERT_NE(media, nullptr);
        m_pane->fillRow(nullptr, row, info.get());
        EXPECT_STREQ(media->cellType.c_str(), "MediaTCGroup");
        EXPECT_STREQ(media->title.c_str(), titles[row]);
        EXPECT_EQ(media->rowId, ids[row]);
        EXPECT_EQ(media->shade, row % 2);
        EXPECT_FALSE(media->alternate) << "odd rows must not reveal the delete controls";
    }
    std::unique_ptr<zo::vekit::UITableCell> cell(m_pane->createCell(nullptr));
    auto* media = dynamic_cast<zo::kesk::UIMediaTableCell*>(cell.get());
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->configuration(), 2u);
}

TEST_F(UIEffectsPaneTest, TappingARowChoosesTheEffectAndClosesTheSelector)
{
    selector(1)->setOpen(true);
    selector(1)->setListHidden(false);
    // The table identifies the slot, here 1, and the row id 26 is the effect type. Both appear in
    // the message that follows.
    m_pane->rowTapped(selector(1)->list(), UIPoint(0, 0), 26, 1);
    const auto sent = messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].getType(), static_cast<uint32_t>(kUIMsgFxTypeChosen));
    EXPECT_EQ(intOf(sent[0], "fxslot"), 1);
    EXPECT_EQ(intOf(sent[0], "fxtype"), 26);
    EXPECT_FALSE(selector(1)->isOpen());
    // The selector counts as closed at once, but its list stays visible while the closing
    // animation runs and is hidden when that ends.
    EXPECT_FALSE(selector(1)->list()->isHidden());
    run(0.3);
    EXPECT_TRUE(selector(1)->list()->isHidden());
}

TEST_F(UIEffectsPaneTest, SlotStateTitlesTheSlotAndIgnoresSlotsOutOfRange)
{
    // An absent type and a type outside the list both give "--". The cases run on one selector, so
    // the first "--" has to replace a real title, and "Delay" at the end shows that it recovers.
    struct Case {
        bool withType;
        int type;
        const char* title;
    } cases[] = { { true, 26, "Zurodez" }, { false, 0, "--" }, { true, 18, "--" }, { true, 25, "--" },
        { true, 22, "Delay" } };
    for (const Case& c : cases) {
        UIMessage message(kUIMsgFxSlotState);
        message.setInt("fxslot", 2);
        if (c.withType) {
            message.setInt("fxtype", c.type);
        }
        m_pane->handleEngineMessage(message);
        EXPECT_STREQ(selector(2)->title().c_str(), c.title) << c.type;
    }
    // Valid slots are 0 to 2, so 3 is the first one past the end. The EQ pane's tests use slots 3
    // and 4, which this pane must ignore.
    for (int slot : { 5, -1, 3 }) {
        engine(kUIMsgFxSlotState, { { "fxslot", slot }, { "fxtype", 26 } }, { { "selectfxslot", true } });
        engine(kUIMsgFxSlotLock, { { "fxslot", slot } }, { { "fxlocked", true } });
    }
    EXPECT_EQ(m_pane->selectedSlot(), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(selector(i)->isLocked());
    }
    // Slot 0 has had no state yet, so its title is still empty and not "--". A write that strayed
    // from a bad slot number would show here.
    EXPECT_STREQ(selector(0)->title().c_str(), "");
    // Selecting slot 1 has to light its button and also clear that of slot 0, which was selected
    // from the start.
    engine(kUIMsgFxSlotState, { { "fxslot", 1 } }, { { "selectfxslot", true } });
    EXPECT_EQ(m_pane->selectedSlot(), 1);
    EXPECT_TRUE(selector(1)->selectButton()->isActive());
    EXPECT_FALSE(selector(0)->selectButton()->isActive());
}

TEST_F(UIEffectsPaneTest, LocksNeedChainedEffectsAndUnlockSendsHoldThenDeselect)
{
    // Without chained effects a slot state always clears the lock.
    engine(kUIMsgFxSlotLock, { { "fxslot", 1 } }, { { "fxlocked", true } });
    EXPECT_TRUE(selector(1)->isLocked());
    engine(kUIMsgFxSlotState, { { "fxslot", 1 } }, { { "hold", true } });
    EXPECT_FALSE(selector(1)->isLocked());

    // Support for chained effects is announced by the controller's connection message. From here
    // on, the same hold state that cleared the lock above sets it.
    engine(kUIMsgControllerConnection, {}, { { "contsupportschainedfx", true } });
    EXPECT_TRUE(m_pane->chainedFx());
    engine(kUIMsgFxSlotState, { { "fxslot", 1 } }, { { "hold", true } });
    EXPECT_TRUE(selector(1)->isLocked());
    EXPECT_FALSE(selector(1)->lockButton()->isHidden()); // slot 0 is selected

    release(604, 2); // not locked: nothing
    EXPECT_TRUE(messages().empty());
    release(604, 1);
    const auto sent = messages();
    // The order matters: the hold is released first and the slot deselected second. Each message
    // carries the slot, so either can be read without the other.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(intOf(sent[0], "fxslot"), 1);
    EXPECT_FALSE(boolOf(sent[0], "hold"));
    EXPECT_EQ(intOf(sent[1], "fxslot"), 1);
    EXPECT_FALSE(boolOf(sent[1], "selectfxslot"));
    // The lock goes as soon as the messages are sent, with no engine answer in between.
    EXPECT_FALSE(selector(1)->isLocked());
    EXPECT_TRUE(selector(1)->lockButton()->isHidden());
}

TEST_F(UIEffectsPaneTest, HoldButtonTogglesTheSelectedSlotsHold)
{
    // Slot 2 is selected first, so the hold request has to follow the selection and not fall back
    // on slot 0.
    engine(kUIMsgFxSlotState, { { "fxslot", 2 } }, { { "selectfxslot", true } });
    release(700, -1);
    auto sent = messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].getType(), static_cast<uint32_t>(kUIMsgFxSlotTouch));
    EXPECT_EQ(intOf(sent[0], "fxslot"), 2);
    EXPECT_TRUE(boolOf(sent[0], "hold"));
    // The engine's answer lights the button, and the next release then asks for the opposite, hold
    // false.
    engine(kUIMsgFxSlotState, { { "fxslot", 2 } }, { { "hold", true } });
    EXPECT_TRUE(m_pane->holdButton()->isActive());
    release(700, -1);
    sent = messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(boolOf(sent[0], "hold"));
}

TEST_F(UIEffectsPaneTest, SmallMovesKeepATapSidewaysCancelsVerticalDrags)
{
    // Up to 30 points: still a tap.
    const UIPoint p = selectCentre(0);
    touchDown(p);
    ASSERT_EQ(m_handler, m_pane);
    // Both axes move by exactly 30, so the limit itself still counts as a tap.
    touchMove(UIPoint(p.x + 30, p.y - 30));
    touchUp(UIPoint(p.x + 30, p.y - 30));
    auto sent = messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(intOf(sent[0], "fxslot"), 0);
    EXPECT_TRUE(boolOf(sent[0], "selectfxslot"));
    EXPECT_FALSE(m_pane->isTouched());

    // Sideways: the button is cancelled.
    touchDown(selectCentre(1));
    // One point past the limit, and sideways only, so the touch neither selects the slot nor opens
    // the selector.
    touchMove(UIPoint(selectCentre(1).x + 31, selectCentre(1).y));
    touchUp(UIPoint(selectCentre(1).x + 31, selectCentre(1).y));
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(selector(1)->isOpen());
}

TEST_F(UIEffectsPaneTest, DraggingASelectorDownOpensItAndUpClosesIt)
{
    const UIPoint start = selectCentre(0);
    touchDown(start);
    // Lower y is further down. The selector opens during the move, and its list appears before the
    // finger is lifted.
    touchMove(UIPoint(start.x, start.y - 80));
    EXPECT_TRUE(selector(0)->isOpen());
    EXPECT_FALSE(selector(0)->list()->isHidden());
    touchUp(UIPoint(start.x, start.y - 80));
    EXPECT_TRUE(selector(0)->isOpen());
    // Gives the selector time to slide to its open position, 3 points below the pane's bottom
    // edge.
    run(0.2);
    EXPECT_NEAR(selector(0)->getOrigin().y, -3.0f, 0.01);
    EXPECT_TRUE(messages().empty()); // no selection after a drag

    // Dragged back up above its start: closes and hides the list.
    const UIPoint handle = selectCentre(0);
    // The start point is taken again, since the button has travelled down with the open selector.
    touchDown(handle);
    touchMove(UIPoint(handle.x, handle.y + 60));
    touchUp(UIPoint(handle.x, handle.y + 60));
    EXPECT_FALSE(selector(0)->isOpen());
    run(0.2);
    EXPECT_TRUE(selector(0)->list()->isHidden());
    // The closed selector's origin is the button's height plus 4 points below the pane's top edge
    // at 300.
    EXPECT_NEAR(selector(0)->getOrigin().y, 300.0f - selector(0)->selectButtonHeight() - 3.0f - 1.0f, 0.01);
    EXPECT_TRUE(messages().empty());
}

TEST_F(UIEffectsPaneTest, TouchesBelowTheHoldButtonMissThePane)
{
    const float bottom = m_pane->holdButton()->getOrigin().y;
    zo::vekit::UIItem* hit = nullptr;
    // The pane's bounds reach down to y = 0, but touches count only from the hold button's lower
    // edge: one point below it misses and one point above it hits.
    EXPECT_FALSE(m_pane->hitTest(UIPoint(100, bottom - 1), hit));
    EXPECT_TRUE(m_pane->hitTest(UIPoint(100, bottom + 1), hit));
    EXPECT_EQ(hit, m_pane);
}

TEST_F(UIEffectsPaneTest, TapOnTheThirdSelectorBouncesItsHint)
{
    ASSERT_TRUE(selector(2)->isPullDownHintShown());
    // The resting centre is taken before the tap, because the bounce moves the selector itself.
    const UIPoint home = selector(2)->getCenter();
    tap(selectCentre(2));
    // Clears what the tap has sent; this test is about the movement.
    messages();
    EXPECT_EQ(m_pane->hintStep(), 1);
    // Offsets from the resting centre at the end of each step: down 17, back, down 4, back.
    const float dips[] = { -17.0f, 0.0f, -4.0f, 0.0f };
    for (int step = 0; step < 4; ++step) {
        // run() rounds each step up to 8 frames, so the checks drift slightly late. The tolerance
        // of 0.6 leaves room for that.
        run(0.125);
        EXPECT_NEAR(selector(2)->getCenter().y, home.y + dips[step], 0.6) << step;
    }
    // Extra time lets the last step finish, after which the step counter returns to 0.
    run(0.1);
    EXPECT_EQ(m_pane->hintStep(), 0);
    EXPECT_TRUE(selector(2)->list()->isHidden());

    // Not while open.
    selector(2)->setOpen(true);
    tap(selectCentre(2));
    EXPECT_EQ(m_pane->hintStep(), 0);
}

TEST_F(UIEffectsPaneTest, ACancelledPadTouchLeavesNoRecord)
{
    const UIPoint pad = m_pane->xyPad()->getCenter();
    touchDown(pad);
    ASSERT_EQ(m_handler, m_pane);
    EXPECT_TRUE(m_pane->isXYPadTouched());
    // Two records must go: the pad's own touch and the pane's general one. If either stayed, the
    // pane would still look touched with no finger down.
    m_pane->touchCancelled(pad, 1);
    EXPECT_FALSE(m_pane->isXYPadTouched());
    EXPECT_FALSE(m_pane->isTouched());
    m_pane->touchEnded(pad, 1); // stray: nothing
    EXPECT_FALSE(m_pane->isTouched());
}

TEST_F(UIEffectsPaneTest, PadMessagesBecomeSlotTouches)
{
    UIMessage moved(kUIMsgXYPadChanged);
    moved.setFloat("xpos", 0.25f);
    // "ypos" is left out on purpose. The pane still forwards the message and sends -1 for the axis
    // it wasn't given.
    moved.setBool("finalUpdate", false);
    m_pane->handleMessage(moved);
    auto sent = messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FLOAT_EQ(deck_test::floatOf(sent[0], "xpos"), 0.25f);
    EXPECT_FLOAT_EQ(deck_test::floatOf(sent[0], "ypos"), -1.0f);
    EXPECT_TRUE(boolOf(sent[0], "enable"));
    // The same message is used again with one flag changed, so the switch of "enable" to false can
    // only come from finalUpdate.
    moved.setBool("finalUpdate", true);
    m_pane->handleMessage(moved);
    sent = messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(boolOf(sent[0], "enable"));
}

// The pad's marker follows the slot state the engine sends back: echoed
// from the finger's position, it must be seen there, larger than a
// fingertip so that it shows around it, and go when the finger lifts.
TEST_F(UIEffectsPaneTest, TheEchoedSlotStateShowsTheMarkerAroundTheFinger)
{
    zo::vekit::UIXYPad* pad = m_pane->xyPad();
    // The point is off centre, with different fractions for x and y, so a marker left in the
    // middle or with swapped axes would fail.
    const UIPoint finger(pad->getOrigin().x + pad->getWidth() * 0.3f, pad->getOrigin().y + pad->getHeight() * 0.6f);
    // Plays the engine: copies the position and "enable" of the sent touch into a state for slot
    // 0, then runs 0.2 seconds so the marker can settle.
    const auto echo = [this](const UIMessage& touch) {
        UIMessage state(kUIMsgFxSlotState);
        state.setInt("fxslot", 0);
        state.setInt("fxtype", 22);
        state.setBool("selectfxslot", true);
        state.setBool("enable", boolOf(touch, "enable"));
        state.setFloat("xpos", deck_test::floatOf(touch, "xpos"));
        state.setFloat("ypos", deck_test::floatOf(touch, "ypos"));
        m_pane->handleEngineMessage(state);
        run(0.2);
    };
    touchDown(finger);
    auto sent = messages();
    // One touch step must give exactly one message. Reading messages() after each step keeps the
    // next count from including older ones.
    ASSERT_EQ(sent.size(), 1u);
    echo(sent[0]);
    const zo::vekit::UIImage* marker = pad->marker();
    EXPECT_FALSE(marker->isHidden());
    EXPECT_GT(marker->getAlpha(), 0.0f);
    EXPECT_GE(marker->getWidth(), 40.0f);
    EXPECT_GE(marker->getHeight(), 40.0f);
    // Closes the full circle: screen point to pad value, through the echoed state, and back to a
    // screen point, with 1 point allowed for rounding.
    EXPECT_NEAR(marker->getCenter().x, finger.x, 1.0f);
    EXPECT_NEAR(marker->getCenter().y, finger.y, 1.0f);
    // The marker stays inside the pad, whose clip it takes.
    EXPECT_EQ(marker->getClipRect().size, pad->getSize());

    const UIPoint moved(finger.x + 60.0f, finger.y - 30.0f);
    touchMove(moved);
    sent = messages();
    ASSERT_EQ(sent.size(), 1u);
    echo(sent[0]);
    EXPECT_NEAR(marker->getCenter().x, moved.x, 1.0f);
    EXPECT_NEAR(marker->getCenter().y, moved.y, 1.0f);

    // Lifting sends a touch with "enable" false, and its echo is what hides the marker.
    touchUp(moved);
    sent = messages();
    ASSERT_EQ(sent.size(), 1u);
    echo(sent[0]);
    EXPECT_TRUE(marker->isHidden());
}

} // namespace
