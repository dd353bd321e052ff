#include "DeckFrameTest.h"

#include <algorithm>
#include <functional>

#include "app/ui/deck/UIControlDrawer.h"
#include "tests/support/AllocationCounter.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UISlider.h"

namespace {

using deck_frame_test::param;
using zo::kesk::UIDeckFramePhone;
using zo::kesk::UIDeckFrameTouch;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

class PhoneGestureTest : public deck_frame_test::PhoneFrameTest {
protected:
    void down(UIPoint p, int id = 1)
    {
        zo::vekit::UIItem* handler = nullptr;
        frame->touchBegan(p, id, &handler);
        EXPECT_TRUE(handler == frame || handler == nullptr);
    }
    void move(UIPoint p, int id = 1)
    {
        frame->touchMoved(p, id);
        frames(1);
    }
    void up(UIPoint p, int id = 1) { frame->touchEnded(p, id); }
    void slideSettled(int layoutId)
    {
        frame->slideToLayout(layoutId);
        settle();
    }
    UIPoint scrollCentre() const { return frame->scrollButton()->getCenter(); }
};

TEST_F(PhoneGestureTest, ScrollButtonSwipesFollowTheFingerThroughTheMiddleLayout)
{
    twoDecks();
    UIPoint p = scrollCentre();
    down(p);
    EXPECT_EQ(frame->touchKind(1), UIDeckFrameTouch::kScrollButton);
    move(UIPoint(p.x, p.y + 15));
    EXPECT_EQ(frame->touchKind(1), UIDeckFrameTouch::kScrollButton) << "15 points are not yet a swipe";
    move(UIPoint(p.x, p.y + 16));
    EXPECT_EQ(frame->touchKind(1), UIDeckFrameTouch::kLayoutSwipe);
    EXPECT_EQ(frame->swipeTag(), 9) << "upward from the middle goes towards layout A";
    const float y = kHeight / 2 + 80;
    move(UIPoint(p.x, y));
    EXPECT_NEAR(frame->swipeProgress(), (y - kHeight / 2) / (kHeight / 2), 1e-4);
    up(UIPoint(p.x, y));
    EXPECT_EQ(frame->currentLayoutId(), UIDeckFramePhone::kLayoutMiddle) << "let go in the middle half";
    EXPECT_TRUE(frame->isSwipeDone());

    settle();
    slideSettled(UIDeckFramePhone::kLayoutA);
    p = scrollCentre();
    down(p, 2);
    move(UIPoint(p.x, p.y - 16), 2);
    EXPECT_EQ(frame->swipeTag(), 6);
    move(UIPoint(p.x, kHeight / 2 - 40), 2);
    EXPECT_EQ(frame->swipeTag(), 7) << "past the middle line into middle -> B in one gesture";
    EXPECT_EQ(frame->currentLayoutId(), UIDeckFramePhone::kLayoutB);
    EXPECT_NEAR(frame->swipeProgress(), 40 / (kHeight / 2), 1e-4);
    up(UIPoint(p.x, 100), 2);
    EXPECT_EQ(frame->currentLayoutId(), UIDeckFramePhone::kLayoutB) << "let go in the bottom quarter";
    EXPECT_EQ(trackDeck(2)->displayMode(), UIDeckFramePhone::kModeFull);
}

TEST_F(PhoneGestureTest, FollowingTheFingerWithinASegmentAllocatesNothing)
{
    twoDecks();
    const UIPoint p = scrollCentre();
    down(p);
    move(UIPoint(p.x, p.y + 20));
    ASSERT_EQ(frame->swipeTag(), 9);
    std::size_t allocations = 0;
    for (int step = 0; step < 20; ++step) {
        frame->touchMoved(UIPoint(p.x, p.y + 20 + static_cast<float>(step)), 1);
        testing_support::AllocationGuard guard;
        frame->trackLayoutSwipe();
        allocations += guard.count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frame->swipeTag(), 9) << "still the same segment";
    up(UIPoint(p.x, p.y + 40));
}

TEST_F(PhoneGestureTest, SlowDevicesDragTheDrawerInsteadOfSwiping)
{
    setDeviceClass(1);
    deck_frame_test::FakeDeckFrameSession slowSession;
    auto* slow = new UIDeckFramePhone(slowSession);
    m_root->addChild(slow);
    slow->setOriginAndSize(UIPoint(0, 0), zo::vekit::Size<float>(kWidth, kHeight));
    slow->relayoutAnimated(0.0f, 3);
    setDeviceClass(0);
    EXPECT_FALSE(slow->isLayoutSwipeAllowed());
    const UIPoint p = slow->scrollButton()->getCenter();
    zo::vekit::UIItem* handler = nullptr;
    slow->touchBegan(p, 1, &handler);
    slow->touchMoved(UIPoint(p.x, p.y + 60), 1);
    EXPECT_EQ(slow->touchKind(1), UIDeckFrameTouch::kScrollButton);
    slow->touchMoved(UIPoint(p.x + 31, p.y + 60), 1);
    EXPECT_EQ(slow->touchKind(1), UIDeckFrameTouch::kDrawerDrag);
    slow->touchEnded(UIPoint(p.x + 31, p.y + 60), 1);
    m_root->removeChild(slow);
}

TEST_F(PhoneGestureTest, DrawerDragsOpenPastThirtyPercentAndStayOpenUnderThirtyPercentHidden)
{
    twoDecks();
    const float width = frame->drawer()->getWidth();
    struct Row {
        bool startOpen;
        float releaseX; // the drawer's right edge at release
        bool open;
    };
    const Row rows[] = {
        { false, 0.31f * width, true },
        { false, 0.29f * width, false },
        { true, 0.71f * width, true },
        { true, 0.69f * width, false },
    };
    int id = 10;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "from " << (row.startOpen ? "open" : "closed") << " to " << row.releaseX);
        ++id;
        if (frame->isDrawerOpen() != row.startOpen) {
            // Open or close it by a full drag first.
            const UIPoint edge(frame->drawer()->getOrigin().x + width, kHeight / 2);
            const UIPoint s = row.startOpen ? scrollCentre() : edge;
            down(s, 99);
            move(UIPoint(s.x + (row.startOpen ? 40 : -40), s.y), 99);
            move(UIPoint(row.startOpen ? width : 0, s.y), 99);
            up(UIPoint(row.startOpen ? width : 0, s.y), 99);
            settle();
            ASSERT_EQ(frame->isDrawerOpen(), row.startOpen);
        }
        session.commands.clear();
        const UIPoint start = row.startOpen ? UIPoint(width, kHeight / 2) : scrollCentre();
        down(start, id);
        move(UIPoint(start.x + (row.startOpen ? -31 : 31), start.y), id);
        EXPECT_EQ(frame->touchKind(id), UIDeckFrameTouch::kDrawerDrag);
        move(UIPoint(row.releaseX, start.y), id);
        up(UIPoint(row.releaseX, start.y), id);
        EXPECT_EQ(frame->isDrawerOpen(), row.open);
        EXPECT_EQ(session.count(kCmdUserFoundDrawer), row.open ? 1 : 0);
        settle();
    }
}

