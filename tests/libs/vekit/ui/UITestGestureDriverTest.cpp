#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "UITestItems.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ui/TestClock.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIBaseFrame.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UINavController.h"
#include "vekit/ui/UITestGestureDriver.h"
#include "vekit/ui/UITestGestureDriverDelegate.h"

namespace zo::vekit {
namespace {

using Clock = std::chrono::steady_clock;

struct Delivered {
    char kind; // 'b', 'm', 'e'
    UIPoint point;
    UIPoint previous;
    double seconds; // since the first delivery, on the test's clock
};

// The test's frame: the main loop steps the driver every 2 ms of the test's
// clock, so a delivery is at most this late.
constexpr double kDriverFrame = 0.002;
constexpr double kLate = kDriverFrame + 1e-9;

// Records the touches and answers lookups from a table of item centres.
class RecordingDelegate : public UITestGestureDriverDelegate {
public:
    int touchBegan(const UIPoint& p) override
    {
        beganFrames.push_back(frame);
        return record('b', p, p);
    }
    int touchMoved(const UIPoint& p, const UIPoint& previous) override { return record('m', p, previous); }
    int touchEnded(const UIPoint& p, const UIPoint& previous) override { return record('e', p, previous); }
    bool findItemPositionByPath(const String& path, int, int, UIPoint& out, unsigned) override
    {
        auto it = items.find(path.toStdString());
        if (it == items.end()) {
            return false;
        }
        out = it->second;
        return true;
    }

