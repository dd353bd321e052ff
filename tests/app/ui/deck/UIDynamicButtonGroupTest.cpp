#include <gtest/gtest.h>

#include "DeckViewTest.h"
#include "app/ui/deck/UIDynamicButtonGroup.h"
#include "app/ui/deck/UIDynamicButtonStack.h"
#include "app/ui/deck/UITouchMapper.h"
#include "vekit/ui/UIButton.h"

using zo::kesk::UIDynamicButtonGroup;
using zo::kesk::UIDynamicButtonStack;
using zo::vekit::Size;
using zo::vekit::UIPoint;

namespace {

// The header is 320 x 30 at the origin; full buttons are 40 wide, mini
// buttons 24; the stacks come in the order 1202, 7745, 7746, 7750, 7751,
// 7752.
class UIDynamicButtonGroupTest : public deck_test::DeckViewTest {
protected:
    void SetUp() override
    {
        DeckViewTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_header = new UIDynamicButtonGroup();
        m_root->addChild(m_header);
        m_header->setOriginAndSize(UIPoint(0, 0), Size<float>(320, 30));
    }
    UIDynamicButtonStack* stack(int id) { return m_header->stackWithId(id); }
    float fullLeft(int id) { return stack(id)->fullButton()->getOrigin().x; }
    void step(double seconds)
    {
        for (double t = 0; t < seconds - 1e-9; t += 0.005) {
            m_clock.advance(0.005);
            m_root->stepAnimations();
        }
    }

