#include <gtest/gtest.h>

#include "DeckViewTest.h"
#include "app/ui/deck/UILoadSlider.h"
#include "app/ui/deck/UITouchMapper.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"

using zo::kesk::UILoadSlider;
using zo::kesk::UITouchMapper;
using zo::vekit::Size;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

// The slider is 60 x 200 points at the origin: centre (30, 100); its track
// is 200 high and its knob 40, so the knob travels from 20 to 180 and a
// release counts beyond 70 points from the centre.
class UILoadSliderTest : public deck_test::DeckViewTest {
protected:
    void SetUp() override
    {
        DeckViewTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        setDeviceClass(0); // fast
        m_slider = new UILoadSlider();
        m_root->addChild(m_slider);
        m_slider->setOriginAndSize(UIPoint(0, 0), Size<float>(60, 200));
    }
    void TearDown() override
    {
        setDeviceClass(0);
        DeckViewTest::TearDown();
    }
    zo::vekit::UIItem* child(const char* name)
    {
        zo::vekit::UIItem* found = nullptr;
        m_slider->findChildByName(name, found);
        return found;
    }
    float knobY() { return child("knob")->getCenter().y; }
    void settle(double seconds)
    {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            m_clock.advance(1.0 / 60);
            m_root->stepAnimations();
        }
    }

    UILoadSlider* m_slider = nullptr;
};

TEST_F(UILoadSliderTest, ReleasePastTheLimitLoadsAndParks)
{
    ASSERT_FLOAT_EQ(knobY(), 100.0f);
    const struct {
        float offset;
        int deckPosition; // -1: springs back
        float knobAfter;
    } cases[] = { { 71, 0, 180 }, { 70, -1, 100 }, { 0, -1, 100 }, { -70, -1, 100 }, { -71, 1, 20 }, { 300, 0, 180 } };
    for (const auto& c : cases) {
        m_slider->resetKnob();
        touchDown(UIPoint(30, 100));
        touchMove(UIPoint(30, 100 + c.offset));
        touchUp(UIPoint(30, 100 + c.offset));
        const std::vector<UIMessage> sent = messages();
        if (c.deckPosition < 0) {
            EXPECT_TRUE(sent.empty()) << c.offset;
            EXPECT_EQ(m_slider->parking(), 0) << c.offset;
        } else {
            ASSERT_EQ(types(sent), std::vector<uint32_t>({ (uint32_t)kUIMsgLoadSelectedTrack })) << c.offset;
            EXPECT_EQ(intOf(sent[0], "DeckUIPos"), c.deckPosition) << c.offset;
        }
        EXPECT_FLOAT_EQ(knobY(), c.knobAfter) << c.offset;
        EXPECT_EQ(m_slider->followedTouch(), 0) << c.offset;
    }
    // A parked knob stays parked through a relayout.
    m_slider->setOriginAndSize(UIPoint(0, 10), Size<float>(60, 200));
    EXPECT_FLOAT_EQ(knobY(), 190.0f);
}

TEST_F(UILoadSliderTest, OnlyATouchNearTheKnobMovesIt)
{
    touchDown(UIPoint(30, 125));
    touchMove(UIPoint(30, 180));
    EXPECT_FLOAT_EQ(knobY(), 100.0f);
    touchUp(UIPoint(30, 190));
    EXPECT_TRUE(messages().empty());
    touchDown(UIPoint(55, 119)); // x does not matter
    touchMove(UIPoint(30, 150));
    EXPECT_FLOAT_EQ(knobY(), 150.0f);
    touchMove(UIPoint(30, -50));
    EXPECT_FLOAT_EQ(knobY(), 20.0f) << "held inside the track";
    touchUp(UIPoint(30, 100));
}

