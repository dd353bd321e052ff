// Alerts in the application's own window: shown by the root screen on the
// main thread, never by a second process, one at a time, answered through
// the main loop; without a window, the log.

#include <gtest/gtest.h>

#include <SDL.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/application/ShellApplication.h"
#include "app/shell/application/WindowAlertService.h"
#include "app/shell/delegate/CAppDelegate.h"
#include "app/ui/frames/UIHostFrame.h"
#include "app/ui/panels/UIAlertBox.h"
#include "platform/ui/BundleLocator.h"
#include "tests/app/shell/support/FakeShellSession.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UserDefaults.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UITextLabel.h"

namespace {

using zo::kesk::WindowAlertService;
using zo::vekit::Alert;

// Every fork of this process since the test program started, made by
// whatever library: counted before the child exists.
std::atomic<int> g_forks { 0 };
const bool kForksCounted = [] {
    pthread_atfork([] { ++g_forks; }, nullptr, nullptr);
    return true;
}();

// The children of every thread of this process that are still alive.
std::string liveChildren()
{
    std::string children;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        std::string line;
        std::getline(in, line);
        children += line;
    }
    return children;
}

// The application on a headless view, its root screen the real one.
class WindowAlertServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kForksCounted);
        setenv("TURNOVADJ_HEADLESS", "1", 1);
        zo::platform::ui::BundleLocator::installMainBundle();
        folders = std::make_shared<zo::kesk::DirectoryMap>(zo::vekit::String(home.path()), zo::vekit::String(""));
        application = std::make_unique<zo::kesk::ShellApplication>(
            core, session, defaults, folders, zo::kesk::ShellApplication::Options {});
        if (!application->didFinishLaunching()) {
            GTEST_SKIP() << "no headless OpenGL ES context could be made";
        }
        host = dynamic_cast<zo::kesk::UIHostFrame*>(core.HostFrame());
        ASSERT_NE(host, nullptr);
        service = std::make_unique<WindowAlertService>(
            host, [this](std::function<void()> task) { posted.push_back(std::move(task)); });
    }
    void TearDown() override
    {
        service.reset();
        application.reset();
        zo::vekit::Bundle::setMain(nullptr);
        unsetenv("TURNOVADJ_HEADLESS");
    }
    void runPosted()
    {
        std::vector<std::function<void()>> tasks;
        tasks.swap(posted);
        for (const auto& task : tasks) {
            task();
        }
    }
    // Presses the alert's button of that index as a tap's release does.
    void press(std::size_t index)
    {
        zo::vekit::UIButton* button = host->alertBox()->buttons()[index];
        zo::vekit::UIMessage release(kUIMsgButtonReleased);
        release.setInt(zo::vekit::String("serial"), button->getSerial());
        button->sendMessage(release);
    }
    std::string shownMessage() const { return host->alertBox()->message()->getText().toStdString(); }

    testing_support::ScratchFolder home;
    shell_test::FakeShellSession session;
    zo::vekit::UserDefaults defaults { home / "userdefaults.xml" };
    zo::kesk::CAppDelegate core { session, [this] { return std::make_unique<zo::kesk::UIHostFrame>(session); } };
    std::shared_ptr<zo::kesk::DirectoryMap> folders;
    std::unique_ptr<zo::kesk::ShellApplication> application;
    zo::kesk::UIHostFrame* host = nullptr;
    std::vector<std::function<void()>> posted;
    std::unique_ptr<WindowAlertService> service;
    std::vector<int> answers;
};

const Alert kFolder { "Music Library Access", "Create the folder.", { { 6, "Dismiss" } }, 10 };
const Alert kRate { "Love TurnovaDJ?", "Share the love with a rating!",
    { { 3, "Rate Now!" }, { 4, "No Thanks" }, { 5, "Later" } }, 2 };

