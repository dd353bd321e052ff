/*
 * Checks the tempo popup: which of its buttons react at a given tempo or lock state, and how the
 * tap pad inside it opens, lights its lamps and closes. The fixture hangs a popup under the test
 * root, and the tests drive it with setters, simulated touches or a tap-count message, then read
 * back alpha, touchability and sent messages. Fades move only when settle() advances the test
 * clock, so an end-of-fade state or message is there only after settling. Reading messages() also
 * empties the queue, so a bare call before a step leaves just what that step sends.
 */
#include <gtest/gtest.h>

#include <limits>

#include "DeckViewTest.h"
#include "app/ui/deck/UIBpmPropWindow.h"
#include "app/ui/deck/UIBpmTapper.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/OneLineText.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UITextLabel.h"

using zo::kesk::UIBpmPropWindow;
using zo::kesk::UIBpmTapper;
using zo::vekit::Size;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

class UIBpmPropWindowTest : public deck_test::DeckViewTest {
protected:
    void SetUp() override
    {
        DeckViewTest::SetUp();
        // A skip raised in the base SetUp ends only that function, so it has to be asked for again
        // here before anything is built on m_root.
        if (IsSkipped()) {
            return;
        }
        m_popup = new UIBpmPropWindow();
        m_root->addChild(m_popup);
        m_popup->setOriginAndSize(UIPoint(0, 0), Size<float>(290, 290));
        // With tapping disabled the pad closes without sending kUIMsgTapPadClosed, so the tests
        // that wait for that message need this on.
        m_popup->setTapEnabled(true);
        m_popup->setBpm(120.0f);
        // A fatal failure in SetUp keeps the test body from running, which is why the tests use
        // tapper() without checking it.
        ASSERT_NE(m_popup->tapper(), nullptr);
    }
    // Null means either that no child has this name or that the child found is not a button.
    zo::vekit::UIButton* button(const char* name)
    {
        zo::vekit::UIItem* found = nullptr;
        m_popup->findChildByName(name, found);
        return dynamic_cast<zo::vekit::UIButton*>(found);
    }
    // Searches below the tap pad rather than the whole popup.
    zo::vekit::UIItem* padChild(const char* name)
    {
        zo::vekit::UIItem* found = nullptr;
        m_popup->tapper()->findChildByName(name, found);
        return found;
    }
    // Lets the fades run out.
    void settle()
    {
        // Thirty frames of 1/60 s make half a second. The animations are stepped after each
        // advance, so a message sent at the end of a fade is already queued on return.
        for (int i = 0; i < 30; ++i) {
            m_clock.advance(1.0 / 60);
            m_root->stepAnimations();
        }
    }
    void tapCount(int count, bool withCount = true)
    {
        UIMessage message(kUIMsgTapCount);
        if (withCount) {
            message.setInt("ivalue", count);
        }
        m_popup->handleTapCount(message);
    }
    // Goes through a real touch on the toggle button, so the pad must be closed beforehand. The
    // press and the pad-shown message stay in the queue; callers that look at later messages drain
    // them first.
    void openPad()
    {
        tap(button("tap")->getCenter());
        settle();
        ASSERT_FLOAT_EQ(m_popup->tapper()->getAlpha(), 1.0f);
    }
    // Compares red, green and blue exactly and leaves alpha out.
    bool lit(int lamp)
    {
        const zo::vekit::UIColor on = m_popup->tapper()->onColour();
        const zo::vekit::UIColor c = m_popup->tapper()->lamp(lamp)->getColor();
        return c.red == on.red && c.green == on.green && c.blue == on.blue;
    }

    UIBpmPropWindow* m_popup = nullptr;
};

TEST_F(UIBpmPropWindowTest, HalfAndDoubleStayWithinTheTempoRange)
{
    // Each flag says whether the halved or doubled tempo is still in range. 80 gives 40 (out) and
    // 160 (in), 125 gives 62.5 (in) and 250 (out), and 100 gives 50 and 200, both in. So the lower
    // limit lies above 40 and no higher than 50, the upper one from 200 to below 250. Zero and NaN
    // must switch both buttons off.
    const struct {
        float bpm;
        bool half;
        bool twice;
    } cases[] = { { 80, false, true }, { 130, true, false }, { 100, true, true }, { 60, false, true },
        { 125, true, false }, { 0, false, false }, { std::numeric_limits<float>::quiet_NaN(), false, false } };
    for (const auto& c : cases) {
        m_popup->setBpm(c.bpm);
        EXPECT_EQ(button("half")->isActive(), c.half) << c.bpm;
        EXPECT_EQ(button("half")->isTouchable(), c.half) << c.bpm;
        EXPECT_EQ(button("double")->isActive(), c.twice) << c.bpm;
        EXPECT_EQ(button("double")->isTouchable(), c.twice) << c.bpm;
    }
    // The root button is a readout: it shows one decimal, so 128.04 reads 128.0, and it takes no
    // touches.
    m_popup->setBpm(128.04f);
    ASSERT_NE(button("root")->label(), nullptr);
    EXPECT_EQ(button("root")->label()->getText().toStdString(), "128.0");
    EXPECT_FALSE(button("root")->isTouchable());
}

