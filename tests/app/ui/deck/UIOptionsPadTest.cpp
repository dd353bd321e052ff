#include <gtest/gtest.h>

#include "DeckViewTest.h"
#include "app/ui/deck/UIOptionsPad.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UITextLabel.h"

using zo::kesk::UIOptionsPad;
using zo::vekit::Size;
using zo::vekit::UIPoint;

namespace {

class UIOptionsPadTest : public deck_test::DeckViewTest {
protected:
    void SetUp() override
    {
        DeckViewTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_pad = new UIOptionsPad();
        m_root->addChild(m_pad);
        m_pad->setOriginAndSize(UIPoint(0, 0), Size<float>(220, 200));
    }
    UIOptionsPad* m_pad = nullptr;
};

TEST_F(UIOptionsPadTest, GivesTheSwitchesTheirIdsAndSendsThemOnRelease)
{
    ASSERT_NE(m_pad->jumpBackSwitch(), nullptr);
    ASSERT_NE(m_pad->twoFingerSwitch(), nullptr);
    EXPECT_EQ(m_pad->jumpBackSwitch()->getId(), 2050); // as laid out
    EXPECT_EQ(m_pad->debugTouchSwitch()->getId(), 2051);
    EXPECT_EQ(m_pad->slicerSwitch()->getId(), 2052);
    EXPECT_EQ(m_pad->twoFingerSwitch()->getId(), 2053);
    EXPECT_EQ(m_pad->positionQuantizeButtons().size(), 4u);
    EXPECT_EQ(m_pad->playQuantizeButtons().size(), 4u);

    tap(m_pad->twoFingerSwitch()->getCenter());
    const auto sent = messages();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().getType(), static_cast<uint32_t>(kUIMsgButtonReleased));
    EXPECT_EQ(intOf(sent.back(), "id"), 2053);
}

TEST_F(UIOptionsPadTest, PositionQuantizeActivatesOnlyTheButtonOfThatTag)
{
    const auto& row = m_pad->positionQuantizeButtons();
    for (int tag : { 1, 2, 4, 8 }) {
        m_pad->setPositionQuantize(tag);
        for (zo::vekit::UIButton* button : row) {
            EXPECT_EQ(button->isActive(), button->getTag() == tag) << tag;
        }
    }
    for (int tag : { 0, 3, -4 }) {
        m_pad->setPositionQuantize(tag);
        for (zo::vekit::UIButton* button : row) {
            EXPECT_FALSE(button->isActive()) << tag;
        }
    }
    for (zo::vekit::UIButton* button : m_pad->playQuantizeButtons()) {
        EXPECT_FALSE(button->isActive());
    }
}

TEST_F(UIOptionsPadTest, ZoomReadoutHasThreeDecimals)
{
    ASSERT_NE(m_pad->zoomReadout(), nullptr);
    m_pad->setZoomText(1.23456f);
    EXPECT_STREQ(m_pad->zoomReadout()->getText().c_str(), "Zoom 1.235");
    m_pad->setZoomText(0.0f);
    EXPECT_STREQ(m_pad->zoomReadout()->getText().c_str(), "Zoom 0.000");
}

} // namespace
