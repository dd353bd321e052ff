#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DeckViewTest.h"
#include "app/ui/deck/UICrossfadeButton.h"
#include "app/ui/deck/UIFreezeButton.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIImage.h"

using zo::kesk::UIFreezeButton;
using zo::vekit::Size;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

constexpr int kControlId = 3;

class UIFreezeButtonTest : public deck_test::DeckViewTest {
protected:
    UIFreezeButton* makeControl()
    {
        auto* control = new UIFreezeButton();
        control->setId(kControlId);
        m_root->addChild(control);
        control->setOriginAndSize(UIPoint(0, 0), Size<float>(64, 44));
        return control;
    }
    void step(double seconds)
    {
        for (double t = 0; t < seconds - 1e-9; t += 0.01) {
            m_clock.advance(0.01);
            m_root->stepAnimations();
        }
    }
};

TEST_F(UIFreezeButtonTest, PulseFlashesDecaysAndFades)
{
    UIFreezeButton* control = makeControl();
    control->setFreezeActive(true);
    control->setMiniFraction(0.25f);
    zo::vekit::UIImage* strobe = control->freezeStrobe();
    zo::vekit::UIImage* mini = control->freezeMiniStrobe();
    ASSERT_NE(mini, nullptr);
    control->pulseStrobe();
    EXPECT_FLOAT_EQ(strobe->getAlpha(), 0.75f);
    EXPECT_FLOAT_EQ(mini->getAlpha(), 0.25f);
    step(0.4);
    EXPECT_NEAR(strobe->getAlpha(), 0.75f * 0.3f, 1e-3) << "decayed to 30 %";
    EXPECT_NEAR(mini->getAlpha(), 0.25f * 0.3f, 1e-3);
    step(0.4);
    EXPECT_GT(strobe->getAlpha(), 0.0f);
    EXPECT_LT(strobe->getAlpha(), 0.225f);
    step(0.45);
    EXPECT_FLOAT_EQ(strobe->getAlpha(), 0.0f);
    EXPECT_FLOAT_EQ(mini->getAlpha(), 0.0f);
}

TEST_F(UIFreezeButtonTest, PulseNeedsAnEnabledVisibleFrozenOrBackControl)
{
    UIFreezeButton* control = makeControl();
    zo::vekit::UIImage* strobe = control->freezeStrobe();
    control->pulseStrobe();
    EXPECT_FLOAT_EQ(strobe->getAlpha(), 0.0f) << "not frozen";
    control->setFreezeActive(true);
    control->setFreezeActive(false);
    control->setBackMode(true);
    control->pulseStrobe();
    EXPECT_FLOAT_EQ(control->backStrobe()->getAlpha(), 1.0f) << "the back strobe flashes in back mode";
    EXPECT_FLOAT_EQ(strobe->getAlpha(), 0.0f);
    step(1.5);
    control->setBackMode(false);
    control->setFreezeActive(true);
    strobe->setAlpha(0.0f);
    control->setEnabled(false);
    control->pulseStrobe();
    EXPECT_FLOAT_EQ(strobe->getAlpha(), 0.0f) << "disabled";
    control->setEnabled(true);
    control->setAlpha(0.8f); // the deck fades
    strobe->setAlpha(0.0f);
    control->pulseStrobe();
    EXPECT_FLOAT_EQ(strobe->getAlpha(), 0.0f) << "alpha 0.8 or less";
    control->setAlpha(0.81f);
    control->pulseStrobe();
    EXPECT_FLOAT_EQ(strobe->getAlpha(), 0.81f);
}