// The popup on the tablet's full deck is 40 % of 706 points: every button
// still shows its word with room to spare on each side, and halve and
// double are wide enough to hit.
TEST_F(UIBpmPropWindowTest, EveryButtonHasRoomForItsWordOnTheTabletsDeck)
{
    constexpr float kTabletWidth = 0.4f * 706;
    constexpr float kSpare = 3; // points each side of the word
    constexpr float kFingertip = 28; // the least width of halve and double
    m_popup->setBpm(124.0f);
    // 0.4 * 706 is 282.4 points, a little narrower than the 290 set by the fixture, so the popup
    // has to be laid out again.
    m_popup->setOriginAndSize(UIPoint(0, 0), Size<float>(kTabletWidth, 290));
    for (const char* name : { "root", "lock", "half", "reset", "double", "tap", "keylock" }) {
        const zo::vekit::UIButton* shown = button(name);
        ASSERT_NE(shown, nullptr) << name;
        ASSERT_NE(shown->label(), nullptr) << name;
        // Measured from the label's own text, so a longer word or a larger font raises the width
        // asked for: a word of 30 points needs a button of at least 36.
        const float word = zo::vekit::oneLineWidth(*shown->label(), shown->label()->getText());
        EXPECT_GE(shown->getWidth(), word + 2 * kSpare)
            << name << " \"" << shown->label()->getText().toStdString() << "\": " << word << " points of text";
        // The popup starts at x = 0, so a button's right edge can be held against the popup's
        // width; the half point is slack for rounding.
        EXPECT_LE(shown->getOrigin().x + shown->getWidth(), kTabletWidth + 0.5f) << name;
    }
    for (const char* name : { "half", "double" }) {
        EXPECT_GE(button(name)->getWidth(), kFingertip) << name;
    }
}

// Blue is what is switched on (LOCK, KEY LOCK): halve and double, merely
// within reach, look plain, and dimmed when out of reach.
TEST_F(UIBpmPropWindowTest, AvailableHalfAndDoubleAreNotDrawnAsSwitchedOn)
{
    // Locked just long enough to learn which image LOCK shows when on. It must be unlocked again
    // before the checks, because a locked grid makes halve and double inactive.
    m_popup->setLocked(true);
    const zo::vekit::UIImage* on = button("lock")->activeImage();
    ASSERT_NE(on, nullptr);
    m_popup->setLocked(false);
    m_popup->setBpm(100.0f);
    for (const char* name : { "half", "double" }) {
        const zo::vekit::UIButton* shown = button(name);
        ASSERT_TRUE(shown->isActive()) << name;
        ASSERT_NE(shown->activeImage(), nullptr) << name;
        EXPECT_NE(shown->activeImage()->imageName().toStdString(), on->imageName().toStdString()) << name;
        EXPECT_EQ(shown->activeImage()->imageName().toStdString(), shown->normalImage()->imageName().toStdString())
            << name << ": available looks as a plain button";
        EXPECT_FLOAT_EQ(shown->getAlpha(), 1.0f) << name;
    }
    m_popup->setBpm(200.0f); // 400 is out of reach
    EXPECT_FLOAT_EQ(button("double")->getAlpha(), 0.4f);
    EXPECT_FLOAT_EQ(button("half")->getAlpha(), 1.0f);
}

TEST_F(UIBpmPropWindowTest, LockedGridDimsResetAndTapAndClosesThePad)
{
    openPad();
    messages();
    // At 100 both 50 and 200 are in range, so it is the lock alone that turns halve and double off
    // below.
    m_popup->setBpm(100.0f);
    m_popup->setLocked(true);
    EXPECT_TRUE(m_popup->isLocked());
    EXPECT_FALSE(button("half")->isActive());
    EXPECT_FALSE(button("double")->isActive());
    EXPECT_FLOAT_EQ(button("reset")->getAlpha(), 0.4f);
    EXPECT_FALSE(button("reset")->isTouchable());
    EXPECT_FLOAT_EQ(button("tap")->getAlpha(), 0.4f);
    EXPECT_FALSE(button("tap")->isTouchable());
    // Dimming shows at once, but the pad fades out, so its alpha is read only after settling.
    settle();
    EXPECT_FLOAT_EQ(m_popup->tapper()->getAlpha(), 0.0f);
    EXPECT_TRUE(messages().empty()) << "no 155 while the grid is locked";
    m_popup->setLocked(false);
    EXPECT_TRUE(button("half")->isActive());
    EXPECT_FLOAT_EQ(button("reset")->getAlpha(), 1.0f);
    EXPECT_TRUE(button("tap")->isTouchable());
}

