#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/ThreadedAlertService.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitUntil.h"

using ::testing::ElementsAre;
using zo::platform::ui::ThreadedAlertService;
using zo::vekit::Alert;
using zo::vekit::AlertService;

namespace {

// Main-loop tasks collected for the test thread to run, as the frame loop would.
class TaskQueue {
public:
    void post(std::function<void()> task)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(task));
        m_changed.notify_all();
    }
    // Runs tasks until count have run (or 5 s passed).
    void runUntil(size_t count)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_ran < count && std::chrono::steady_clock::now() < deadline) {
            if (m_tasks.empty()) {
                m_changed.wait_until(lock, deadline);
                continue;
            }
            auto task = std::move(m_tasks.front());
            m_tasks.erase(m_tasks.begin());
            lock.unlock();
            task();
            lock.lock();
            ++m_ran;
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::function<void()>> m_tasks;
    size_t m_ran = 0;
};

// Answers each alert with the scripted index once the test lets it.
class ScriptedPresenter {
public:
    int present(const Alert& alert)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        shown.push_back(alert.title);
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_answers.empty(); });
        int index = m_answers.front();
        m_answers.erase(m_answers.begin());
        return index;
    }
    void answer(int index)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.push_back(index);
        m_changed.notify_all();
    }
    void waitShown(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return shown.size() >= count; });
    }
    std::vector<std::string> shown;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_answers;
};

Alert rateAlert()
{
    return { "Love TurnovaDJ?", "Share the love at the App Store!",
        { { 10, "Rate Now!" }, { 11, "No Thanks" }, { 12, "Later" } }, 2 };
}

TEST(ThreadedAlertService, AlertsQueueOneAtATimeAndAnswerByButtonIdOnTheMainLoop)
{
    TaskQueue mainLoop;
    ScriptedPresenter presenter;
    std::vector<int> answers;
    std::vector<std::thread::id> answeredOn;
    {
        ThreadedAlertService alerts([&](const Alert& alert) { return presenter.present(alert); },
            [&](std::function<void()> task) { mainLoop.post(std::move(task)); });
        auto record = [&](int id) {
            answers.push_back(id);
            answeredOn.push_back(std::this_thread::get_id());
        };
        alerts.raise(rateAlert(), record); // returns while the alert is open
        alerts.raise({ "Connection lost", "...", { { 0, "OK" } }, 9 }, record);
        alerts.raise({ "Confirm Logout", "...", { { 0, "Cancel" }, { 1, "Yes" } }, 8 }, record);
        presenter.waitShown(1);
        EXPECT_THAT(presenter.shown, ElementsAre("Love TurnovaDJ?")); // the second waits its turn
        presenter.answer(2); // "Later"
        presenter.answer(-1); // closed, or could not be shown
        presenter.answer(5); // an index without a button
        mainLoop.runUntil(3);
        EXPECT_THAT(presenter.shown, ElementsAre("Love TurnovaDJ?", "Connection lost", "Confirm Logout"));
    }
    EXPECT_THAT(answers, ElementsAre(12, AlertService::kClosed, AlertService::kClosed));
    for (const auto& id : answeredOn)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(ThreadedAlertService, ClosingDropsAlertsNotYetShown)
{
    TaskQueue mainLoop;
    ScriptedPresenter presenter;
    std::atomic<int> answered { 0 };
    // Held by the second alert's answer: closing lets go of it when it drops
    // the alerts not yet shown.
    const auto secondAlert = std::make_shared<int>(0);
    std::thread answerer;
    {
        ThreadedAlertService alerts([&](const Alert& alert) { return presenter.present(alert); },
            [&](std::function<void()> task) { mainLoop.post(std::move(task)); });
        alerts.raise(rateAlert(), [&](int) { ++answered; });
        alerts.raise(rateAlert(), [&answered, secondAlert](int) { ++answered; });
        presenter.waitShown(1);
        // The open alert ends only after the service has begun closing, so
        // the second one is dropped, not shown. Two answers: should the
        // second be shown after all, the thread still ends and the
        // expectation below tells it.
        answerer = std::thread([&] {
            EXPECT_TRUE(testing_support::waitUntil([&] { return secondAlert.use_count() == 1; }));
            presenter.answer(0);
            presenter.answer(0);
        });
    }
    answerer.join();
    EXPECT_EQ(presenter.shown.size(), 1u);
}

// Without a display the alert goes to the log whole, however long its text,
// and counts as closed.
TEST(ThreadedAlertService, WithoutADisplayTheWholeAlertIsLogged)
{
    testing_support::LogCapture log;
    const std::string folder = "/home/dj/" + std::string(300, 'm');
    const Alert alert { "Music Library Access", "From " + folder + ":\n\nthe end.", { { 6, "Dismiss" } }, 10 };
    EXPECT_EQ(ThreadedAlertService::presentInLog(alert), -1);
    EXPECT_THAT(
        log.take(), ElementsAre("Alert (no display): Music Library Access: From " + folder + ":\n\nthe end.\n"));
}

// A box SDL cannot show (no display to show it on) is logged whole too.
TEST(ThreadedAlertService, ABoxSdlCannotShowIsLoggedWhole)
{
    const std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    const std::string wayland = std::getenv("WAYLAND_DISPLAY") != nullptr ? std::getenv("WAYLAND_DISPLAY") : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    testing_support::LogCapture log;
    const std::string folder = "/home/dj/" + std::string(300, 'm');
    const Alert alert { "Music Library Access", "From " + folder + ":\n\nthe end.", { { 6, "Dismiss" } }, 10 };
    EXPECT_EQ(ThreadedAlertService::presentWithSdl(alert), -1);
    const std::vector<std::string> lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], testing::StartsWith("Alert not shown ("));
    EXPECT_THAT(lines[0], testing::EndsWith("): Music Library Access: From " + folder + ":\n\nthe end.\n"));
    if (!display.empty()) {
        setenv("DISPLAY", display.c_str(), 1);
    }
    if (!wayland.empty()) {
        setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
    }
    SDL_ClearError();
}

