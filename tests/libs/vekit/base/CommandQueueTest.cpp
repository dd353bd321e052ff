#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/LogCapture.h"
#include "vekit/base/CommandQueue.h"
#include "vekit/base/ICCommandHandler.h"

using ::testing::ElementsAre;
using testing_support::LogCapture;
using zo::kesk::CommandQueue;

namespace {

// Plays the session manager: records the ids it executes, on which thread.
class RecordingHandler : public ICCommandHandler {
public:
    void handleCommand(Command& command) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ids.push_back(command.getType());
        m_threads.push_back(std::this_thread::get_id());
    }
    std::vector<int> ids()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ids;
    }
    std::vector<std::thread::id> threads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_ids;
    std::vector<std::thread::id> m_threads;
};

// Waits until the posters have posted (and so block).
void waitForPending(const CommandQueue& queue, size_t count)
{
    while (queue.pendingCount() < count) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace

TEST(CommandQueue, TwoPostersReturnAfterTheirCommandsRanInPostingOrder)
{
    RecordingHandler handler;
    auto queue = std::make_shared<CommandQueue>(&handler);
    std::atomic<int> returned { 0 };

    std::thread first([&] {
        queue->postAndWait(Command(kCmdPlayPause, 0));
        // Returning means the command has run.
        EXPECT_GE(handler.ids().size(), 1u);
        ++returned;
    });
    waitForPending(*queue, 1);
    std::thread second([&] {
        queue->postAndWait(Command(kCmdBeatLoop, 1));
        EXPECT_EQ(handler.ids().size(), 2u);
        ++returned;
    });
    waitForPending(*queue, 2);
    settle();
    EXPECT_EQ(returned.load(), 0); // both wait for the main thread

    queue->processPending(); // this thread plays the main thread
    first.join();
    second.join();
    EXPECT_EQ(returned.load(), 2);
    EXPECT_THAT(handler.ids(), ElementsAre(kCmdPlayPause, kCmdBeatLoop));
    for (const auto& id : handler.threads()) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
}

TEST(CommandQueue, ProcessingNothingReturnsAtOnce)
{
    RecordingHandler handler;
    CommandQueue queue(&handler);
    const auto start = std::chrono::steady_clock::now();
    queue.processPending();
    // A blocking wait would never return; a second leaves room for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(handler.ids().empty());
}

TEST(CommandQueue, CloseReleasesWaitersAndRefusesLaterPosts)
{
    LogCapture log;
    RecordingHandler handler;
    auto queue = std::make_shared<CommandQueue>(&handler);
    std::thread waiter([queue] { queue->postAndWait(Command(kCmdToggleSync, 0)); });
    waitForPending(*queue, 1);
    queue->close(); // the owner stopped draining
    waiter.join(); // would hang without close()
    EXPECT_TRUE(queue->isClosed());

    queue->postAndWait(Command(kCmdPlayPause, 0)); // returns at once
    queue->processPending();
    EXPECT_TRUE(handler.ids().empty());
    EXPECT_THAT(log.take(),
        ElementsAre("CommandQueue closed: command 35 not run\n", "CommandQueue closed: command 23 not run\n"));
}

// A handler that blocks while the queue is closed under it: its poster still
// waits for the command that is running and returns once it is done.
TEST(CommandQueue, CloseWaitsForTheCommandAlreadyRunning)
{
    struct SlowHandler : ICCommandHandler {
        std::atomic<bool> entered { false };
        std::atomic<bool> release { false };
        std::atomic<bool> finished { false };
        void handleCommand(Command&) override
        {
            entered = true;
            while (!release) {
                std::this_thread::yield();
            }
            finished = true;
        }
    } handler;
    auto queue = std::make_shared<CommandQueue>(&handler);
    std::atomic<bool> posterReturned { false };
    std::thread poster([&] {
        queue->postAndWait(Command(kCmdPlayPause, 0));
        EXPECT_TRUE(handler.finished.load());
        posterReturned = true;
    });
    waitForPending(*queue, 1);
    std::thread main([&] { queue->processPending(); });
    while (!handler.entered) {
        std::this_thread::yield();
    }
    queue->close();
    settle();
    EXPECT_FALSE(posterReturned.load());
    handler.release = true;
    main.join();
    poster.join();
    EXPECT_TRUE(posterReturned.load());
}

// Work posted as a callable runs on the draining thread, in order with the
// commands, and the poster learns whether it ran.
TEST(CommandQueue, CallablesRunOnTheMainThreadInOrderWithCommands)
{
    RecordingHandler handler;
    auto queue = std::make_shared<CommandQueue>(&handler);
    std::thread::id ranOn;
    std::vector<int> seenBefore;
    std::thread poster([&] { queue->postAndWait(Command(kCmdPlayPause, 0)); });
    waitForPending(*queue, 1);
    bool ran = false;
    std::thread reader([&] {
        ran = queue->postAndWait([&] {
            ranOn = std::this_thread::get_id();
            seenBefore = handler.ids();
        });
    });
    waitForPending(*queue, 2);
    queue->processPending();
    poster.join();
    reader.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_THAT(seenBefore, ElementsAre(kCmdPlayPause));

    std::thread closed([&] { ran = queue->postAndWait([] { ADD_FAILURE() << "ran after close"; }); });
    waitForPending(*queue, 1);
    queue->close();
    closed.join();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(queue->postAndWait([] { ADD_FAILURE() << "ran after close"; }));
}
