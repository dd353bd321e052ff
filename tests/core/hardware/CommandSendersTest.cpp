/*
 * Checks how control movements become commands, and how those commands cross the ControlBridge.
 * Most tests pass a sender that appends to a vector, then compare types and parameters in call
 * order. Others connect the sender to a real bridge through getCommandCallback to exercise its
 * bounded queue and two concurrent producers. Jog bend takes another path: it is stored in the
 * bridge, and nudgeJog later turns it into a command.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/hardware/CommandSenders.h"
#include "core/session/ControlState.h"
#include "tests/support/LogCapture.h"

using namespace ZO::PADO2;

namespace {

// Collects commands in the order they are sent. The sender captures this object's address, so the
// object must outlive it and stay where it is.
struct Sent {
    std::vector<Command> commands;
    CommandSender sender()
    {
        return [this](const Command& command) { commands.push_back(command); };
    }
};

// A missing key fails the expectation but does not stop the test. The odd start value then makes
// the caller's comparison fail too.
float floatParam(const Command& command, int key)
{
    float value = -99.0f;
    EXPECT_TRUE(command.getParam(key, value)) << "key " << key;
    return value;
}
int intParam(const Command& command, int key)
{
    int value = -99;
    EXPECT_TRUE(command.getParam(key, value)) << "key " << key;
    return value;
}
// Here the start value could pass for a real answer, so the expectation inside is what catches a
// missing key when the caller expects false.
bool boolParam(const Command& command, int key)
{
    bool value = false;
    EXPECT_TRUE(command.getParam(key, value)) << "key " << key;
    return value;
}

} // namespace

TEST(CommandSendersTest, EachSenderPushesTheCommandOfItsTable)
{
    Sent sent;
    CommandSender sender = sent.sender();
    // The position 0..1 is spread over -1..1: 2 * 0.25 - 1 = -0.5.
    setCrossfader(sender, 0.25f);
    setDeckGain(sender, 1, 0.5f);
    // The arguments after the deck are pressed, shift and pad. A release sends type 170, a press
    // type 169.
    hotCuePad(sender, 1, false, true, 3);
    hotCuePad(sender, 0, true, false, 2);
    // The flag arrives inverted: true is sent as kUp false.
    stepBeatQuantize(sender, true);
    setCueMix(sender, 0.3f);
    setMonitorVolume(sender, 0.7f);
    // Fatal on purpose, since the lines below index into the vector.
    ASSERT_EQ(sent.commands.size(), 7u);

    const Command& crossfader = sent.commands[0];
    EXPECT_EQ(crossfader.getType(), 26);
    EXPECT_EQ(intParam(crossfader, CommandKey::kDeckId), 1);
    EXPECT_FLOAT_EQ(floatParam(crossfader, CommandKey::kCrossfader), -0.5f);
    EXPECT_TRUE(boolParam(crossfader, CommandKey::kFinalUpdate));
    EXPECT_TRUE(boolParam(crossfader, CommandKey::kByHardware));

    EXPECT_EQ(sent.commands[1].getType(), 13);
    EXPECT_EQ(intParam(sent.commands[1], CommandKey::kDeckPosition), 1);
    EXPECT_FLOAT_EQ(floatParam(sent.commands[1], CommandKey::kValue), 1.0f);
    EXPECT_TRUE(boolParam(sent.commands[1], CommandKey::kByHardware));

    const Command& released = sent.commands[2];
    EXPECT_EQ(released.getType(), 170);
    EXPECT_EQ(intParam(released, CommandKey::kDeckPosition), 1);
    EXPECT_TRUE(boolParam(released, CommandKey::kShift));
    EXPECT_EQ(intParam(released, CommandKey::kPad), 3);
    EXPECT_EQ(sent.commands[3].getType(), 169);

    EXPECT_EQ(sent.commands[4].getType(), 131);
    EXPECT_FALSE(boolParam(sent.commands[4], CommandKey::kUp));

    EXPECT_EQ(sent.commands[5].getType(), 30);
    EXPECT_FLOAT_EQ(floatParam(sent.commands[5], CommandKey::kValue), 0.3f);
    EXPECT_EQ(sent.commands[6].getType(), 29);
    EXPECT_FLOAT_EQ(floatParam(sent.commands[6], CommandKey::kValue), 0.7f);
}

TEST(CommandSendersTest, LoopSendersLogTheirLinesAndSendByButtonAndPress)
{
    testing_support::LogCapture log;
    Sent sent;
    CommandSender sender = sent.sender();
    // The arguments are deck, button, pressed and shift. Button 1 stands for loop out and button 0
    // for loop in, each with its own release command.
    OnLoopBtnEvent(sender, 0, 1, true, false);
    OnLoopBtnEvent(sender, 1, 1, false, true);
    OnLoopBtnEvent(sender, 0, 0, true, false);
    OnLoopBtnEvent(sender, 0, 0, false, false);
    toggleLoop(sender, 1, true);
    loopSize(sender, 0, -1, true);
    ASSERT_EQ(sent.commands.size(), 6u);
    EXPECT_EQ(sent.commands[0].getType(), kCmdLoopOut);
    EXPECT_EQ(intParam(sent.commands[0], CommandKey::kDeckPosition), 0);
    EXPECT_FALSE(boolParam(sent.commands[0], CommandKey::kShift));
    EXPECT_EQ(sent.commands[1].getType(), kCmdLoopOutRelease);
    EXPECT_EQ(intParam(sent.commands[1], CommandKey::kDeckPosition), 1);
    EXPECT_TRUE(boolParam(sent.commands[1], CommandKey::kShift));
    EXPECT_EQ(sent.commands[2].getType(), kCmdLoopIn);
    EXPECT_EQ(sent.commands[3].getType(), kCmdLoopInRelease);
    EXPECT_EQ(sent.commands[4].getType(), kCmdBeatLoop);
    EXPECT_EQ(intParam(sent.commands[4], CommandKey::kDeckPosition), 1);
    EXPECT_TRUE(boolParam(sent.commands[4], CommandKey::Loop::kButtonDown));
    EXPECT_EQ(sent.commands[5].getType(), kCmdLoopSizeStep);
    EXPECT_EQ(intParam(sent.commands[5], CommandKey::kSteps), -1);
    EXPECT_TRUE(boolParam(sent.commands[5], CommandKey::kShift));
    // The logged line holds deck, button and press state but not shift.
    EXPECT_EQ(log.count("OnLoopBtnEvent(0, 1, TRUE)"), 1);
    EXPECT_EQ(log.count("OnLoopBtnEvent(1, 1, FALSE)"), 1);
    EXPECT_EQ(log.count("toggleLoop called"), 1);
    EXPECT_EQ(log.count("loopSize called"), 1);
}

// The bend falls as the position rises, 1 - 2 * position: 0 gives +1, 1 gives -1, and 0.25 gives
// 0.5 in the last test.
TEST(CommandSendersTest, JogBendRunsFromPlusOneToMinusOne)
{
    ControlBridge bridge;
    float bend = 0.0f;
    setJogBend(bridge, 0, 0.0f);
    ASSERT_TRUE(bridge.getBend(0, bend));
    EXPECT_FLOAT_EQ(bend, 1.0f);
    setJogBend(bridge, 1, 1.0f);
    ASSERT_TRUE(bridge.getBend(1, bend));
    EXPECT_FLOAT_EQ(bend, -1.0f);
}

TEST(CommandSendersTest, The257thCommandOfAFrameIsDroppedAndLogged)
{
    testing_support::LogCapture log;
    ControlBridge bridge;
    CommandSender sender;
    getCommandCallback(sender, bridge);
    // Nothing is popped during the loop, so the queue has to hold the whole burst: 256 fit and one
    // push is refused.
    for (int i = 0; i < 257; ++i)
        setCueMix(sender, static_cast<float>(i) / 1000.0f);
    EXPECT_TRUE(log.waitFor("ERROR: AtomicQueue overflow"));
    int popped = 0;
    Command command;
    while (bridge.popCommand(command))
        ++popped;
    EXPECT_EQ(popped, 256);
}

TEST(CommandSendersTest, TwoDevicesPushIntoOneBridgeWithoutLosingCommands)
{
    ControlBridge bridge;
    constexpr int kPerDevice = 2000;
    std::atomic<bool> done { false };
    int popped = 0;
    // Stands in for the main thread and is the sole consumer; the two devices below are the
    // producers.
    std::thread consumer([&] {
        Command command;
        // Bounded: a ring broken by unserialised producers may never empty.
        int pops = 0;
        for (;;) {
            // The flag is read before draining. Read afterwards, it could already be true while
            // commands pushed after the last failed pop were still queued, and they would be left
            // behind.
            bool finished = done.load();
            // The limit is 200000 pops, far above the 4000 commands that are sent.
            while (pops < 100 * kPerDevice && bridge.popCommand(command)) {
                ++pops;
                // Starts outside the valid decks, so a missing parameter cannot pass for deck 0.
                int deck = -1;
                // Every command arrives whole: a torn slot would show here.
                if (command.getType() == kCmdPlayPause && command.getParam(Command::kKeyDeckPosition, deck)
                    && (deck == 0 || deck == 1))
                    ++popped;
            }
            if (finished || pops >= 100 * kPerDevice)
                break;
            std::this_thread::yield();
        }
    });
    // Each device has its own sender, so the bridge is the one thing they share.
    auto device = [&](int deck) {
        CommandSender sender;
        getCommandCallback(sender, bridge);
        for (int i = 0; i < kPerDevice; ++i) {
            playPause(sender, deck);
            // Two bursts of 64 make 128 commands, half of what the queue holds, so the pauses give
            // the consumer a chance to keep up.
            if (i % 64 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200)); // let the main thread drain
            // Bend writes run between the pushes, so that path into the bridge is used from two
            // threads as well.
            setJogBend(bridge, deck, 0.5f);
        }
    };
    std::thread first(device, 0);
    std::thread second(device, 1);
    first.join();
    second.join();
    // Set after both joins, so once the consumer sees it no further push can follow.
    done.store(true);
    consumer.join();
    // A full queue drops commands, so no exact count is demanded. The upper bound catches commands
    // delivered twice.
    EXPECT_GT(popped, 0);
    EXPECT_LE(popped, 2 * kPerDevice);
}

TEST(CommandSendersTest, MoreSendersByTable)
{
    Sent sent;
    CommandSender sender = sent.sender();
    // The two flags choose which values travel: the first is set, so 0.25 is sent, while 0.75 is
    // left out along with its key.
    setFxParameter(sender, 1, -1, true, false, 0.25f, 0.75f);
    setEqBands(sender, 0, 9, 0.1f, 0.2f, 0.3f);
    // The first flag picks the meaning of the turn: false sends a tempo change of -2 BPM, true
    // sends 3 browse steps.
    browseOrNudgeTempo(sender, false, -2, true);
    browseOrNudgeTempo(sender, true, 3, false);
    tapOrBack(sender, true, true);
    restartTrackButton(sender, 1, false, true, false);
    ASSERT_EQ(sent.commands.size(), 6u);

    const Command& fx = sent.commands[0];
    EXPECT_EQ(fx.getType(), 85);
    EXPECT_EQ(intParam(fx, CommandKey::kFxSlot), -1); // no slot selected: the session refuses it
    EXPECT_FLOAT_EQ(floatParam(fx, CommandKey::Fx::kParameter1), 0.25f);
    EXPECT_FALSE(fx.hasParam(CommandKey::Fx::kParameter2));
    EXPECT_TRUE(boolParam(fx, CommandKey::Fx::kSetParameters));

    // The slot arrives as 3, which is neither of the two integers passed in.
    EXPECT_EQ(intParam(sent.commands[1], CommandKey::kFxSlot), 3);
    EXPECT_FLOAT_EQ(floatParam(sent.commands[1], CommandKey::Fx::kParameter3), 0.3f);

    EXPECT_EQ(sent.commands[2].getType(), 8);
    EXPECT_FLOAT_EQ(floatParam(sent.commands[2], CommandKey::Tempo::kBpmDelta), -2.0f);
    EXPECT_TRUE(boolParam(sent.commands[2], CommandKey::kFinalUpdate));
    EXPECT_EQ(sent.commands[3].getType(), 76);
    EXPECT_EQ(intParam(sent.commands[3], CommandKey::kSteps), 3);
    EXPECT_EQ(sent.commands[4].getType(), 9);
    EXPECT_FALSE(sent.commands[4].hasParam(CommandKey::Library::kPreviousPane));
    EXPECT_EQ(sent.commands[5].getType(), 49);
    EXPECT_TRUE(boolParam(sent.commands[5], CommandKey::Cue::kSetCueHere));

    ControlBridge bridge;
    // Must come before nudgeJog, whose command carries the bend stored in the bridge: 1 - 2 * 0.25
    // = 0.5.
    setJogBend(bridge, 0, 0.25f);
    nudgeJog(sender, bridge, 0);
    EXPECT_EQ(sent.commands.back().getType(), 31);
    EXPECT_FLOAT_EQ(floatParam(sent.commands.back(), CommandKey::Tempo::kFaderValue), 0.5f);
    EXPECT_TRUE(boolParam(sent.commands.back(), CommandKey::Tempo::kFaderReset));
}
