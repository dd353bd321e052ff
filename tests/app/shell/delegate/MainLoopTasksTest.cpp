#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/shell/delegate/MainLoopTasks.h"

namespace {

TEST(MainLoopTasksTest, TasksFromOtherThreadsRunOnTheCallerInOrderOnce)
{
    zo::kesk::MainLoopTasks tasks;
    std::vector<int> ran;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) {
            tasks.post([&ran, i] { ran.push_back(i); });
        }
        tasks.post({}); // an empty task is ignored
    });
    poster.join();
    tasks.runAll();
    EXPECT_EQ(ran, (std::vector<int> { 0, 1, 2 }));
    tasks.runAll();
    EXPECT_EQ(ran.size(), 3u);

    // A task posted while running waits for the next round.
    tasks.post([&] { tasks.post([&ran] { ran.push_back(9); }); });
    tasks.runAll();
    EXPECT_EQ(ran.size(), 3u);
    tasks.runAll();
    EXPECT_EQ(ran.back(), 9);
}

} // namespace
