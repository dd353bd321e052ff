/*
 * Drives the application's lifecycle callbacks by hand and checks what they make the session and
 * the view controller do, and in which order. Both fakes write into one call list, which the tests
 * empty with take() to look at one stage at a time. Time is a plain number that advance() moves,
 * so the repeating check started on entering the background runs without real waiting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/delegate/AppLifecycle.h"
#include "app/shell/delegate/CAppDelegate.h"
#include "app/shell/delegate/IShellViewController.h"
#include "tests/app/shell/support/FakeShellSession.h"
#include "tests/support/RecordingAnalytics.h"

namespace {

using State = zo::kesk::AppLifecycle::State;

// Writes its calls into the session's log, so one list shows the order of both.
class FakeViewController : public zo::kesk::IShellViewController {
public:
    explicit FakeViewController(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    void activateGlRendering() override { m_log.push_back("vc.activateGlRendering"); }
    void deactivateGlRendering() override { m_log.push_back("vc.deactivateGlRendering"); }
    void startUploadTransitionTimer() override
    {
        m_log.push_back("vc.startUploadTransitionTimer");
        uploadTimer = true;
    }
    void cancelUploadTransitionTimer() override
    {
        m_log.push_back("vc.cancelUploadTransitionTimer");
        uploadTimer = false;
    }
    bool isUploadTransitionTimerValid() const override { return uploadTimer; }
    void postAppLaunchCountNotification() override { m_log.push_back("vc.postAppLaunchCountNotification"); }
    void checkBattery() override { m_log.push_back("vc.checkBattery"); }
    void stopAnimation() override { m_log.push_back("vc.stopAnimation"); }
    bool uploadTimer = false;

private:
    // Refers to the session's list, so the session has to outlive this object.
    std::vector<std::string>& m_log;
};

// The members are built in the order they are declared, and later ones keep references to earlier
// ones. The session therefore comes first and the lifecycle last.
class AppLifecycleTest : public testing::Test {
protected:
    shell_test::FakeShellSession session;
    testing_support::RecordingAnalytics analytics;
    zo::kesk::CAppDelegate core { session, {} };
    FakeViewController viewController { session.calls };
    zo::kesk::MainLoopTimers timers;
    double now = 0;
    zo::kesk::AppLifecycle lifecycle { core, session, viewController, timers, [this] { return now; } };

    // Swapping leaves the shared list empty, so the next look sees only newer calls.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(session.calls);
        return out;
    }
    // Moves the clock before running the timers, so a timer due exactly at the new time fires in
    // this step.
    void advance(double seconds)
    {
        now += seconds;
        timers.runDue(now);
    }
};

// Rendering is switched off twice on the way down and on twice on the way up, so a view controller
// has to put up with repeated calls. The session is saved before it enters the background.
TEST_F(AppLifecycleTest, MinimizeAndRestoreCallInOrder)
{
    lifecycle.willResignActive();
    lifecycle.didEnterBackground();
    EXPECT_EQ(take(),
        (std::vector<std::string> { "onWillResignActive", "vc.deactivateGlRendering", "vc.deactivateGlRendering",
            "saveSession", "enterBackground" }));
    EXPECT_EQ(lifecycle.applicationState(), State::Background);
    EXPECT_TRUE(core.IsHibernating());
    EXPECT_EQ(analytics.names(), std::vector<std::string> {}) << "the session timer is ended, not logged";

    lifecycle.willEnterForeground();
    lifecycle.didBecomeActive();
    EXPECT_EQ(take(),
        (std::vector<std::string> { "enterForeground", "vc.activateGlRendering", "repostMixUploadStatus",
            "vc.activateGlRendering", "vc.postAppLaunchCountNotification", "onDidBecomeActive", "vc.checkBattery" }));
    EXPECT_EQ(lifecycle.applicationState(), State::Active);
    EXPECT_FALSE(core.IsHibernating());
    EXPECT_FALSE(lifecycle.isBackgroundCheckRunning());
}

// Quitting straight from the foreground neither saves through saveSession nor enters the
// background. The animation stops before the session shuts down, so no frame is drawn on a closed
// session.
TEST_F(AppLifecycleTest, QuitResignsThenTerminates)
{
    lifecycle.willResignActive();
    lifecycle.willTerminate();
    EXPECT_EQ(take(),
        (std::vector<std::string> {
            "onWillResignActive", "vc.deactivateGlRendering", "vc.stopAnimation", "shutdown" }));
}

TEST_F(AppLifecycleTest, UploadTransitionTimerOnlyForAQueuedUploadThatHasNotStarted)
{
    struct Case {
        bool pending;
        bool running;
        bool timer;
    };
    // The timer starts only when an upload is pending and not yet running. A running upload needs
    // none, and neither does an empty queue.
    for (const Case& c : { Case { true, false, true }, Case { true, true, false }, Case { false, false, false } }) {
        session.uploadPending = c.pending;
        session.uploadRunning = c.running;
        // Starts each case without a timer, so a true value afterwards can only come from this
        // entry.
        viewController.uploadTimer = false;
        lifecycle.didEnterBackground();
        EXPECT_EQ(viewController.uploadTimer, c.timer) << c.pending << c.running;
        lifecycle.willEnterForeground();
        EXPECT_FALSE(viewController.uploadTimer) << "returning cancels it";
    }
}

TEST_F(AppLifecycleTest, TexturesStayWhileADeckPlays)
{
    // The analytics event is the visible sign of the path taken with a deck playing; entering the
    // background with no deck playing logs no event, as the first test shows.
    session.anyDeckPlaying = true;
    lifecycle.didEnterBackground();
    EXPECT_EQ(analytics.names(), std::vector<std::string> { "App enter background while dacks are playing" });
}

TEST_F(AppLifecycleTest, TwoMinimizesLeaveOneBackgroundCheck)
{
    lifecycle.didEnterBackground();
    advance(5);
    lifecycle.didEnterBackground();
    // The second entry replaces the first one's timer instead of adding another. take() then drops
    // the calls the entries themselves made, so the counts below belong to the check.
    EXPECT_EQ(timers.count(), 1u);
    take();
    // The second entry restarted the 10 s: nothing at 10 s after the first.
    advance(5);
    EXPECT_EQ(session.count("enterBackground"), 0);
    // The clock now stands at 15 s, which is 10 s after the second entry, so the check fires.
    advance(5);
    EXPECT_EQ(session.count("enterBackground"), 1);
    EXPECT_FALSE(lifecycle.isBackgroundCheckRunning()) << "it stops itself";
    advance(30);
    EXPECT_EQ(session.count("enterBackground"), 1);
}

TEST_F(AppLifecycleTest, BackgroundCheckWaitsWhileAudioIsKeptAlive)
{
    session.audioAlive = true;
    lifecycle.didEnterBackground();
    take();
    // At 10 s and at 20 s the check finds the audio alive and stays scheduled. At 30 s it no
    // longer does, so it enters the background and ends.
    advance(10);
    advance(10);
    EXPECT_EQ(session.count("enterBackground"), 0);
    EXPECT_TRUE(lifecycle.isBackgroundCheckRunning());
    session.audioAlive = false;
    advance(10);
    EXPECT_EQ(session.count("enterBackground"), 1);
    EXPECT_FALSE(lifecycle.isBackgroundCheckRunning());
}

TEST_F(AppLifecycleTest, BackgroundCheckDoesNotStopAnOutputAlreadyStopped)
{
    lifecycle.didEnterBackground();
    take();
    // With the session already hibernated the check has nothing left to stop, yet it still ends
    // its own timer.
    session.hibernated = true;
    advance(10);
    EXPECT_EQ(session.count("enterBackground"), 0);
    EXPECT_FALSE(lifecycle.isBackgroundCheckRunning());
}

TEST_F(AppLifecycleTest, BackgroundCheckDoesNothingWhenActive)
{
    // Calls the check directly, with no entry into the background before it.
    lifecycle.checkAudiobus();
    EXPECT_TRUE(take().empty());
}

TEST_F(AppLifecycleTest, RestoreStopsTheBackgroundCheck)
{
    lifecycle.didEnterBackground();
    lifecycle.willEnterForeground();
    take();
    advance(60);
    // The timer is removed, not just left without effect: none remains, and 60 s, six times the
    // interval, bring no call.
    EXPECT_EQ(timers.count(), 0u);
    EXPECT_EQ(session.count("enterBackground"), 0);
}

} // namespace
