/*
 * Checks the crossfader strip, which turns touches into values from -1 to 1 and lights segments
 * between its centre and its tab, and the button that fades between two image sets. The strip
 * tests send touches and read the resulting slider messages through values(), which also empties
 * the list, so each call sees only what came since the last. The strip reports a value and relies
 * on its owner to set it back with setValue(); the drag test plays that owner. Double taps depend
 * on the fixture's clock, which the tests move by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DeckViewTest.h"
#include "app/ui/deck/UICrossfadeButton.h"
#include "app/ui/deck/UIXFadeStrip.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIResourceItem.h"

using zo::kesk::UICrossfadeButton;
using zo::kesk::UIXFadeStrip;
using zo::vekit::Size;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

// A strip 300 x 20 at the origin: the track is the item (100 segments), the
// tab stands at segment 48, its centre at x = 149.5.
class UIXFadeStripTest : public deck_test::DeckViewTest {
protected:
    void SetUp() override
    {
        DeckViewTest::SetUp();
        // A skip raised in the base set-up only returns from that function, so it has to be
        // checked again here before the root is used.
        if (IsSkipped()) {
            return;
        }
        m_strip = new UIXFadeStrip();
        m_strip->setId(8000);
        m_root->addChild(m_strip);
        m_strip->setOriginAndSize(UIPoint(0, 0), Size<float>(300, 20));
        // Read after the layout, which is what puts the tab in its place. Fetching the messages
        // next drops the one the layout sent, so a test starts with an empty list.
        m_tab = m_strip->tab()->getCenter();
        const std::vector<UIMessage> layout = messages();
        ASSERT_EQ(types(layout), std::vector<uint32_t>({ (uint32_t)kUIMsgSliderChanged }))
            << "a layout sends the value";
    }
    // Takes the waiting messages and checks that each is a slider change from this strip, with
    // "finalUpdate" 0. A message of another kind therefore fails the test even where only the
    // number of values is compared.
    std::vector<float> values()
    {
        std::vector<float> out;
        for (const UIMessage& message : messages()) {
            EXPECT_EQ(message.getType(), static_cast<uint32_t>(kUIMsgSliderChanged));
            EXPECT_EQ(intOf(message, "id"), 8000);
            EXPECT_EQ(intOf(message, "finalUpdate"), 0);
            out.push_back(deck_test::floatOf(message, "fvalue"));
        }
        return out;
    }
    UIXFadeStrip* m_strip = nullptr;
    UIPoint m_tab;
};

TEST_F(UIXFadeStripTest, PointsMapWithADeadZoneAndSaturatedEnds)
{
    EXPECT_EQ(m_strip->backgroundSegments().size(), 100u);
    EXPECT_FLOAT_EQ(m_tab.x, 3 * 48 + 5.5f);
    // The middle 60 points, 120 to 180, give 0. Outside them the value changes by 0.7 / 60 per
    // point, so 34.5 gives -(120 - 34.5) * 0.7 / 60 = -0.9975, and 34.2 would give -1.001 and is
    // held at -1. Points beyond the track are held at its ends in the same way.
    const struct {
        float d; // from the track's left end
        float value;
    } cases[] = { { 0, -1 }, { 34.2f, -1 }, { 34.5f, -0.9975f }, { 60, -0.7f }, { 120, 0 }, { 150, 0 }, { 180, 0 },
        { 240, 0.7f }, { 265.8f, 1 }, { 300, 1 }, { -50, -1 }, { 400, 1 } };
    for (const auto& c : cases) {
        EXPECT_NEAR(m_strip->valueForPoint(UIPoint(c.d, 10)), c.value, 1e-3) << c.d;
    }
}

TEST_F(UIXFadeStripTest, DragFromTheCentreSnapsUntilItLeavesTheDetent)
{
    touchDown(m_tab);
    EXPECT_TRUE(values().empty());
    // A drag is relative: the whole range of 2 is spread over the width less 2 points, so 5 points
    // are worth 10 / 298, about 0.034.
    const float step = 2 * 5.0f / 298;
    touchMove(UIPoint(m_tab.x + 5, m_tab.y));
    touchMove(UIPoint(m_tab.x + 10, m_tab.y));
    std::vector<float> sent = values();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FLOAT_EQ(sent[0], 0.0f);
    EXPECT_FLOAT_EQ(sent[1], 0.0f);
    // While the strip sends 0, the distance moved collects in the detent offset, here about 0.067
    // after 10 points. The third step brings it to about 0.101, which leaves the detent, and the
    // collected distance is sent at once and cleared.
    EXPECT_NEAR(m_strip->detentOffset(), 2 * step, 1e-6);
    touchMove(UIPoint(m_tab.x + 15, m_tab.y));
    sent = values();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NEAR(sent[0], 3 * step, 1e-5) << "the offset plus the last step";
    EXPECT_FLOAT_EQ(m_strip->detentOffset(), 0.0f);
    m_strip->setValue(sent[0]); // the owner accepts it
    // This step is added to the value just set, 3 steps plus 1, and no longer to a detent offset.
    touchMove(UIPoint(m_tab.x + 20, m_tab.y));
    sent = values();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NEAR(sent[0], 4 * step, 1e-5);
    touchUp(UIPoint(m_tab.x + 20, m_tab.y));
    EXPECT_TRUE(values().empty());
    EXPECT_EQ(m_strip->touchRecordCount(), 0u);
}

TEST_F(UIXFadeStripTest, OnlyAQuickDoubleTapJumpsAwayFromTheTab)
{
    // The touch misses the tab, so it does not grab it, and dragging on from there moves nothing
    // either.
    touchDown(UIPoint(30, 10));
    touchMove(UIPoint(60, 10));
    touchUp(UIPoint(60, 10));
    EXPECT_TRUE(values().empty()) << "a single touch far from the tab";
    m_clock.advance(0.3);
    tap(UIPoint(40, 10));
    EXPECT_TRUE(values().empty()) << "too late for a double tap";
    m_clock.advance(0.1);
    // This time the wait is 0.1 s and the point is about 5 points from the last tap, so the value
    // jumps as the finger goes down, before any release.
    touchDown(UIPoint(35, 12));
    std::vector<float> sent = values();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NEAR(sent[0], m_strip->valueForPoint(UIPoint(35, 12)), 1e-6);
    touchUp(UIPoint(35, 12));
    m_clock.advance(0.1);
    // Both taps are quick enough but too far from the one before: 165 points for the first, 23 for
    // the second.
    tap(UIPoint(200, 10));
    m_clock.advance(0.1);
    tap(UIPoint(223, 10)); // 23 points away
    EXPECT_TRUE(values().empty());
}

TEST_F(UIXFadeStripTest, ASecondFingerTakesOverFromTheFirst)
{
    touchDown(m_tab, 1);
    zo::vekit::UIItem* ignored = nullptr;
    // A second finger needs neither the tab nor a double tap: with the first still down, it jumps
    // straight to its point.
    m_strip->touchBegan(UIPoint(250, 10), 2, &ignored);
    std::vector<float> sent = values();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NEAR(sent[0], m_strip->valueForPoint(UIPoint(250, 10)), 1e-6);
    // The move sends nothing but is remembered. When the second finger lifts, the strip goes to
    // this last place of the first finger, not to where it went down.
    m_strip->touchMoved(UIPoint(m_tab.x + 40, m_tab.y), 1);
    EXPECT_TRUE(values().empty()) << "the first finger no longer moves it";
    m_strip->touchMoved(UIPoint(260, 10), 2);
    EXPECT_EQ(values().size(), 1u);
    m_strip->touchEnded(UIPoint(260, 10), 2);
    sent = values();
    ASSERT_EQ(sent.size(), 1u) << "back to the first finger";
    EXPECT_NEAR(sent[0], m_strip->valueForPoint(UIPoint(m_tab.x + 40, m_tab.y)), 1e-6);
}

TEST_F(UIXFadeStripTest, CancelledTouchLeavesNoRecordBehind)
{
    touchDown(m_tab, 1);
    m_strip->touchCancelled(m_tab, 1);
    EXPECT_EQ(m_strip->touchRecordCount(), 0u);
    // A lone touch far from the tab must not inherit the dead grab.
    touchDown(UIPoint(20, 10), 2);
    touchMove(UIPoint(40, 10), 2);
    EXPECT_TRUE(values().empty());
}

TEST_F(UIXFadeStripTest, ValueLightsTheSegmentsBetweenCentreAndTab)
{
    const auto litCount = [this] {
        int lit = 0;
        for (const zo::vekit::UIImage* segment : m_strip->litSegments()) {
            lit += segment->isHidden() ? 0 : 1;
        }
        return lit;
    };
    // The tab's segment is k = 48 + 48 * value, and its left edge is at 3 * k: 0.5 gives k = 72
    // and x = 216.
    m_strip->setValue(0.5f);
    EXPECT_EQ(litCount(), 22); // k = 72: segments 50 to 71
    EXPECT_FLOAT_EQ(m_strip->tab()->getOrigin().x, 216.0f);
    m_strip->setValue(-1.0f);
    EXPECT_EQ(litCount(), 47); // k = 0: segments 4 to 50
    // NaN is taken as the centre, with no segment lit, and values out of range are held at the
    // nearest end.
    m_strip->setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(m_strip->getValue(), 0.0f);
    EXPECT_EQ(litCount(), 0);
    m_strip->setValue(9.0f);
    EXPECT_FLOAT_EQ(m_strip->getValue(), 1.0f);
}

TEST_F(UIXFadeStripTest, NarrowTracksSendNothing)
{
    // Drags are scaled by the width less 2, which leaves nothing to divide by at width 2 and is
    // negative at 0. Only the track of 7 points may send, and whatever it sends must be finite.
    for (const Size<float>& size : { Size<float>(2, 20), Size<float>(0, 0), Size<float>(7, 20) }) {
        m_strip->setOriginAndSize(UIPoint(0, 0), size);
        // Drops the messages of the new layout, which would otherwise be counted as sent by the
        // touches.
        messages();
        const bool usable = size.width > 2;
        zo::vekit::UIItem* claimed = nullptr;
        m_strip->touchBegan(UIPoint(size.width / 2, 10), 1, &claimed);
        EXPECT_EQ(claimed, m_strip) << "claimed all the same";
        m_clock.advance(0.05);
        zo::vekit::UIItem* ignored = nullptr;
        m_strip->touchEnded(UIPoint(size.width / 2, 10), 1);
        // A second touch at the same point after 0.05 s is a double tap, the gesture that would
        // send a value away from the tab.
        m_strip->touchBegan(UIPoint(size.width / 2, 10), 2, &ignored);
        m_strip->touchMoved(UIPoint(size.width, 10), 2);
        m_strip->touchEnded(UIPoint(size.width, 10), 2);
        for (float value : values()) {
            EXPECT_TRUE(usable) << size.width;
            EXPECT_TRUE(std::isfinite(value)) << size.width;
        }
        m_strip->setValue(0.3f); // fewer than four segments: the tab stays in
        EXPECT_GE(m_strip->tab()->getOrigin().x, 0.0f);
    }
}

TEST_F(UIXFadeStripTest, TrackSizeFromTheLayoutIsCentredInTheItem)
{
    // The margins are halved: (300 - 150) / 2 = 75 and (20 - 10) / 2 = 5. Points are still given
    // in the item's coordinates, so the value -1 now begins at x = 75 and not at 0.
    m_strip->setTrackSize(Size<float>(150, 10));
    EXPECT_EQ(m_strip->backgroundSegments().size(), 50u);
    EXPECT_FLOAT_EQ(m_strip->backgroundSegments()[0]->getOrigin().x, 75.0f);
    EXPECT_FLOAT_EQ(m_strip->backgroundSegments()[0]->getOrigin().y, 5.0f);
    EXPECT_NEAR(m_strip->valueForPoint(UIPoint(75, 5)), -1.0f, 1e-6);
}

class UICrossfadeButtonTest : public deck_test::DeckViewTest {
protected:
    static void configure(UICrossfadeButton& button)
    {
        // Slots 0 and 2 are the button's own normal and active images, and 4 and 6 are the
        // alternates for the same two states, which the tests ask for as 0 and 2.
        zo::vekit::UIResourceItem item;
        item.images[0] = "deck/fx.png";
        item.images[2] = "deck/fx_on.png";
        item.images[4] = "deck/eq.png";
        item.images[6] = "deck/eq_on.png";
        button.configure(item, nullptr);
    }
};

TEST_F(UICrossfadeButtonTest, HalfwayShowsBothSetsAtHalfTheButtonAlpha)
{
    UICrossfadeButton button;
    configure(button);
    EXPECT_TRUE(button.hasAlternate(0));
    button.setAlpha(1.0f);
    button.setCrossfade(0.5f);
    EXPECT_FLOAT_EQ(button.normalImage()->getAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(button.alternateImage(0)->getAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(button.activeImage()->getAlpha(), 0.5f);
    // The two sets share the button's alpha a: the own images get a * (1 - x) and the alternates a
    // * x, so x = 1 gives 0 and 0.8.
    button.setAlpha(0.8f);
    button.setCrossfade(1.0f);
    EXPECT_FLOAT_EQ(button.normalImage()->getAlpha(), 0.0f);
    EXPECT_FLOAT_EQ(button.alternateImage(0)->getAlpha(), 0.8f);
    // The alternate set shows the same state as the own set.
    EXPECT_FALSE(button.alternateImage(0)->isHidden());
    EXPECT_TRUE(button.alternateImage(2)->isHidden());
    button.setActive(true);
    EXPECT_TRUE(button.alternateImage(0)->isHidden());
    EXPECT_FALSE(button.alternateImage(2)->isHidden());
    // Placed where the own images are.
    button.setOriginAndSize(UIPoint(10, 10), Size<float>(40, 30));
    EXPECT_FLOAT_EQ(button.alternateImage(2)->getCenter().x, button.activeImage()->getCenter().x);
    EXPECT_FLOAT_EQ(button.alternateImage(2)->getWidth(), 40.0f);
}

TEST_F(UICrossfadeButtonTest, UnconfiguredButtonKeepsItsOwnImages)
{
    UICrossfadeButton button;
    EXPECT_FALSE(button.hasAlternate(0));
    button.setAlpha(0.9f);
    // With no alternate images, a fade would leave the button blank at 1, so the crossfade has no
    // effect on it, NaN included.
    for (float x : { 0.0f, 0.5f, 1.0f, std::numeric_limits<float>::quiet_NaN() }) {
        button.setCrossfade(x);
        EXPECT_FLOAT_EQ(button.normalImage()->getAlpha(), 0.9f) << x;
        EXPECT_FLOAT_EQ(button.activeImage()->getAlpha(), 0.9f) << x;
    }
}

} // namespace