    std::map<std::string, UIPoint> items;
    std::vector<Delivered> delivered;
    // The step number, set by the test's main loop, and the one of each began.
    int frame = 0;
    std::vector<int> beganFrames;

private:
    int record(char kind, const UIPoint& p, const UIPoint& previous)
    {
        const double now = currentTime();
        if (delivered.empty()) {
            m_first = now;
        }
        delivered.push_back({ kind, p, previous, now - m_first });
        return 1;
    }
    double m_first = 0;
};

// Plays what is queued: a waiter thread (the test script's) waits for the
// driver while this thread (the main thread) steps it and the test's clock
// by one frame at a time, however long a frame takes on the machine.
bool playOut(UITestGestureDriver& driver, testing_support::TestClock& clock, RecordingDelegate* delegate = nullptr)
{
    std::atomic<bool> done { false };
    bool result = false;
    std::thread waiter([&] {
        result = driver.waitUntilDone();
        done = true;
    });
    while (!done) {
        if (delegate) {
            delegate->frame += 1;
        }
        clock.advance(kDriverFrame);
        driver.step();
        std::this_thread::yield();
    }
    waiter.join();
    return result;
}

std::string kinds(const std::vector<Delivered>& delivered)
{
    std::string out;
    for (const auto& d : delivered) {
        out += d.kind;
    }
    return out;
}

struct DriverFixture : ::testing::Test {
    DriverFixture()
    {
        delegate.items["deck.play"] = UIPoint(100, 100);
        driver.setWaitTiming(std::chrono::milliseconds(5), 6000, std::chrono::milliseconds(0));
    }
    testing_support::TestClock clock;
    RecordingDelegate delegate;
    UITestGestureDriver driver { &delegate };
};

TEST_F(DriverFixture, TapIsABeganAndAnEndedAtTheCentre)
{
    driver.tap("deck.play", 0, 0, 0);
    ASSERT_TRUE(playOut(driver, clock));
    ASSERT_EQ(kinds(delegate.delivered), "be");
    EXPECT_EQ(delegate.delivered[0].point, UIPoint(100, 100));
    EXPECT_EQ(delegate.delivered[1].point, UIPoint(100, 100));
    EXPECT_EQ(delegate.delivered[1].previous, UIPoint(100, 100));
    EXPECT_NEAR(delegate.delivered[1].seconds, 0.1, kLate);
}

TEST_F(DriverFixture, DoubleTapHoldsEachTapAndPausesBetween)
{
    driver.doubleTap("deck.play", 0, 0, 0);
    ASSERT_TRUE(playOut(driver, clock));
    ASSERT_EQ(kinds(delegate.delivered), "bebe");
    const auto& d = delegate.delivered;
    EXPECT_NEAR(d[1].seconds - d[0].seconds, 0.2, kLate);
    EXPECT_NEAR(d[2].seconds - d[1].seconds, 0.1, kLate);
    EXPECT_NEAR(d[3].seconds - d[2].seconds, 0.2, kLate);
}

TEST_F(DriverFixture, VeryFastSwipeUp)
{
    driver.swipe("deck.play", 0, 3, 0, 0, 0);
    ASSERT_TRUE(playOut(driver, clock));
    ASSERT_EQ(kinds(delegate.delivered), "bmmmmme");
    const auto& d = delegate.delivered;
    EXPECT_EQ(d[0].point, UIPoint(100, 100));
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(d[i].previous, d[i - 1].point);
        EXPECT_GE(d[i].point.y, d[i - 1].point.y);
        EXPECT_NEAR(d[i].seconds - d[i - 1].seconds, 1.0 / 30.0, kLate);
    }
    EXPECT_EQ(d[5].point, UIPoint(100, 500));
    EXPECT_EQ(d[6].point, UIPoint(100, 500));
    EXPECT_EQ(d[6].previous, UIPoint(100, 500));
}

TEST_F(DriverFixture, PinchInMovesBothFingersInFifteenSteps)
{
    driver.pinchIn(UIPoint(200, 300));
    ASSERT_TRUE(playOut(driver, clock, &delegate));
    ASSERT_EQ(delegate.beganFrames.size(), 2u);
    EXPECT_EQ(delegate.beganFrames[0], delegate.beganFrames[1]) << "arrived together, delivered in one step";
    ASSERT_EQ(kinds(delegate.delivered), "bb" + std::string(30, 'm') + "ee");
    const auto& d = delegate.delivered;
    EXPECT_EQ(d[0].point, UIPoint(100, 300));
    EXPECT_EQ(d[1].point, UIPoint(300, 300));
    EXPECT_EQ(d[30].point, UIPoint(190, 300));
    EXPECT_EQ(d[31].point, UIPoint(210, 300));
    EXPECT_EQ(d[32].point, UIPoint(190, 300));
    EXPECT_EQ(d[33].point, UIPoint(210, 300));
    EXPECT_EQ(d[33].previous, UIPoint(210, 300));
}

TEST_F(DriverFixture, AMissingItemDropsOnlyTheBeganAndIsLogged)
{
    testing_support::LogCapture log;
    driver.tap("deck.nothing", 0, 0, 0);
    ASSERT_TRUE(playOut(driver, clock));
    ASSERT_EQ(kinds(delegate.delivered), "e");
    EXPECT_EQ(delegate.delivered[0].point, UIPoint(0, 0));
    EXPECT_EQ(delegate.delivered[0].previous, UIPoint(0, 0));
    bool logged = false;
    for (const auto& line : log.take()) {
        logged = logged || line.find("deck.nothing") != std::string::npos;
    }
    EXPECT_TRUE(logged);

    // The name comes from a script: a line end in it cannot forge a line.
    driver.tap("x\"\nForged: session saved\n", 0, 0, 0);
    ASSERT_TRUE(playOut(driver, clock));
    const std::vector<std::string> lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "UITestGestureDriver: no item \"x\"\\x0aForged: session saved\\x0a\" (id 0, tag 0, match 0)\n");
}

TEST_F(DriverFixture, OddRequestsAreHarmless)
{
    driver.tapRepeated("deck.play", 0, 0, 0, 0, 0.1f);
    driver.drag("deck.play", 0, 0, 0, UIPoint(0, 0), UIPoint(50, 0), 0);
    driver.drag("deck.play", 0, 0, 0, UIPoint(0, 0), UIPoint(50, 0), -1);
    driver.swipe("deck.play", 9, 9, 0, 0, 0);
    ASSERT_TRUE(playOut(driver, clock));
    // The swipe of unknown direction and speed strokes 0.3 s on the spot: 9 moves.
    EXPECT_EQ(kinds(delegate.delivered), "bebeb" + std::string(9, 'm') + "e");
    EXPECT_EQ(delegate.delivered[1].point, UIPoint(150, 100));

    UITestGestureDriver orphan(nullptr);
    orphan.setWaitTiming(std::chrono::milliseconds(5), 600, std::chrono::milliseconds(0));
    orphan.tap("deck.play", 0, 0, 0);
    EXPECT_TRUE(playOut(orphan, clock)) << "no delegate: nothing delivered, nothing hangs";
}

