#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/MainLoopTurnTimer.h"

using zo::platform::ui::MainLoopTurnTimer;
using Part = MainLoopTurnTimer::Part;

namespace {

// The turn timer on hand-moved clocks: the CPU clock moves by what each part
// costs, the wall clock by that plus a wait for a core.
struct TurnTimerFixture {
    double cpu = 5.0;
    double wall = 100.0;
    std::vector<std::string> lines;
    MainLoopTurnTimer timer { [this] { return cpu; }, [this] { return wall; },
        [this](const std::string& line) { lines.push_back(line); } };

    void turn(double events, double timers, double frame, double waitedForACore)
    {
        timer.begin();
        cpu += events;
        timer.mark(Part::kEvents);
        cpu += timers;
        timer.mark(Part::kTimers);
        cpu += frame;
        timer.mark(Part::kFrame);
        wall += events + timers + frame + waitedForACore;
        timer.end();
        wall += 0.016; // the wait for the next frame
    }
};

} // namespace

TEST(MainLoopTurnTimerTest, OnlyATurnOverATenthOfASecondOfOwnCpuIsToldWithThePartThatTookIt)
{
    TurnTimerFixture f;
    f.turn(0.0, 0.0, 0.0, 1.0); // the first second, told apart
    f.lines.clear();
    f.turn(0.001, 0.002, 0.010, 0.0);
    f.turn(0.0, 0.0, 0.099, 0.5); // long on the wall, short in its own CPU: a busy machine
    EXPECT_TRUE(f.lines.empty());
    EXPECT_EQ(f.timer.longTurns(), 0);

    f.turn(0.001, 0.150, 0.002, 0.048);
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(f.lines[0],
        "main-loop turn of 0.153 s own CPU (0.201 s wall) at 1.7 s: events 0.001, timers 0.150, frame 0.002");
    f.turn(0.0, 0.0, 0.300, 0.0);
    ASSERT_EQ(f.lines.size(), 2u);
    EXPECT_NE(f.lines[1].find("frame 0.300"), std::string::npos) << f.lines[1];
    EXPECT_EQ(f.timer.longTurns(), 2);
    EXPECT_DOUBLE_EQ(f.timer.longestCpu(), 0.3);
}

TEST(MainLoopTurnTimerTest, AnEndWithoutABegunTurnTellsNothing)
{
    TurnTimerFixture f;
    f.cpu += 1.0; // the start before the loop's first wait
    f.timer.end();
    f.timer.mark(Part::kFrame);
    f.timer.end();
    EXPECT_TRUE(f.lines.empty());
}

TEST(MainLoopTurnTimerTest, TheFirstSecondsTurnsAreToldOnceLongOrNot)
{
    TurnTimerFixture f;
    f.wall = 7.0; // the program's start, before the loop
    for (int i = 0; i < 20; ++i) {
        f.turn(0.001, 0.0, i == 3 ? 0.060 : 0.004, 0.010);
    }
    f.turn(0.0, 0.0, 0.004, 0.5);
    f.turn(0.0, 0.0, 0.004, 0.5);
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(f.lines[0], "main-loop turns of the first second: 21, the longest 0.061 s own CPU (0.071 s wall)");
}
