#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "UITestItems.h"
#include "tests/support/WaitUntil.h"
#include "vekit/ui/UIAnimation.h"
#include "vekit/ui/UIBaseFrame.h"
#include "vekit/ui/UIFrameCounter.h"
#include "vekit/ui/UINavController.h"
#include "vekit/ui/UITestGestureDriver.h"

namespace zo::vekit {
namespace {

using testing::Journal;
using testing::ManualClock;

class JournalFrame : public UIBaseFrame {
public:
    JournalFrame(Journal* journal, const char* label)
        : m_journal(journal)
        , m_label(label)
    {
    }
    void updateTick(int arg) override { log("updateTick " + std::to_string(arg)); }
    void willAppear() override { log("willAppear"); }
    void willDisappear() override { log("willDisappear"); }
    void animationFinished(int serial) override { log("animationFinished " + std::to_string(serial)); }
    void updateBeforeDraw() override { log("updateBeforeDraw"); }
    void log(const std::string& what) { m_journal->push_back(std::string(m_label) + ": " + what); }

private:
    Journal* m_journal;
    const char* m_label;
};

// Logs each frame's animation pass through an animating child's layout.
class PassProbe : public UIItem {
public:
    PassProbe(Journal* journal, const char* label)
        : m_journal(journal)
        , m_label(label)
    {
    }
    void layoutContents() override
    {
        if (isPositionAnimating()) {
            m_journal->push_back(std::string(m_label) + ": step");
        }
    }

private:
    Journal* m_journal;
    const char* m_label;
};

TEST(UINavController, TickStepsEveryFrameThenUpdatesOnlyTheTop)
{
    ManualClock clock;
    Journal journal;
    UINavController nav;
    nav.setViewRect(UIRect(0, 0, 320, 480));
    JournalFrame bottom(&journal, "bottom");
    JournalFrame top(&journal, "top");
    nav.pushFrame(&bottom, false);
    nav.pushFrame(&top, false);
    auto* p1 = new PassProbe(&journal, "bottom probe");
    auto* p2 = new PassProbe(&journal, "top probe");
    bottom.addChild(p1);
    top.addChild(p2);
    p1->animateFrame(UIPoint(1, 1), Size<float>(1, 1), 1.0f, 0, false);
    p2->animateFrame(UIPoint(1, 1), Size<float>(1, 1), 1.0f, 0, false);
    journal.clear();
    nav.tick(7);
    EXPECT_EQ(journal, (Journal { "bottom probe: step", "top probe: step", "top: updateTick 7" }));
    EXPECT_FALSE(nav.getGestureDriver().expired());
    EXPECT_EQ(nav.getGestureDriver().lock().get(), nav.getGestureDriver().lock().get()) << "one driver";
    nav.tick(8);
}

TEST(UINavController, AnimatedPushShrinksTheOldTopAndGrowsTheNewOne)
{
    ManualClock clock;
    Journal journal;
    UINavController nav;
    nav.setViewRect(UIRect(0, 0, 320, 480));
    JournalFrame first(&journal, "first");
    JournalFrame second(&journal, "second");
    nav.pushFrame(&first, false);
    EXPECT_EQ(first.getCenter(), UIPoint(160, 240));
    EXPECT_EQ(first.getSize(), Size<float>(320, 480));

    nav.pushFrame(&second, true);
    EXPECT_EQ(journal, (Journal { "first: willAppear", "first: willDisappear", "second: willAppear" }));
    EXPECT_EQ(nav.topFrame(), &second);
    EXPECT_EQ(second.getSize(), Size<float>(0, 0));
    ASSERT_TRUE(first.isPositionAnimating());
    ASSERT_TRUE(second.isPositionAnimating());
    EXPECT_EQ(second.positionAnimation()->easing(), UIAnimation::kEaseInOut);
    EXPECT_FLOAT_EQ(second.positionAnimation()->duration(), 0.25f);

    journal.clear();
    clock.advance(0.0625); // p = 0.25 -> eased 0.125
    nav.tick(0);
    EXPECT_NEAR(second.getSize().width, 40.0f, 1e-3);
    EXPECT_NEAR(first.getSize().width, 280.0f, 1e-3);
    clock.advance(0.2);
    nav.tick(0);
    EXPECT_EQ(second.getSize(), Size<float>(320, 480));
    EXPECT_EQ(first.getSize(), Size<float>(0, 0));
    EXPECT_EQ(first.getCenter(), UIPoint(160, 240));
    const std::string s1 = std::to_string(first.getSerial());
    const std::string s2 = std::to_string(second.getSerial());
    EXPECT_EQ(journal,
        (Journal { "second: updateTick 0", "first: animationFinished " + s1, "second: animationFinished " + s2,
            "second: updateTick 0" }))
        << "a frame that animates itself is told on itself";
}

TEST(UINavController, SetViewRectResizesEveryFrameAndStopsPushAnimations)
{
    ManualClock clock;
    Journal journal;
    UINavController nav;
    JournalFrame first(&journal, "first");
    JournalFrame second(&journal, "second");
    nav.setViewRect(UIRect(0, 0, 320, 480));
    nav.pushFrame(&first, false);
    nav.pushFrame(&second, true);

    nav.setViewRect(UIRect(0, 0, 320, 480));
    EXPECT_TRUE(second.isPositionAnimating()) << "an unchanged rectangle does nothing";

    nav.setViewRect(UIRect(10, 0, 480, 320));
    for (UIBaseFrame* f : { static_cast<UIBaseFrame*>(&first), static_cast<UIBaseFrame*>(&second) }) {
        EXPECT_FALSE(f->isPositionAnimating());
        EXPECT_EQ(f->getCenter(), UIPoint(250, 160));
        EXPECT_EQ(f->getSize(), Size<float>(480, 320));
    }
}

TEST(UINavController, EmptyStackDoesNothing)
{
    UINavController nav;
    const int before = UIFrameCounter::value();
    nav.updateBeforeDraw();
    EXPECT_EQ(UIFrameCounter::value(), before) << "no frame, no count";
    EXPECT_EQ(nav.touchBegan(UIPoint(1, 1)), 0);
    EXPECT_EQ(nav.touchMoved(UIPoint(1, 1), UIPoint(1, 1)), 0);
    EXPECT_EQ(nav.touchEnded(UIPoint(1, 1), UIPoint(1, 1)), 0);
    UIMessage message;
    EXPECT_FALSE(nav.popMessage(message));
    UIPoint p;
    EXPECT_FALSE(nav.findItemPositionByPath("a", 0, 0, p, 0));
    nav.tick(1);
    nav.draw(UIRect(0, 0, 1, 1));
    nav.relayout(true);
    nav.deactivate();

    Journal journal;
    JournalFrame frame(&journal, "frame");
    nav.pushFrame(&frame, false);
    nav.updateBeforeDraw();
    EXPECT_EQ(UIFrameCounter::value(), before + 1);
    EXPECT_EQ(journal.back(), "frame: updateBeforeDraw");
}

TEST(UINavController, LookupsTouchesAndMessagesGoToTheTopFrame)
{
    Journal journal;
    UINavController nav;
    nav.setViewRect(UIRect(0, 0, 200, 200));
    JournalFrame bottom(&journal, "bottom");
    JournalFrame top(&journal, "top");
    top.setName("deck");
    auto* play = new testing::RecordingItem(&journal, "play");
    play->setName("play");
    play->setCenterAndSize(UIPoint(30, 40), Size<float>(10, 10));
    top.addChild(play);
    nav.pushFrame(&bottom, false);
    nav.pushFrame(&top, false);

    UIPoint out;
    EXPECT_TRUE(nav.findItemPositionByPath("deck.play", 0, 0, out, 0));
    EXPECT_EQ(out, UIPoint(30, 40));
    EXPECT_FALSE(nav.findItemPositionByPath("deck.play", 0, 0, out, 1)) << "only one match";
    EXPECT_TRUE(nav.findItemPosition("play", 0, 0, out, 0));
    EXPECT_FALSE(nav.findItemPosition("play", 0, 0, out, 1));

    journal.clear();
    EXPECT_EQ(nav.touchBegan(UIPoint(30, 40)), 1);
    EXPECT_EQ(nav.touchEnded(UIPoint(30, 40), UIPoint(30, 40)), 1);
    EXPECT_EQ(journal, (Journal { "play: began 1", "play: ended 1" }));

    play->sendMessage(UIMessage(5));
    play->sendMessage(UIMessage(6));
    UIMessage message;
    ASSERT_TRUE(nav.popMessage(message));
    EXPECT_EQ(message.getType(), 5u);
    ASSERT_TRUE(nav.popMessage(message));
    EXPECT_EQ(message.getType(), 6u);
    EXPECT_FALSE(nav.popMessage(message));
}

TEST(UINavController, ATestTapByNameReachesTheVisibleItemNotAHiddenNamesake)
{
    ManualClock clock;
    Journal frameJournal;
    Journal journal;
    UINavController nav;
    nav.setViewRect(UIRect(0, 0, 200, 200));
    JournalFrame top(&frameJournal, "top");
    auto* shown = new testing::RecordingItem(&journal, "shown loop");
    shown->setName("loop");
    shown->setCenterAndSize(UIPoint(30, 40), Size<float>(10, 10));
    top.addChild(shown);
    // Added later, so a whole-tree lookup meets it first.
    auto* drawer = new UIItem();
    drawer->setCenterAndSize(UIPoint(150, 150), Size<float>(40, 40));
    auto* hidden = new testing::RecordingItem(&journal, "hidden loop");
    hidden->setName("loop");
    hidden->setCenterAndSize(UIPoint(150, 150), Size<float>(10, 10));
    drawer->addChild(hidden);
    drawer->setHidden(true);
    top.addChild(drawer);
    nav.pushFrame(&top, false);

    std::shared_ptr<UITestGestureDriver> driver = nav.getGestureDriver().lock();
    ASSERT_NE(driver, nullptr);
    driver->tapShort("loop", 0, 0, 0);
    std::atomic<bool> done { false };
    std::thread waiter([&] {
        driver->waitUntilDone();
        done = true;
    });
    EXPECT_TRUE(testing_support::waitUntil(
        [&] {
            clock.advance(0.002);
            nav.tick(0);
            return done.load();
        },
        testing_support::kGenerousWait, std::chrono::milliseconds(2)));
    waiter.join();
    EXPECT_EQ(journal, (Journal { "shown loop: began 1", "shown loop: ended 1" }));
}

#ifndef NDEBUG
TEST(UINavControllerDeathTest, ItemLookupsAreMainThreadOnly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            UINavController nav;
            std::thread other([&nav] {
                UIPoint out;
                nav.findItemPositionByPath("deck.play", 0, 0, out, 0);
            });
            other.join();
        },
        "main thread only");
}
#endif

} // namespace
} // namespace zo::vekit
