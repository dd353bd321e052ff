#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/delegate/FrameLoop.h"
#include "tests/app/shell/support/FakeShellSession.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/ThreadCpuClock.h"
#include "vekit/ui/FrameSchedule.h"
#include "vekit/ui/UIAnimation.h"
#include "vekit/ui/UIAnimationClock.h"
#include "vekit/ui/UIBaseFrame.h"
#include "vekit/ui/UIDisplayDemand.h"
#include "vekit/ui/UINavController.h"

namespace {

class FakeView : public zo::kesk::IFrameLoopView {
public:
    explicit FakeView(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    void drawFrame() override { m_log.push_back("draw"); }
    void flushGl() override { m_log.push_back("flush"); }
    void firstUpdateChecks() override { m_log.push_back("firstChecks"); }
    void pumpNativeMessages() override { m_log.push_back("pump"); }
    void pollTextEntry() override { m_log.push_back("poll"); }

private:
    std::vector<std::string>& m_log;
};

class RecordingFrame : public zo::vekit::UIBaseFrame {
public:
    explicit RecordingFrame(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    void updateTick(int drawing) override
    {
        m_log.push_back("tick" + std::to_string(drawing));
        if (onTick) {
            onTick();
        }
    }
    std::function<void()> onTick;
    void deactivate() override { m_log.push_back("deactivate"); }

private:
    std::vector<std::string>& m_log;
};

class FrameLoopTest : public testing::Test {
protected:
    void SetUp() override
    {
        navController.pushFrame(&frame, false);
        zo::kesk::FrameLoop::resetUIStallReference(0);
        zo::vekit::UIDisplayDemand::take();
    }
    // Frames drawn by count updates.
    int drawsIn(int count)
    {
        const int64_t before = loop.framesDrawn();
        for (int i = 0; i < count; ++i) {
            loop.update();
        }
        take();
        return static_cast<int>(loop.framesDrawn() - before);
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(session.calls);
        return out;
    }