TEST_F(PhoneGestureTest, ARebuildLeavesAnOpenDrawerWhereItIs)
{
    twoDecks();
    const UIPoint p = scrollCentre();
    down(p);
    move(UIPoint(p.x + 40, p.y));
    move(UIPoint(kWidth / 2, p.y));
    up(UIPoint(kWidth / 2, p.y));
    settle();
    ASSERT_TRUE(frame->isDrawerOpen());
    const UIPoint centre = frame->drawer()->getCenter();
    session.decks.push_back({ 3, 1, {} });
    frame->rebuildDecks();
    EXPECT_FLOAT_EQ(frame->drawer()->getCenter().x, centre.x);
    EXPECT_FLOAT_EQ(frame->drawer()->getCenter().y, centre.y);
}

// A tap beside the open drawer closes it and reaches nothing under it (the
// deck's play button there stays untouched); a finger at the drawer's edge
// may still drag it.
TEST_F(PhoneGestureTest, ATapBesideTheOpenDrawerClosesItAndReachesNothingUnderIt)
{
    twoDecks();
    frame->openDrawer(zo::kesk::UIControlDrawer::kVolumeTab);
    settle();
    ASSERT_TRUE(frame->isDrawerOpen());
    // The play button of a transport row right of the drawer.
    const float drawerEdge = frame->drawer()->getOrigin().x + frame->drawer()->getWidth();
    const zo::vekit::UIItem* play = nullptr;
    std::function<void(const zo::vekit::UIItem&)> look = [&](const zo::vekit::UIItem& item) {
        if (item.getName() == zo::vekit::String("play") && !item.isHidden() && item.getOrigin().x > drawerEdge + 30) {
            play = &item;
        }
        for (const zo::vekit::UIItem* child : item.getChildren()) {
            look(*child);
        }
    };
    look(*frame);
    ASSERT_NE(play, nullptr);
    const UIPoint under = play->getCenter();
    session.commands.clear();
    down(under);
    up(under);
    settle();
    EXPECT_FALSE(frame->isDrawerOpen());
    EXPECT_EQ(session.count(kCmdPlayPause), 0);

    // At the drawer's edge the finger drags it, as before.
    frame->openDrawer(zo::kesk::UIControlDrawer::kVolumeTab);
    settle();
    const float edge = frame->drawer()->getOrigin().x + frame->drawer()->getWidth();
    down(UIPoint(edge + 10, kHeight / 2));
    EXPECT_EQ(frame->touchKind(1), UIDeckFrameTouch::kNearDrawer);
    up(UIPoint(edge + 10, kHeight / 2));
}