TEST_F(WindowAlertServiceTest, AnAlertShowsInTheWindowWhileTheLoopRunsAndNoProcessIsMade)
{
    const int forksBefore = g_forks;
    service->raise(kFolder, [this](int id) { answers.push_back(id); });
    application->run(5);
    EXPECT_TRUE(host->isAlertShown());
    EXPECT_EQ(shownMessage(), kFolder.message);
    EXPECT_EQ(g_forks - forksBefore, 0);
    EXPECT_EQ(liveChildren(), "");
}

TEST_F(WindowAlertServiceTest, AlertsShowOneAtATimeAndAnswerOnTheMainLoop)
{
    service->raise(kFolder, [this](int id) { answers.push_back(id); });
    service->raise(kRate, [this](int id) { answers.push_back(id); });
    EXPECT_EQ(service->openCount(), 2u);
    EXPECT_EQ(shownMessage(), kFolder.message);
    press(0);
    // The answer waits for the main loop; the next alert is up at once.
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(shownMessage(), kRate.message);
    runPosted();
    EXPECT_EQ(answers, std::vector<int>({ 6 }));
    press(2);
    runPosted();
    EXPECT_EQ(answers, std::vector<int>({ 6, 5 }));
    EXPECT_FALSE(host->isAlertShown());
    EXPECT_EQ(service->openCount(), 0u);
}

TEST_F(WindowAlertServiceTest, GoingAwayTakesTheAlertDownUnanswered)
{
    service->raise(kFolder, [this](int id) { answers.push_back(id); });
    service->raise(kRate, [this](int id) { answers.push_back(id); });
    service.reset();
    EXPECT_FALSE(host->isAlertShown());
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(answers.empty());
}

TEST_F(WindowAlertServiceTest, QuittingWithAnAlertUpEndsTheLoopPromptly)
{
    // The quit comes once the loop has drawn its first frames with the
    // alert up (as a signal's would), and is timed from there.
    using Clock = std::chrono::steady_clock;
    int polls = 0;
    Clock::time_point quitAt;
    zo::kesk::ShellApplication::Options options;
    options.quitRequested = [&polls, &quitAt] {
        if (++polls == 20) {
            quitAt = Clock::now();
        }
        return polls >= 20;
    };
    service.reset();
    application.reset();
    application = std::make_unique<zo::kesk::ShellApplication>(core, session, defaults, folders, options);
    ASSERT_TRUE(application->didFinishLaunching());
    host = dynamic_cast<zo::kesk::UIHostFrame*>(core.HostFrame());
    service = std::make_unique<WindowAlertService>(
        host, [this](std::function<void()> task) { posted.push_back(std::move(task)); });
    service->raise(kFolder, [this](int id) { answers.push_back(id); });
    application->run(-1);
    const double seconds = std::chrono::duration<double>(Clock::now() - quitAt).count();
    // Nothing waits for the alert: the loop ends and the session shuts down
    // (a wait for an answer would never end; the bound leaves room for a
    // busy machine).
    EXPECT_LT(seconds, 5.0);
    EXPECT_TRUE(host->isAlertShown());
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(session.calls.back(), "shutdown");
}

// Without a window the user reads the alert on standard output; the log,
// the developer's, does not repeat it.
TEST(WindowAlertServiceWithoutWindowTest, AlertsGoToStandardOutputAndAnswerClosed)
{
    testing_support::LogCapture log;
    testing_support::OutputCapture output(stdout);
    std::vector<std::function<void()>> posted;
    WindowAlertService service(nullptr, [&posted](std::function<void()> task) { posted.push_back(std::move(task)); });
    std::vector<int> answers;
    service.raise({ "Music Library Access", "From /m:\n\nthe end.", { { 6, "Dismiss" } }, 10 },
        [&answers](int id) { answers.push_back(id); });
    EXPECT_EQ(output.stop(), "Alert (no display): Music Library Access: From /m:\n\nthe end.\n");
    EXPECT_TRUE(log.take().empty());
    ASSERT_EQ(posted.size(), 1u);
    posted.front()();
    EXPECT_EQ(answers, std::vector<int>({ zo::vekit::AlertService::kClosed }));
    EXPECT_EQ(service.openCount(), 0u);
}

} // namespace
