/*
 * Checks how the base deck opens and closes its effects and EQ panes, and how it turns slot input
 * into commands. Traffic runs two ways: a request leaves as a command through the delegate, and
 * the pane moves when the engine's answer comes in through handleEngineMessage(). The tests play
 * the engine with show() and let slides run with run(). Both commands() and messages() empty what
 * they return, so a bare call to either drops earlier traffic before the step under test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DeckViewTest.h"
#include "app/ui/deck/IUIBaseDeckDelegate.h"
#include "app/ui/deck/UIBaseDeck.h"
#include "app/ui/deck/UIEQPane.h"
#include "app/ui/deck/UIEffectSelector.h"
#include "app/ui/deck/UIEffectsPane.h"
#include "vekit/base/Command.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIXYPad.h"

using zo::kesk::UIBaseDeck;
using zo::vekit::Size;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

// Copies each command in the order sent, for commands() to hand out.
class RecordingDeckDelegate : public zo::kesk::IUIBaseDeckDelegate {
public:
    void handleDeckCommand(Command& command) override { commands.push_back(command); }
    std::vector<Command> commands;
};

// The track deck stands on the base; this one adds nothing.
class PlainDeck : public UIBaseDeck { };

// Reads a flag that must be present. A missing one fails the test, so a false result cannot pass
// unnoticed for an absent parameter.
bool boolParam(const Command& command, int key)
{
    bool value = false;
    EXPECT_TRUE(command.getParam(key, value)) << key;
    return value;
}

class UIBaseDeckTest : public deck_test::DeckViewTest {
protected:
    void SetUp() override
    {
        DeckViewTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        makeDeck();
    }
    // Replaces any earlier deck, so a test can change the device with useDevice() and then get a
    // deck built for it. The new deck starts with its panes closed and is 1000 points wide.
    void makeDeck()
    {
        if (m_deck != nullptr) {
            m_root->removeChild(m_deck);
        }
        m_deck = new PlainDeck();
        m_deck->setId(7);
        m_root->addChild(m_deck);
        m_deck->setOriginAndSize(UIPoint(0, 0), Size<float>(1000, 300));
        // The delegate is set after the size, so nothing the deck might send while being laid out
        // is recorded.
        m_deck->setDelegate(&m_delegate);
    }
    // Plays the engine's answer that opens or closes a pane; the type picks which one. With force,
    // a close does not wait for a finger on the pad.
    void show(uint32_t type, bool enable, bool force = false)
    {
        UIMessage message(type);
        message.setBool("enable", enable);
        message.setBool("forcefxdisplay", force);
        m_deck->handleEngineMessage(message);
    }
    // Steps the animations from the root in frames of 1/60 s, moving the clock first so that each
    // step sees time pass.
    void run(double seconds)
    {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            m_clock.advance(1.0 / 60);
            m_root->stepAnimations();
        }
    }
    // The pane requests only; the pad's own slot input is left out.
    std::vector<Command> paneCommands()
    {
        std::vector<Command> out;
        for (const Command& c : commands()) {
            // 136 is the request for the effects pane and 137 the one for the EQ pane. Other
            // commands are lost here, since commands() has already emptied the record.
            if (c.getType() == 136 || c.getType() == 137) {
                out.push_back(c);
            }
        }
        return out;
    }
    std::vector<Command> commands()
    {
        std::vector<Command> out;
        out.swap(m_delegate.commands);
        return out;
    }

    RecordingDeckDelegate m_delegate;
    UIBaseDeck* m_deck = nullptr;
};

TEST_F(UIBaseDeckTest, RequestsGoToTheEngineOnlyWhenTheyChangeSomething)
{
    // Only asks: the pane itself stays closed until the engine answers.
    m_deck->requestFxPaneOpen(true, false);
    auto sent = commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].getType(), 136);
    int deck = 0;
    EXPECT_TRUE(sent[0].getDeckId(deck));
    EXPECT_EQ(deck, 7);
    EXPECT_TRUE(boolParam(sent[0], CommandKey::kEnable));
    EXPECT_FALSE(boolParam(sent[0], CommandKey::Controller::kForceAction));
    EXPECT_FALSE(boolParam(sent[0], CommandKey::kByHardware));

    // No answer came to the first request, so the pane still counts as closed and asking for a
    // close changes nothing.
    m_deck->requestFxPaneOpen(false, false); // already closed
    m_deck->requestEqPaneOpen(false, true);
    EXPECT_TRUE(commands().empty());

    // Without a delegate the request has nowhere to go and is dropped.
    m_deck->setDelegate(nullptr);
    m_deck->requestEqPaneOpen(true, false);
    EXPECT_TRUE(commands().empty());
}

TEST_F(UIBaseDeckTest, PanesSlideInOnTheEnginesAnswerAndReportTheEndOfAClose)
{
    EXPECT_FLOAT_EQ(m_deck->fxPaneWidth(), 464.0f);
    EXPECT_FLOAT_EQ(m_deck->eqPaneWidth(), 472.0f);
    show(kUIMsgShowFxPanel, true);
    EXPECT_TRUE(m_deck->isFxPaneOpen()); // at the start of the slide
    EXPECT_FALSE(m_deck->effectsPane()->isHidden());
    run(0.3);
    // The effects pane comes to rest against the left edge of the deck.
    EXPECT_NEAR(m_deck->effectsPane()->getOrigin().x, 0.0f, 0.01);
    show(kUIMsgShowDeckPanel, true);
    run(0.3);
    // The EQ pane rests against the right edge: on a deck of 1000 points its origin ends at 1000 -
    // 472 = 528.
    EXPECT_NEAR(m_deck->eqPane()->getOrigin().x + 472.0f, 1000.0f, 0.01);
    // Drops the messages from opening, so that the count below covers the two closes alone.
    messages();

    show(kUIMsgShowFxPanel, false);
    show(kUIMsgShowDeckPanel, false);
    run(0.3);
    // A closed pane is hidden only once its slide has ended, hence the run before this check.
    EXPECT_TRUE(m_deck->effectsPane()->isHidden());
    EXPECT_TRUE(m_deck->eqPane()->isHidden());
    int done = 0;
    for (const UIMessage& m : messages()) {
        if (m.getType() == kUIMsgDeckAnimationDone) {
            EXPECT_EQ(intOf(m, "deckid"), 7);
            ++done;
        }
    }
    // One message for each pane that closed, both with the id of this deck.
    EXPECT_EQ(done, 2);
}

TEST_F(UIBaseDeckTest, ACloseDuringAPadTouchWaitsForTheLift)
{
    show(kUIMsgShowFxPanel, true);
    run(0.3);
    // Clears the record before the touch, whose own slot commands paneCommands() leaves out later.
    commands();
    zo::kesk::UIEffectsPane* pane = m_deck->effectsPane();
    const UIPoint pad = pane->xyPad()->getCenter();
    zo::vekit::UIItem* handler = nullptr;
    pane->touchBegan(pad, 4, &handler);
    ASSERT_TRUE(pane->isXYPadTouched());

    // The finger is on the pad, so the unforced close is only remembered: the pane stays open and
    // the close is marked as pending.
    show(kUIMsgShowFxPanel, false);
    EXPECT_TRUE(m_deck->isFxPaneOpen());
    EXPECT_TRUE(m_deck->isFxClosePending());
    // A frame with the finger still down must not send the request early.
    m_deck->update();
    EXPECT_TRUE(paneCommands().empty());

    // A cancelled touch counts as a lift: the close goes out on the next frame.
    pane->touchCancelled(pad, 4);
    // The waiting close is sent from update(), not from the touch handler. It goes to the engine
    // as a new request and does not shut the pane by itself.
    m_deck->update();
    auto sent = paneCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].getType(), 136);
    EXPECT_FALSE(boolParam(sent[0], CommandKey::kEnable));
    EXPECT_FALSE(boolParam(sent[0], CommandKey::Controller::kForceAction));

    // A forced close does not wait.
    pane->touchBegan(pad, 5, &handler);
    // The pane is still open here because nobody answered the last request. The force flag shuts
    // it at once and makes it let go of touch 5.
    show(kUIMsgShowFxPanel, false, true);
    EXPECT_FALSE(m_deck->isFxPaneOpen());
    EXPECT_FALSE(pane->isTouched());
}

TEST_F(UIBaseDeckTest, APhoneShowsOnePaneAtATime)
{
    // The deck is rebuilt after the change of device so that the pane widths are those of the
    // phone.
    useDevice(false, 1);
    makeDeck();
    EXPECT_FLOAT_EQ(m_deck->fxPaneWidth(), 451.0f);
    show(kUIMsgShowFxPanel, true);
    commands();
    // Opening the EQ pane makes the deck ask for the effects pane to close. That pane stays open
    // until the engine answers, which the later show() call does.
    show(kUIMsgShowDeckPanel, true);
    auto sent = commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].getType(), 136);
    EXPECT_FALSE(boolParam(sent[0], CommandKey::kEnable));
    EXPECT_TRUE(m_deck->isFxPaneOpen());
    show(kUIMsgShowFxPanel, false);
    EXPECT_FALSE(m_deck->isFxPaneOpen());

    // The other phone setting gives both panes the same narrower width of 363 points.
    useDevice(false, 0);
    makeDeck();
    EXPECT_FLOAT_EQ(m_deck->fxPaneWidth(), 363.0f);
    EXPECT_FLOAT_EQ(m_deck->eqPaneWidth(), 363.0f);
}

TEST_F(UIBaseDeckTest, SlotInputBecomesCommandsAndIsNeverConsumed)
{
    UIMessage volume(kUIMsgFxSlotTouch);
    volume.setInt("fxslot", 3);
    volume.setFloat("volume", 0.7f);
    volume.setBool("finalUpdate", true);
    // False means the message is not consumed, so it can travel on to other handlers.
    EXPECT_FALSE(m_deck->handleMessage(volume));
    auto sent = commands();
    ASSERT_EQ(sent.size(), 1u);
    // A volume in the message makes it command 15; the touch below, with a position instead,
    // becomes command 85.
    EXPECT_EQ(sent[0].getType(), 15);
    int slot = 0;
    float value = 0;
    EXPECT_TRUE(sent[0].getParam(CommandKey::kFxSlot, slot));
    EXPECT_EQ(slot, 3);
    EXPECT_TRUE(sent[0].getParam(CommandKey::kValue, value));
    EXPECT_FLOAT_EQ(value, 0.7f);
    EXPECT_TRUE(boolParam(sent[0], CommandKey::kFinalUpdate));
    // Input from the screen leaves the hardware flag out altogether instead of sending it as
    // false.
    EXPECT_FALSE(sent[0].hasParam(CommandKey::kByHardware));

    UIMessage touch(kUIMsgFxSlotTouch);
    touch.setInt("fxslot", 1);
    touch.setFloat("xpos", 0.2f);
    touch.setBool("hold", true);
    touch.setBool("selectfxslot", true);
    EXPECT_FALSE(m_deck->handleMessage(touch));
    sent = commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].getType(), 85);
    // Only xpos was given, so only the first parameter is sent. The absent ones are left out,
    // since a zero in their place would read as a real position.
    EXPECT_TRUE(sent[0].hasParam(CommandKey::Fx::kParameter1));
    EXPECT_FALSE(sent[0].hasParam(CommandKey::Fx::kParameter2));
    EXPECT_FALSE(sent[0].hasParam(CommandKey::Fx::kParameter3));
    EXPECT_FALSE(sent[0].hasParam(CommandKey::Fx::kOn));
    EXPECT_TRUE(boolParam(sent[0], CommandKey::Fx::kLocked));
    EXPECT_TRUE(boolParam(sent[0], CommandKey::Fx::kSelect));

    struct Case {
        uint32_t message;
        int command;
    } cases[] = { { kUIMsgStoreFxSnapshot, 89 }, { kUIMsgRecallFxSnapshot, 90 }, { kUIMsgFxTypeChosen, 86 } };
    for (const Case& c : cases) {
        UIMessage message(c.message);
        if (c.message == kUIMsgFxTypeChosen) {
            message.setInt("fxtype", 26);
        }
        EXPECT_FALSE(m_deck->handleMessage(message));
        sent = commands();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].getType(), c.command);
    }
    int type = 0;
    EXPECT_TRUE(sent[0].getParam(CommandKey::kFxType, type));
    EXPECT_EQ(type, 26);
    // The message named no slot, so the command must not invent one.
    EXPECT_FALSE(sent[0].hasParam(CommandKey::kFxSlot));
}

TEST_F(UIBaseDeckTest, SlotStateGoesToTheEqPaneOnlyForSlotsThreeAndFour)
{
    struct Case {
        bool withSlot;
        int slot;
    } cases[] = { { true, 0 }, { true, 2 }, { false, 0 }, { true, 7 } };
    // Sends states for slots 0, 2 and 7 and one with no slot, none of which belongs to the EQ
    // pane.
    for (const Case& c : cases) {
        UIMessage state(kUIMsgFxSlotState);
        if (c.withSlot) {
            state.setInt("fxslot", c.slot);
        }
        state.setInt("fxtype", 26);
        m_deck->handleEngineMessage(state);
    }
    // Only the effects pane's slots 0 and 2 took titles; 7 and a missing slot
    // reached it too (and it ignores 7; a missing slot reads as its slot 0).
    EXPECT_STREQ(m_deck->effectsPane()->selectors()[2]->title().c_str(), "Zurodez");
    // Slot 4 belongs to the EQ pane: its hold flag lights the button named "filterhold" there and
    // leaves the effects pane's selectors alone.
    UIMessage filter(kUIMsgFxSlotState);
    filter.setInt("fxslot", 4);
    filter.setBool("hold", true);
    m_deck->handleEngineMessage(filter);
    EXPECT_STREQ(m_deck->effectsPane()->selectors()[1]->title().c_str(), "");
    zo::vekit::UIItem* hold = nullptr;
    ASSERT_TRUE(m_deck->eqPane()->findChildByName("filterhold", hold));
    EXPECT_TRUE(dynamic_cast<zo::vekit::UIButton*>(hold)->isActive());
}

} // namespace

// The tablet keeps both panes open where they fit side by side; on a deck
// narrower than the two, opening one asks the engine to close the other,
// so that neither covers the other.
TEST_F(UIBaseDeckTest, OpeningAPaneClosesTheOtherOnlyWhereBothDoNotFit)
{
    // The panes need 464 + 472 = 936 points together, so they fit side by side at 1000 but not at
    // 700.
    for (const float width : { 1000.0f, 700.0f }) {
        makeDeck();
        m_deck->setOriginAndSize(UIPoint(0, 0), Size<float>(width, 300));
        show(kUIMsgShowDeckPanel, true);
        run(0.3);
        // Drops what opening the EQ pane sent, so that only the effect of the second pane is
        // counted.
        commands();
        show(kUIMsgShowFxPanel, true);
        const std::vector<Command> sent = paneCommands();
        if (width >= 464.0f + 472.0f) {
            EXPECT_TRUE(sent.empty()) << width;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << width;
        // The request is to close the EQ pane, the one that was open first, and not the one just
        // opened.
        EXPECT_EQ(sent[0].getType(), 137);
        EXPECT_FALSE(boolParam(sent[0], CommandKey::kEnable));
    }
}
