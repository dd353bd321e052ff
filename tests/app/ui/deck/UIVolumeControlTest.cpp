/*
 * Checks the deck's volume control: its sliders, record button and split-output switch, and the
 * monitor panel, which slides out below the control on tablets and stays in place under an overlay
 * on phones. The tests build a control at a fixed place, feed it engine messages made by routing()
 * and mixer(), and read back positions, switch state and slider values, or the messages that were
 * sent up. Slides run on the fixture's clock, so a position reached by a slide is final only after
 * step() has carried the time past its end.
 */
#include <gtest/gtest.h>

#include "DeckViewTest.h"
#include "app/ui/deck/UIVolumeControl.h"
#include "app/ui/deck/UIVolumeControlMonitor.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UISlider.h"
#include "vekit/ui/UISwitch.h"

using zo::kesk::UIVolumeControl;
using zo::vekit::Size;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

// The control stands away from the origin, so a position that left out this offset would fail: the
// panel's centre is expected at x = 20 + 400 / 2 = 220, not at 200.
constexpr float kLeft = 20;
constexpr float kBottom = 300; // the control's minimum y; y grows upwards
constexpr float kWidth = 400;

class UIVolumeControlTest : public deck_test::DeckViewTest {
protected:
    // The control is handed to the root and no test deletes it; a test that needs a fresh one
    // replaces m_root first. The phone test switches the device before calling this, so
    // construction and layout both see a phone.
    UIVolumeControl* makeControl()
    {
        auto* control = new UIVolumeControl();
        m_root->addChild(control);
        control->setOriginAndSize(UIPoint(kLeft, kBottom), Size<float>(kWidth, 150));
        return control;
    }
    // Moves the clock and the animations together in ticks of 10 ms. The 1e-9 absorbs rounding in
    // the running sum, which could otherwise end just short of the target and add a tick:
    // step(0.3) is meant to run 30.
    void step(double seconds)
    {
        for (double t = 0; t < seconds - 1e-9; t += 0.01) {
            m_clock.advance(0.01);
            m_root->stepAnimations();
        }
    }
    // Sets all three flags, even the false ones. A message that lacks a flag is a different case
    // for the control and has to be built by hand, as the bare one in the tablet switch test is.
    static UIMessage routing(bool splitMode, bool splitValid, bool audioMonitor)
    {
        UIMessage message(kUIMsgAudioRouting);
        message.setBool("splitmode", splitMode);
        message.setBool("splitmodevalid", splitValid);
        message.setBool("audiomonitor", audioMonitor);
        return message;
    }
    static UIMessage mixer(bool audioMonitor, int channels, bool headphones)
    {
        UIMessage message(kUIMsgExtMixerMode);
        message.setBool("audiomonitor", audioMonitor);
        message.setInt("audchans", channels);
        message.setBool("hpcon", headphones);
        return message;
    }
};