    shell_test::FakeShellSession session;
    RecordingFrame frame { session.calls };
    zo::vekit::UINavController navController;
    FakeView view { session.calls };
    zo::kesk::FrameLoop loop { session, navController, view };
};

TEST_F(FrameLoopTest, TickDrawsOnlyWhileRenderingThenUpdatesAndPumps)
{
    loop.update();
    EXPECT_EQ(take(), (std::vector<std::string> { "tick0", "firstChecks", "pump", "poll" }));
    loop.activateGlRendering();
    loop.update();
    EXPECT_EQ(take(), (std::vector<std::string> { "draw", "tick1", "pump", "poll" }))
        << "the device checks run on the first update only";
}

// An unchanged screen is not drawn again: with nothing loaded, no input and
// nothing moving, ticks go on (the core is updated) but no frame is drawn.
TEST_F(FrameLoopTest, AnIdleLoopDrawsNoFrame)
{
    loop.activateGlRendering();
    EXPECT_EQ(drawsIn(1), 1) << "the first frame replaces the launch picture";
    EXPECT_EQ(drawsIn(120), 0);
    EXPECT_EQ(session.count("update"), 0) << "the fake frame asks the session nothing";
    loop.update();
    EXPECT_EQ(take(), (std::vector<std::string> { "tick1", "pump", "poll" }));
}

// The loop may slow its ticks only once the screen stayed unchanged for a
// while, loaded decks or not; whatever would draw or needs the session's
// regular updates ends the idling.
TEST_F(FrameLoopTest, OnlyAnUnchangedScreenWithNothingUnderWayIdles)
{
    EXPECT_FALSE(loop.isIdle()) << "rendering off: the control timer's regime, not this one";
    loop.activateGlRendering();
    drawsIn(zo::kesk::FrameLoop::kTicksBeforeIdle);
    EXPECT_FALSE(loop.isIdle()) << "the first frame was drawn in the first of those ticks";
    drawsIn(1);
    EXPECT_TRUE(loop.isIdle());

    zo::vekit::UIDisplayDemand::request();
    EXPECT_FALSE(loop.isIdle()) << "a frame asked for between ticks";
    EXPECT_EQ(drawsIn(zo::kesk::FrameLoop::kTicksBeforeIdle + 1), 1);
    EXPECT_TRUE(loop.isIdle());

    session.anyDeckLoaded = true;
    EXPECT_TRUE(loop.isIdle()) << "loaded, stopped decks with nothing moving";

    struct Case {
        bool playing;
        bool recording;
        bool regularUpdates;
    };
    for (const Case c : { Case { true, false, false }, Case { false, true, false }, Case { false, false, true } }) {
        session.anyDeckPlaying = c.playing;
        session.recording = c.recording;
        session.regularUpdates = c.regularUpdates;
        EXPECT_FALSE(loop.isIdle()) << "playing " << c.playing << ", recording " << c.recording << ", regular updates "
                                    << c.regularUpdates;
        drawsIn(2 * zo::kesk::FrameLoop::kTicksBeforeIdle);
        EXPECT_FALSE(loop.isIdle()) << "playing " << c.playing << ", recording " << c.recording << ", regular updates "
                                    << c.regularUpdates;
    }
    session.anyDeckPlaying = false;
    session.recording = false;
    session.regularUpdates = false;
    drawsIn(zo::kesk::FrameLoop::kTicksBeforeIdle + 1);
    EXPECT_TRUE(loop.isIdle());
    loop.deactivateGlRendering();
    drawsIn(2 * zo::kesk::FrameLoop::kTicksBeforeIdle);
    EXPECT_FALSE(loop.isIdle());
}

// The loop's ticks on a virtual clock, as the main loop schedules them:
// stopped decks with nothing moving tick at the idle rate; an event (input,
// or another thread's wake: a controller's command, a posted command) makes
// the next tick due at once, and a playing deck or work paced by the
// session's updates keeps the display rate.
TEST_F(FrameLoopTest, StoppedDecksTickAtTheIdleRateUntilSomethingWakesThem)
{
    using Clock = zo::vekit::FrameSchedule::Clock;
    using zo::kesk::FrameLoop;
    const Clock::time_point start {};
    zo::vekit::FrameSchedule schedule(start);
    // Ticks whose due time falls in [from, to) of the virtual clock.
    auto ticksBetween = [&](std::chrono::milliseconds from, std::chrono::milliseconds to) {
        int ticks = 0;
        while (schedule.nextTick() < start + to) {
            const Clock::time_point now = schedule.nextTick();
            loop.update();
            schedule.ticked(now, 1, FrameLoop::kIdleFrameInterval, loop.isIdle());
            if (now >= start + from) {
                ++ticks;
            }
        }
        return ticks;
    };
    using std::chrono::milliseconds;
    loop.activateGlRendering();
    session.anyDeckLoaded = true;
    EXPECT_GE(ticksBetween(milliseconds(0), milliseconds(1000)), 31) << "the first frame, then half a second";
    const int idleTicks = ticksBetween(milliseconds(1000), milliseconds(11000));
    EXPECT_LE(idleTicks, 10 * 60 / FrameLoop::kIdleFrameInterval + 1) << "ten seconds of stopped decks";
    EXPECT_GE(idleTicks, 10 * 60 / FrameLoop::kIdleFrameInterval - 1) << "the session still runs, more slowly";

    // An event 50 ms after an idle tick: the next tick is due at once.
    const Clock::time_point eventAt = schedule.nextTick() - milliseconds(150);
    ASSERT_TRUE(schedule.isIdling());
    schedule.eventArrived();
    EXPECT_LE(schedule.nextTick(), eventAt) << "due already when the event arrived";
    EXPECT_FALSE(schedule.isIdling());

    struct Case {
        const char* what;
        bool* flag;
    };
    for (const Case& c : { Case { "a playing deck", &session.anyDeckPlaying },
             Case { "work paced by the session's updates", &session.regularUpdates } }) {
        *c.flag = true;
        const milliseconds from = std::chrono::duration_cast<milliseconds>(schedule.nextTick() - start);
        EXPECT_GE(ticksBetween(from, from + milliseconds(1000)), 59) << c.what;
        *c.flag = false;
    }
}

double g_animationSeconds = 0;

TEST_F(FrameLoopTest, WhatChangesTheScreenBringsFrames)
{
    zo::vekit::UIAnimationClock::setSource([] { return g_animationSeconds; });
    zo::vekit::UIItem* item = new zo::vekit::UIItem();
    frame.addChild(item);
    loop.activateGlRendering();
    drawsIn(1);

    zo::vekit::UIDisplayDemand::request();
    EXPECT_EQ(drawsIn(10), 1) << "a demand is one frame";

    frame.onTick = [item] { item->setHidden(true); };
    EXPECT_EQ(drawsIn(10), 1) << "an item hidden in a tick is drawn once, not while it stays hidden";
    frame.onTick = [item] { item->setCenter(zo::vekit::UIPoint(10, 20)); };
    EXPECT_EQ(drawsIn(10), 1) << "the same place set again changes nothing";
    frame.onTick = nullptr;

    item->animateFrame(
        zo::vekit::UIPoint(100, 100), zo::vekit::Size<float>(10, 10), 0.25f, zo::vekit::UIAnimation::kLinear, false);
    EXPECT_EQ(drawsIn(5), 4) << "an animation is drawn from its first step on, while it runs";

    session.anyDeckPlaying = true;
    EXPECT_EQ(drawsIn(30), 30) << "a playing deck is drawn every tick";
    session.anyDeckPlaying = false;
    g_animationSeconds = 1.0;
    EXPECT_EQ(drawsIn(10), 2) << "the animation's last step, then nothing";

    session.anyDeckLoaded = true;
    EXPECT_EQ(drawsIn(600), 0) << "loaded, stopped decks with nothing moving are not drawn again";
    zo::vekit::UIDisplayDemand::request();
    EXPECT_EQ(drawsIn(60), 1) << "what arrives for a loaded deck asks for its frame";
    session.anyDeckPlaying = true;
    EXPECT_EQ(drawsIn(10), 10) << "a play press";
    session.anyDeckPlaying = false;
    EXPECT_EQ(drawsIn(60), 0);
    session.anyDeckLoaded = false;
    EXPECT_EQ(drawsIn(60), 0);

    navController.touchBegan(zo::vekit::UIPoint(5, 5));
    EXPECT_EQ(drawsIn(10), 1) << "a touch";
    zo::vekit::UIAnimationClock::setSource(nullptr);
}

double g_cpuSeconds = 0;

// The main thread's CPU clock of the stall tests.
class StallTest : public FrameLoopTest {
protected:
    void SetUp() override
    {
        g_cpuSeconds = 0;
        zo::vekit::ThreadCpuClock::setSource([] { return g_cpuSeconds; });
        FrameLoopTest::SetUp();
        // The loop read the thread's own clock when it was made.
        loop.checkForUIStall();
    }
    void TearDown() override { zo::vekit::ThreadCpuClock::setSource(nullptr); }
    // One check after jump samples of which cpu seconds were the frame's own.
    void frameOf(int64_t jump, double cpu)
    {
        session.position += jump;
        g_cpuSeconds += cpu;
        loop.checkForUIStall();
    }
    // Frames at 60 Hz over samples of engine time.
    void framesFor(int64_t samples)
    {
        for (; samples >= kTick; samples -= kTick) {
            frameOf(kTick, 0.001);
        }
        frameOf(samples, 0.0);
    }
    // Frames at 60 Hz until the open burst is logged.
    void quietFrames() { framesFor(zo::kesk::UIStallReport::kBurstGapSamples); }
    static constexpr int64_t kTick = 44100 / 60;
};

// A frame that ran more than a quarter second is a stall; its line tells the
// wall time from the engine's samples and the frame's own CPU time, so a
// frame that waited for a core reads apart from one that worked.
TEST_F(StallTest, AStallAboveAQuarterSecondIsLoggedWithItsOwnCpuTime)
{
    struct Case {
        int64_t jump;
        double cpu;
        const char* line;
    };
    for (const Case& c : { Case { 11025, 0.2, nullptr },
             Case { 11026, 0.004, "---------- UI Stall of 0.250 seconds (own CPU 0.004 seconds) -------------" },
             Case { 3 * 44100, 2.5, "---------- UI Stall of 3.000 seconds (own CPU 2.500 seconds) -------------" },
             Case { 0, 0.0, nullptr } }) {
        testing_support::LogCapture log;
        frameOf(c.jump, c.cpu);
        quietFrames();
        EXPECT_EQ(log.count("UI Stall"), c.line == nullptr ? 0 : 1) << c.jump;
        if (c.line != nullptr) {
            EXPECT_EQ(log.count(c.line), 1) << c.jump;
        }
    }
}

// Stalls less than a burst gap apart make one line, once the burst ended:
// their count, the span, the time stalled in all and the longest stall.
TEST_F(StallTest, ABurstOfStallsIsOneLineWithItsCount)
{
    testing_support::LogCapture log;
    const int64_t quarter = 44100 / 4;
    for (int i = 0; i < 40; ++i) {
        frameOf(i == 7 ? 2 * 44100 : quarter + 4410, i == 7 ? 0.05 : 0.01);
        frameOf(44100 / 60, 0.002);
    }
    EXPECT_EQ(log.count("UI Stall"), 0) << "the burst is still open";
    framesFor(zo::kesk::UIStallReport::kBurstGapSamples - kTick - 1);
    EXPECT_EQ(log.count("UI Stall"), 0) << "the gap is not over yet";
    frameOf(1, 0.0);
    EXPECT_EQ(log.count("---------- UI Stall of 2.000 seconds (own CPU 0.050 seconds), the longest of 40 in"), 1);
    EXPECT_EQ(log.count("15.650 seconds stalled in all -------------"), 1);
    EXPECT_EQ(log.count("UI Stall"), 1);

    frameOf(quarter + 1, 0.3);
    quietFrames();
    EXPECT_EQ(log.count("UI Stall"), 2) << "a later stall opens a burst of its own";

    frameOf(quarter + 1, 0.3);
    loop.activateGlRendering();
    loop.deactivateGlRendering();
    EXPECT_EQ(log.count("UI Stall"), 3) << "the open burst is logged when rendering stops";
}

// An idle loop's next tick is due an idle interval later: only what passes
// beyond that counts as a stall.
TEST_F(StallTest, AStallAfterAnIdleTickCountsFromItsLaterDueTime)
{
    using zo::kesk::FrameLoop;
    loop.activateGlRendering();
    drawsIn(FrameLoop::kTicksBeforeIdle + 1);
    ASSERT_TRUE(loop.isIdle());
    struct Case {
        int64_t jump;
        int lines;
    };
    for (const Case& c : { Case { FrameLoop::kUIStallSamples + FrameLoop::kIdleTickSamples, 0 },
             Case { FrameLoop::kUIStallSamples + FrameLoop::kIdleTickSamples + 1, 1 } }) {
        testing_support::LogCapture log;
        session.position += c.jump;
        loop.update();
        quietFrames();
        EXPECT_EQ(log.count("UI Stall"), c.lines) << c.jump;
    }

    // A tick that asked for the display rate again has no such allowance.
    session.anyDeckPlaying = true;
    loop.update();
    testing_support::LogCapture log;
    session.position += FrameLoop::kUIStallSamples + 1;
    loop.update();
    quietFrames();
    EXPECT_EQ(log.count("UI Stall"), 1);
}

TEST_F(FrameLoopTest, HeartbeatUpdatesOnlyAfterHalfASecondOfAudioWithoutTicks)
{
    session.position = 1000;
    loop.update();
    take();
    session.position = 1000 + 22050;
    loop.heartbeat();
    EXPECT_TRUE(take().empty());
    session.position = 1000 + 22051;
    loop.heartbeat();
    EXPECT_EQ(take(), (std::vector<std::string> { "tick0", "pump", "poll" }));
    loop.heartbeat();
    EXPECT_TRUE(take().empty()) << "the heartbeat's own update is the new reference";
}

TEST_F(FrameLoopTest, ControlTimerDrainsCommandsOnlyWhileNothingIsDrawn)
{
    loop.updateHWInputs();
    loop.activateGlRendering();
    loop.updateHWInputs();
    EXPECT_EQ(session.count("processCommands"), 1);
}

TEST_F(FrameLoopTest, DeactivatingTwiceDeactivatesAndFlushesOnce)
{
    loop.activateGlRendering();
    loop.deactivateGlRendering();
    loop.deactivateGlRendering();
    EXPECT_EQ(take(), (std::vector<std::string> { "deactivate", "flush" }));
    EXPECT_FALSE(loop.isGlRendering());
}

} // namespace
