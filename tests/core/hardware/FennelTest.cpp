/*
 * Follows a knob turn in two stages. The accessory turns absolute counters from input frames into
 * signed steps for its listener; FennelInOut turns steps into cue mix and monitor volume commands
 * on the bridge. The second stage depends on the current values, supplied by a state listener, and
 * on the time between events, so the fixture controls both.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/hardware/FennelAccessory.h"
#include "core/hardware/FennelInOut.h"
#include "core/session/ControlState.h"

namespace {

struct EncoderLog : ZO::PADO2::ControllerCallback {
    std::vector<std::pair<uint32_t, int>> turns;
    bool onEncoder(uint32_t index, int delta) override
    {
        turns.emplace_back(index, delta);
        return true;
    }
};

// The length bytes 03 00 count the type and the two knob bytes, low byte first.
std::vector<uint8_t> inputFrame(uint8_t knob0, uint8_t knob1)
{
    return { 0x33, 0xC3, 0x00, 0x03, 0x00, 0x01, knob0, knob1 };
}

} // namespace

TEST(FennelTest, KnobCountersFoldAtHalfATurnAfterPriming)
{
    ZO::PADO2::Turnova::Fennel::Accessory accessory;
    EncoderLog log;
    accessory.setListener(&log);
    accessory.start();
    struct Step {
        uint8_t knob0, knob1;
    };
    // The first frame sets the reference and raises no event. An unchanged counter raises none
    // either, as with knob 1 in the third frame. When both move, knob 0 is reported first.
    const std::vector<Step> steps = { { 10, 120 }, { 11, 2 }, { 100, 2 }, { 10, 1 } };
    for (const Step& step : steps) {
        auto frame = inputFrame(step.knob0, step.knob1);
        EXPECT_TRUE(accessory.onData(frame.data(), frame.size()));
    }
    // The counters wrap at 128: 120 -> 2 is +10, 11 -> 100 is -39, 100 -> 10 is +38.
    std::vector<std::pair<uint32_t, int>> expected = { { 0, 1 }, { 1, 10 }, { 0, -39 }, { 0, 38 }, { 1, -1 } };
    EXPECT_EQ(log.turns, expected);

    // The length field agrees with the bytes sent, so the frame is complete; it is refused for
    // carrying one knob instead of two.
    const uint8_t wrongLength[] = { 0x33, 0xC3, 0x00, 0x02, 0x00, 0x01, 5 };
    EXPECT_FALSE(accessory.onData(wrongLength, sizeof(wrongLength)));
}

namespace {

struct FennelFixture : testing::Test {
    ControlBridge bridge;
    ZO::PADO2::Turnova::Fennel::Accessory accessory;
    // In microseconds: adding 10000 moves the clock on by 10 ms.
    double now = 1.0e12;
    float cueMix = 0.5f;
    float monitorVolume = 0.5f;

    void SetUp() override
    {
        // The acceleration history is static and outlives an adapter. Without this reset, the
        // speed of one test would leak into the next.
        FennelInOut::resetAcceleration();
        // The adapter moves on from these values, so changing a field sets the starting point of
        // the next event.
        bridge.setStateListener([this](ControlState& state) {
            state.setCueMix(cueMix);
            state.setMonitorVolume(monitorVolume);
        });
    }
    // Reads the field on each call, so a test moves time by assigning to now, even after the
    // adapter is built.
    FennelInOut::Clock clock()
    {
        return [this] { return now; };
    }
    std::vector<Command> drain()
    {
        std::vector<Command> out;
        Command command;
        while (bridge.popCommand(command))
            out.push_back(command);
        return out;
    }
    static float value(const Command& command)
    {
        float v = -1.0f;
        EXPECT_TRUE(command.getParam(CommandKey::kValue, v));
        return v;
    }
};

} // namespace

TEST_F(FennelFixture, FirstTurnMovesByTheSmallestStepAndKnob0LowersTheCueMix)
{
    FennelInOut adapter(&accessory, bridge, clock());
    // Ten counts at once still move the mix by just 0.0025, to 0.4975, because there is no earlier
    // event to accelerate from.
    EXPECT_TRUE(adapter.onEncoder(0, 10));
    auto commands = drain();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].getType(), 30);
    // Ring {0.1, 0, 0, 0}: factor 0.025.
    EXPECT_NEAR(value(commands[0]), 0.5f - 0.1f * 0.025f, 1e-6);
}

TEST_F(FennelFixture, FastTurningOfKnob1RaisesTheMonitorVolumeBy004PerEvent)
{
    FennelInOut adapter(&accessory, bridge, clock());
    // Eight evenly spaced events flush the start-up zeros out of the four-place ring, so the ninth
    // shows the steady step.
    for (int i = 0; i < 8; ++i) {
        now += 10000.0; // 10 ms apart
        adapter.onEncoder(1, 1);
        // Plays the session's part by storing the new value. Without it, each event would start
        // again from 0.5.
        monitorVolume = value(drain().back());
    }
    float before = monitorVolume;
    now += 10000.0;
    adapter.onEncoder(1, 1);
    auto commands = drain();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].getType(), 29);
    EXPECT_NEAR(value(commands[0]), before + 0.04f, 1e-5);
}

TEST_F(FennelFixture, ValuesClampToTheUnitRange)
{
    FennelInOut adapter(&accessory, bridge, clock());
    monitorVolume = 1.0f;
    cueMix = 1.0f; // knob 0 clockwise lowers: counter-clockwise raises past 1
    adapter.onEncoder(1, 50);
    adapter.onEncoder(0, -50);
    monitorVolume = 0.0f;
    adapter.onEncoder(1, -50);
    // A turn against the stop still sends a command, carrying the limit.
    auto commands = drain();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_FLOAT_EQ(value(commands[0]), 1.0f);
    EXPECT_FLOAT_EQ(value(commands[1]), 1.0f);
    EXPECT_FLOAT_EQ(value(commands[2]), 0.0f);
}
