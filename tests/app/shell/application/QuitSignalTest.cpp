// SIGINT and SIGTERM wake the main loop at once through QuitSignal's own
// thread, and the handlers the process had come back when it goes.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

#include <gtest/gtest.h>

#include "app/shell/application/QuitSignal.h"

namespace {

using zo::kesk::QuitSignal;

std::atomic<int> g_earlierHandlerCalls { 0 };

void earlierHandler(int)
{
    g_earlierHandlerCalls.fetch_add(1);
}

// Counts the wake-ups and lets the test wait for one (a generous minute).
class Wakes {
public:
    void wake()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
        m_changed.notify_all();
    }
    bool waitFor(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_count >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

TEST(QuitSignalTest, EachSignalWakesTheLoopAndTheEarlierHandlersComeBack)
{
    std::signal(SIGINT, earlierHandler);
    std::signal(SIGTERM, earlierHandler);
    {
        Wakes wakes;
        QuitSignal quit([&wakes] { wakes.wake(); });
        std::raise(SIGINT);
        ASSERT_TRUE(wakes.waitFor(1)) << "SIGINT woke nothing";
        EXPECT_TRUE(QuitSignal::requested());
        std::raise(SIGTERM);
        EXPECT_TRUE(wakes.waitFor(2)) << "SIGTERM woke nothing";
        EXPECT_EQ(g_earlierHandlerCalls.load(), 0);
    }
    std::raise(SIGINT);
    std::raise(SIGTERM);
    EXPECT_EQ(g_earlierHandlerCalls.load(), 2);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

} // namespace