TEST_F(UIVolumeControlTest, TabletMonitorPanelSlidesOutOnlyWhenMonitoringIsPossibleOrOn)
{
    struct Case {
        bool audioMonitor;
        int channels;
        bool headphones;
        bool switchOn;
        bool out;
    };
    // Without the switch, the panel comes out only if the monitor flag is set and there are either
    // four channels or headphones. The last row shows the switch alone bringing it out, with the
    // monitor flag false and two channels.
    const Case cases[] = {
        { false, 2, false, false, false },
        { false, 4, true, false, false }, // no monitor output on this device
        { true, 2, false, false, false },
        { true, 4, false, false, true },
        { true, 2, true, false, true },
        { false, 2, false, true, true },
    };
    for (const Case& c : cases) {
        m_root = std::make_unique<zo::vekit::UIItem>();
        UIVolumeControl* control = makeControl();
        control->handleEngineMessage(mixer(c.audioMonitor, c.channels, c.headphones));
        // Only the switch starts a slide that needs time, and 0.3 s outlasts it. For the mixer
        // message no time passes before the checks, so the panel must already be at its final
        // place.
        if (c.switchOn) {
            control->handleEngineMessage(routing(true, true, false));
            step(0.3);
        }
        zo::kesk::UIVolumeControlMonitor* panel = control->monitorPanel();
        const std::string label = "monitor " + std::to_string(c.audioMonitor) + ", " + std::to_string(c.channels)
            + " channels, headphones " + std::to_string(c.headphones) + ", switch " + std::to_string(c.switchOn);
        EXPECT_FLOAT_EQ(panel->getHeight(), 111.0f) << label;
        EXPECT_FLOAT_EQ(panel->getWidth(), kWidth) << label;
        EXPECT_FLOAT_EQ(panel->getCenter().x, kLeft + kWidth / 2) << label;
        // Slid in, the 111 high panel shares the control's bottom edge, so its centre is at 300 +
        // 55.5 = 355.5. Slid out, it is 106 lower, at 249.5.
        EXPECT_FLOAT_EQ(panel->getCenter().y, kBottom + 55.5f - (c.out ? 106.0f : 0.0f)) << label;
        // The clip rectangle is the same in both states and spans y = 194 to 305. A panel that is
        // in covers 300 to 411 and shows only its lowest 5 points; one that is out covers exactly
        // the clip and shows whole.
        const zo::vekit::UIRect clip = panel->getClipRect();
        EXPECT_FLOAT_EQ(clip.origin.y, kBottom - 106.0f) << label;
        EXPECT_FLOAT_EQ(clip.size.height, 111.0f) << label;
    }
}

TEST_F(UIVolumeControlTest, SplitOutputOnSlidesThePanelOverAQuarterSecond)
{
    UIVolumeControl* control = makeControl();
    control->handleEngineMessage(routing(true, true, false));
    EXPECT_TRUE(control->monitorSwitch()->isOn());
    zo::kesk::UIVolumeControlMonitor* panel = control->monitorPanel();
    ASSERT_TRUE(panel->isPositionAnimating());
    UIPoint target;
    Size<float> size;
    // The target is known as soon as the slide starts, before any tick has moved the panel.
    ASSERT_TRUE(panel->getAnimationTarget(target, size));
    EXPECT_FLOAT_EQ(target.y, kBottom + 55.5f - 106.0f);
    // Halfway through, the centre must lie strictly between 355.5 and 249.5, which tells a real
    // slide from a jump. The next step brings the total to 0.27 s, just past the quarter second.
    step(0.12);
    EXPECT_LT(panel->getCenter().y, kBottom + 55.5f);
    EXPECT_GT(panel->getCenter().y, kBottom - 50.5f);
    step(0.15);
    EXPECT_FALSE(panel->isPositionAnimating());
    EXPECT_FLOAT_EQ(panel->getCenter().y, kBottom - 50.5f);

    // The same state again starts nothing.
    control->handleEngineMessage(routing(true, true, false));
    EXPECT_FALSE(panel->isPositionAnimating());
}

TEST_F(UIVolumeControlTest, SplitOutputNotPossibleLocksTheSwitchOffOnTablets)
{
    UIVolumeControl* control = makeControl();
    control->handleEngineMessage(routing(true, true, false));
    step(0.3);
    ASSERT_TRUE(control->switchOverlay()->isHidden());
    // The monitor flag is true here on purpose: it does not unlock the switch, which depends on
    // the split output being possible. The switch was on before, so this also checks that it is
    // turned off and not merely locked.
    control->handleEngineMessage(routing(false, false, true));
    EXPECT_FALSE(control->monitorSwitch()->isOn());
    EXPECT_FALSE(control->monitorSwitch()->isTouchable());
    EXPECT_FALSE(control->switchOverlay()->isHidden());

    // Without "splitmodevalid" the last state holds.
    UIMessage bare(kUIMsgAudioRouting);
    bare.setBool("splitmode", true);
    control->handleEngineMessage(bare);
    EXPECT_FALSE(control->monitorSwitch()->isTouchable());

    // Split output is possible again but not on, so the switch is freed and the overlay goes while
    // the switch itself is not asked to turn on.
    control->handleEngineMessage(routing(false, true, false));
    EXPECT_TRUE(control->monitorSwitch()->isTouchable());
    EXPECT_TRUE(control->switchOverlay()->isHidden());
}

