#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "core/session/ControlState.h"
#include "vekit/base/AtomicQueue.h"
#include "vekit/base/Command.h"
#include "vekit/base/ControlBridge.h"
#include "vekit/base/Stopwatch.h"

// Counts heap allocations made by the current thread while counting is on,
// so that tests can show the real-time paths allocate nothing. The global
// operators are replaced for this whole test binary; they only count.
namespace {
thread_local bool t_counting = false;
thread_local int t_allocations = 0;

void* allocate(std::size_t size)
{
    if (t_counting) {
        ++t_allocations;
    }
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

class CountAllocations {
public:
    CountAllocations()
    {
        t_allocations = 0;
        t_counting = true;
    }
    ~CountAllocations() { t_counting = false; }
    int count() const { return t_allocations; }
};
} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

TEST(RealtimeAllocation, TheCounterSeesAllocations)
{
    CountAllocations counter;
    delete new int(5);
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
        while (bridge.popCommand(out)) {
        }
    }
    EXPECT_EQ(counter.count(), 0);
}
