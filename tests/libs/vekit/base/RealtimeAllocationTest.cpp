#include <gtest/gtest.h>

#include "core/session/ControlState.h"
#include "tests/support/AllocationCounter.h"
#include "vekit/base/AtomicQueue.h"
#include "vekit/base/Command.h"
#include "vekit/base/ControlBridge.h"
#include "vekit/base/Stopwatch.h"

using CountAllocations = testing_support::AllocationGuard;

TEST(RealtimeAllocation, TheCounterSeesAllocations)
{
    CountAllocations counter;
    // Through a volatile pointer: an optimising compiler may drop a new that
    // is deleted at once.
    int* volatile kept = new int(5);
    delete kept;
    EXPECT_EQ(counter.count(), 1);
}

TEST(RealtimeAllocation, RingCommandsAndJogPathsAllocateNothing)
{
    AtomicQueue<Command> queue;
    double nowMs = 0.0;
    ControlBridge bridge([&nowMs] { return nowMs; });
    ControlState state;
    JogState jog;

    CountAllocations counter;
    for (int i = 1; i <= 300; ++i) {
        Command command(kCmdJogTurn, 0);
        command.setParam(13, i);
        command.setParam(106, 0.5f);
        command.setParam(26, int64_t(i));
        queue.push(command);
        Command out;
        queue.pop(out);

        // The controller input thread's work per event.
        nowMs += 10.0;
        bridge.onJogTouch(i & 1, (i & 2) != 0, false);
        bridge.onJog(i & 1, JogEvent { 0, i * 960, 7, true });
        bridge.setBend(0, 0.1f);
        bridge.checkIdle(state);
        // The audio thread's read once per buffer.
        bridge.getJogState(0, jog);
        bridge.getJogState(1, jog);
        Stopwatch::nowMilliseconds();
        // The main thread's drain.
        while (bridge.popCommand(out)) { }
    }
    EXPECT_EQ(counter.count(), 0);
    EXPECT_EQ(counter.lockCount(), 0u);
}