// The side column's buttons lie within the closed drawer's edge reach (the
// left half of each), and the closing bounce pushes that edge 14 points in,
// over their centres: a tap there still presses the button, while a sideways
// drag from it pulls the drawer and presses nothing.
TEST_F(PhoneGestureTest, TheSideButtonsTakeTapsBesideTheClosedDrawerAndDuringItsBounce)
{
    twoDecks();
    settle();
    zo::vekit::UIItem* browse = nullptr;
    ASSERT_TRUE(frame->findChildByName(zo::vekit::String("browsebtn"), browse));
    const float drawerWidth = frame->drawer()->getWidth();
    auto drawerEdge = [&] { return frame->drawer()->getOrigin().x + drawerWidth; };
    struct Row {
        const char* when;
        bool bounce;
        float x; // from the button's left edge
    };
    const Row rows[] = {
        { "at rest, the button's left half", false, 10 },
        { "during the closing bounce, the button's centre", true, 25 },
        { "during the closing bounce, right of the peeking drawer", true, 18 },
    };
    int id = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.when);
        ASSERT_FALSE(frame->isPhoneBrowserOpen());
        if (row.bounce) {
            frame->closeDrawer();
            frames(3);
            ASSERT_GT(drawerEdge(), browse->getOrigin().x + row.x - 25) << "the edge reaches the tap";
            ASSERT_FALSE(frame->drawer()->containsPoint(UIPoint(browse->getOrigin().x + row.x, browse->getCenter().y)));
        }
        const UIPoint p(browse->getOrigin().x + row.x, browse->getCenter().y);
        down(p, id);
        EXPECT_EQ(frame->touchKind(id), UIDeckFrameTouch::kNearDrawer);
        frames(6);
        up(p, id);
        EXPECT_TRUE(frame->isPhoneBrowserOpen());
        frame->closeBrowser();
        settle();
        ++id;
    }

    // A sideways drag from the button pulls the drawer instead.
    ASSERT_FALSE(frame->isDrawerOpen());
    const UIPoint p(browse->getOrigin().x + 10, browse->getCenter().y);
    down(p, id);
    move(UIPoint(p.x + 31, p.y), id);
    EXPECT_EQ(frame->touchKind(id), UIDeckFrameTouch::kDrawerDrag);
    move(UIPoint(p.x + 60, p.y), id);
    up(UIPoint(p.x + 60, p.y), id);
    settle();
    EXPECT_FALSE(frame->isPhoneBrowserOpen());
}

