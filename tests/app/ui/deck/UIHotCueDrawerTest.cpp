#include <gtest/gtest.h>

#include "DeckViewTest.h"
#include "app/ui/deck/UIHotCueButton.h"
#include "app/ui/deck/UIHotCueDrawer.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UITextLabel.h"

using zo::kesk::UIHotCueButton;
using zo::kesk::UIHotCueDrawer;
using zo::vekit::Size;
using zo::vekit::UIPoint;

namespace {

// The drawer's layout: pad 0 is 10 points wider than the others, the
// trash button's left edge is at 660.
class UIHotCueDrawerTest : public deck_test::DeckViewTest {
protected:
    UIHotCueDrawer* makeDrawer()
    {
        auto* drawer = new UIHotCueDrawer();
        m_root->addChild(drawer);
        drawer->setOriginAndSize(UIPoint(0, 0), Size<float>(720, 60));
        return drawer;
    }
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            m_clock.advance(1.0 / 60);
            m_root->stepAnimations();
        }
    }
    static zo::vekit::UIColor labelColour(UIHotCueButton* pad) { return pad->label()->getColor(); }
    static void expectColour(const zo::vekit::UIColor& c, float r, float g, float b, float a)
    {
        EXPECT_NEAR(c.red * 255, r, 1e-3);
        EXPECT_NEAR(c.green * 255, g, 1e-3);
        EXPECT_NEAR(c.blue * 255, b, 1e-3);
        EXPECT_NEAR(c.alpha, a, 1e-6);
    }
};

TEST_F(UIHotCueDrawerTest, PadsShareTheRowUpToTheTrashButton)
{
    for (bool tablet : { true, false }) {
        useDevice(tablet, tablet ? 1 : 2);
        UIHotCueDrawer* drawer = makeDrawer();
        ASSERT_EQ(drawer->cueButtons().size(), 8u);
        ASSERT_EQ(drawer->clearImages().size(), 8u);
        const float spacing = tablet ? 8.0f : 6.0f;
        EXPECT_FLOAT_EQ(drawer->spacing(), spacing);
        EXPECT_FLOAT_EQ(drawer->firstButtonSurplus(), 10.0f);
        for (int count : { 8, 4, 1 }) {
            drawer->setVisibleCount(count);
            const float w = (660.0f - 0.0f - 10.0f - count * spacing) / count;
            const auto& pads = drawer->cueButtons();
            EXPECT_FLOAT_EQ(pads[0]->getWidth(), w + 10.0f) << count;
            EXPECT_FLOAT_EQ(pads[0]->getOrigin().x, 0.0f);
            for (int j = 1; j < count; ++j) {
                EXPECT_FLOAT_EQ(pads[j]->getWidth(), w) << count << " " << j;
                EXPECT_NEAR(
                    pads[j]->getOrigin().x, pads[j - 1]->getOrigin().x + pads[j - 1]->getWidth() + spacing, 1e-3);
                EXPECT_FLOAT_EQ(drawer->clearImages()[j]->getCenter().x, pads[j]->getCenter().x);
            }
            EXPECT_NEAR(pads[count - 1]->getOrigin().x + pads[count - 1]->getWidth() + spacing, 660.0f, 1e-3);
            for (int j = 0; j < 8; ++j) {
                EXPECT_EQ(pads[j]->isHidden(), j >= count) << count << " " << j;
            }
        }
        m_root->removeChild(drawer);
    }
}

TEST_F(UIHotCueDrawerTest, VisibleCountIsClampedAndZeroLeavesTheRow)
{
    UIHotCueDrawer* drawer = makeDrawer();
    drawer->setVisibleCount(12);
    EXPECT_EQ(drawer->visibleCount(), 8);
    EXPECT_FALSE(drawer->cueButtons()[7]->isHidden());
    drawer->setVisibleCount(3);
    const float width = drawer->cueButtons()[1]->getWidth();
    drawer->setHotCue(1, 0);
    drawer->setEditMode(true);
    settle();
    EXPECT_FLOAT_EQ(drawer->clearImages()[1]->getAlpha(), 1.0f);
    drawer->setVisibleCount(0);
    EXPECT_EQ(drawer->visibleCount(), 0);
    EXPECT_FLOAT_EQ(drawer->cueButtons()[1]->getWidth(), width);
    EXPECT_TRUE(drawer->cueButtons()[3]->isHidden()) << "nothing is shown or hidden";
    EXPECT_FALSE(drawer->cueButtons()[2]->isHidden());
    settle();
    EXPECT_FLOAT_EQ(drawer->clearImages()[1]->getAlpha(), 1.0f) << "the marks are not refreshed";
    drawer->setVisibleCount(-4);
    EXPECT_EQ(drawer->visibleCount(), 0);
}

