/*
 * Feeds jog, touch, bend and sync events into a ControlBridge and checks the commands it queues
 * and the jog state it reports. In the scenario table each row runs on a new Harness, whose queue
 * is then drained into texts and compared in order. The idle timeout follows the harness clock
 * while wheel speed follows the stamps inside the events, so the tests move the two separately.
 * The last two tests use real threads to check that events, draining and state reads can overlap.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/session/ControlState.h"
#include "tests/support/WaitUntil.h"
#include "vekit/base/ControlBridge.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// "id{key:<type><value>,...}" in slot order; types f float, i int, u
// unsigned, b bool, l 64-bit.
std::string describe(const Command& command)
{
    std::string text = std::to_string(command.getType()) + "{";
    bool first = true;
    // Slot order is part of the expected text. A release gives 38{109:b0,2:i0} while the idle
    // check gives 38{2:i0,109:b0}, so setting the same parameters in another order fails a
    // scenario.
    for (int i = 0; i < Command::kParamCount; ++i) {
        const CommandParam& slot = command.getSlot(i);
        if (slot.key == 0) {
            continue;
        }
        text += first ? "" : ",";
        first = false;
        text += std::to_string(slot.key) + ":";
        switch (slot.type) {
        case kParamTypeFloat: {
            float value = 0;
            // The slot keeps the raw bits of the float. Copying them gives back 0.5, where a cast
            // would convert the bit pattern as if it were a whole number.
            std::memcpy(&value, &slot.value, sizeof value);
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "f%g", value);
            text += buffer;
            break;
        }
        case kParamTypeInt:
            // The cast brings back the sign, so a delta of -5 prints as i-5 and not as a large
            // positive number.
            text += "i" + std::to_string(static_cast<int32_t>(slot.value));
            break;
        case kParamTypeUInt:
            text += "u" + std::to_string(slot.value);
            break;
        case kParamTypeBool:
            text += "b" + std::to_string(slot.value);
            break;
        default:
            text += "l" + std::to_string(slot.value64);
        }
    }
    return text + "}";
}

// A bridge with a clock the test moves by hand.
struct Harness {
    // Members are initialised in declaration order, so the clock has its value before the bridge
    // can ask for it. The lambda holds this, so a copied Harness would still read the clock of the
    // one it was copied from.
    double nowMs = 1000.0;
    ControlBridge bridge { [this] { return nowMs; } };

    std::vector<std::string> drain()
    {
        std::vector<std::string> out;
        Command command;
        // Popping removes the commands, so a second drain returns just what was queued after the
        // first.
        while (bridge.popCommand(command)) {
            out.push_back(describe(command));
        }
        return out;
    }
    // A jog event on deck, time stamps 960 ticks apart (10 ms at 96000 Hz).
    void jog(int deck, int32_t time, int32_t delta, bool fast = true)
    {
        // The clock moves 10 ms on every call, whatever stamp the caller passes. Idle times in the
        // tests count from this moment.
        nowMs += 10.0;
        bridge.onJog(deck, JogEvent { 0, time, delta, fast });
    }
    JogState state(int deck)
    {
        JogState s;
        // Reading is not neutral: getJogState also moves ticksAtLastRead up to the current count,
        // so each call here sets a new starting point for the next difference.
        bridge.getJogState(deck, s);
        return s;
    }
};

struct Scenario {
    const char* name;
    std::function<void(Harness&)> calls;
    std::vector<std::string> expected;
};

} // namespace

TEST(ControlBridge, ScenariosQueueTheExactCommands)
{
    const Scenario scenarios[] = {
        { "touch and release without movement ends the scratch",
            [](Harness& h) {
                // The touch arms the deck and the wheel is still at release, so 38 follows 178 at
                // once. Key 57 in both touch commands repeats the last argument.
                h.bridge.onJogTouch(0, true, false);
                h.bridge.onJogTouch(0, false, true);
            },
            { "176{2:i0,57:b0}", "178{2:i0,57:b1}", "38{109:b0,2:i0}" } },
        { "a slow movement under the hand, then release",
            [](Harness& h) {
                // Key 4 is true on the first movement alone, and key 58 is true while the hand is
                // on the wheel. Both movements give a speed of about 0.90, which is below 1, so
                // the release ends the scratch at once.
                h.bridge.onJogTouch(1, true, false);
                h.jog(1, 960, 5);
                h.jog(1, 1920, 5);
                h.bridge.onJogTouch(1, false, false);
            },
            { "176{2:i1,57:b0}", "177{2:i1,13:i5,4:b1,58:b1,57:b0,109:b0}", "177{2:i1,13:i5,4:b0,58:b1,57:b0,109:b0}",
                "178{2:i1,57:b0}", "38{109:b0,2:i1}" } },
        { "fast release coasts until the wheel slows to 1, then holds once",
            [](Harness& h) {
                h.bridge.onJogTouch(0, true, false);
                h.jog(0, 960, 50); // 9.009
                h.bridge.onJogTouch(0, false, false); // still armed: no 38
                // The speed is the mean of up to five raw values. Events 2 to 5 still include the
                // 9.009 and stay above 1. Event 6 pushes it out and the mean drops to 0.90, so 38
                // is queued with 109 true, followed by one last 177 that also has 109 true. Event
                // 7 queues nothing.
                for (int i = 2; i <= 7; ++i) {
                    h.jog(0, 960 * i, 5); // the mean falls: 4.95 3.6 2.93 2.52 0.90 0.90
                }
            },
            { "176{2:i0,57:b0}", "177{2:i0,13:i50,4:b1,58:b1,57:b0,109:b0}", "178{2:i0,57:b0}",
                "177{2:i0,13:i5,4:b0,58:b0,57:b0,109:b0}", "177{2:i0,13:i5,4:b0,58:b0,57:b0,109:b0}",
                "177{2:i0,13:i5,4:b0,58:b0,57:b0,109:b0}", "177{2:i0,13:i5,4:b0,58:b0,57:b0,109:b0}", "38{109:b1,2:i0}",
                "177{2:i0,13:i5,4:b0,58:b0,57:b0,109:b1}" } },
        { "a coasting wheel that stops sending is reset by the idle check",
            [](Harness& h) {
                ControlState s;
                h.bridge.onJogTouch(0, true, false);
                h.jog(0, 960, 50);
                h.bridge.onJogTouch(0, false, false);
                // The jog and the release both happened at 1010 ms. The first check at 1039 sees
                // 29 ms of silence and does nothing; the one at 1040 reaches 30 ms and queues the
                // 38.
                h.nowMs += 29.0;
                h.bridge.checkIdle(s); // not yet
                h.nowMs += 1.0;
                h.bridge.checkIdle(s);
                h.nowMs += 100.0;
                h.bridge.checkIdle(s); // nothing left to end
            },
            { "176{2:i0,57:b0}", "177{2:i0,13:i50,4:b1,58:b1,57:b0,109:b0}", "178{2:i0,57:b0}", "38{2:i0,109:b0}" } },
        { "movement without a touch ends with 38 false once idle",
            [](Harness& h) {
                ControlState s;
                // Without a touch key 58 stays false, yet the movement still leaves something for
                // the idle check to end.
                h.jog(1, 960, -5);
                h.nowMs += 30.0;
                h.bridge.checkIdle(s);
            },
            { "177{2:i1,13:i-5,4:b1,58:b0,57:b0,109:b0}", "38{2:i1,109:b0}" } },
        { "bend values while held queue nothing; letting go sends the last",
            [](Harness& h) {
                // The first value is sent at once because nothing is held yet. The 0.25 is
                // overwritten by 0.75 before the hold ends, so it never reaches the queue, and the
                // command sent on letting go has 57 true.
                h.bridge.setBend(1, 0.5f);
                h.bridge.setBendHeld(1, true);
                h.bridge.setBend(1, 0.25f);
                h.bridge.setBend(1, 0.75f);
                h.bridge.setBendHeld(1, false);
            },
            { "31{106:f0.5,2:i1}", "31{106:f0.75,2:i1,57:b1}" } },
        { "sync carries the stored bend",
            [](Harness& h) {
                h.bridge.pressSync(0);
                h.bridge.setBendHeld(0, true);
                // A held bend queues no command but is still stored, so the second sync carries
                // -0.5. The first sync carries 0 because no bend had been set.
                h.bridge.setBend(0, -0.5f);
                h.bridge.pressSync(0);
            },
            { "35{106:f0,2:i0}", "35{106:f-0.5,2:i0}" } },
        { "a touch while the bend is held does not arm",
            [](Harness& h) {
                // The touch commands are still queued, but with nothing armed the release has no
                // 38 after it, unlike the first scenario.
                h.bridge.setBendHeld(0, true);
                h.bridge.onJogTouch(0, true, true);
                h.bridge.onJogTouch(0, false, false);
            },
            { "176{2:i0,57:b1}", "178{2:i0,57:b0}" } },
        { "equal and wrapped time stamps give no new speed",
            [](Harness& h) {
                h.jog(0, 960, 5);
                h.jog(0, 960, 5); // same stamp
                // The stamp 100 gives no speed and no command but is still stored. The next
                // difference is therefore 1060 - 100 = 960 ticks, and a second 177 is queued.
                h.jog(0, 100, 5); // wrapped stamp
                h.jog(0, 1060, 5); // 960 after the stored one: speed again
            },
            { "177{2:i0,13:i5,4:b1,58:b0,57:b0,109:b0}", "177{2:i0,13:i5,4:b0,58:b0,57:b0,109:b0}" } },
        { "deck positions above 1 are ignored",
            [](Harness& h) {
                h.bridge.onJog(2, JogEvent { 0, 960, 5, true });
                h.bridge.onJogTouch(2, true, false);
                // The range is checked at both ends: -1 must be ignored just like 2 and 3.
                h.bridge.setBend(-1, 0.5f);
                h.bridge.setBendHeld(3, false);
                h.bridge.pressSync(2);
            },
            {} },
    };
    for (const Scenario& scenario : scenarios) {
        // A new harness for each row keeps filter values, held bends and clock time from leaking
        // into the next scenario.
        Harness h;
        scenario.calls(h);
        EXPECT_THAT(h.drain(), ElementsAreArray(scenario.expected)) << scenario.name;
    }
}

TEST(ControlBridge, VelocityFromTimeStampsAndSmoothing)
{
    Harness h;
    h.jog(0, 960, 5);
    // Speed is the delta divided by the elapsed seconds times 555. 960 ticks at 96000 per second
    // are 0.01 s, so 5 / 5.55 = 0.9009.
    EXPECT_NEAR(h.state(0).velocity, 5.0 / (0.01 * 555.0), 1e-4); // 0.9009
    h.jog(0, 1920, 15); // raw 2.7027; the mean of two
    EXPECT_NEAR(h.state(0).velocity, (0.9009 + 2.7027) / 2, 1e-3);

    Harness slow;
    // With the fast flag off the stamps count 88200 per second. The same 960 ticks last about
    // 0.01088 s and the speed comes out lower, near 0.828.
    slow.jog(1, 960, 5, false);
    EXPECT_NEAR(slow.state(1).velocity, 5.0 / (960.0 / 88200.0 * 555.0), 1e-4);

    // After an idle reset the filter keeps its count of five with zeroed
    // values: equal raw values ramp up again.
    Harness ramp;
    for (int i = 1; i <= 5; ++i) {
        ramp.jog(0, 960 * i, 5);
    }
    ControlState state;
    ramp.nowMs += 30.0;
    ramp.bridge.checkIdle(state);
    EXPECT_EQ(ramp.state(0).velocity, 0.0f);
    const float r = 5.0f / (0.01f * 555.0f);
    // The first value after the reset is averaged with four zeros, giving 0.9009 / 5 = 0.18, and
    // the fifth reaches 0.9009 again. A filter that also forgot its count would give 0.9009 at
    // once. The stamps carry on from 4800, so each step is still 960 ticks.
    for (int i = 1; i <= 5; ++i) {
        ramp.jog(0, 960 * (5 + i), 5);
        EXPECT_NEAR(ramp.state(0).velocity, r * i / 5, 1e-4) << i;
    }
}

TEST(ControlBridge, HostileTimeStampsAndDeltasStayFinite)
{
    Harness h;
    // The list has a repeated stamp, which would divide by zero if used, and jumps between
    // INT32_MIN and INT32_MAX, whose difference does not fit in 32 bits.
    const JogEvent events[] = { { 0, 5, INT32_MAX, true }, { 0, 5, INT32_MIN, false }, { 0, INT32_MIN, 7, true },
        { 0, INT32_MAX, INT32_MAX, true }, { 0, INT32_MIN, INT32_MIN, true }, { 0, 6, 1, false } };
    // The state is read after each event because later values could push a bad one out of the mean
    // and hide it.
    for (const JogEvent& event : events) {
        h.bridge.onJog(0, event);
        const JogState s = h.state(0);
        EXPECT_TRUE(std::isfinite(s.velocity)) << event.time << " " << event.delta;
    }
}

TEST(ControlBridge, JogStateReportsTicksSinceTheLastRead)
{
    Harness h;
    h.bridge.onJogTouch(0, true, false);
    h.jog(0, 960, 5);
    h.jog(0, 1920, 7);
    JogState first;
    ASSERT_TRUE(h.bridge.getJogState(0, first));
    EXPECT_EQ(first.tickCount, 12);
    EXPECT_EQ(first.ticksAtLastRead, 0);
    EXPECT_TRUE(first.touched);
    EXPECT_TRUE(first.armed);
    EXPECT_TRUE(first.moved);

    // The first read moved ticksAtLastRead from 0 to 12, so with no new event both counts are 12.
    // The next delta of -3 makes them 9 and 12.
    JogState second;
    ASSERT_TRUE(h.bridge.getJogState(0, second));
    EXPECT_EQ(second.tickCount, second.ticksAtLastRead);

    h.jog(0, 2880, -3);
    JogState third;
    h.bridge.getJogState(0, third);
    EXPECT_EQ(third.tickCount - third.ticksAtLastRead, -3);

    JogState untouched;
    // The 99 and the 4.0 below are markers: a refused deck must leave the caller's variable as it
    // was.
    untouched.tickCount = 99;
    EXPECT_FALSE(h.bridge.getJogState(2, untouched));
    EXPECT_EQ(untouched.tickCount, 99);
    float bend = 4.0f;
    EXPECT_FALSE(h.bridge.getBend(2, bend));
    EXPECT_EQ(bend, 4.0f);
}

TEST(ControlBridge, IdleCheckHandsTheStateToTheListener)
{
    Harness h;
    ControlState state;
    h.bridge.checkIdle(state); // no listener yet: nothing happens
    ControlState* seen = nullptr;
    h.bridge.setStateListener([&seen](ControlState& s) { seen = &s; });
    h.bridge.checkIdle(state);
    // Comparing addresses shows that the listener gets the caller's own object, so changes it
    // makes reach the caller.
    EXPECT_EQ(seen, &state);
}

TEST(ControlBridge, CommandCallbackPushesAndTheQueueOverflowsAt256)
{
    Harness h;
    ControlBridge::CommandSender sender;
    h.bridge.getCommandCallback(sender);
    for (int i = 0; i < 256; ++i) {
        sender(Command(kCmdBeatLoop, i));
    }
    // The 257th command is the one refused. The oldest entries survive, which the front value 0
    // and the back value 255 confirm.
    EXPECT_FALSE(h.bridge.pushCommand(Command(kCmdPlayPause, 0)));
    const auto queued = h.drain();
    ASSERT_EQ(queued.size(), 256u);
    EXPECT_EQ(queued.front(), "43{1:i0}");
    EXPECT_EQ(queued.back(), "43{1:i255}");
}

// The controller thread feeds events and commands while the main thread
// drains and the audio thread reads jog state; clean under ThreadSanitizer.
TEST(ControlBridge, ThreeThreadsShareTheBridgeWithoutLocks)
{
    ControlBridge bridge;
    std::atomic<bool> done { false };
    std::thread controller([&] {
        for (int i = 1; i <= 20000; ++i) {
            // Odd steps go to deck 1 and even steps to deck 0, so stamps on one deck grow by 1920.
            // The largest, 19200000, still fits in 32 bits.
            bridge.onJog(i & 1, JogEvent { 0, i * 960, 3, true });
            if (i % 100 == 0) {
                // Deck 0 is touched at step 100, released at step 200 and so on. The idle check
                // runs on this same thread, as do all the events.
                bridge.onJogTouch(0, (i / 100) & 1, false);
                ControlState state;
                bridge.checkIdle(state);
            }
        }
        done = true;
    });
    std::thread audio([&] {
        JogState state;
        while (!done) {
            bridge.getJogState(0, state);
            bridge.getJogState(1, state);
        }
    });
    Command command;
    int popped = 0;
    while (!done) {
        while (bridge.popCommand(command)) {
            ++popped;
        }
    }
    controller.join();
    audio.join();
    // The flag can be set while commands are still queued, so the rest is taken out once the other
    // threads have ended.
    while (bridge.popCommand(command)) {
        ++popped;
    }
    EXPECT_GT(popped, 0);
    JogState a;
    JogState b;
    bridge.getJogState(0, a);
    bridge.getJogState(1, b);
    // Ticks are counted for every event, even if its command found the queue full, so the sum is
    // exact while the number popped depends on timing.
    EXPECT_EQ(a.tickCount + b.tickCount, 3 * 20000);
}

// The audio thread copies a deck's record while the controller thread
// changes it: every copy holds one event's whole effect. A touch sets
// touched and armed together, a release of a still wheel clears both.
TEST(ControlBridge, TheAudioThreadNeverSeesHalfAnEvent)
{
    Harness h;
    std::atomic<bool> done { false };
    std::atomic<long> copies { 0 };
    std::atomic<long> halves { 0 };
    std::thread audio([&] {
        JogState s;
        while (!done.load(std::memory_order_acquire)) {
            h.bridge.getJogState(0, s);
            if (s.touched != s.armed) {
                halves.fetch_add(1, std::memory_order_relaxed);
            }
            copies.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // On a loaded machine the reader may start late: the events begin once
    // it copies, so the copies overlap them.
    ASSERT_TRUE(testing_support::waitUntil([&] { return copies.load() > 0; }));
    Command drained;
    // Even steps touch and odd steps release. No jog event is sent, so the wheel stays still and
    // each release clears touched and armed together.
    for (int i = 0; i < 200000; ++i) {
        h.bridge.onJogTouch(0, i % 2 == 0, false);
        // Draining after every event keeps the bounded queue from filling up over 200000 steps.
        while (h.bridge.popCommand(drained)) { }
    }
    done.store(true, std::memory_order_release);
    audio.join();
    // The join above makes the final counts visible here, so relaxed counting in the reader is
    // enough.
    EXPECT_EQ(halves.load(), 0) << "of " << copies.load() << " copies";
}