    UIDynamicButtonGroup* m_header = nullptr;
};

TEST_F(UIDynamicButtonGroupTest, LayoutAlphaSplitsFullFromMiniButtons)
{
    ASSERT_EQ(m_header->stackCount(), 6u);
    for (int id : { 1202, 7745, 7746, 7750, 7751, 7752 }) {
        ASSERT_NE(stack(id), nullptr) << id;
        ASSERT_NE(stack(id)->fullButton(), nullptr) << id;
        ASSERT_NE(stack(id)->miniButton(), nullptr) << id;
        EXPECT_FLOAT_EQ(stack(id)->getFullWidth(), 40.0f);
        EXPECT_FLOAT_EQ(stack(id)->getMiniWidth(), 24.0f);
        EXPECT_TRUE(stack(id)->isHidden()) << "every stack starts hidden";
    }
    EXPECT_EQ(stack(1202)->fullButton()->getName().toStdString(), "cue1202");
    EXPECT_EQ(stack(1202)->miniButton()->getName().toStdString(), "cue1202mini");
    EXPECT_EQ(m_header->touchMaps().size(), 2u);
    EXPECT_EQ(m_header->touchMaps()[0]->target(), stack(1202)->fullButton());
}

TEST_F(UIDynamicButtonGroupTest, ShownStacksPackAgainstTheRightEdge)
{
    EXPECT_FLOAT_EQ(m_header->leftmostButtonPoint().x, 320.0f);
    EXPECT_FLOAT_EQ(m_header->leftmostButtonPoint().y, 0.0f);
    m_header->showButton(7745, true, false);
    EXPECT_FLOAT_EQ(fullLeft(7745), 320 - 12 - 40);
    EXPECT_FLOAT_EQ(stack(7745)->miniButton()->getOrigin().x, 320 - 12 - 24);
    EXPECT_FLOAT_EQ(stack(7745)->fullButton()->getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(stack(7745)->miniButton()->getAlpha(), 0.0f);
    m_header->showButton(1202, true, false);
    EXPECT_FLOAT_EQ(fullLeft(1202), 268.0f);
    EXPECT_FLOAT_EQ(fullLeft(7745), 216.0f) << "12 points left of the previous stack";
    // A hidden stack waits, transparent, where the next shown one would go.
    EXPECT_FLOAT_EQ(fullLeft(7746), 164.0f);
    EXPECT_FLOAT_EQ(stack(7746)->fullButton()->getAlpha(), 0.0f);
    EXPECT_FLOAT_EQ(m_header->leftmostButtonPoint().x, 216.0f);
    // The touch map of 1202 widens it by 6 points each side.
    const UIPoint mapOrigin = m_header->touchMaps()[0]->getOrigin();
    EXPECT_FLOAT_EQ(mapOrigin.x, 262.0f);
    EXPECT_FLOAT_EQ(m_header->touchMaps()[0]->getWidth(), 52.0f);
    EXPECT_FLOAT_EQ(m_header->touchMaps()[0]->getHeight(), 30.0f);
    EXPECT_FALSE(m_header->touchMaps()[0]->isHidden());
    EXPECT_TRUE(m_header->touchMaps()[1]->isHidden()) << "7752 is not shown";
    // A relayout keeps the row.
    m_header->setOriginAndSize(UIPoint(0, 0), Size<float>(300, 30));
    EXPECT_FLOAT_EQ(fullLeft(1202), 248.0f);
    EXPECT_FLOAT_EQ(fullLeft(7745), 196.0f);
}

TEST_F(UIDynamicButtonGroupTest, ShowingFadesInWhileNeighboursSlide)
{
    m_header->showButton(1202, true, false);
    m_header->showButton(7752, true, false);
    EXPECT_FLOAT_EQ(fullLeft(7752), 216.0f);
    m_header->showButton(7746, true, true);
    EXPECT_FALSE(stack(7746)->isHidden());
    step(0.075);
    EXPECT_GT(fullLeft(7752), 164.0f);
    EXPECT_LT(fullLeft(7752), 216.0f);
    EXPECT_GT(stack(7746)->fullButton()->getAlpha(), 0.0f);
    EXPECT_LT(stack(7746)->fullButton()->getAlpha(), 1.0f);
    step(0.1);
    EXPECT_FLOAT_EQ(fullLeft(7752), 164.0f);
    EXPECT_FLOAT_EQ(fullLeft(7746), 216.0f);
    EXPECT_FLOAT_EQ(stack(7746)->fullButton()->getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(m_header->leftmostButtonPoint().x, 164.0f);

    m_header->showButton(7746, false, true);
    EXPECT_TRUE(stack(7746)->isHidden()) << "hiding is at once";
    step(0.2);
    EXPECT_FLOAT_EQ(fullLeft(7752), 216.0f);
    EXPECT_TRUE(stack(7746)->isHidden());
    // An id no stack carries still relays (and animates).
    m_header->showButton(4242, true, true);
    EXPECT_TRUE(stack(7752)->fullButton()->isPositionAnimating() || stack(7752)->fullButton()->getOrigin().x == 216.0f);
}

TEST_F(UIDynamicButtonGroupTest, MiniFractionBlendsFramesAndAlphas)
{
    m_header->showButton(1202, true, false);
    UIDynamicButtonStack* cue = stack(1202);
    const UIDynamicButtonStack::Frame full = cue->fullFrame();
    const UIDynamicButtonStack::Frame mini = cue->miniFrame();
    m_header->setMiniFraction(0.5f);
    EXPECT_FLOAT_EQ(cue->fullButton()->getCenter().x, (full.centre.x + mini.centre.x) / 2);
    EXPECT_FLOAT_EQ(cue->fullButton()->getWidth(), 32.0f);
    EXPECT_FLOAT_EQ(cue->fullButton()->getHeight(), 22.0f);
    EXPECT_FLOAT_EQ(cue->miniButton()->getCenter().x, cue->fullButton()->getCenter().x);
    EXPECT_FLOAT_EQ(cue->miniButton()->getWidth(), 32.0f);
    EXPECT_FLOAT_EQ(cue->fullButton()->getAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(cue->miniButton()->getAlpha(), 0.5f);
    m_header->setMiniFraction(1.0f);
    EXPECT_FLOAT_EQ(cue->fullButton()->getWidth(), 24.0f);
    EXPECT_FLOAT_EQ(cue->fullButton()->getAlpha(), 0.0f);
    EXPECT_FLOAT_EQ(cue->miniButton()->getAlpha(), 1.0f);
}

TEST_F(UIDynamicButtonGroupTest, StackWithOneButtonIgnoresTheMiniFraction)
{
    zo::vekit::UIButton button;
    button.setOriginAndSize(UIPoint(10, 0), Size<float>(40, 20));
    UIDynamicButtonStack lone;
    lone.setFullButton(&button);
    lone.captureLayout();
    lone.setMiniFraction(0.7f);
    EXPECT_FLOAT_EQ(button.getWidth(), 40.0f);
    EXPECT_FLOAT_EQ(lone.miniFraction(), 0.0f);
    lone.setAlpha(0.6f);
    EXPECT_FLOAT_EQ(button.getAlpha(), 0.6f);
    lone.moveTo(100, 0, false, 0.5f);
    EXPECT_FLOAT_EQ(button.getOrigin().x, 100.0f);
    EXPECT_FLOAT_EQ(button.getAlpha(), 0.5f);
    UIDynamicButtonStack empty;
    EXPECT_EQ(empty.getId(), 0);
    EXPECT_TRUE(empty.isHidden());
    empty.moveTo(1, 2, true, 1);
    empty.setMiniFraction(0.5f);
}

TEST_F(UIDynamicButtonGroupTest, ActiveStateAndBlinking)
{
    m_header->showButton(7752, true, false);
    m_header->setButtonActive(7752, true);
    EXPECT_TRUE(stack(7752)->fullButton()->isActive());
    EXPECT_TRUE(stack(7752)->miniButton()->isActive());
    for (int i = 0; i < 100; ++i) {
        m_header->stepBlink();
    }
    EXPECT_FLOAT_EQ(stack(7752)->fullButton()->getAlpha(), 1.0f) << "no blink ids, no blinking";
    m_header->setBlinkIds(7752, 0);
    for (int i = 0; i < 30; ++i) {
        m_header->stepBlink();
    }
    EXPECT_FLOAT_EQ(stack(7752)->fullButton()->getAlpha(), 0.01f);
    for (int i = 0; i < 30; ++i) {
        m_header->stepBlink();
    }
    EXPECT_FLOAT_EQ(stack(7752)->fullButton()->getAlpha(), 1.0f);
}

} // namespace