TEST(UITestGestureDriver, WaitUntilDoneRightAfterConstructionAndWhenNothingIsDelivered)
{
    RecordingDelegate delegate;
    UITestGestureDriver driver(&delegate);
    const auto start = Clock::now();
    EXPECT_TRUE(driver.waitUntilDone());
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(500));

    driver.setWaitTiming(std::chrono::milliseconds(1), 30, std::chrono::milliseconds(0));
    driver.tap("any", 0, 0, 0);
    EXPECT_FALSE(driver.waitUntilDone()) << "nobody steps the driver";
}

// The driver takes its time from the clock it is stepped by, never from
// the machine's: while the test's clock stands still a tap's touch-up waits
// however long the frames take, and it comes in the step that reaches the
// hold's end.
TEST_F(DriverFixture, TheTestsClockAloneMovesAGestureOn)
{
    driver.tap("deck.play", 0, 0, 0);
    driver.step();
    EXPECT_EQ(kinds(delegate.delivered), "b") << "the first touch of an idle driver is due at once";
    // Frames of the machine's time, none of the test's.
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::milliseconds(150)) {
        driver.step();
        std::this_thread::yield();
    }
    EXPECT_EQ(kinds(delegate.delivered), "b");
    clock.advance(0.099);
    driver.step();
    EXPECT_EQ(kinds(delegate.delivered), "b");
    clock.advance(0.002);
    driver.step();
    EXPECT_EQ(kinds(delegate.delivered), "be");

    // A late frame does not push the rest of a drag back: each move stays
    // due where the gesture's own steps put it.
    delegate.delivered.clear();
    clock.advance(2.0);
    driver.step(); // the pause after the tap starts
    clock.advance(2.0);
    driver.step(); // and ends
    driver.drag("deck.play", 0, 0, 0, UIPoint(0, 0), UIPoint(0, 30), 0.1f);
    driver.step();
    clock.advance(0.05); // a frame 50 ms long
    driver.step();
    EXPECT_EQ(kinds(delegate.delivered), "bm");
    clock.advance(0.02);
    driver.step();
    EXPECT_EQ(kinds(delegate.delivered), "bmm") << "the second move was due 67 ms in";
    clock.advance(0.04);
    driver.step();
    EXPECT_EQ(kinds(delegate.delivered), "bmmme");
}

// On a loaded machine one frame can outlast a tap's hold and the pause after
// it. The touch-up still comes in a step of its own, and the next tap waits
// the whole pause from the step after it, when the screen has answered.
TEST_F(DriverFixture, ALateFrameLeavesTheScreenItsWholePause)
{
    driver.tap("deck.play", 0, 0, 0);
    driver.tap("deck.play", 0, 0, 0);
    driver.step();
    EXPECT_EQ(kinds(delegate.delivered), "b");
    clock.advance(3.0); // one frame of 3 s
    driver.step();
    EXPECT_EQ(kinds(delegate.delivered), "be");
    clock.advance(0.2);
    driver.step(); // the pause starts here
    clock.advance(1.45);
    driver.step();
    EXPECT_EQ(kinds(delegate.delivered), "be") << "the pause counts from the step after the touch-up";
    clock.advance(0.1);
    driver.step();
    EXPECT_EQ(kinds(delegate.delivered), "beb");
    clock.advance(1.0); // a late frame again: the hold is over
    driver.step();
    EXPECT_EQ(kinds(delegate.delivered), "bebe") << "a touch-down and its touch-up come in steps of their own";
}