TEST_F(UIFreezeButtonTest, FreezeActiveSetsTheStrobesOnlyOnTheChange)
{
    UIFreezeButton* control = makeControl();
    control->setMiniFraction(0.5f);
    control->setFreezeActive(true);
    EXPECT_FLOAT_EQ(control->freezeStrobe()->getAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(control->freezeMiniStrobe()->getAlpha(), 0.5f);
    control->freezeStrobe()->setAlpha(0.1f);
    control->setFreezeActive(true);
    EXPECT_FLOAT_EQ(control->freezeStrobe()->getAlpha(), 0.1f) << "already active: untouched";
    EXPECT_FLOAT_EQ(control->freezeButton()->crossfade(), 0.5f);
    control->setFreezeActive(false);
    EXPECT_FLOAT_EQ(control->freezeStrobe()->getAlpha(), 0.0f);
    EXPECT_FALSE(control->freezeButton()->isActive());
}

TEST_F(UIFreezeButtonTest, ReleasesReachTheOwnerAsTheControls)
{
    UIFreezeButton* control = makeControl();
    for (bool back : { false, true }) {
        control->setBackMode(back);
        tap(UIPoint(32, 22));
        const std::vector<UIMessage> sent = messages();
        ASSERT_EQ(types(sent), std::vector<uint32_t>({ 1, 2 })) << back;
        EXPECT_EQ(intOf(sent[0], "id"), back ? 158 : 157) << "the press keeps the inner id";
        EXPECT_EQ(intOf(sent[1], "id"), kControlId);
        EXPECT_EQ(intOf(sent[1], "serial"), control->getSerial());
        EXPECT_EQ(sent[1].getParamCount(), 2u);
    }
}

TEST_F(UIFreezeButtonTest, DisablingInBackModeShowsTheDisabledFreezeButton)
{
    UIFreezeButton* control = makeControl();
    control->setBackMode(true);
    control->setEnabled(true);
    EXPECT_TRUE(control->freezeButton()->isHidden());
    EXPECT_FALSE(control->backButton()->isHidden());
    control->setEnabled(false);
    EXPECT_FALSE(control->freezeButton()->isHidden());
    EXPECT_FALSE(control->freezeButton()->isEnabled());
    EXPECT_FALSE(control->freezeButton()->disabledImage()->isHidden());
    EXPECT_TRUE(control->backButton()->isHidden());
    for (zo::vekit::UIImage* strobe :
        { control->freezeStrobe(), control->freezeMiniStrobe(), control->backStrobe(), control->backMiniStrobe() }) {
        EXPECT_TRUE(strobe->isHidden());
    }
    control->setEnabled(true);
    EXPECT_FALSE(control->backButton()->isHidden());
    EXPECT_FALSE(control->backStrobe()->isHidden());
}

TEST_F(UIFreezeButtonTest, LayoutWithoutMiniStrobesWorks)
{
    testing_support::ScratchFolder bundle;
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(bundle.path()) / "common" / "layout";
    fs::create_directories(folder);
    std::ofstream(folder / "FreezeButton.xml") << R"(<?xml version="1.0"?>
<document><uiitemlist>
  <uiitem name="freezestrobe" type="uiimage" leftmargin="0" topmargin="0" width="64" height="44"/>
  <uiitem name="backstrobe" type="uiimage" leftmargin="0" topmargin="0" width="64" height="44"/>
  <uiitem name="freeze" type="uicrossfadebutton" id="157" leftmargin="0" topmargin="0" width="64" height="44"/>
  <uiitem name="back" type="uicrossfadebutton" id="158" leftmargin="0" topmargin="0" width="64" height="44"/>
</uiitemlist></document>
)";
    zo::vekit::Bundle::setMain(
        std::make_shared<zo::vekit::Bundle>(zo::vekit::String(bundle.path()), zo::vekit::String("test")));
    UIFreezeButton* control = makeControl();
    EXPECT_EQ(control->freezeMiniStrobe(), nullptr);
    control->setMiniFraction(0.3f);
    control->setFreezeActive(true);
    control->pulseStrobe();
    EXPECT_FLOAT_EQ(control->freezeStrobe()->getAlpha(), 0.7f);
    step(1.5);
    control->setBackMode(true);
    control->setEnabled(false);
    control->setEnabled(true);
    EXPECT_FLOAT_EQ(control->freezeStrobe()->getAlpha(), 0.0f);
}

} // namespace