TEST_F(UIBpmPropWindowTest, TapCountsLightTheLampsAndEveryFourthClosesThePad)
{
    openPad();
    std::vector<UIMessage> sent = messages();
    // The order matters: the button press is reported first, then the pad's new state, with
    // "enable" 1 for opening.
    ASSERT_EQ(types(sent), std::vector<uint32_t>({ (uint32_t)kUIMsgButtonPressed, (uint32_t)kUIMsgTapPadShown }));
    EXPECT_EQ(intOf(sent[1], "enable"), 1);
    for (int lamp = 0; lamp < 4; ++lamp) {
        EXPECT_FALSE(lit(lamp)) << "lamps start off";
    }
    // Counts run round the four lamps: 5 is the first tap of the second round and lights lamp 0, 8
    // is the last and lights lamp 3.
    tapCount(5);
    EXPECT_TRUE(lit(0));
    EXPECT_FLOAT_EQ(padChild("tapflash")->getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(padChild("tapactive")->getAlpha(), 1.0f);
    settle();
    EXPECT_FLOAT_EQ(padChild("tapflash")->getAlpha(), 0.0f);
    EXPECT_FLOAT_EQ(m_popup->tapper()->getAlpha(), 1.0f) << "the pad stays open";

    tapCount(-1);
    EXPECT_FALSE(lit(1));
    EXPECT_FALSE(lit(3));
    EXPECT_FLOAT_EQ(padChild("tapflash")->getAlpha(), 1.0f) << "a negative count still flashes";

    // A multiple of four closes the pad. It stops taking touches at once, while the closed message
    // waits until the fade has ended.
    tapCount(8);
    EXPECT_TRUE(lit(3));
    EXPECT_FALSE(m_popup->tapper()->isTouchable());
    EXPECT_TRUE(messages().empty());
    settle();
    EXPECT_FLOAT_EQ(m_popup->tapper()->getAlpha(), 0.0f);
    EXPECT_EQ(types(messages()), std::vector<uint32_t>({ (uint32_t)kUIMsgTapPadClosed })) << "at the end of the fade";
}

TEST_F(UIBpmPropWindowTest, TapButtonTogglesThePadFromAnywhereAndHideSendsNothing)
{
    const UIPoint tapButton = button("tap")->getCenter();
    touchDown(tapButton);
    // Far outside the 290-unit popup, so the toggle must not depend on where the finger lifts.
    touchUp(UIPoint(900, 900));
    settle();
    EXPECT_FLOAT_EQ(m_popup->tapper()->getAlpha(), 1.0f) << "released outside, still opened";
    messages();
    tap(tapButton);
    std::vector<UIMessage> sent = messages();
    ASSERT_EQ(types(sent), std::vector<uint32_t>({ (uint32_t)kUIMsgButtonPressed, (uint32_t)kUIMsgTapPadShown }));
    // "enable" 0 goes out as soon as closing starts; kUIMsgTapPadClosed follows only when the fade
    // is over.
    EXPECT_EQ(intOf(sent[1], "enable"), 0);
    settle();
    EXPECT_EQ(types(messages()), std::vector<uint32_t>({ (uint32_t)kUIMsgTapPadClosed }));

    openPad();
    messages();
    // Unlike the toggle, this drops the alpha to 0 without any clock step.
    m_popup->hideTapper();
    EXPECT_FLOAT_EQ(m_popup->tapper()->getAlpha(), 0.0f);
    settle();
    EXPECT_TRUE(messages().empty()) << "no fade, so no 155";
}

TEST_F(UIBpmPropWindowTest, PadClosedIsNotSentWhileTappingIsDisabled)
{
    openPad();
    messages();
    // Disabling dims the button at once and still fades the pad out; only the closing message is
    // held back.
    m_popup->setTapEnabled(false);
    EXPECT_FLOAT_EQ(button("tap")->getAlpha(), 0.4f);
    settle();
    EXPECT_FLOAT_EQ(m_popup->tapper()->getAlpha(), 0.0f);
    EXPECT_TRUE(messages().empty());
}

TEST_F(UIBpmPropWindowTest, TapperColoursComeFromItsLayoutItem)
{
    const zo::vekit::UIColor on = m_popup->tapper()->onColour();
    EXPECT_FLOAT_EQ(on.red, 1.0f);
    // Colour bytes are divided by 255, so 212 becomes about 0.831 and 90 about 0.353.
    EXPECT_NEAR(on.green, 212.0f / 255, 1e-5);
    EXPECT_FLOAT_EQ(on.blue, 0.0f);
    const zo::vekit::UIColor off = m_popup->tapper()->offColour();
    EXPECT_NEAR(off.red, 90.0f / 255, 1e-5);
    // Built on its own with no layout applied, so it shows the defaults: opaque black.
    UIBpmTapper bare;
    EXPECT_FLOAT_EQ(bare.onColour().red, 0.0f) << "black until configured";
    EXPECT_FLOAT_EQ(bare.onColour().alpha, 1.0f);
}

} // namespace