TEST_F(UIHotCueDrawerTest, LabelColourFollowsTheCueType)
{
    UIHotCueDrawer* drawer = makeDrawer();
    const struct {
        int type;
        float r, g, b;
    } cases[] = { { 0, 0, 201, 255 }, { 1, 18, 189, 11 }, { 2, 253, 108, 20 }, { 3, 253, 108, 20 }, { 4, 255, 212, 0 },
        { 5, 226, 226, 226 }, { 6, 0, 201, 255 }, { -1, 0, 201, 255 } };
    for (const auto& c : cases) {
        drawer->setHotCue(2, c.type);
        UIHotCueButton* pad = drawer->cueButtons()[2];
        EXPECT_TRUE(pad->isActive());
        EXPECT_FALSE(pad->label()->isHidden());
        expectColour(labelColour(pad), c.r, c.g, c.b, 0.8f);
    }
    drawer->setEditMode(true);
    expectColour(labelColour(drawer->cueButtons()[2]), 178, 39, 39, 1.0f);
    EXPECT_TRUE(drawer->trash()->isActive());
    drawer->setEditMode(false);
    expectColour(labelColour(drawer->cueButtons()[2]), 0, 201, 255, 0.8f);
    EXPECT_FALSE(drawer->trash()->isActive());
}

TEST_F(UIHotCueDrawerTest, StateImagesFollowTheTypeAndUnknownTypesKeepThePrevious)
{
    UIHotCueDrawer* drawer = makeDrawer();
    UIHotCueButton* pad = drawer->cueButtons()[0];
    ASSERT_EQ(pad->stateImages().size(), 6u);
    EXPECT_FALSE(pad->addImage()->isHidden());
    EXPECT_TRUE(pad->label()->isHidden()) << "an empty pad shows no number";
    drawer->setHotCue(0, 1);
    EXPECT_EQ(pad->activeImage()->getId(), 1);
    EXPECT_FALSE(pad->activeImage()->isHidden());
    EXPECT_TRUE(pad->addImage()->isHidden());
    drawer->setHotCue(0, 9);
    EXPECT_EQ(pad->activeImage()->getId(), 1);
    EXPECT_EQ(pad->cueType(), 9);
    drawer->setHotCue(0, 4);
    EXPECT_EQ(pad->activeImage()->getId(), 4);
    EXPECT_TRUE(pad->stateImages()[1]->isHidden());
    drawer->setHotCue(42, 2); // no pad has that tag
    EXPECT_EQ(pad->activeImage()->getId(), 4);
    drawer->clearHotCues();
    EXPECT_FALSE(pad->isActive());
    EXPECT_EQ(pad->cueType(), 0);
    EXPECT_FALSE(pad->addImage()->isHidden());
}

TEST_F(UIHotCueDrawerTest, DeleteModeMarksSetPadsAndLocksGridCues)
{
    UIHotCueDrawer* drawer = makeDrawer();
    drawer->setVisibleCount(6);
    drawer->setGridLocked(true);
    drawer->setHotCue(0, 1);
    drawer->setHotCue(1, 5);
    drawer->setHotCue(7, 0); // beyond the visible count
    drawer->setEditMode(true);
    settle();
    const auto& pads = drawer->cueButtons();
    const auto& marks = drawer->clearImages();
    EXPECT_FLOAT_EQ(marks[0]->getAlpha(), 1.0f);
    EXPECT_TRUE(pads[0]->isTouchable());
    // The locked grid cue: a lock, no mark, no number, no touches.
    EXPECT_FLOAT_EQ(marks[1]->getAlpha(), 0.0f);
    EXPECT_FALSE(pads[1]->lockImage()->isHidden());
    EXPECT_FLOAT_EQ(pads[1]->lockImage()->getAlpha(), 1.0f);
    EXPECT_TRUE(pads[1]->label()->isHidden());
    EXPECT_FALSE(pads[1]->isTouchable());
    // Empty pads dim their plus sign and take no touches.
    EXPECT_NEAR(pads[2]->addImage()->getAlpha(), 0.16f, 1e-6);
    EXPECT_FALSE(pads[2]->isTouchable());
    EXPECT_FLOAT_EQ(marks[7]->getAlpha(), 0.0f) << "beyond the visible count";

    drawer->setEditMode(false);
    settle();
    EXPECT_FLOAT_EQ(marks[0]->getAlpha(), 0.0f);
    EXPECT_TRUE(pads[1]->lockImage()->isHidden());
    EXPECT_TRUE(pads[1]->isTouchable());
    EXPECT_FLOAT_EQ(pads[2]->addImage()->getAlpha(), 1.0f);
    EXPECT_TRUE(pads[2]->isTouchable());

    // Unlocked, the grid cue is an ordinary set pad.
    drawer->setGridLocked(false);
    drawer->setEditMode(true);
    settle();
    EXPECT_FLOAT_EQ(marks[1]->getAlpha(), 1.0f);
    EXPECT_TRUE(pads[1]->isTouchable());
}

TEST_F(UIHotCueDrawerTest, SettingACueInDeleteModeShowsItsMarkAtOnce)
{
    UIHotCueDrawer* drawer = makeDrawer();
    drawer->setEditMode(true);
    drawer->setHotCue(3, 2);
    EXPECT_FLOAT_EQ(drawer->clearImages()[3]->getAlpha(), 1.0f);
    EXPECT_TRUE(drawer->cueButtons()[3]->isTouchable());
    EXPECT_FALSE(drawer->isAnyButtonPressed());
    touchDown(drawer->cueButtons()[3]->getCenter());
    EXPECT_TRUE(drawer->isAnyButtonPressed());
    touchUp(drawer->cueButtons()[3]->getCenter());
    const std::vector<zo::vekit::UIMessage> sent = messages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(intOf(sent[1], "id"), UIHotCueDrawer::kCueButtonId);
    EXPECT_EQ(intOf(sent[1], "tag"), 3);
}

} // namespace
