// The deck widgets driven end to end: the toolkit's test gesture driver
// plays scripted gestures through the navigation controller and its frame,
// as a scripted interface test of the application does.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "DeckViewTest.h"
#include "app/ui/deck/UIBpmControl.h"
#include "app/ui/deck/UIControlBar.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIBaseFrame.h"
#include "vekit/ui/UINavController.h"
#include "vekit/ui/UITestGestureDriver.h"

using zo::vekit::Size;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

// Hosts the widgets in a frame called "deck", pushed on a real navigation controller. A test adds
// a named widget, queues a gesture by dotted path, lets it play out and then reads the
// controller's messages.
class DeckGestureDriverTest : public deck_test::DeckViewTest {
protected:
    void SetUp() override
    {
        DeckViewTest::SetUp();
        // A skip in the base SetUp returns from that function only, so it has to be checked here
        // before the controller is used.
        if (IsSkipped()) {
            return;
        }
        m_frame.setName("deck");
        m_nav.setViewRect(zo::vekit::UIRect(0, 0, 600, 400));
        m_nav.pushFrame(&m_frame, false);
        // The controller hands out a weak reference; the fixture holds a strong one until
        // TearDown.
        m_driver = m_nav.getGestureDriver().lock();
        ASSERT_NE(m_driver, nullptr);
        m_driver->setWaitTiming(std::chrono::milliseconds(5), 6000, std::chrono::milliseconds(0));
    }
    void TearDown() override
    {
        m_driver.reset();
        DeckViewTest::TearDown();
    }
    // Steps the controller (and the test clock with it) until the queued
    // gestures have played out.
    void playOut()
    {
        // Two threads share these. The flag is atomic because the loop polls it while the waiter
        // runs; the result can be a plain bool, as it is read only after the join.
        std::atomic<bool> done { false };
        bool result = false;
        // waitUntilDone blocks, and the gestures advance only while the controller ticks, so the
        // wait needs a thread of its own.
        std::thread waiter([&] {
            result = m_driver->waitUntilDone();
            done = true;
        });
        while (!done) {
            m_clock.advance(0.002);
            m_nav.tick(1);
            std::this_thread::yield();
        }
        waiter.join();
        EXPECT_TRUE(result);
    }
    // Takes the messages off the queue, so a second call returns only newer ones.
    std::vector<UIMessage> navMessages()
    {
        std::vector<UIMessage> out;
        UIMessage message;
        while (m_nav.popMessage(message)) {
            out.push_back(message);
        }
        return out;
    }

    zo::vekit::UINavController m_nav;
    zo::vekit::UIBaseFrame m_frame;
    std::shared_ptr<zo::vekit::UITestGestureDriver> m_driver;
};

TEST_F(DeckGestureDriverTest, TapOnTheLowerPlayButtonPlaysDeckB)
{
    auto* bar = new zo::kesk::UIControlBar();
    bar->setName("bar");
    m_frame.addChild(bar);
    bar->setOriginAndSize(UIPoint(10, 10), Size<float>(314, 300));
    // The upper half gets id 1 and the lower half id 2, so a play message with id 2 proves which
    // half was tapped.
    bar->setDeckGroupId(1, 0);
    bar->setDeckGroupId(2, 1);
    m_driver->tap("deck.bar.bottom.play", 0, 0, 0);
    playOut();
    int played = 0;
    for (const UIMessage& message : navMessages()) {
        if (message.getType() == kUIMsgPlayPressed) {
            ++played;
            EXPECT_EQ(intOf(message, "id"), 2);
        }
    }
    EXPECT_EQ(played, 1);
}

TEST_F(DeckGestureDriverTest, DragOutOfTheTempoWheelCentreReleasesTheDeckPick)
{
    auto* wheel = new zo::kesk::UIBpmControl();
    wheel->setName("wheel");
    m_frame.addChild(wheel);
    wheel->setOriginAndSize(UIPoint(100, 100), Size<float>(240, 240));
    // The driver's drag goes down at the item's centre: the centre button.
    m_driver->drag("deck.wheel", 0, 0, 0, UIPoint(0, 0), UIPoint(75, 0), 0.3f);
    playOut();
    const std::vector<UIMessage> sent = navMessages();
    // Pressing the centre turns the wheel active, leaving it turns that off, and the release ends
    // with a final nudge of zero, so the drag changes no tempo.
    ASSERT_EQ(types(sent),
        std::vector<uint32_t>(
            { (uint32_t)kUIMsgTempoWheelActive, (uint32_t)kUIMsgTempoWheelActive, (uint32_t)kUIMsgTempoNudge }));
    EXPECT_EQ(intOf(sent[0], "enable"), 1);
    EXPECT_EQ(intOf(sent[1], "enable"), 0) << "once, on leaving the centre";
    EXPECT_EQ(intOf(sent[2], "finalUpdate"), 1);
    EXPECT_FLOAT_EQ(deck_test::floatOf(sent[2], "fvalue"), 0.0f);
    EXPECT_EQ(wheel->followedTouch(), 0);
    EXPECT_FALSE(wheel->isRingGrabbed()) << "a touch that began on the centre never grabs the ring";
}

} // namespace