// SDL keeps an error text per thread and frees it only for threads it made;
// a presenter that fails through SDL (no display) must not leave it behind
// when the alert thread ends (the leak checker fails the run otherwise).
TEST(ThreadedAlertService, APresenterFailingThroughSdlLeavesNothingOnTheAlertThread)
{
    TaskQueue mainLoop;
    std::vector<int> answers;
    {
        ThreadedAlertService alerts(
            [](const Alert&) {
                SDL_SetError("no display for a message box");
                return -1;
            },
            [&](std::function<void()> task) { mainLoop.post(std::move(task)); });
        alerts.raise(rateAlert(), [&](int id) { answers.push_back(id); });
        mainLoop.runUntil(1);
    }
    EXPECT_THAT(answers, ElementsAre(AlertService::kClosed));
}

} // namespace

namespace {

// A box nobody answers (a message-box helper without a display) must not
// hold up closing: the service closes within its grace, the box's late
// answer reaches no main loop, and the alert thread then ends on its own.
TEST(ThreadedAlertService, ClosingDoesNotWaitForABoxNobodyAnswers)
{
    auto presenter = std::make_shared<ScriptedPresenter>();
    auto mainLoop = std::make_shared<TaskQueue>();
    std::atomic<int> posted { 0 };
    const auto started = std::chrono::steady_clock::now();
    {
        ThreadedAlertService alerts([presenter](const Alert& alert) { return presenter->present(alert); },
            [mainLoop, &posted](std::function<void()> task) {
                ++posted;
                mainLoop->post(std::move(task));
            });
        alerts.raise(rateAlert(), [](int) {});
        presenter->waitShown(1);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, ThreadedAlertService::kCloseGrace + std::chrono::seconds(2));
    presenter->answer(0);
    // The alert thread ends on its own and lets go of the presenter it held.
    EXPECT_TRUE(testing_support::waitUntil([&] { return presenter.use_count() == 1; }));
    EXPECT_EQ(posted.load(), 0);
}

} // namespace
