/*
 * Drives a frame with raw finger positions and checks which open touch the frame picks and which
 * item hears of it. A press records a touch with a new id and the item that took it; moves and
 * ends carry no id, so the frame finds the touch again by position and updates the stored point.
 * The items write what they receive into a shared journal, whose order is compared as well. The
 * last tests cover the optional debug message for a press and the default background.
 */
#include <gtest/gtest.h>

#include "UITestItems.h"
#include "vekit/ui/UIBaseFrame.h"

namespace zo::vekit {
namespace {

using testing::Journal;
using testing::RecordingItem;

// Derives from the frame just to reach its inherited m_debugTouch flag, which the debug test needs
// to switch on.
class DebugFrame : public UIBaseFrame {
public:
    void enableDebugTouch() { m_debugTouch = true; }
};

TEST(UIBaseFrame, TwoFingersAreMatchedByPositionWithin20Points)
{
    Journal journal;
    UIBaseFrame frame;
    frame.setCenterAndSize(UIPoint(200, 100), Size<float>(400, 200));
    // With the frame itself not touchable, a press that misses both children has no taker, which
    // the 0 for (390, 10) below relies on.
    frame.setTouchable(false);
    auto* left = new RecordingItem(&journal, "left");
    auto* right = new RecordingItem(&journal, "right");
    left->setCenterAndSize(UIPoint(100, 100), Size<float>(50, 50));
    right->setCenterAndSize(UIPoint(200, 100), Size<float>(50, 50));
    frame.addChild(left);
    frame.addChild(right);

    EXPECT_EQ(frame.routeTouchBegan(UIPoint(100, 100)), 1);
    EXPECT_EQ(frame.routeTouchBegan(UIPoint(200, 100)), 2);
    // Each matched move stores the new point. Touch 2 now stands at (215, 100), and the next line
    // leaves touch 1 at (115, 115).
    EXPECT_EQ(frame.routeTouchMoved(UIPoint(215, 100), UIPoint(200, 100)), 2);
    EXPECT_EQ(frame.routeTouchMoved(UIPoint(115, 115), UIPoint(100, 100)), 1);
    // Touch 1 is 25 points away in x and touch 2 is 75, so neither matches, and the journal gets
    // no entry for this move.
    EXPECT_EQ(frame.routeTouchMoved(UIPoint(150, 150), UIPoint(140, 100)), 0) << "25 points from every touch";
    EXPECT_EQ(frame.routeTouchMoved(UIPoint(150, 150), UIPoint(120, 120)), 1) << "within 20 on both axes";
    // The previous point is far off; the end point itself lies on touch 2.
    EXPECT_EQ(frame.routeTouchEnded(UIPoint(220, 105), UIPoint(400, 400)), 2);
    // Touch 1 was last moved to (150, 150), so (140, 140) is 10 off on each axis, while the end
    // point (0, 0) matches nothing.
    EXPECT_EQ(frame.routeTouchEnded(UIPoint(0, 0), UIPoint(140, 140)), 1) << "then by its previous point";
    EXPECT_EQ(frame.routeTouchEnded(UIPoint(150, 150), UIPoint(150, 150)), 0) << "no touch left";
    EXPECT_EQ(frame.openTouchCount(), 0u);
    EXPECT_EQ(journal,
        (Journal { "left: began 1", "right: began 2", "right: moved 2", "left: moved 1", "left: moved 1",
            "right: ended 2", "left: ended 1" }));

    EXPECT_EQ(frame.routeTouchBegan(UIPoint(390, 10)), 0) << "nothing hit: no touch recorded";
    EXPECT_EQ(frame.openTouchCount(), 0u);
    EXPECT_EQ(frame.routeTouchBegan(UIPoint(100, 100)), 3) << "ids are never reused";
}

TEST(UIBaseFrame, SingleTouchItemKeepsTheFirstFinger)
{
    Journal journal;
    UIBaseFrame frame;
    frame.setCenterAndSize(UIPoint(200, 100), Size<float>(400, 200));
    auto* knob = new RecordingItem(&journal, "knob");
    knob->setCenterAndSize(UIPoint(100, 100), Size<float>(100, 100));
    knob->setSingleTouch(true);
    frame.addChild(knob);
    EXPECT_EQ(frame.routeTouchBegan(UIPoint(80, 100)), 1);
    // The second finger lands 50 points from the first but still on the knob. It gets the id of
    // the touch already held, and neither a second "began" nor a second record results.
    EXPECT_EQ(frame.routeTouchBegan(UIPoint(130, 100)), 1);
    EXPECT_EQ(journal, (Journal { "knob: began 1" }));
    EXPECT_EQ(frame.openTouchCount(), 1u);
}

TEST(UIBaseFrame, TransferAndEndAllTouches)
{
    Journal journal;
    UIBaseFrame frame;
    frame.setCenterAndSize(UIPoint(200, 100), Size<float>(400, 200));
    auto* a = new RecordingItem(&journal, "a");
    auto* b = new RecordingItem(&journal, "b");
    a->setCenterAndSize(UIPoint(50, 100), Size<float>(50, 50));
    b->setCenterAndSize(UIPoint(350, 100), Size<float>(50, 50));
    frame.addChild(a);
    frame.addChild(b);

    const int first = frame.routeTouchBegan(UIPoint(50, 100));
    // The handover is silent: a hears no end and b no begin. Later events go to b although the
    // finger is still over a. An unknown id such as 99 changes nothing.
    frame.transferTouch(first, b);
    frame.transferTouch(99, a);
    frame.routeTouchMoved(UIPoint(55, 100), UIPoint(50, 100));
    frame.routeTouchEnded(UIPoint(60, 100), UIPoint(55, 100));
    EXPECT_EQ(journal, (Journal { "a: began 1", "b: moved 1", "b: ended 1" }));

    journal.clear();
    frame.routeTouchBegan(UIPoint(50, 100));
    frame.routeTouchBegan(UIPoint(350, 100));
    // addTouch records a touch without an item. It uses up id 4 and is closed by endAllTouches,
    // but leaves no line in the journal.
    const int orphan = frame.addTouch(UIPoint(200, 190));
    EXPECT_EQ(orphan, 4);
    frame.routeTouchBegan(UIPoint(40, 90));
    journal.clear();
    frame.endAllTouches();
    EXPECT_EQ(journal, (Journal { "a: ended 5", "b: ended 3", "a: ended 2" })) << "newest first";
    EXPECT_EQ(frame.openTouchCount(), 0u);
}

TEST(UIBaseFrame, TouchOfARemovedItemIsMatchedButNobodyIsTold)
{
    Journal journal;
    UIBaseFrame frame;
    frame.setCenterAndSize(UIPoint(200, 100), Size<float>(400, 200));
    auto* a = new RecordingItem(&journal, "a");
    a->setCenterAndSize(UIPoint(50, 100), Size<float>(50, 50));
    frame.addChild(a);
    const int id = frame.routeTouchBegan(UIPoint(50, 100));
    // The frame keeps the open touch but must drop its link to the item, so that later events
    // still match by position without reaching a.
    frame.removeChild(a);
    journal.clear();
    EXPECT_EQ(frame.routeTouchMoved(UIPoint(52, 100), UIPoint(50, 100)), id);
    EXPECT_EQ(frame.routeTouchEnded(UIPoint(52, 100), UIPoint(52, 100)), id);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(frame.openTouchCount(), 0u);
}

TEST(UIBaseFrame, DebugTouchReportsTheHandlersPath)
{
    DebugFrame frame;
    frame.setName("deck");
    frame.setCenterAndSize(UIPoint(200, 100), Size<float>(400, 200));
    auto* layout = new UIItem();
    auto* play = new UIItem();
    play->setName("play");
    play->setId(4);
    play->setTag(6);
    play->setCenterAndSize(UIPoint(50, 100), Size<float>(50, 50));
    layout->addChild(play);
    frame.addChild(layout);

    frame.routeTouchBegan(UIPoint(50, 100));
    UIMessage out;
    EXPECT_FALSE(frame.popMessage(out)) << "off by default";

    frame.enableDebugTouch();
    // The unnamed layout between frame and button adds no part to the path, hence "deck.play". The
    // two float values are the point pressed.
    frame.routeTouchBegan(UIPoint(55, 110));
    ASSERT_TRUE(frame.popMessage(out));
    EXPECT_EQ(out.getType(), 12u);
    int id = 0;
    int tag = 0;
    String path;
    float x = 0;
    float y = 0;
    EXPECT_TRUE(out.getInt("id", id));
    EXPECT_TRUE(out.getInt("tag", tag));
    EXPECT_TRUE(out.getString("textstring", path));
    EXPECT_TRUE(out.getFloat("fvalue", x));
    EXPECT_TRUE(out.getFloat2("fvalue2", y));
    EXPECT_EQ(id, 4);
    EXPECT_EQ(tag, 6);
    EXPECT_EQ(path, "deck.play");
    EXPECT_EQ(x, 55.0f);
    EXPECT_EQ(y, 110.0f);
    EXPECT_FALSE(frame.popMessage(out));
}

TEST(UIBaseFrame, DefaultsAndRegistration)
{
    UIBaseFrame frame;
    EXPECT_EQ(frame.backgroundColor(), UIColor(0, 0, 0, 1));
}

} // namespace
} // namespace zo::vekit