TEST_F(UILoadSliderTest, EndsAndCancelsForgetTheTouch)
{
    // Sprung back: a later touch with the same id that missed the knob
    // must not drag it.
    touchDown(UIPoint(30, 100), 7);
    touchUp(UIPoint(30, 110), 7);
    touchDown(UIPoint(30, 130), 7);
    touchMove(UIPoint(30, 170), 7);
    EXPECT_FLOAT_EQ(knobY(), 100.0f);
    touchUp(UIPoint(30, 170), 7);
    // Cancelled mid-drag: back to the middle, nothing loaded.
    touchDown(UIPoint(30, 100), 8);
    touchMove(UIPoint(30, 190), 8);
    m_slider->touchCancelled(UIPoint(30, 190), 8);
    EXPECT_FLOAT_EQ(knobY(), 100.0f);
    EXPECT_EQ(m_slider->followedTouch(), 0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(UILoadSliderTest, StopSignShowsForASecondOnALitDeckOfAnEnabledSlider)
{
    m_slider->showDeckLoadLocked(1);
    EXPECT_FLOAT_EQ(child("stopdeckb")->getAlpha(), 0.0f) << "disabled";
    EXPECT_TRUE(m_slider->setEnabled(true));
    EXPECT_FALSE(m_slider->setEnabled(true));
    m_slider->showDeckLoadLocked(1);
    EXPECT_FLOAT_EQ(child("stopdeckb")->getAlpha(), 0.0f) << "deck B is not lit";
    EXPECT_TRUE(m_slider->setDeckTarget(1, true));
    EXPECT_FALSE(m_slider->setDeckTarget(1, true));
    m_slider->showDeckLoadLocked(5);
    m_slider->showDeckLoadLocked(0);
    EXPECT_FLOAT_EQ(child("stopdecka")->getAlpha(), 0.0f);
    EXPECT_FLOAT_EQ(child("stopdeckb")->getAlpha(), 0.0f);
    // Parked at the bottom, then refused: the knob comes back.
    touchDown(UIPoint(30, 100));
    touchMove(UIPoint(30, 20));
    touchUp(UIPoint(30, 20));
    EXPECT_EQ(m_slider->parking(), 2);
    m_slider->showDeckLoadLocked(1);
    EXPECT_FLOAT_EQ(child("stopdeckb")->getAlpha(), 1.0f);
    EXPECT_EQ(m_slider->parking(), 0);
    EXPECT_FLOAT_EQ(knobY(), 100.0f);
    settle(0.9);
    EXPECT_FLOAT_EQ(child("stopdeckb")->getAlpha(), 1.0f);
    settle(0.2);
    EXPECT_FLOAT_EQ(child("stopdeckb")->getAlpha(), 0.0f);
}

TEST_F(UILoadSliderTest, GlowsFadeOnFastDevicesOnlyAndVanishWithAnyAlpha)
{
    m_slider->setDeckTarget(0, true);
    EXPECT_FLOAT_EQ(child("flasha")->getAlpha(), 1.0f);
    settle(0.2);
    EXPECT_GT(child("flasha")->getAlpha(), 0.5f);
    settle(0.1);
    EXPECT_LT(child("flasha")->getAlpha(), 0.5f) << "from half on to 0";
    EXPECT_GT(child("flasha")->getAlpha(), 0.45f);
    settle(1.3);
    EXPECT_FLOAT_EQ(child("flasha")->getAlpha(), 0.0f);
    m_slider->setDeckTarget(0, false);

    setDeviceClass(2); // slow
    m_slider->setDeckTarget(0, true);
    settle(2.0);
    EXPECT_FLOAT_EQ(child("flasha")->getAlpha(), 1.0f) << "a slow device keeps the glow lit";
    m_slider->setAlpha(0.6f);
    EXPECT_FLOAT_EQ(child("flasha")->getAlpha(), 0.0f);
    m_slider->flashTargets();
    EXPECT_FLOAT_EQ(child("flasha")->getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(child("flashb")->getAlpha(), 0.0f);
}

// A mapper 100 x 100 at (200, 0) over a 40 x 20 button at (10, 10).
class UITouchMapperTest : public deck_test::DeckViewTest {
protected:
    void SetUp() override
    {
        DeckViewTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_button = new zo::vekit::UIButton();
        m_button->setId(33);
        m_root->addChild(m_button);
        m_button->setOriginAndSize(UIPoint(10, 10), Size<float>(40, 20));
        m_mapper = new UITouchMapper();
        m_root->addChild(m_mapper);
        m_mapper->setOriginAndSize(UIPoint(200, 0), Size<float>(100, 100));
        m_mapper->setTarget(m_button);
    }
    zo::vekit::UIButton* m_button = nullptr;
    UITouchMapper* m_mapper = nullptr;
};

TEST_F(UITouchMapperTest, MapsToTheSameRelativePlace)
{
    const UIPoint mapped = m_mapper->mapPoint(UIPoint(250, 25));
    EXPECT_FLOAT_EQ(mapped.x, 30.0f);
    EXPECT_FLOAT_EQ(mapped.y, 15.0f);
    m_mapper->setOriginAndSize(UIPoint(200, 0), Size<float>(0, 0));
    for (const UIPoint& p : { UIPoint(0, 0), UIPoint(999, -5) }) {
        EXPECT_FLOAT_EQ(m_mapper->mapPoint(p).x, 30.0f);
        EXPECT_FLOAT_EQ(m_mapper->mapPoint(p).y, 20.0f);
    }
    m_mapper->setTarget(nullptr);
    EXPECT_FLOAT_EQ(m_mapper->mapPoint(UIPoint(7, 8)).x, 7.0f);
}

TEST_F(UITouchMapperTest, PassesTheTouchToTheItemUnderTheMappedPoint)
{
    tap(UIPoint(250, 50));
    const std::vector<UIMessage> sent = messages();
    ASSERT_EQ(types(sent), std::vector<uint32_t>({ (uint32_t)kUIMsgButtonPressed, (uint32_t)kUIMsgButtonReleased }));
    EXPECT_EQ(intOf(sent[1], "id"), 33);
    EXPECT_EQ(intOf(sent[1], "releasedinbounds"), 1);
}

TEST_F(UITouchMapperTest, TakesNoTouchWhereTheTargetTakesNone)
{
    zo::vekit::UIItem* hit = nullptr;
    ASSERT_TRUE(m_mapper->hitTest(UIPoint(250, 50), hit));
    EXPECT_EQ(hit, m_mapper);
    EXPECT_EQ(m_mapper->handler(), m_button);
    m_button->setTouchable(false);
    hit = nullptr;
    EXPECT_FALSE(m_mapper->hitTest(UIPoint(250, 50), hit));
    EXPECT_EQ(hit, nullptr);
    EXPECT_EQ(m_mapper->handler(), nullptr);
    EXPECT_EQ(m_mapper->handlerSerial(), 0);
    m_button->setTouchable(true);
    m_mapper->setTarget(nullptr);
    EXPECT_FALSE(m_mapper->hitTest(UIPoint(250, 50), hit));
}

TEST_F(UITouchMapperTest, HandlerDeletedMidTouchOnlyDropsTheTouch)
{
    auto* holder = new zo::vekit::UIItem();
    m_root->addChild(holder);
    holder->setOriginAndSize(UIPoint(400, 0), Size<float>(50, 50));
    auto* inner = new zo::vekit::UIButton();
    holder->addChild(inner);
    inner->setOriginAndSize(UIPoint(400, 0), Size<float>(50, 50));
    m_mapper->setTarget(holder);
    touchDown(UIPoint(250, 50));
    EXPECT_EQ(m_mapper->handler(), inner);
    holder->removeChild(inner); // a relayout rebuilt the target's children
    touchMove(UIPoint(260, 50));
    touchUp(UIPoint(260, 50));
    EXPECT_EQ(m_mapper->handler(), nullptr);
    EXPECT_EQ(types(messages()), std::vector<uint32_t>({ (uint32_t)kUIMsgButtonPressed }));
}

} // namespace