TEST_F(UIVolumeControlTest, PhoneMonitorPanelIsCoveredWhileItCannotBeUsed)
{
    useDevice(false, 2);
    struct Case {
        bool splitMode;
        bool splitValid;
        bool audioMonitor;
        bool usable;
    };
    // The panel is usable if split output is on or the audio monitor is available. Split output
    // that is merely possible, as in the last row, is not enough.
    const Case cases[] = {
        { false, false, false, false },
        { false, false, true, true },
        { true, true, false, true },
        { false, true, false, false },
    };
    for (const Case& c : cases) {
        m_root = std::make_unique<zo::vekit::UIItem>();
        UIVolumeControl* control = makeControl();
        ASSERT_NE(control->monitorOverlay(), nullptr);
        EXPECT_FALSE(control->monitorPanel()->isTouchable()) << "untouchable from the start";
        if (c.splitMode == false && c.splitValid) {
            // Switch on first, so that turning it off is a change.
            control->handleEngineMessage(routing(true, true, false));
        }
        control->handleEngineMessage(routing(c.splitMode, c.splitValid, c.audioMonitor));
        const std::string label = "split " + std::to_string(c.splitMode) + ", valid " + std::to_string(c.splitValid)
            + ", audio monitor " + std::to_string(c.audioMonitor);
        EXPECT_EQ(control->monitorPanel()->isTouchable(), c.usable) << label;
        EXPECT_EQ(control->monitorOverlay()->isHidden(), c.usable) << label;
        // On phones the panel is covered or uncovered where it stands: its centre stays at 300 +
        // 97.5 = 397.5 and no slide may start, whichever state the message brings.
        EXPECT_FALSE(control->monitorPanel()->isPositionAnimating()) << label;
        EXPECT_FLOAT_EQ(control->monitorPanel()->getWidth(), 206.0f);
        EXPECT_FLOAT_EQ(control->monitorPanel()->getCenter().y, kBottom + 97.5f);
        // The overlay has to be the last child to lie above the panel; a child added after it
        // would end up on top.
        EXPECT_EQ(control->childAt(control->childCount() - 1), control->monitorOverlay()) << "overlay on top";
    }

    // The covered panel takes no touch: a tap on it reaches nothing.
    m_root = std::make_unique<zo::vekit::UIItem>();
    UIVolumeControl* control = makeControl();
    control->handleEngineMessage(routing(false, false, false));
    // The point is (135, 377.5), and the drag runs 80 points to the right, so an uncovered slider
    // would have a clear change of value to show.
    const UIPoint onCueMix(kLeft + 115, kBottom + 97.5f - 20);
    const float before = control->monitorPanel()->cueMixSlider()->getValue();
    touchDown(onCueMix);
    touchMove(UIPoint(onCueMix.x + 80, onCueMix.y));
    touchUp(UIPoint(onCueMix.x + 80, onCueMix.y));
    EXPECT_FLOAT_EQ(control->monitorPanel()->cueMixSlider()->getValue(), before);
    for (const UIMessage& message : messages()) {
        EXPECT_NE(message.getType(), static_cast<uint32_t>(kUIMsgSliderChanged));
    }
}

TEST_F(UIVolumeControlTest, UnavailableRecordButtonIsDimmedThroughLaterFades)
{
    UIVolumeControl* control = makeControl();
    EXPECT_TRUE(control->recordOverlay()->isHidden());
    control->setRecordEnabled(false);
    // Dimming is a factor of 0.3 on the control's alpha and not a fixed value: a later fade to 0.5
    // gives 0.5 * 0.3 = 0.15 for the button, while the slider gets the plain 0.5.
    EXPECT_FLOAT_EQ(control->recordButton()->getAlpha(), 0.3f);
    EXPECT_FALSE(control->recordButton()->isTouchable());
    EXPECT_FALSE(control->recordOverlay()->isHidden());
    control->setAlpha(0.5f);
    EXPECT_FLOAT_EQ(control->recordButton()->getAlpha(), 0.15f);
    EXPECT_FLOAT_EQ(control->masterSlider()->getAlpha(), 0.5f);
    control->setRecordEnabled(true);
    control->setAlpha(0.8f);
    EXPECT_FLOAT_EQ(control->recordButton()->getAlpha(), 0.8f);
    EXPECT_TRUE(control->recordOverlay()->isHidden());
}

