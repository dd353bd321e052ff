/*
 * Drives a pane that holds a volume fader, three EQ faders, a filter pad and the buttons that
 * switch between EQ and filter. Input enters on two paths: handleMessage takes what a child
 * control would send up, and handleEngineMessage takes what the engine would report back. Output
 * is read from messages(), which hands over what has gathered since the last call, and from the
 * faders, the buttons and a recording analytics client. The tests treat a control's message as a
 * request and the engine's state as the answer that updates the pane.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "DeckViewTest.h"
#include "app/ui/deck/UIEQFader.h"
#include "app/ui/deck/UIEQPane.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/IAnalyticsClient.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIXYPad.h"

using zo::kesk::UIEQFader;
using zo::kesk::UIEQPane;
using zo::vekit::Size;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

// Turns a logged event into one string that a test can compare whole: the name, then " key=value"
// for each parameter, as in "Lock Filter hold=true". A std::map iterates in key order, so the text
// doesn't depend on the order in which parameters were inserted. The other callbacks do nothing,
// so sessions and errors leave no entry in events.
class EqRecordingAnalytics : public IAnalyticsClient {
public:
    void startSession() override { }
    void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters, bool) override
    {
        std::string line = name;
        for (const auto& [k, v] : parameters) {
            line += " " + k + "=" + v;
        }
        events.push_back(line);
    }
    void endTimedEvent(const std::string&) override { }
    void logError(const char*, const char*, const char*) noexcept override { }
    std::vector<std::string> events;
};

// Puts a pane of 464 by 300 at the origin of the base's tree and routes analytics to a member, so
// each test starts with an empty event list.
class UIEQPaneTest : public deck_test::DeckViewTest {
protected:
    void SetUp() override
    {
        DeckViewTest::SetUp();
        // A skip in the base's SetUp returns from that function alone, so it has to be checked
        // again before m_root is used.
        if (IsSkipped()) {
            return;
        }
        ::Analytics::setClient(&m_analytics);
        // The recording client is registered first, so events logged while the pane is built would
        // reach it too.
        m_pane = new UIEQPane();
        m_root->addChild(m_pane);
        m_pane->setOriginAndSize(UIPoint(0, 0), Size<float>(464, 300));
        m_pane->setClipRect(zo::vekit::UIRect(UIPoint(0, 0), Size<float>(464, 300)));
        // A fatal failure in SetUp keeps the test body from running, which lets the tests use
        // these pointers without checking them.
        ASSERT_NE(m_pane->volumeFader(), nullptr);
        for (int i = 0; i < 3; ++i) {
            ASSERT_NE(m_pane->eqFader(i), nullptr);
        }
    }
    // Runs after a skipped SetUp as well. The client is reset first because m_analytics dies with
    // the fixture, while the global analytics would go on pointing at it.
    void TearDown() override
    {
        ::Analytics::setClient(nullptr);
        DeckViewTest::TearDown();
    }
    zo::vekit::UIItem* child(const char* name)
    {
        // ASSERT macros need a function that returns void, so a failed lookup is recorded with
        // EXPECT, together with the name that wasn't found.
        zo::vekit::UIItem* found = nullptr;
        m_pane->findChildByName(name, found);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Stands in for a fader's own report, which gives exact values without simulating a drag. The
    // id tells the pane which fader moved, and final marks the last value of a gesture.
    void slider(int id, float value, bool final)
    {
        UIMessage message(kUIMsgSliderChanged);
        message.setInt("id", id);
        message.setFloat("fvalue", value);
        message.setBool("finalUpdate", final);
        m_pane->handleMessage(message);
    }
    // getBool tells presence apart from value, so an absent key fails the test instead of passing
    // as false.
    static bool boolOf(const UIMessage& message, const char* key)
    {
        bool value = false;
        EXPECT_TRUE(message.getBool(key, value)) << key;
        return value;
    }

    EqRecordingAnalytics m_analytics;
    UIEQPane* m_pane = nullptr;
};

TEST_F(UIEQPaneTest, FadersGetTheirSliderSettingsAndDetentTicks)
{
    UIEQFader* volume = m_pane->volumeFader();
    EXPECT_FLOAT_EQ(volume->m_friction, 1.4f);
    EXPECT_TRUE(volume->m_momentum);
    EXPECT_FLOAT_EQ(volume->m_defaultValue, 0.8f);
    EXPECT_EQ(volume->m_detentSides, 0);
    // The detent lies at the default value: tick 8 goes with 0.8 here, and tick 5 with 0.5 on the
    // EQ faders.
    EXPECT_EQ(volume->detentTick(), 8);
    for (int i = 0; i < 3; ++i) {
        UIEQFader* eq = m_pane->eqFader(i);
        EXPECT_FLOAT_EQ(eq->m_friction, 1.4f);
        EXPECT_FLOAT_EQ(eq->m_defaultValue, 0.5f);
        EXPECT_EQ(eq->m_detentSides, 2);
        EXPECT_EQ(eq->detentTick(), 5);
        // The detent tick is 6 high against 1 for its neighbour. That height returns below, where
        // the EQ bar starts.
        EXPECT_FLOAT_EQ(eq->tick(5)->getHeight(), 6.0f);
        EXPECT_FLOAT_EQ(eq->tick(4)->getHeight(), 1.0f);
    }
    // The volume bar runs from the fader's bottom, an EQ bar from its detent.
    volume->setValue(0.3f);
    // Layout is run by hand so that the indicator matches the new value before it is measured.
    volume->layoutContents();
    EXPECT_NEAR(volume->indicator()->getOrigin().y, volume->getOrigin().y + 2.0f, 0.01);
    UIEQFader* bass = m_pane->eqFader(0);
    bass->setValue(0.9f);
    bass->layoutContents();
    // 0.9 lies above the detent, so the bar starts at the tick's upper edge: its origin plus its
    // height of 6, then a gap of 2.
    EXPECT_NEAR(bass->indicator()->getOrigin().y, bass->tick(5)->getOrigin().y + 6.0f + 2.0f, 0.01);
}

TEST_F(UIEQPaneTest, FaderMessagesBecomeSlotTouchesAndFinalValuesAreLogged)
{
    // The keys don't follow axis order: 801 goes out as "zval" and 802 as "ypos". The slot state
    // further down is read back in the same order.
    struct Case {
        int id;
        const char* key;
    } cases[] = { { 800, "xpos" }, { 801, "zval" }, { 802, "ypos" }, { 803, "volume" } };
    for (const Case& c : cases) {
        slider(c.id, 0.3f, false);
        slider(c.id, 0.4f, true);
        const auto sent = messages();
        // Must be fatal, since sent[0] and sent[1] are read next. The count also relies on
        // messages() having been emptied by the previous case.
        ASSERT_EQ(sent.size(), 2u) << c.id;
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(sent[i].getType(), static_cast<uint32_t>(kUIMsgFxSlotTouch));
            EXPECT_EQ(intOf(sent[i], "fxslot"), 3);
            EXPECT_FLOAT_EQ(deck_test::floatOf(sent[i], c.key), i == 0 ? 0.3f : 0.4f) << c.id;
            // "enable" is the opposite of the final flag: true while the fader moves with 0.3,
            // false with the closing 0.4.
            EXPECT_EQ(boolOf(sent[i], "enable"), i == 0) << c.id;
        }
        if (c.id == 803) {
            EXPECT_TRUE(boolOf(sent[1], "finalUpdate"));
        }
    }
    // Eight slider messages give four events, because the moving values aren't logged. The three
    // EQ faders share one event name.
    const std::vector<std::string> expected = { "Use EQ Slider", "Use EQ Slider", "Use EQ Slider", "Use Track Volume" };
    EXPECT_EQ(m_analytics.events, expected);
}

TEST_F(UIEQPaneTest, ModeButtonsSwapFadersAndPad)
{
    auto* filter = dynamic_cast<zo::vekit::UIButton*>(child("filterbtn"));
    auto* eq = dynamic_cast<zo::vekit::UIButton*>(child("eqbtn"));
    const char* eqItems[] = { "background_eql", "bass2", "mid2", "treble2", "volume" };
    const char* filterItems[] = { "xypad", "background_filter", "filterhold" };
    // The pane starts in EQ mode, so the first pass is a real change. The third shows that filter
    // mode can be entered again after going back.
    for (bool toFilter : { true, false, true }) {
        UIMessage released(kUIMsgButtonReleased);
        // A mode button is recognised by its serial, taken here from the live button, and not by a
        // fixed id as the faders are.
        released.setInt("serial", (toFilter ? filter : eq)->getSerial());
        m_pane->handleMessage(released);
        EXPECT_EQ(m_pane->isEqMode(), !toFilter);
        for (const char* name : eqItems) {
            EXPECT_EQ(child(name)->isHidden(), toFilter) << name;
        }
        for (const char* name : filterItems) {
            EXPECT_EQ(child(name)->isHidden(), !toFilter) << name;
        }
    }
}

TEST_F(UIEQPaneTest, FilterHoldTogglesThroughTheEngine)
{
    auto* hold = dynamic_cast<zo::vekit::UIButton*>(child("filterhold"));
    UIMessage released(kUIMsgButtonReleased);
    released.setInt("serial", hold->getSerial());
    EXPECT_FALSE(m_pane->handleMessage(released)); // passes on up
    auto sent = messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(intOf(sent[0], "fxslot"), 4);
    // The button is inactive at this point, so the request asks for the opposite state.
    EXPECT_TRUE(boolOf(sent[0], "hold"));
    EXPECT_FALSE(hold->isActive()); // only the engine's answer changes it
    // The event is logged with the request, before the engine has answered.
    ASSERT_EQ(m_analytics.events.size(), 1u);
    EXPECT_EQ(m_analytics.events[0], "Lock Filter hold=true");

    // Plays the engine's answer for slot 4, the filter's slot. The faders use slot 3.
    UIMessage state(kUIMsgFxSlotState);
    state.setInt("fxslot", 4);
    state.setBool("hold", true);
    m_pane->handleEngineMessage(state);
    EXPECT_TRUE(hold->isActive());
    EXPECT_FALSE(child("filterholdaux")->isHidden()); // held, in EQ mode
}

TEST_F(UIEQPaneTest, SlotThreeMovesTheFadersOnlyForTheEqEffect)
{
    // Volume starts away from the 0.5 of the EQ faders, so its own starting value is kept for
    // comparison.
    const float volumeBefore = m_pane->volumeFader()->getTargetValue();
    // The variants are no effect type, type 5 and type 18, and 18 is the one accepted. It comes
    // last because it moves the faders, and the others expect them untouched.
    for (int variant = 0; variant < 3; ++variant) {
        UIMessage state(kUIMsgFxSlotState);
        state.setInt("fxslot", 3);
        if (variant == 1) {
            state.setInt("fxtype", 5);
        } else if (variant == 2) {
            state.setInt("fxtype", 18);
        }
        state.setFloat("xpos", 0.1f);
        state.setFloat("ypos", 0.3f);
        state.setFloat("volume", 0.6f); // "zval" absent: 0.5
        m_pane->handleEngineMessage(state);
        const bool moves = variant == 2;
        // Target values are compared, so no animation has to run before the check.
        EXPECT_FLOAT_EQ(m_pane->eqFader(0)->getTargetValue(), moves ? 0.1f : 0.5f) << variant;
        EXPECT_FLOAT_EQ(m_pane->eqFader(1)->getTargetValue(), 0.5f) << variant;
        EXPECT_FLOAT_EQ(m_pane->eqFader(2)->getTargetValue(), moves ? 0.3f : 0.5f) << variant;
        EXPECT_FLOAT_EQ(m_pane->volumeFader()->getTargetValue(), moves ? 0.6f : volumeBefore) << variant;
    }
}

TEST_F(UIEQPaneTest, InertiaFollowsTheControllerMessage)
{
    UIMessage off(kUIMsgSliderInertia);
    off.setBool("enable", false);
    m_pane->handleEngineMessage(off);
    EXPECT_FALSE(m_pane->volumeFader()->m_momentum);
    EXPECT_FALSE(m_pane->eqFader(2)->m_momentum);
    // With no "enable" key the message counts as enabled. Momentum was switched off just before,
    // so this has something to change.
    m_pane->handleEngineMessage(UIMessage(kUIMsgSliderInertia));
    EXPECT_TRUE(m_pane->volumeFader()->m_momentum);
    EXPECT_TRUE(m_pane->eqFader(0)->m_momentum);
}

TEST_F(UIEQPaneTest, ACancelledFaderTouchLeavesTheRecordBehindNoMore)
{
    const UIPoint p = m_pane->volumeFader()->getCenter();
    touchDown(p);
    ASSERT_EQ(m_handler, m_pane);
    EXPECT_TRUE(m_pane->isTouched());
    // Ends the touch that touchDown opened, by its id of 1. Both the pane's own record and the
    // fader's count of open touches must be gone afterwards.
    m_pane->touchCancelled(p, 1);
    EXPECT_FALSE(m_pane->isTouched());
    EXPECT_EQ(m_pane->volumeFader()->openTouchCount(), 0u);
}

} // namespace
