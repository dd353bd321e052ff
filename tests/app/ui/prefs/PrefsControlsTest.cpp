/*
 * Tests three preference controls: a scroller that moves a page of content, a picker with a list
 * of rows, and a button with a marker. The scroller tests send touches and advance the clock by
 * hand, then compare the page's position, the measured speed and the scroll bar with worked-out
 * values. The picker tests check the layout of the rows and how a row's button release turns into
 * a choice message, while the check mark changes through setSelected() alone. The button tests
 * check where the marker goes and which of its two images shows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PrefsViewTest.h"
#include "app/ui/prefs/UIPrefsButton.h"
#include "app/ui/prefs/UIPrefsPicker.h"
#include "app/ui/prefs/UIPrefsPickerBkg.h"
#include "app/ui/prefs/UIPrefsScroller.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIResourceItem.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITextLabel.h"

using prefs_test::intOf;
using prefs_test::message;
using zo::kesk::UIPrefsPicker;
using zo::kesk::UIPrefsScroller;
using zo::vekit::Size;
using zo::vekit::UIPoint;

namespace {

// A control on a page that records what the scroller passes on to it.
class SpyControl : public zo::vekit::UIItem {
public:
    // Claiming the touch makes this control the handler, as a real control would, so the scroller
    // has someone to pass the later moves and the end or the cancel to.
    void touchBegan(const UIPoint&, int, UIItem** handler) override
    {
        calls.push_back("began");
        claimTouch(handler);
    }
    void touchMoved(const UIPoint&, int) override { calls.push_back("moved"); }
    void touchEnded(const UIPoint&, int) override { calls.push_back("ended"); }
    void touchCancelled(const UIPoint&, int) override { calls.push_back("cancelled"); }
    std::vector<std::string> calls;
};

// A scroller of 400 x 300 points at (0, 0) whose content is a page of the
// given height with a control near its top.
class ScrollerTest : public prefs_test::PrefsViewTest {
protected:
    // The page is added before the scroller, so the scroller lies above it and gets the touches
    // first. The control is placed after setContent(), because that call moves the page's top to y
    // 300; the centre at 250 then lies 50 points below that top, and later the control moves along
    // with the page.
    void makeScroller(float contentHeight)
    {
        m_page = new zo::vekit::UIItem();
        m_root->addChild(m_page);
        m_page->setSize(Size<float>(400, contentHeight));
        m_control = new SpyControl();
        m_page->addChild(m_control);
        m_scroller = new UIPrefsScroller();
        m_root->addChild(m_scroller);
        m_scroller->setOriginAndSize(UIPoint(0, 0), Size<float>(400, 300));
        m_scroller->setContent(m_page);
        m_control->setCenterAndSize(UIPoint(200, 250), Size<float>(200, 40));
        m_scroller->update();
    }
    // The control sits on the page; it follows the page's moves.
    UIPoint controlPoint() const { return UIPoint(200, m_page->getOrigin().y + m_page->getHeight() - 50); }
    // The scroller updates before the animations step, so a fade started by update() can already
    // be stepped in the same frame.
    void frame(double seconds = 1.0 / 60)
    {
        m_clock.advance(seconds);
        m_scroller->update();
        m_root->stepAnimations();
    }
    // With y growing upwards, the top edge is the origin plus the height. It rises as the content
    // is scrolled up.
    float pageTop() const { return m_page->getOrigin().y + m_page->getHeight(); }

    zo::vekit::UIItem* m_page = nullptr;
    SpyControl* m_control = nullptr;
    UIPrefsScroller* m_scroller = nullptr;
};

TEST_F(ScrollerTest, ContentSitsWithItsTopOnTheScrollersTop)
{
    makeScroller(900);
    EXPECT_FLOAT_EQ(pageTop(), 300.0f);
    // Unscrolled content has an offset of 300 here, not 0: the value matches the y of the page's
    // top edge.
    EXPECT_FLOAT_EQ(m_scroller->scrollOffset(), 300.0f);
    EXPECT_EQ(m_page->getClipRect().size.height, 300.0f);
    // The whole scroller takes the touch, also over the control.
    zo::vekit::UIItem* hit = nullptr;
    // The hit test names the scroller although the control lies under the point. The control gets
    // its touches because the scroller passes them on.
    ASSERT_TRUE(m_root->hitTest(UIPoint(200, 250), hit));
    EXPECT_EQ(hit, m_scroller);
}

TEST_F(ScrollerTest, SidewaysDragStaysWithTheControlForTheWholeTouch)
{
    makeScroller(900);
    touchDown(UIPoint(200, 250));
    touchMove(UIPoint(215, 260)); // 15 across, 10 up: sideways
    // The direction is decided once the finger has left the 12 point slop, and here the 15 across
    // outweigh the 10 up. The decision then holds until the finger lifts, so the 30 points upwards
    // that follow go to the control as a plain move.
    EXPECT_EQ(m_scroller->dragState(), UIPrefsScroller::kHorizontal);
    touchMove(UIPoint(215, 290)); // later vertical travel does not scroll
    touchUp(UIPoint(215, 290));
    EXPECT_EQ(m_control->calls, (std::vector<std::string> { "began", "moved", "moved", "ended" }));
    EXPECT_FLOAT_EQ(pageTop(), 300.0f);
}

TEST_F(ScrollerTest, VerticalDragScrollsAndCancelsTheControl)
{
    makeScroller(900);
    touchDown(UIPoint(200, 250));
    touchMove(UIPoint(200, 262)); // exactly 12: still undecided
    EXPECT_EQ(m_scroller->dragState(), UIPrefsScroller::kUndecided);
    m_clock.advance(0.02);
    touchMove(UIPoint(200, 263));
    // At 13 points the scroller takes the touch for itself. The control is sent a cancel in place
    // of this move and hears nothing more, not even the end.
    EXPECT_EQ(m_scroller->dragState(), UIPrefsScroller::kScrolling);
    m_clock.advance(0.02);
    touchMove(UIPoint(200, 350));
    touchUp(UIPoint(200, 350));
    EXPECT_EQ(m_control->calls, (std::vector<std::string> { "began", "moved", "cancelled" }));
    // The slop is not lost: the page moves by the full travel from the touch-down, 350 - 250 =
    // 100, and not by the 87 points since scrolling began.
    EXPECT_FLOAT_EQ(pageTop(), 400.0f) << "the page follows the finger: up 100";
}

TEST_F(ScrollerTest, ShortContentFollowsAtHalfTheTravelAndSpringsBack)
{
    makeScroller(200);
    // The bar's alpha is compared with its earlier value because the test is about the touch not
    // showing the bar, whatever alpha it starts with.
    const float alphaBefore = m_scroller->scrollbar()->getAlpha();
    touchDown(UIPoint(200, 250));
    EXPECT_FLOAT_EQ(m_scroller->scrollbar()->getAlpha(), alphaBefore) << "nothing to scroll: no bar";
    m_clock.advance(0.05);
    touchMove(UIPoint(200, 350));
    EXPECT_FLOAT_EQ(pageTop(), 350.0f) << "100 up, half of it past the edge";
    m_clock.advance(0.05);
    // Travel is again counted from the touch-down at 250, so 150 means 100 down and the page
    // stands 50 below its place, although the finger has just moved by 200.
    touchMove(UIPoint(200, 150));
    EXPECT_FLOAT_EQ(pageTop(), 250.0f) << "100 down below the top: half of it";
    touchUp(UIPoint(200, 150));
    // 120 frames are 2 s, ample time for the spring. The result may differ by up to a point, as
    // the content need not come to rest exactly on the edge.
    for (int i = 0; i < 120; ++i) {
        frame();
    }
    EXPECT_NEAR(pageTop(), 300.0f, 1.0f);
    EXPECT_TRUE(std::isfinite(m_scroller->scrollOffset()));
}

TEST_F(ScrollerTest, VelocityIsMeasuredFromTheFirstSampleThenOverTheLastFour)
{
    makeScroller(5000);
    touchDown(UIPoint(200, 100));
    // Up 20 to start scrolling, then samples 10 ms apart at changing speeds.
    const float ys[] = { 120, 130, 150, 180, 220, 270 };
    for (float y : ys) {
        m_clock.advance(0.01);
        touchMove(UIPoint(200, y));
    }
    // Samples: 120 .. 270 at t1 .. t6; from the fifth on the oldest is the
    // sample four before the newest.
    EXPECT_NEAR(m_scroller->velocity(), (270.0f - 150.0f) / 0.03f, 1.0f);
    touchUp(UIPoint(200, 270));
    // A new touch has to start with an empty sample list. Its four samples give 60 / 0.03 = 2000;
    // samples left from the first touch would change that.
    touchDown(UIPoint(200, 100));
    for (float y : { 120.0f, 130.0f, 150.0f, 180.0f }) {
        m_clock.advance(0.01);
        touchMove(UIPoint(200, y));
    }
    EXPECT_NEAR(m_scroller->velocity(), (180.0f - 120.0f) / 0.03f, 1.0f) << "four samples: from the first";
}

TEST_F(ScrollerTest, EqualTimeStampsGiveNoSpeed)
{
    makeScroller(5000);
    touchDown(UIPoint(200, 100));
    touchMove(UIPoint(200, 120)); // the first sample is its own oldest
    EXPECT_FLOAT_EQ(m_scroller->velocity(), 0.0f);
    touchMove(UIPoint(200, 140)); // no time passed since the first sample
    EXPECT_FLOAT_EQ(m_scroller->velocity(), 0.0f);
    touchUp(UIPoint(200, 140));
    // The position is taken after the release, so that the next frame shows whether the release
    // started any momentum.
    const float top = pageTop();
    frame();
    EXPECT_FLOAT_EQ(pageTop(), top) << "no flick without elapsed time";
}

TEST_F(ScrollerTest, ContentAsTallAsTheScrollerLaysOutNoBar)
{
    // Content and scroller are both 300 high, which makes the scroll range zero. A bar position
    // computed as a share of that range would divide by zero, so the bar has to keep its old
    // centre.
    makeScroller(300);
    const UIPoint centre = m_scroller->scrollbar()->getCenter();
    touchDown(UIPoint(200, 100));
    m_clock.advance(0.01);
    touchMove(UIPoint(200, 140));
    frame();
    EXPECT_TRUE(std::isfinite(m_scroller->scrollbar()->getCenter().y));
    EXPECT_FLOAT_EQ(m_scroller->scrollbar()->getCenter().y, centre.y);
    touchUp(UIPoint(200, 140));
}

TEST_F(ScrollerTest, FlickDecaysPerFrameStopsAtTwentyAndTheBarFades)
{
    // The content is far taller than the fling can travel, so the edge and its spring do not
    // disturb the numbers.
    makeScroller(100000);
    touchDown(UIPoint(200, 0));
    for (int i = 1; i <= 5; ++i) {
        m_clock.advance(0.01);
        touchMove(UIPoint(200, 30.0f * static_cast<float>(i))); // 3000 points per second
    }
    EXPECT_NEAR(m_scroller->velocity(), 3000.0f, 1.0f);
    EXPECT_FLOAT_EQ(m_scroller->scrollbar()->getAlpha(), 1.0f);
    frame(); // starts the momentum clock while the finger is still down
    touchUp(UIPoint(200, 150));
    const double dt = 1.0 / 60;
    float expected = m_scroller->velocity();
    float offset = m_scroller->scrollOffset();
    for (int i = 0; i < 3; ++i) {
        frame(dt);
        // The speed decays first, and the reduced speed then moves the content. From 3000, a frame
        // of 1/60 s gives 3000 x 0.22 / 0.2367, about 2789, and a move of about 46.5 points.
        // Swapping the two steps would move the first frame by 50.
        expected = static_cast<float>(expected * 0.22 / (dt + 0.22));
        offset += static_cast<float>(dt) * expected;
        EXPECT_NEAR(m_scroller->velocity(), expected, 0.05f) << "frame " << i;
        EXPECT_NEAR(m_scroller->scrollOffset(), offset, 0.05f) << "frame " << i;
    }
    int frames = 0;
    // Going from 3000 to 20 takes about 69 frames with this decay, so the bound of 1000 is reached
    // just when the speed does not fall as it should.
    while (std::fabs(m_scroller->velocity()) > 20.0f && frames < 1000) {
        frame(dt);
        ++frames;
    }
    ASSERT_LT(frames, 1000);
    // The content stops while some speed is left over, because the scroller ignores speeds up to
    // 20 without clearing them. The next frame must change neither value.
    const float stopped = m_scroller->scrollOffset();
    const float stoppedVelocity = m_scroller->velocity();
    EXPECT_GT(stoppedVelocity, 0.0f);
    frame(dt);
    EXPECT_FLOAT_EQ(m_scroller->scrollOffset(), stopped) << "at or below 20 the content no longer moves";
    EXPECT_FLOAT_EQ(m_scroller->velocity(), stoppedVelocity);
    // The fade started on the frame after the stop and takes 0.25 s.
    for (int i = 0; i < 10; ++i) {
        frame(0.02);
    }
    EXPECT_GT(m_scroller->scrollbar()->getAlpha(), 0.0f);
    // The ten frames before this make 0.2 s, still inside the fade of 0.25 s; these six bring it
    // to 0.32 s, past its end.
    for (int i = 0; i < 6; ++i) {
        frame(0.02);
    }
    EXPECT_FLOAT_EQ(m_scroller->scrollbar()->getAlpha(), 0.0f);
}

TEST_F(ScrollerTest, TheBarShowsTheVisibleShareOfTallContent)
{
    makeScroller(1200);
    touchDown(UIPoint(200, 100));
    m_clock.advance(0.01);
    touchMove(UIPoint(200, 120));
    frame();
    zo::vekit::UIStretchImage* bar = m_scroller->scrollbar();
    // The bar is as long a part of the scroller as the scroller is of the content: 300 of 1200 is
    // a quarter, so 75 points.
    EXPECT_FLOAT_EQ(bar->getHeight(), 300.0f * 300.0f / 1200.0f);
    // Scrolled 20 of 900: the bar's centre moved down by 20/900 of 225.
    const float expectedCentre = 150.0f - (20.0f / 900.0f - 0.5f) * 300.0f * (1.0f - 0.25f);
    EXPECT_NEAR(bar->getCenter().y, expectedCentre, 0.01f);
    // The bar's centre is one bar width from the right edge, which leaves half a width free beside
    // it.
    EXPECT_NEAR(bar->getCenter().x, 200.0f + 200.0f - bar->getWidth(), 0.01f);
}

TEST_F(ScrollerTest, MovingTheScrollerKeepsTheContentInPlaceRelativeToItsTop)
{
    makeScroller(900);
    // Moving the scroller up by 50 has to take the content along, so that its top stays on the
    // scroller's top: 300 + 50 = 350. The position is read after a frame, once update() has run.
    m_scroller->setOriginAndSize(UIPoint(0, 50), Size<float>(400, 300));
    frame();
    EXPECT_FLOAT_EQ(pageTop(), 350.0f);
}

class PickerTest : public prefs_test::PrefsViewTest {
protected:
    // Rows get the texts "Item 1" onwards and the ids 4001 onwards, while the picker itself has id
    // 4000. The visible count is set after the rows are added, because it is limited to the number
    // of rows that exist.
    UIPrefsPicker* makePicker(int items, int visible)
    {
        auto* picker = new UIPrefsPicker();
        picker->setId(4000);
        m_root->addChild(picker);
        picker->setOriginAndSize(UIPoint(10, 10), Size<float>(300, 260));
        for (int i = 0; i < items; ++i) {
            picker->addItem(zo::vekit::String(("Item " + std::to_string(i + 1)).c_str()), 4001 + i);
        }
        picker->setVisibleCount(visible);
        return picker;
    }
};

TEST_F(PickerTest, ShowsTheFirstRowsAndClosesWithTheShadeOfTheLastShownRow)
{
    UIPrefsPicker* picker = makePicker(5, 3);
    ASSERT_EQ(picker->rowButtons().size(), 5u);
    for (int i = 0; i < 5; ++i) {
        // The rows beyond the visible count stay in the lists with their ids, but their buttons
        // and labels are hidden.
        EXPECT_EQ(picker->rowButtons()[i]->isHidden(), i >= 3) << "row " << i;
        EXPECT_EQ(picker->rowLabels()[i]->isHidden(), i >= 3) << "row " << i;
        EXPECT_EQ(picker->rowButtons()[i]->getId(), 4001 + i);
    }
    EXPECT_FALSE(picker->bottomLite()->isHidden());
    EXPECT_TRUE(picker->bottomDark()->isHidden());
    // Rows run down from 4 points below the frame's top, 48 points each on a tablet.
    const float top = picker->background()->getOrigin().y + picker->background()->getHeight() - 4;
    EXPECT_FLOAT_EQ(picker->rowButtons()[0]->getOrigin().y, top - 48);
    EXPECT_FLOAT_EQ(picker->rowButtons()[2]->getOrigin().y, top - 3 * 48);
    // The rows leave 4 points free on either side of the 300 point wide picker.
    EXPECT_FLOAT_EQ(picker->rowButtons()[0]->getWidth(), 292.0f);
    // The closing piece reaches 6 points up into the last shown row, so its top lies 4 + 144 - 6 =
    // 142 points below the frame's top. The frame is clipped at the same height, which keeps it
    // from showing below that edge.
    const float bottom = top - 3 * 48 + 6;
    EXPECT_FLOAT_EQ(picker->bottomLite()->getOrigin().y + picker->bottomLite()->getHeight(), bottom);
    EXPECT_FLOAT_EQ(picker->background()->getClipRect().origin.y, bottom);
    // The shade follows the last shown row: an odd count such as 3 closes with the light piece, an
    // even one such as 4 with the dark.
    picker->setVisibleCount(4);
    EXPECT_TRUE(picker->bottomLite()->isHidden());
    EXPECT_FALSE(picker->bottomDark()->isHidden());
    picker->setVisibleCount(9);
    EXPECT_EQ(picker->visibleCount(), 5) << "never more than its rows";
    picker->setVisibleCount(-3);
    EXPECT_EQ(picker->visibleCount(), 0);
}

TEST_F(PickerTest, RowHeightDependsOnTheDeviceClass)
{
    EXPECT_FLOAT_EQ(UIPrefsPicker::rowHeight(), 48.0f);
    // The row height is looked up for the current device and not fixed at the start, so the picker
    // is made after the switch.
    useDevice(false, 2);
    EXPECT_FLOAT_EQ(UIPrefsPicker::rowHeight(), 40.0f);
    UIPrefsPicker* picker = makePicker(2, 2);
    EXPECT_FLOAT_EQ(picker->rowButtons()[1]->getHeight(), 40.0f);
}

TEST_F(PickerTest, TapsSendTheChoiceWithoutMarkingIt)
{
    UIPrefsPicker* picker = makePicker(5, 3);
    picker->setSelected(4002);
    // Empties the message list, so that the loop sees nothing but what its own taps send.
    messages();
    // Row 1 is the one already marked (4002). Tapping it sends a choice as well, so a receiver has
    // to accept a choice that changes nothing.
    for (int row : { 0, 1 }) {
        const UIPoint p = picker->rowButtons()[row]->getCenter();
        touchDown(p);
        touchUp(p);
        std::vector<zo::vekit::UIMessage> sent = messages();
        // The press passes on; the release becomes the choice.
        ASSERT_EQ(types(sent), (std::vector<uint32_t> { kUIMsgButtonPressed, kUIMsgPrefsPicked })) << "row " << row;
        // The message names the picker in "id" and the chosen row's item in "ivalue". The row
        // button's own id does not appear as the sender.
        EXPECT_EQ(intOf(sent[1], "id"), 4000);
        EXPECT_EQ(intOf(sent[1], "ivalue"), 4001 + row);
    }
    // The tap on row 0 has not moved the mark; that takes a call to setSelected() with the new id.
    EXPECT_TRUE(picker->rowButtons()[1]->isActive()) << "the mark waits for the engine";
    EXPECT_FALSE(picker->rowButtons()[0]->isActive());
}

TEST_F(PickerTest, ButtonUpMessagesAreConsumedOnlyWithAnId)
{
    UIPrefsPicker* picker = makePicker(5, 3);
    messages();
    EXPECT_FALSE(picker->handleMessage(message(kUIMsgButtonReleased))) << "no id: passes on";
    EXPECT_FALSE(picker->handleMessage(message(kUIMsgButtonPressed, { prefs_test::integer("id", 4001) })));
    // A release that carries an id is used up even if it leads to no choice. Item 4005 is the
    // fifth row and three are shown, so it is consumed without a kUIMsgPrefsPicked message, just
    // like the unknown id 77.
    EXPECT_TRUE(picker->handleMessage(message(kUIMsgButtonReleased, { prefs_test::integer("id", 4005) })))
        << "a hidden row";
    EXPECT_TRUE(picker->handleMessage(message(kUIMsgButtonReleased, { prefs_test::integer("id", 77) }))) << "no row";
    EXPECT_TRUE(messages().empty());
    // With no visible rows even the first item counts as hidden, so its release is consumed and
    // again sends nothing.
    picker->setVisibleCount(0);
    EXPECT_TRUE(picker->handleMessage(message(kUIMsgButtonReleased, { prefs_test::integer("id", 4001) })));
    EXPECT_TRUE(messages().empty()) << "no row shows";
}

TEST_F(PickerTest, MarkingMovesTheCheckMarkAndColoursOnlyTheChosenRow)
{
    UIPrefsPicker* picker = makePicker(5, 3);
    EXPECT_TRUE(picker->checkmark()->isHidden());
    picker->setSelected(4003);
    EXPECT_FALSE(picker->checkmark()->isHidden());
    // The check mark is centred on the height of the chosen row's button; item 4003 is the row
    // with index 2.
    EXPECT_FLOAT_EQ(picker->checkmark()->getCenter().y, picker->rowButtons()[2]->getCenter().y);
    EXPECT_TRUE(picker->rowButtons()[2]->isActive());
    const zo::vekit::UIColor active = picker->rowLabels()[2]->getColor();
    const zo::vekit::UIColor plain = picker->rowLabels()[0]->getColor();
    EXPECT_NEAR(active.green, 231.0f / 255.0f, 1e-4);
    EXPECT_NEAR(plain.green, 171.0f / 255.0f, 1e-4);
    // An id no shown row has: no mark, every row plain.
    picker->setSelected(4005);
    // Item 4005 exists but its row is hidden. Choosing it must also take the mark and the colour
    // from the row marked before, instead of leaving the old choice visible.
    EXPECT_TRUE(picker->checkmark()->isHidden());
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(picker->rowButtons()[i]->isActive());
        EXPECT_NEAR(picker->rowLabels()[i]->getColor().green, 171.0f / 255.0f, 1e-4);
    }
}

TEST_F(PickerTest, ItemTextsAreFoundByItemId)
{
    UIPrefsPicker* picker = makePicker(3, 3);
    EXPECT_EQ(picker->getItemText(4002).toStdString(), "Item 2");
    picker->setItemText("Headphones", 4002);
    EXPECT_EQ(picker->getItemText(4002).toStdString(), "Headphones");
    // Setting a text for an unknown id is ignored and adds no row, so reading that id back gives
    // an empty text.
    picker->setItemText("nothing", 9);
    EXPECT_EQ(picker->getItemText(9).toStdString(), "");
}

TEST_F(PickerTest, FrameWithoutRowsClosesAfterItsRowCount)
{
    auto* frame = new zo::kesk::UIPrefsPickerBkg();
    m_root->addChild(frame);
    frame->setOriginAndSize(UIPoint(0, 0), Size<float>(300, 200));
    frame->setRowCount(2);
    EXPECT_TRUE(frame->bottomLite()->isHidden());
    EXPECT_FALSE(frame->bottomDark()->isHidden());
    // Without a picker around it, the frame uses the same sums: two rows of 48 below the 4 point
    // edge, with 6 points of overlap, put the closing piece's top at 200 - 4 - 96 + 6 = 106.
    EXPECT_FLOAT_EQ(frame->bottomDark()->getOrigin().y + frame->bottomDark()->getHeight(), 200.0f - 4 - 2 * 48 + 6);
    frame->setRowCount(1);
    EXPECT_FALSE(frame->bottomLite()->isHidden());
}

class PrefsButtonTest : public prefs_test::PrefsViewTest { };

TEST_F(PrefsButtonTest, RightAlignedMarkerSitsInTheCornerAndSwapsWhenActive)
{
    auto* button = new zo::kesk::UIPrefsButton();
    m_root->addChild(button);
    zo::vekit::UIResourceItem item;
    item.images[0] = "browser/preferences/button.png";
    // Slot 4 holds the marker's image and slot 5 the one that replaces it while the button is
    // active.
    item.images[4] = "browser/preferences/marker.png";
    item.images[5] = "browser/preferences/marker_on.png";
    item.markerWidth = 12;
    item.markerHeight = 10;
    item.hEndCap = 6;
    item.vEndCap = 5;
    item.alignRight = true;
    // The item is applied before the button gets its place, so that the marker's size and
    // alignment are known when it is laid out.
    button->configure(item, m_folders);
    button->setOriginAndSize(UIPoint(100, 50), Size<float>(200, 40));
    EXPECT_EQ(button->alignment(), zo::kesk::UIPrefsButton::kAlignRight);
    // The button ends at x = 100 + 200 = 300, so a marker 12 wide starts at 288. It sits on the
    // button's bottom edge at y = 50, as y grows upwards.
    EXPECT_FLOAT_EQ(button->marker()->getOrigin().x, 300.0f - 12.0f);
    EXPECT_FLOAT_EQ(button->marker()->getOrigin().y, 50.0f);
    EXPECT_FLOAT_EQ(button->marker()->getWidth(), 12.0f);
    EXPECT_FLOAT_EQ(button->activeMarker()->getCenter().x, button->marker()->getCenter().x);
    EXPECT_FALSE(button->marker()->isHidden());
    EXPECT_TRUE(button->activeMarker()->isHidden());
    // The image parts stretch with the button's caps.
    auto* part = dynamic_cast<zo::vekit::UIStretchImage*>(button->normalImage());
    ASSERT_NE(part, nullptr);
    EXPECT_FLOAT_EQ(part->endCaps().width, 6.0f);
    EXPECT_FLOAT_EQ(part->endCaps().height, 5.0f);
    // Both markers share one place, and activating the button swaps which of them is hidden, so
    // exactly one shows in either state.
    button->setActive(true);
    EXPECT_TRUE(button->marker()->isHidden());
    EXPECT_FALSE(button->activeMarker()->isHidden());
}

TEST_F(PrefsButtonTest, MarkerAlignments)
{
    struct Case {
        bool left, right;
        float x;
    };
    // With neither flag set, the marker is centred: the button's middle is at x = 200, and half of
    // the 12 point width puts the marker's origin at 194. Left alignment starts at the button's
    // own x of 100.
    for (const Case& c : { Case { true, false, 100.0f }, Case { false, false, 200.0f - 6.0f } }) {
        auto* button = new zo::kesk::UIPrefsButton();
        m_root->addChild(button);
        zo::vekit::UIResourceItem item;
        item.markerWidth = 12;
        item.markerHeight = 10;
        item.alignLeft = c.left;
        item.alignRight = c.right;
        button->configure(item, m_folders);
        button->setOriginAndSize(UIPoint(100, 50), Size<float>(200, 40));
        EXPECT_FLOAT_EQ(button->marker()->getOrigin().x, c.x) << "left " << c.left;
    }
}

} // namespace