TEST_F(UIVolumeControlTest, LevelMessagesSetTheirSliderOnlyWithAValue)
{
    UIVolumeControl* control = makeControl();
    zo::vekit::UISlider* sliders[] = { control->masterSlider(), control->monitorPanel()->monitorSlider(),
        control->monitorPanel()->cueMixSlider() };
    // Same order as the sliders above, since both arrays are read with one index.
    const uint32_t types[] = { kUIMsgMasterVolume, kUIMsgMonitorVolume, kUIMsgCueMix };
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(sliders[i], nullptr);
        // A start value of 0.25 makes a wrong write visible: a message without "fvalue" must leave
        // it alone and not set some default.
        sliders[i]->setValue(0.25f);
        control->handleEngineMessage(UIMessage(types[i]));
        EXPECT_FLOAT_EQ(sliders[i]->getValue(), 0.25f) << types[i];
        UIMessage valued(types[i]);
        valued.setFloat("fvalue", 0.7f);
        control->handleEngineMessage(valued);
        EXPECT_FLOAT_EQ(sliders[i]->getValue(), 0.7f) << types[i];
        for (int j = 0; j < 3; ++j) {
            // Sliders handled in earlier rounds must still hold 0.7: in the last round these are
            // the master and the monitor.
            if (j != i) {
                EXPECT_FLOAT_EQ(sliders[j]->getValue(), j < i ? 0.7f : sliders[j]->getValue());
            }
        }
    }
}

TEST_F(UIVolumeControlTest, OnlyTheCueMixResetsOnADoubleTap)
{
    UIVolumeControl* control = makeControl();
    zo::vekit::UISlider* sliders[] = { control->masterSlider(), control->monitorPanel()->monitorSlider(),
        control->monitorPanel()->cueMixSlider() };
    for (zo::vekit::UISlider* slider : sliders) {
        ASSERT_NE(slider, nullptr);
        slider->setValue(0.2f);
        // Two taps off the handle, 0.1 s apart; the value does not jump to the finger.
        const UIPoint p(slider->getOrigin().x + slider->getWidth() * 0.8f, slider->getCenter().y);
        for (int i = 0; i < 2; ++i) {
            zo::vekit::UIItem* handler = nullptr;
            slider->touchBegan(p, 7, &handler);
            slider->touchEnded(p, 7);
            m_clock.advance(0.1);
        }
    }
    EXPECT_FLOAT_EQ(sliders[0]->getValue(), 0.2f) << "master";
    EXPECT_FLOAT_EQ(sliders[1]->getValue(), 0.2f) << "monitor";
    EXPECT_FLOAT_EQ(sliders[2]->getValue(), 0.5f) << "cue mix back to its middle";
    bool resetSent = false;
    // The reset must be announced by the cue mix's id, 1303, with the new value. Comparing floats
    // with == is fine here because 0.5 has an exact binary form.
    for (const UIMessage& message : messages()) {
        resetSent = resetSent || (intOf(message, "id") == 1303 && deck_test::floatOf(message, "fvalue") == 0.5f);
        EXPECT_NE(intOf(message, "id"), 1300) << "the master sends nothing for taps";
    }
    EXPECT_TRUE(resetSent) << "the frame hears of the reset";
    for (zo::vekit::UISlider* slider : sliders) {
        EXPECT_TRUE(slider->m_dragAnywhere);
        EXPECT_TRUE(slider->m_keepValueOnTouch);
    }
}

TEST_F(UIVolumeControlTest, ChildMessagesPassUpUnchanged)
{
    UIVolumeControl* control = makeControl();
    const UIPoint record = control->recordButton()->getCenter();
    // A tap on the record button must arrive as the first message, still with the button's own id
    // 1304 and not one put in by the control.
    tap(record);
    const std::vector<UIMessage> list = messages();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().getType(), static_cast<uint32_t>(kUIMsgButtonPressed));
    EXPECT_EQ(intOf(list.front(), "id"), 1304);
}

} // namespace