TEST_F(PhoneGestureTest, TouchesNearTheBottomPullTheBrowserUnlessOnAControl)
{
    twoDecks();
    // The crossfader is a control: an ordinary touch.
    const UIPoint fader(frame->crossfader()->getCenter().x, 30);
    down(fader, 1);
    EXPECT_EQ(frame->touchKind(1), UIDeckFrameTouch::kOrdinary);
    move(UIPoint(fader.x, 60), 1);
    EXPECT_EQ(frame->touchKind(1), UIDeckFrameTouch::kOrdinary);
    up(UIPoint(fader.x, 60), 1);

    struct Row {
        float endY;
        bool open;
    };
    // Upward pulls open when they end above a quarter of the height.
    const Row rows[] = { { kHeight / 4 + 10, true }, { kHeight / 4 - 10, false } };
    int id = 2;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.endY);
        frame->closeBrowser();
        settle();
        messages();
        const UIPoint plain(kWidth * 0.2f, 30);
        down(plain, id);
        ASSERT_EQ(frame->touchKind(id), UIDeckFrameTouch::kUndecided);
        move(UIPoint(plain.x, plain.y + 16), id);
        EXPECT_EQ(frame->touchKind(id), UIDeckFrameTouch::kBrowserPull);
        // The pulled-away item's own cancel may go up too; the text field is hidden.
        const std::vector<uint32_t> sent = types(messages());
        EXPECT_EQ(std::count(sent.begin(), sent.end(), static_cast<uint32_t>(kUIMsgShowTextEntry)), 1);
        move(UIPoint(plain.x, row.endY), id);
        EXPECT_FLOAT_EQ(frame->browser()->getOrigin().y + frame->browser()->getHeight(), row.endY)
            << "the browser's top edge follows the finger";
        up(UIPoint(plain.x, row.endY), id);
        EXPECT_EQ(frame->isPhoneBrowserOpen(), row.open);
        ++id;
    }
    EXPECT_EQ(session.features, (std::vector<std::string> { "browserswipe" }));
}

TEST_F(PhoneGestureTest, WhileTheTempoWheelIsHeldADeckTapTakesItsTempo)
{
    twoDecks();
    UIMessage wheel(kUIMsgTempoWheelActive);
    wheel.setBool("enable", true);
    EXPECT_FALSE(frame->handleMessage(wheel));
    session.commands.clear();
    const UIPoint p = trackDeck(2)->getCenter();
    down(p);
    EXPECT_EQ(frame->openTouchRecords(), 0u);
    up(p);
    ASSERT_EQ(session.commandIds(), (std::vector<int> { kCmdTempoFromDeck }));
    EXPECT_EQ(param<int>(session.commands[0], CommandKey::kDeckId), 2);
}

TEST_F(PhoneGestureTest, EffectUseIsLoggedByTheFirstTouchAwayFromTheEffects)
{
    twoDecks();
    auto* pad = new zo::vekit::UIItem();
    pad->setName("xypad");
    frame->addChild(pad);
    pad->setOriginAndSize(UIPoint(500, 300), zo::vekit::Size<float>(100, 100));
    UIMessage held(kUIMsgFxSlotTouch);
    held.setInt("fxslot", 0);
    held.setBool("hold", true);
    held.setBool("finalUpdate", true);
    frame->handleMessage(held);

    down(UIPoint(550, 350), 1);
    up(UIPoint(550, 350), 1);
    EXPECT_TRUE(analytics.events.empty());
    down(trackDeck(1)->getCenter(), 2);
    up(trackDeck(1)->getCenter(), 2);
    down(trackDeck(1)->getCenter(), 3);
    up(trackDeck(1)->getCenter(), 3);
    EXPECT_EQ(analytics.names(), (std::vector<std::string> { "Use Effect" }));
}

TEST_F(PhoneGestureTest, ARemovedTargetIsCancelledAndNoLongerForwarded)
{
    twoDecks();
    auto* item = new zo::vekit::UIButton();
    frame->addChild(item);
    item->setOriginAndSize(UIPoint(500, 300), zo::vekit::Size<float>(100, 100));
    down(UIPoint(550, 350));
    frame->removeChild(item);
    move(UIPoint(555, 355));
    up(UIPoint(555, 355));
    EXPECT_EQ(frame->openTouchRecords(), 0u);
}

} // namespace