TEST(UITestGestureDriver, DestructionDropsWhatIsQueued)
{
    testing_support::TestClock clock;
    RecordingDelegate delegate;
    delegate.items["deck.play"] = UIPoint(100, 100);
    {
        UITestGestureDriver driver(&delegate);
        driver.tapRepeated("deck.play", 0, 0, 0, 5, 2.0f);
        driver.step();
        clock.advance(1.0);
        driver.step();
    }
    EXPECT_EQ(kinds(delegate.delivered), "b");
}

// Taps each name from a script thread while this thread runs the
// navigation controller's frames (eachFrame after every tick); whether the
// driver delivered them all.
bool tapThroughNav(UINavController& nav, const std::vector<const char*>& names, const std::function<void()>& eachFrame)
{
    testing_support::TestClock clock;
    auto driver = nav.getGestureDriver().lock();
    if (!driver) {
        return false;
    }
    driver->setWaitTiming(std::chrono::milliseconds(5), 6000, std::chrono::milliseconds(0));
    std::atomic<bool> done { false };
    bool result = false;
    std::thread script([&] {
        for (const char* name : names) {
            driver->tap(name, 0, 0, 0);
        }
        result = driver->waitUntilDone();
        done = true;
    });
    while (!done) {
        clock.advance(kDriverFrame);
        nav.tick(0);
        eachFrame();
        std::this_thread::yield();
    }
    script.join();
    return result;
}

std::vector<uint32_t> messageTypes(UINavController& nav)
{
    std::vector<uint32_t> types;
    UIMessage message;
    while (nav.popMessage(message)) {
        types.push_back(message.getType());
    }
    return types;
}

// A navigation controller on a 320 x 480 view whose one frame holds a
// button of 80 x 40.
struct NavWithButton {
    NavWithButton(const char* name, const UIPoint& centre)
    {
        nav.setViewRect(UIRect(0, 0, 320, 480));
        nav.pushFrame(&frame, false);
        button = new UIButton();
        button->setName(name);
        button->setCenterAndSize(centre, Size<float>(80, 40));
        frame.addChild(button);
    }
    UINavController nav;
    UIBaseFrame frame;
    UIButton* button = nullptr; // owned by the frame
};

// A frame with a button, changed by the main thread while gestures play.
TEST(UITestGestureDriver, TapsAButtonThroughTheNavigationController)
{
    NavWithButton screen("play", UIPoint(160, 240));
    UINavController& nav = screen.nav;
    UIBaseFrame& frame = screen.frame;

    EXPECT_TRUE(tapThroughNav(nav, { "play", "play" }, [&frame] {
        // The tree changes under the gestures.
        auto* extra = new UIItem();
        extra->setTouchable(false);
        frame.addChild(extra);
        frame.removeChild(extra);
    }));
    EXPECT_EQ(messageTypes(nav),
        (std::vector<uint32_t> {
            kUIMsgButtonPressed, kUIMsgButtonReleased, kUIMsgButtonPressed, kUIMsgButtonReleased }));
}

// A button still sliding in from beyond the screen's edge is found but not
// on the screen: its tap is a missed one, which a script taps again.
TEST(UITestGestureDriver, AnItemOutsideTheScreenIsAMissedTap)
{
    NavWithButton screen("record", UIPoint(-45, 240));
    UINavController& nav = screen.nav;
    auto driver = nav.getGestureDriver().lock();
    ASSERT_TRUE(driver);

    testing_support::LogCapture log;
    EXPECT_TRUE(tapThroughNav(nav, { "record" }, [] {}));
    EXPECT_TRUE(messageTypes(nav).empty());
    EXPECT_EQ(driver->missedItems(), 1u);
    EXPECT_GT(log.count("no item \"record\" on the screen"), 0);

    screen.button->setCenterAndSize(UIPoint(60, 240), Size<float>(80, 40));
    EXPECT_TRUE(tapThroughNav(nav, { "record" }, [] {}));
    EXPECT_EQ(messageTypes(nav), (std::vector<uint32_t> { kUIMsgButtonPressed, kUIMsgButtonReleased }));
    EXPECT_EQ(driver->missedItems(), 1u);
}

} // namespace
} // namespace zo::vekit
