/*
 * Drives a notification page with simulated touches and a hand-advanced clock, and checks
 * scrolling, easing back, flings, the fading scroll bar and the passing of touches to link
 * buttons. A test puts the page into m_root, loads an item layout with a stated content height and
 * then sends touches. Time passes when m_clock is advanced, and motion and fades go on when
 * animations are stepped and the page is updated. Upward finger travel raises contentTop(), which
 * starts at 500. Content taller than the page follows the finger one to one, shorter content at
 * half the distance.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "PanelViewTest.h"
#include "app/ui/panels/UINotificationPage2.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIStretchImage.h"

using zo::kesk::UINotificationPage2;
using zo::vekit::Size;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

// The page fills (0, 0) to (300, 500); y grows upwards, so its top is at 500.
constexpr float kPageTop = 500;
constexpr double kFrame = 1.0 / 60;

class UINotificationPage2Test : public panel_test::PanelViewTest {
protected:
    // The page gets its size before a test loads an item layout, so the content can be placed
    // against the page's top edge. The fixture keeps no pointer to the page and deletes nothing;
    // the page is left in m_root.
    UINotificationPage2* makePage()
    {
        auto* page = new UINotificationPage2();
        m_root->addChild(page);
        page->setOriginAndSize(UIPoint(0, 0), Size<float>(300, 500));
        return page;
    }
    // Animations step before update(), so a fade that update() starts gets its first step in the
    // following frame.
    void frames(UINotificationPage2* page, int count)
    {
        for (int i = 0; i < count; ++i) {
            m_clock.advance(kFrame);
            m_root->stepAnimations();
            page->update();
        }
    }
    // A drag from (150, fromY) to (150, toY) in four moves of one frame each,
    // then held still until the speed is gone.
    void slowDrag(UINotificationPage2* page, float fromY, float toY)
    {
        touchDown(UIPoint(150, fromY));
        for (int i = 1; i <= 4; ++i) {
            m_clock.advance(kFrame);
            touchMove(UIPoint(150, fromY + (toY - fromY) * i / 4));
        }
        // Holding still replaces the moving samples in the speed measurement, so a touchUp() after
        // this starts no fling. The finger stays down here; the caller has to lift it.
        for (int i = 0; i < 4; ++i) {
            m_clock.advance(kFrame);
            touchMove(UIPoint(150, toY));
        }
        page->update();
    }
    // Null when no child has the name, and also when the child is not a UIButton, because the cast
    // then fails. Tests that go on to use the result assert on it first.
    zo::vekit::UIButton* button(UINotificationPage2* page, const char* name)
    {
        zo::vekit::UIItem* found = nullptr;
        page->container()->findChildByName(name, found);
        return dynamic_cast<zo::vekit::UIButton*>(found);
    }
};

TEST_F(UINotificationPage2Test, LongContentScrollsToLeaveRoomForTheOkButton)
{
    UINotificationPage2* page = makePage();
    // The content is 300 points taller than the page, and the 40 point OK button extends the
    // scroll range to 340. The container's origin thus goes from 500 - 800 = -300 to -300 + 340 =
    // 40, which leaves just the button's height free below the content.
    page->showItemLayout("NotifyTopicDriftMode.xml", 800);
    page->setOkButtonVisible(true);
    ASSERT_NE(page->okButton(), nullptr);
    ASSERT_FLOAT_EQ(page->okButton()->getHeight(), 40.0f);
    EXPECT_FLOAT_EQ(page->contentTop(), kPageTop);
    EXPECT_FLOAT_EQ(page->container()->getOrigin().y, kPageTop - 800);

    // Push the content far up, let go, and let it settle.
    for (int i = 0; i < 3; ++i) {
        // One drag asks for 400 points, more than the whole range of 340, so the content is pushed
        // past its end and the 120 frames (2 s) let it ease back. Repeating this shows that the
        // resting place does not drift.
        slowDrag(page, 50, 450);
        touchUp(UIPoint(150, 450));
        frames(page, 120);
    }
    EXPECT_NEAR(page->contentTop() - kPageTop, 340.0f, 1.0f);
    EXPECT_NEAR(page->container()->getOrigin().y, 40.0f, 1.0f);
    EXPECT_NEAR(page->okButton()->getCenter().y, 20.0f, 1.0f) << "directly under the content, at the page bottom";
    EXPECT_FLOAT_EQ(page->okButton()->getCenter().x, 150.0f);

    // The link button moves with its content.
    zo::vekit::UIButton* link = button(page, "videolink");
    ASSERT_NE(link, nullptr);
    // The link's centre lies 200 + 24 points below the content's top, and that distance has to
    // survive the scroll.
    EXPECT_NEAR(link->getCenter().y, page->contentTop() - 200 - 24, 1.0f);
}

TEST_F(UINotificationPage2Test, ShortContentFollowsAtHalfTheDistanceAndEasesBack)
{
    UINotificationPage2* page = makePage();
    page->showItemLayout("NotifyTopicDriftMode.xml", 200);
    slowDrag(page, 300, 200);
    EXPECT_FLOAT_EQ(page->contentTop(), kPageTop - 50) << "pulled down 100 points, moved 50";
    // Travel counts from the touch-down at 300, not from the last move at 200. The finger is now
    // 60 above its start, so the content stands 30 above its resting place.
    touchMove(UIPoint(150, 360));
    EXPECT_FLOAT_EQ(page->contentTop(), kPageTop + 30) << "pushed up 60 points, moved 30";
    // The hold removes the speed before the release, so what follows is the easing alone and not a
    // fling.
    for (int i = 0; i < 4; ++i) {
        m_clock.advance(kFrame);
        touchMove(UIPoint(150, 360));
    }
    touchUp(UIPoint(150, 360));
    float overshoot = page->contentTop() - kPageTop;
    int steps = 0;
    // Each frame keeps 0.67 of the overshoot. From 30 points, eight steps leave about 1.22 and the
    // ninth about 0.82, which ends the loop; the bound of 100 keeps a page that does not ease back
    // from hanging the test.
    while (overshoot > 1.0f && steps < 100) {
        frames(page, 1);
        const float next = page->contentTop() - kPageTop;
        EXPECT_NEAR(next, overshoot * 0.67f, 1e-3) << "step " << steps;
        overshoot = next;
        ++steps;
    }
    EXPECT_EQ(steps, 9);
    frames(page, 5);
    EXPECT_FLOAT_EQ(page->contentTop() - kPageTop, overshoot) << "within 1 point it stays";
}

TEST_F(UINotificationPage2Test, FlingStopsAtRestSpeedThenTheScrollBarFades)
{
    UINotificationPage2* page = makePage();
    // The content is tall enough that the fling cannot reach its end: even 2000 frames at the full
    // 40000 points per second cover about 1.33 million points.
    page->showItemLayout("NotifyTopicDriftMode.xml", 1.0e7f);
    touchDown(UIPoint(150, 10));
    EXPECT_FLOAT_EQ(page->scrollBar()->getAlpha(), 1.0f);
    for (int i = 1; i <= 4; ++i) {
        // 120 points in 1 ms would be 120000 points per second, three times the limit expected
        // below.
        m_clock.advance(0.001);
        touchMove(UIPoint(150, 10 + 120.0f * i));
    }
    EXPECT_FLOAT_EQ(page->velocity(), 40000.0f) << "limited";
    touchUp(UIPoint(150, 490));
    page->update();
    EXPECT_TRUE(std::isfinite(page->scrollBar()->getCenter().y));
    int frameCount = 0;
    float lastTop = page->contentTop();
    // A speed of 20 or less counts as rest. The page keeps that last speed instead of setting it
    // to zero, so the loop must compare with 20 and not with 0.
    while (page->velocity() > 20.0f && frameCount < 2000) {
        frames(page, 1);
        EXPECT_GT(page->contentTop(), lastTop);
        lastTop = page->contentTop();
        ++frameCount;
    }
    ASSERT_LT(frameCount, 2000);
    EXPECT_GT(page->velocity(), 0.0f);
    EXPECT_FLOAT_EQ(page->scrollBar()->getAlpha(), 1.0f);
    frames(page, 1);
    EXPECT_FLOAT_EQ(page->contentTop(), lastTop) << "at rest speed nothing moves";
    // Eight frames are 0.133 s, about half of the fade; the eight after them bring it to 0.267 s,
    // just past its 0.25 s.
    frames(page, 8);
    EXPECT_GT(page->scrollBar()->getAlpha(), 0.0f);
    EXPECT_LT(page->scrollBar()->getAlpha(), 1.0f);
    frames(page, 8);
    EXPECT_FLOAT_EQ(page->scrollBar()->getAlpha(), 0.0f) << "faded over 0.25 s";

    // A bar already nearly invisible is left alone.
    page->scrollBar()->setAlpha(0.1f);
    frames(page, 1);
    EXPECT_FALSE(page->scrollBar()->isAlphaAnimating());
}

TEST_F(UINotificationPage2Test, TouchesWithinTheSlopReachTheLinkButtonOthersCancelIt)
{
    struct Case {
        float move;
        std::vector<uint32_t> expected;
    };
    // The slop includes its limit: moves of 12 and -12 still release the button, while 13 becomes
    // a drag and cancels the press.
    const Case cases[] = {
        { 0, { kUIMsgButtonPressed, kUIMsgButtonReleased } },
        { 12, { kUIMsgButtonPressed, kUIMsgButtonReleased } },
        { -12, { kUIMsgButtonPressed, kUIMsgButtonReleased } },
        { 13, { kUIMsgButtonPressed, kUIMsgButtonCancelled } },
    };
    for (const Case& c : cases) {
        // A new root for each case keeps the previous page from taking part in this touch.
        m_root = std::make_unique<zo::vekit::UIItem>();
        UINotificationPage2* page = makePage();
        page->showItemLayout("NotifyTopicDriftMode.xml", 600);
        zo::vekit::UIButton* link = button(page, "videolink");
        ASSERT_NE(link, nullptr);
        const UIPoint start = link->getCenter();
        touchDown(start);
        EXPECT_EQ(m_handler, page) << "the page keeps the touch";
        m_clock.advance(kFrame);
        touchMove(UIPoint(start.x, start.y + c.move));
        m_clock.advance(kFrame);
        touchUp(UIPoint(start.x, start.y + c.move));
        // The exact comparison works because messages() hands over just what was sent since the
        // previous case; a leftover would show up as an extra entry.
        const std::vector<UIMessage> list = messages();
        EXPECT_EQ(types(list), c.expected) << "moved " << c.move;
        for (const UIMessage& message : list) {
            EXPECT_EQ(intOf(message, "id"), 16000);
        }
        EXPECT_FALSE(link->isPressed());
    }
}

TEST_F(UINotificationPage2Test, CancelledTouchLeavesThePageReadyForTheNext)
{
    UINotificationPage2* page = makePage();
    page->showItemLayout("NotifyTopicDriftMode.xml", 1000);
    zo::vekit::UIButton* link = button(page, "videolink");
    touchDown(link->getCenter(), 1);
    ASSERT_EQ(page->trackedTouch(), 1);
    // The cancel has to do two things: drop the tracked id, where 0 stands for no touch, and pass
    // the cancel on to the pressed link. Otherwise the page would still be bound to touch 1 when
    // touch 2 arrives.
    page->touchCancelled(link->getCenter(), 1);
    EXPECT_EQ(page->trackedTouch(), 0);
    EXPECT_FALSE(link->isPressed()) << "the forwarded press is cancelled too";
    EXPECT_EQ(types(messages()), (std::vector<uint32_t> { kUIMsgButtonPressed, kUIMsgButtonCancelled }));

    touchDown(UIPoint(150, 100), 2);
    EXPECT_EQ(page->trackedTouch(), 2);
    m_clock.advance(kFrame);
    touchMove(UIPoint(150, 150), 2);
    EXPECT_FLOAT_EQ(page->contentTop(), kPageTop + 50) << "the new touch scrolls";
    EXPECT_TRUE(page->isDragging());
}

TEST_F(UINotificationPage2Test, MovesWithEqualTimeStampsKeepEverythingFinite)
{
    UINotificationPage2* page = makePage();
    page->showItemLayout("NotifyTopicDriftMode.xml", 900);
    touchDown(UIPoint(150, 100));
    // The clock stands still from touch-down to release, so a speed taken as distance over elapsed
    // time would divide by zero. The travel still has to count: 30 and another 30 make 60.
    touchMove(UIPoint(150, 130));
    EXPECT_TRUE(std::isfinite(page->velocity())) << "one sample at the touch-down time";
    touchMove(UIPoint(150, 160));
    EXPECT_TRUE(std::isfinite(page->velocity()));
    EXPECT_FLOAT_EQ(page->contentTop(), kPageTop + 60);
    page->update();
    touchUp(UIPoint(150, 160));
    frames(page, 3);
    EXPECT_TRUE(std::isfinite(page->contentTop()));
    EXPECT_TRUE(std::isfinite(page->container()->getOrigin().y));
}

TEST_F(UINotificationPage2Test, ScrollBarIsNotLaidOutForContentThatFitsThePage)
{
    // These are the edge cases for the bar's arithmetic: with height 0 there is no content to take
    // a share of, and with 500 the scroll range is zero.
    for (float height : { 0.0f, 500.0f }) {
        m_root = std::make_unique<zo::vekit::UIItem>();
        UINotificationPage2* page = makePage();
        page->showItemLayout("NotifyTopicDriftMode.xml", height);
        const UIPoint before = page->scrollBar()->getCenter();
        touchDown(UIPoint(150, 100));
        m_clock.advance(kFrame);
        touchMove(UIPoint(150, 90));
        page->update();
        const UIPoint after = page->scrollBar()->getCenter();
        EXPECT_TRUE(std::isfinite(after.x) && std::isfinite(after.y)) << height;
        EXPECT_FLOAT_EQ(after.y, before.y) << height;
        touchUp(UIPoint(150, 90));
    }
}

TEST_F(UINotificationPage2Test, ActiveLinkIsSetAndClearedByItsSerial)
{
    UINotificationPage2* page = makePage();
    page->showItemLayout("NotifyTopicMixcloud.xml", 600);
    zo::vekit::UIButton* web = button(page, "weblink");
    zo::vekit::UIButton* tour = button(page, "tourlink");
    ASSERT_NE(web, nullptr);
    ASSERT_NE(tour, nullptr);
    web->setActive(true);
    // The web link was activated directly and not through setActiveLink(), so the page has nothing
    // to clear and must leave it as it is.
    page->clearActiveLink();
    EXPECT_TRUE(web->isActive()) << "no link was made active";
    web->setActive(false);
    page->setActiveLink(tour->getSerial());
    EXPECT_TRUE(tour->isActive());
    page->clearActiveLink();
    EXPECT_FALSE(tour->isActive());
    EXPECT_FALSE(web->isActive());
}

TEST_F(UINotificationPage2Test, MissingItemLayoutShowsNothingAndThrowsNothing)
{
    UINotificationPage2* page = makePage();
    // A layout that loads comes first, so there are children that the failing load has to remove.
    // The tap afterwards shows that no old button still answers.
    page->showItemLayout("NotifyTopicDriftMode.xml", 600);
    EXPECT_NO_THROW(page->showItemLayout("NoSuchTopic.xml", 300));
    EXPECT_EQ(page->container()->childCount(), 0u);
    touchDown(UIPoint(150, 400));
    touchUp(UIPoint(150, 400));
    EXPECT_TRUE(messages().empty());
}

} // namespace
