/*
 * Runs the audio engine on an offline driver, so that a buffer is processed when a test calls
 * render and results can be compared as exact integers. A test configures a device, initialises
 * and starts the engine, sends it control changes, renders, then reads the output block or the
 * engine's getters. Many changes are queued by the control calls and take effect in the next
 * rendered buffer, so the order of setter, render and check matters throughout. Clock checks rest
 * on the default buffer of 256 frames, and level checks on 8.24 fixed point, where 1.0 is
 * 16777216.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestEffect.h"
#include "core/audio/engine/AudioEngine.h"
#include "core/effects/EffectSlot.h"
#include "platform/audio/OfflineAudioDriver.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/IControlCallback.h"

using namespace zo::kesk;
using testing_support::TestEffect;
using zo::platform::audio::OfflineAudioDevice;
using zo::platform::audio::OfflineAudioDriver;
using zo::platform::audio::OfflineDeviceConfig;

namespace {

// Owns the engine under test and counts its device callbacks. The constructor only installs the
// factory and the callback; the test calls Initialize itself, so it can act on the engine before a
// driver exists. The callback captures this, so a fixture must stay where it was built.
struct EngineFixture {
    explicit EngineFixture(OfflineDeviceConfig config = {})
    {
        engine.setDriverFactory(OfflineAudioDriver::factory(config));
        engine.SetDeviceCallback([this] { ++callbacks; });
    }
    // Both accessors cast without a check. driver() needs an initialised engine, and device() also
    // needs a current device, so tests that remove the device compare CurrentDevice() with null
    // instead.
    OfflineAudioDriver& driver() { return *static_cast<OfflineAudioDriver*>(engine.driver(0)); }
    OfflineAudioDevice& device() { return *static_cast<OfflineAudioDevice*>(engine.CurrentDevice()); }
    // Device output channel c, frame i, back in 8.24.
    int64_t out(int c, int i = 0)
    {
        // A float sample of 0.5 gives 8388608. Scaling in double and rounding to the nearest
        // integer lets the tests compare with EXPECT_EQ rather than with a tolerance.
        return std::llround(static_cast<double>(device().outputBlock().channel(c)[i]) * 16777216.0);
    }
    // Fills the block to its capacity, not just one buffer's length, so the input is a constant
    // level at whichever frame a test reads. Channels 0 and 1 are both written, so the device must
    // be configured with two inputs.
    void input(float left, float right)
    {
        auto& block = device().inputBlock();
        for (uint32_t i = 0; i < block.frameCapacity(); ++i) {
            block.channel(0)[i] = left;
            block.channel(1)[i] = right;
        }
    }

    AudioEngine engine;
    int callbacks = 0;
};

// Fixed-point product of a sample and an 8.24 gain. The product is formed in 64 bits because two
// 8.24 values overflow 32, and adding half a unit before the shift rounds to nearest: x = 3 with
// gain 8388608 (0.5) is 1.5 and gives 2.
int32_t roundedGain(int32_t x, int32_t gain)
{
    return static_cast<int32_t>((int64_t(x) * gain + (1 << 23)) >> 24);
}

// Stands in for the control hardware on decks 0 and 1; other deck numbers are refused with false
// and leave out untouched. The test sets the states directly and the engine polls them while
// rendering.
class FakeBridge : public IControlCallback {
public:
    bool getJogState(int deck, JogState& out) override
    {
        if (deck < 0 || deck > 1)
            return false;
        // The copy must come before the update: the caller then sees the ticks since the previous
        // read. With tickCount 40 and ticksAtLastRead 10 it gets a difference of 30, and the next
        // read gets 0 unless tickCount has moved.
        out = states[deck];
        states[deck].ticksAtLastRead = states[deck].tickCount;
        return true;
    }
    JogState states[2];
};

} // namespace

TEST(AudioEngine, LifecycleOnTheOfflineDriver)
{
    testing_support::LogCapture log;
    EngineFixture f;
    f.engine.Initialize();
    EXPECT_EQ(f.engine.DeviceCount(), 1u);
    ASSERT_NE(f.engine.CurrentDevice(), nullptr);
    EXPECT_TRUE(f.device().isOpen());
    EXPECT_EQ(f.engine.GetSampleRate(), 44100.0f);
    EXPECT_EQ(f.callbacks, 1);
    EXPECT_EQ(f.engine.GetOutputChannelCount(), 2u);

    f.engine.Start();
    EXPECT_TRUE(f.device().isRunning());
    EXPECT_TRUE(f.engine.IsDeviceRunning());
    EXPECT_TRUE(f.driver().render(10));
    // Ten buffers of 256 frames.
    EXPECT_EQ(f.engine.samplePosition.load(), 2560);

    // Initialize is valid once per running engine: a second call is reported by an exception with
    // a fixed text, not ignored.
    try {
        f.engine.Initialize();
        FAIL() << "second Initialize must throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "failed to init audio engine");
    }

    // Empties the capture so that the check after Hibernate sees just what Hibernate logs.
    log.take();
    f.engine.Hibernate();
    // Its developer line goes to standard error, not to the log.
    EXPECT_TRUE(log.take().empty());
    EXPECT_FALSE(f.device().isRunning());
    EXPECT_FALSE(f.engine.IsDeviceRunning());
    // Rendering a stopped device reports false and leaves the sample position alone, so after
    // ResumeDevice the clock goes on from 2560 instead of starting again.
    EXPECT_FALSE(f.driver().render(1));
    EXPECT_EQ(f.engine.samplePosition.load(), 2560);
    f.engine.ResumeDevice();
    EXPECT_TRUE(f.device().isRunning());
    f.driver().render(3);
    EXPECT_EQ(f.engine.samplePosition.load(), 2560 + 768);

    f.engine.Shutdown();
    EXPECT_EQ(f.engine.CurrentDevice(), nullptr);
    EXPECT_EQ(f.engine.DeviceCount(), 0u);
}

// A factory that yields no driver makes Initialize throw, so an engine is not left looking
// initialised without one.
TEST(AudioEngine, InitializeWithoutADriverThrows)
{
    AudioEngine engine;
    engine.setDriverFactory([](ZO::RDV::AudioEngine&) { return nullptr; });
    EXPECT_THROW(engine.Initialize(), std::runtime_error);
}

// Known DC levels: live input on the master, a test effect on each deck (deck
// A cued), read back on offline devices of 1 to 4 outputs in every mode.
TEST(AudioEngine, OutputTableAcrossChannelCountsAndModes)
{
    constexpr int32_t inL = 4194304, inR = 2097152; // 0.25, 0.125
    // In 8.24 these are 0.0625 and 0.015625. Each source has a different level, so a sum shows
    // which sources reached an output. The expected values below count the effect's level in full
    // on the left and halved on the right.
    constexpr int32_t dA = 1 << 20, dB = 1 << 18;
    // The gain at which a cued deck is expected on the cue bus. 0.85f scales to 14260634, so deck
    // A's left level of 1048576 becomes 891289.625 and rounds to 891290.
    const int32_t cueSend = static_cast<int32_t>(0.85f * 16777216.0f);
    struct Mode {
        const char* name;
        int outputs;
        bool split;
        bool external;
    };
    const Mode modes[] = {
        { "mono", 1, false, false },
        { "stereo", 2, false, false },
        { "stereo split", 2, true, false },
        { "three split", 3, true, false },
        { "four", 4, false, false },
        { "four split", 4, true, false },
        { "four external", 4, false, true },
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        OfflineDeviceConfig config;
        config.outputChannels = m.outputs;
        config.inputChannels = 2;
        EngineFixture f(config);
        f.engine.Initialize();
        f.engine.SetLiveInputEnabled(true);
        f.engine.SetLiveInputVolume(1.0f);
        f.engine.SetCueMix(0.25f);
        f.engine.SetMonitorVolume(1.0f);
        f.engine.SetExternalMixerMode(m.external);
        f.engine.splitOutput = m.split;
        f.engine.SetTrackVolume(0, true, 1.0f, 1.0f);
        f.engine.SetTrackVolume(1, true, 1.0f, 1.0f);
        f.engine.SetTrackCue(0, true);
        EffectSlot slotA, slotB;
        slotA.SetSlotIndex(0);
        slotB.SetSlotIndex(1);
        f.engine.InsertEffect(0, slotA, new TestEffect(0, true, dA));
        f.engine.InsertEffect(1, slotB, new TestEffect(0, true, dB));
        slotA.Set(true, false, 0, 0, 0);
        slotB.Set(true, false, 0, 0, 0);
        f.engine.SetEffectParameters(0, slotA);
        f.engine.SetEffectParameters(1, slotB);
        f.engine.Start();
        f.input(0.25f, 0.125f);
        f.driver().render(2);

        // In external mode deck B is missing from the master pair and goes unscaled to the second
        // pair. Otherwise the master holds the input and both decks: left is 4194304 + 1048576 +
        // 262144 = 5505024.
        const int32_t masterL = m.external ? inL + dA : inL + dA + dB;
        const int32_t masterR = m.external ? inR + dA / 2 : inR + dA / 2 + dB / 2;
        const int32_t cueL = m.external ? dB : roundedGain(dA, cueSend);
        const int32_t cueR = m.external ? dB / 2 : roundedGain(dA / 2, cueSend);
        // For the internal modes the left phones value is 2752512 (half the master) + 891290 =
        // 3643802. The external row computes this too but does not use it, since its second pair
        // carries the bare deck B level.
        const int32_t phonesL = roundedGain(masterL, 8388608) + cueL; // cue mix 0.25: master x 0.5, cue x 1
        const int32_t phonesR = roundedGain(masterR, 8388608) + cueR;
        // Each side is halved before the addition, which keeps the sum within 32 bits. With both
        // decks in the master this is 2752512 + 1376256 = 4128768.
        const int32_t mono = (masterL >> 1) + (masterR >> 1);
        // The lists are written for the widest layout of their branch and then cut to the output
        // count. The split on two or three outputs is mono master on the first, mono phones on the
        // second and silence on the third.
        std::vector<int64_t> expected;
        if (m.outputs == 1)
            expected = { mono };
        else if (m.external || (m.split && m.outputs == 4))
            expected = { masterL, masterR, m.external ? cueL : phonesL, m.external ? cueR : phonesR };
        else if (m.split)
            expected = { mono, (phonesL >> 1) + (phonesR >> 1), 0 };
        else
            expected = { masterL, masterR, 0, 0 };
        expected.resize(m.outputs);
        for (int c = 0; c < m.outputs; ++c)
            EXPECT_EQ(f.out(c, 100), expected[c]) << "output " << c;

        // Leaving the split and external modes silences outputs 3 and 4.
        if (m.outputs == 4) {
            // The outputs must go silent in the very next buffer, without old phones or deck B
            // samples left in them.
            f.engine.splitOutput = false;
            f.engine.SetExternalMixerMode(false);
            f.driver().render(1);
            EXPECT_EQ(f.out(2, 5), 0);
            EXPECT_EQ(f.out(3, 5), 0);
        }
    }
}

// Checks the argument rules of the control calls: which output pairs, track numbers, volumes and
// beat grids are accepted, aliased, clamped or ignored. Nothing is rendered, so these results hold
// as soon as the call returns.
TEST(AudioEngine, RoutingTrackNumbersAndCueMix)
{
    OfflineDeviceConfig config;
    config.outputChannels = 4;
    EngineFixture f(config);
    f.engine.SetOutputRouting(1, 0); // not initialised: nothing
    EXPECT_EQ(f.engine.GetMasterOutputPair(), 0);
    f.engine.Initialize();
    EXPECT_EQ(f.engine.GetMasterOutputPair(), 0);
    EXPECT_EQ(f.engine.GetCueOutputPair(), 1);
    // The master moves to pair 1 and the cue bus to pair 0 in one call; the
    // outputs the master left are disabled.
    f.engine.SetOutputRouting(1, 0);
    EXPECT_EQ(f.engine.GetMasterOutputPair(), 1);
    EXPECT_EQ(f.engine.GetCueOutputPair(), 0);
    bool enabled = true;
    f.device().isOutputChannelEnabled(0, enabled);
    EXPECT_TRUE(enabled); // the cue bus's now
    f.device().isOutputChannelEnabled(2, enabled);
    EXPECT_TRUE(enabled);
    f.engine.SetOutputRouting(0, 1);
    EXPECT_EQ(f.engine.GetMasterOutputPair(), 0);
    // Pair p covers outputs 2p and 2p + 1, so pair 2 would need outputs 4 and 5. A request that
    // does not fit the four-output device leaves the present routing as it was.
    f.engine.SetOutputRouting(2, 0); // pair 2 needs six outputs
    EXPECT_EQ(f.engine.GetMasterOutputPair(), 0);

    // 0x40000000 is a second number for track 2. The other values tried here, negative ones and
    // near misses such as 0x40000001 included, fall back to track 3, so a bad number still yields
    // a valid reference.
    EXPECT_EQ(&f.engine.Track(0x40000000), &f.engine.Track(2));
    for (int32_t t : { 3, 0x10000000, 4, 0x40000001, -1, 0x7fffffff })
        EXPECT_EQ(&f.engine.Track(t), &f.engine.Track(3)) << t;
    EXPECT_NE(&f.engine.Track(0), &f.engine.Track(1));

    f.engine.SetTrackCue(2, true);
    f.engine.SetTrackCue(0x40000000, true);
    // The cue flag does not stick on track 2 under either of its numbers, while deck 1 accepts it.
    EXPECT_FALSE(f.engine.IsTrackCued(2));
    f.engine.SetTrackCue(1, true);
    EXPECT_TRUE(f.engine.IsTrackCued(1));

    f.engine.SetCueMix(0.25f);
    EXPECT_FLOAT_EQ(f.engine.GetCueMix(), 0.25f);
    f.engine.SetCueMix(0.75f);
    // Volumes are clamped to the range 0 to 1 at both ends.
    f.engine.SetMasterVolume(1.5f);
    EXPECT_FLOAT_EQ(f.engine.GetMasterVolume(), 1.0f);
    f.engine.SetMonitorVolume(-1.0f);
    EXPECT_FLOAT_EQ(f.engine.GetMonitorVolume(), 0.0f);

    // A bar length of zero or below is rejected as a whole, origin included, so the effect
    // inserted next still gets the default of 1.0 samples per bar.
    f.engine.SetBeatGrid(500, 0.0); // ignored
    f.engine.SetBeatGrid(500, -3.0);
    EffectSlot slot;
    slot.SetSlotIndex(0);
    auto* effect = new TestEffect(0);
    f.engine.InsertEffect(0, slot, effect);
    EXPECT_EQ(effect->GetSamplesPerBar(), 1.0); // the engine still has no grid
    EXPECT_EQ(effect->GetId(), slot.GetId());
    // The engine remembers the last valid grid and hands it to an effect at insertion, so no
    // render is needed before the check. 88200 samples are two seconds at 44100 Hz.
    f.engine.SetBeatGrid(1000, 88200.0);
    auto* second = new TestEffect(0);
    f.engine.InsertEffect(0, slot, second);
    EXPECT_EQ(second->GetGridOrigin(), 1000);
    EXPECT_EQ(second->GetSamplesPerBarWhole(), 88200);
    std::vector<int> ids;
    f.engine.GetEffectIds(0, ids);
    EXPECT_EQ(ids[0], slot.GetId());
}

TEST(AudioEngine, FactoryRefusesSlotsAndTypesWithoutAnEffect)
{
    EngineFixture f;
    // These type numbers build no effect. Slot 0 must stay empty after each of them.
    for (int type : { 0, 3, 4, 6, 7, 12, 27, 30 }) {
        EffectSlot slot;
        slot.SetType(type);
        slot.SetSlotIndex(0);
        f.engine.CreateEffect(0, slot);
    }
    EffectSlot high;
    // Type 14 can be built, as the next test shows, so here it is the slot index that is refused:
    // a deck has five slots, 0 to 4. An empty slot is reported as id -1.
    high.SetType(14);
    high.SetSlotIndex(5);
    f.engine.CreateEffect(0, high);
    std::vector<int> ids;
    f.engine.GetEffectIds(0, ids);
    EXPECT_EQ(ids, std::vector<int>(5, -1));
}

// The factory builds the effect classes into the deck's slots.
TEST(AudioEngine, FactoryCreatesTheEffectClasses)
{
    EngineFixture f;
    // One type per slot in slots 0 to 3. The fifth slot stays at -1, so the count below is 4.
    const int types[4] = { 1, 14, 22, 29 };
    for (int index = 0; index < 4; ++index) {
        EffectSlot slot;
        slot.SetType(types[index]);
        slot.SetSlotIndex(index);
        f.engine.CreateEffect(0, slot);
    }
    f.engine.Initialize();
    f.engine.Start();
    f.driver().render(1);
    std::vector<int> ids;
    f.engine.GetEffectIds(0, ids);
    int created = 0;
    for (int id : ids)
        created += id != -1;
    EXPECT_EQ(created, 4);
}

// A parameter message with NaN is dropped once, with one log line: the
// effect keeps its parameters and its on/off state.
TEST(AudioEngine, EffectMessageWithNaNChangesNothing)
{
    testing_support::LogCapture log;
    EngineFixture f;
    f.engine.Initialize();
    f.engine.Start();
    EffectSlot slot;
    slot.SetSlotIndex(0);
    auto* effect = new TestEffect(0);
    f.engine.InsertEffect(0, slot, effect);
    // A valid message first, so that the effect is on and has known parameters for the bad message
    // to disturb.
    slot.Set(true, false, 0.25f, 0.5f, 0.75f);
    f.engine.SetEffectParameters(0, slot);
    f.driver().render(1);
    ASSERT_TRUE(effect->IsEnabled());
    log.take();
    // This message also asks for the effect to be switched off. That request must be lost along
    // with the NaN: applying the flag and skipping just the bad number would fail the test.
    slot.Set(false, false, std::nanf(""), 0.5f, 0.75f);
    f.engine.SetEffectParameters(0, slot);
    f.driver().render(1);
    EXPECT_TRUE(effect->IsEnabled());
    EXPECT_EQ(effect->params[0], 0.25f);
    EXPECT_EQ(log.take().size(), 1u);
}

// Follows an effect's ownership. InsertEffect takes the pointer, the rendering side retires a
// removed or replaced effect, and a later call on the control side deletes it, which keeps the
// delete out of the render path.
TEST(AudioEngine, RetiredEffectsAreDeletedOnTheMainThread)
{
    // The counter is static and shared by the tests, so it is reset before the first effect is
    // made.
    TestEffect::destroyed() = 0;
    EngineFixture f;
    f.engine.Initialize();
    f.engine.Start();
    EffectSlot slot;
    slot.SetSlotIndex(3);
    f.engine.InsertEffect(1, slot, new TestEffect(0));
    f.driver().render(1);
    f.engine.RemoveEffect(1, slot.GetId());
    f.driver().render(1);
    EXPECT_EQ(TestEffect::destroyed(), 0); // the audio thread never deletes
    f.engine.SetTrackGain(1, 1.0f); // any mixer operation collects
    EXPECT_EQ(TestEffect::destroyed(), 1);

    f.engine.InsertEffect(3, slot, new TestEffect(0));
    f.driver().render(1);
    f.engine.InsertEffect(3, slot, new TestEffect(0)); // replaces
    f.driver().render(1);
    // Only the replaced effect has been retired; its successor is still in the slot. The return
    // value is the number deleted by this call.
    EXPECT_EQ(f.engine.CollectRetiredEffects(), 1);
    EXPECT_EQ(TestEffect::destroyed(), 2);

    // An effect that cannot be posted (full queue) is deleted, not leaked;
    // the slot id is recorded all the same.
    testing_support::LogCapture log;
    // With no render to drain it, track 0's queue is filled by these 256 messages, and the insert
    // that follows is the one that overflows. The single expected log line confirms that the 256
    // themselves still fit.
    for (int i = 0; i < 256; ++i)
        f.engine.Track(0).PostSetBeatGrid(0, 88200.0);
    EffectSlot lost;
    lost.SetSlotIndex(4);
    f.engine.InsertEffect(0, lost, new TestEffect(0));
    EXPECT_EQ(TestEffect::destroyed(), 3);
    // Waits for the line to arrive before take() compares the whole log.
    ASSERT_TRUE(log.waitFor("ERROR: AtomicQueue overflow"));
    EXPECT_EQ(log.take(), std::vector<std::string> { "ERROR: AtomicQueue overflow\n" });
    std::vector<int> ids;
    f.engine.GetEffectIds(0, ids);
    EXPECT_EQ(ids[4], lost.GetId());
}

TEST(AudioEngine, ControlBridgeIsTakenOverAtTheNextBuffer)
{
    OfflineDeviceConfig config;
    // A buffer of 128 frames is one chunk, so the bridge is read once per render. A second read in
    // the same buffer would find the tick difference already used up.
    config.bufferFrames = 128;
    EngineFixture f(config);
    f.engine.Initialize();
    f.engine.Start();
    f.driver().render(1);
    // Without a bridge both decks hold neutral jog values: normal speed, inactive, no ticks.
    for (int deck = 0; deck < 2; ++deck) {
        AudioTrack& t = f.engine.Track(deck);
        EXPECT_EQ(t.GetJogVelocity(), 1.0f);
        EXPECT_FALSE(t.IsJogActive());
        EXPECT_EQ(t.GetJogTicks(), 0.0f);
        EXPECT_EQ(t.GetJogScale(), 1.6f);
    }

    FakeBridge bridge;
    // Deck 0 is to become active by touch alone, deck 1 by movement together with the scratch
    // hold.
    bridge.states[0].velocity = 0.75f;
    bridge.states[0].touched = true;
    bridge.states[0].tickCount = 40;
    bridge.states[0].ticksAtLastRead = 10;
    bridge.states[1].velocity = -2.0f;
    bridge.states[1].moved = true;
    bridge.states[1].scratchHold = true;
    f.engine.SetControlBridge(&bridge);
    EXPECT_EQ(f.engine.Track(0).GetJogVelocity(), 1.0f); // not before the next buffer
    f.driver().render(1);
    EXPECT_EQ(f.engine.Track(0).GetJogVelocity(), 0.75f);
    EXPECT_TRUE(f.engine.Track(0).IsJogActive());
    EXPECT_EQ(f.engine.Track(0).GetJogTicks(), 30.0f); // one 128-frame chunk
    EXPECT_FLOAT_EQ(f.engine.Track(0).GetJogScale(), 1.6108843f);
    EXPECT_EQ(f.engine.Track(1).GetJogVelocity(), -2.0f);
    EXPECT_TRUE(f.engine.Track(1).IsJogActive()); // moved and scratch hold
    // With the hold released and armed cleared, moved is what remains of the three, and it does
    // not make the jog active by itself.
    bridge.states[1].scratchHold = false;
    bridge.states[1].armed = false;
    f.driver().render(1);
    EXPECT_FALSE(f.engine.Track(1).IsJogActive()); // moved alone is not active
    EXPECT_EQ(f.engine.Track(0).GetJogTicks(), 0.0f); // read since

    // A null bridge is never taken over: the last one stays active.
    f.engine.SetControlBridge(nullptr);
    // Written after the null was passed: reading 0.5 rather than the earlier 0.75 proves that this
    // bridge is still being polled.
    bridge.states[0].velocity = 0.5f;
    f.driver().render(1);
    EXPECT_EQ(f.engine.Track(0).GetJogVelocity(), 0.5f);
}

// Covers what the driver tells the engine: a device announced, removed or given a new route. The
// callback count separates events that change the current device's setup from those that only
// change the list.
TEST(AudioEngine, DeviceHooksFromTheDriver)
{
    EngineFixture f;
    f.engine.Initialize();
    OfflineAudioDevice* first = &f.device();
    EXPECT_EQ(f.callbacks, 1);

    OfflineDeviceConfig second;
    second.name = "Second";
    second.outputChannels = 4;
    OfflineAudioDevice* other = f.driver().announceDevice(second);
    EXPECT_EQ(f.engine.DeviceCount(), 2u);
    EXPECT_EQ(f.engine.CurrentDevice(), first);
    EXPECT_EQ(f.callbacks, 1);
    EXPECT_FALSE(other->isOpen());

    // Removing a device that is not current shortens the list and leaves the current one alone.
    f.driver().removeDevice(other);
    EXPECT_EQ(f.engine.DeviceCount(), 1u);
    EXPECT_EQ(f.engine.CurrentDevice(), first);

    // A route change reconfigures and runs the device callback.
    first->changeRoute(0, 4);
    EXPECT_EQ(f.callbacks, 2);
    EXPECT_EQ(f.engine.GetOutputChannelCount(), 4u);
    EXPECT_TRUE(f.engine.IsDeviceNamed("Offline"));
    // The name must match as a whole; a prefix is not enough.
    EXPECT_FALSE(f.engine.IsDeviceNamed("Offlin"));

    try {
        first->setOutputChannelEnabled(512, true);
        FAIL() << "channel 512 must throw";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "bitset set argument out of range");
    }
    // After the route change the device has outputs 0 to 3. Number 4 is refused with false,
    // whereas 512 lies outside the channel bitset and throws.
    EXPECT_FALSE(first->setOutputChannelEnabled(4, true));
    EXPECT_TRUE(first->setOutputChannelEnabled(3, true));

    f.engine.Start();
    // Losing the last device does not run the callback, so the count stays at 2. The calls after
    // it must do nothing without a device, and the sample rate remains readable.
    f.driver().removeDevice(first);
    EXPECT_EQ(f.engine.CurrentDevice(), nullptr);
    EXPECT_EQ(f.engine.DeviceCount(), 0u);
    EXPECT_EQ(f.callbacks, 2);
    f.engine.Start(); // nothing to start
    f.engine.SetOutputRouting(1, 0);
    EXPECT_EQ(f.engine.GetSampleRate(), 44100.0f);
}

// What the engine tells of its device where it once told wrong: resuming
// with no device at all, and a device announced while another was current
// when that one goes.
TEST(AudioEngine, DeviceStateWithoutADeviceAndWithOneAnnouncedEarly)
{
    {
        SCOPED_TRACE("no device");
        EngineFixture f;
        f.engine.Initialize();
        f.driver().removeDevice(&f.device());
        ASSERT_EQ(f.engine.CurrentDevice(), nullptr);
        // Resuming must not mark the engine as running when there is no device to run.
        f.engine.ResumeDevice();
        EXPECT_FALSE(f.engine.IsDeviceRunning());
        EXPECT_EQ(f.engine.CurrentDevice(), nullptr);
        f.engine.PauseDevice();
        EXPECT_FALSE(f.engine.IsDeviceRunning());
    }
    {
        SCOPED_TRACE("announced before the current one is removed");
        EngineFixture f;
        f.engine.Initialize();
        f.engine.Start();
        OfflineAudioDevice* first = &f.device();
        OfflineDeviceConfig config;
        config.name = "Second";
        config.outputChannels = 4;
        OfflineAudioDevice* second = f.driver().announceDevice(config);
        EXPECT_EQ(f.engine.CurrentDevice(), first);
        EXPECT_FALSE(second->isOpen());

        // The second device was only listed until now. Removing the current one promotes it: it is
        // opened and the callback runs, giving 2 with the one from Initialize. It stays stopped
        // until Start, even though the first device was running.
        f.driver().removeDevice(first);
        EXPECT_EQ(f.engine.CurrentDevice(), second);
        EXPECT_TRUE(second->isOpen());
        EXPECT_EQ(f.engine.GetOutputChannelCount(), 4u);
        EXPECT_TRUE(f.engine.IsDeviceNamed("Second"));
        EXPECT_EQ(f.callbacks, 2) << "told as a device that came";
        EXPECT_FALSE(f.engine.IsDeviceRunning()) << "not until started";
        f.engine.Start();
        EXPECT_TRUE(second->isRunning());
        EXPECT_TRUE(f.engine.IsDeviceRunning());
        EXPECT_TRUE(f.driver().render(1));
        f.engine.Shutdown();
        EXPECT_EQ(f.engine.CurrentDevice(), nullptr);
        EXPECT_EQ(f.engine.DeviceCount(), 0u);
    }
}

TEST(AudioEngine, OversizedBufferPlaysSilenceAndKeepsTheClock)
{
    OfflineDeviceConfig config;
    config.inputChannels = 2;
    EngineFixture f(config);
    f.engine.Initialize();
    f.engine.SetLiveInputEnabled(true);
    f.engine.SetLiveInputVolume(7.0f); // clamped to 1, not wrapped
    f.engine.Start();
    f.input(0.5f, 0.5f);
    f.driver().render(1);
    EXPECT_EQ(f.out(0, 10), 8388608);
    // 5000 frames are more than the engine will process in one buffer. The call still succeeds,
    // but the output is silent instead of repeating the earlier 0.5, and the position stays at the
    // 256 frames of the first render.
    EXPECT_TRUE(f.device().renderFrames(5000));
    EXPECT_EQ(f.out(0, 10), 0);
    EXPECT_EQ(f.out(1, 255), 0);
    EXPECT_EQ(f.engine.samplePosition.load(), 256);
}

// Live input, a cued deck, split output, an effect and a control bridge are all active, so the
// guarded run covers those branches of the render path as well.
TEST(AudioEngine, PerBufferPathAllocatesNothing)
{
    OfflineDeviceConfig config;
    config.outputChannels = 4;
    config.inputChannels = 2;
    EngineFixture f(config);
    f.engine.Initialize();
    f.engine.SetLiveInputEnabled(true);
    f.engine.SetTrackVolume(0, true, 0.8f, 1.0f);
    f.engine.SetTrackCue(0, true);
    f.engine.splitOutput = true;
    EffectSlot slot;
    slot.SetSlotIndex(0);
    f.engine.InsertEffect(0, slot, new TestEffect(0, true, 1000));
    FakeBridge bridge;
    f.engine.SetControlBridge(&bridge);
    f.engine.Start();
    f.driver().render(1);
    // Both changes are sent after the warm-up render, so they are handled inside the guarded run
    // and retiring the effect is counted too.
    f.engine.SetTrackVolume(0, true, 0.3f, 1.0f);
    f.engine.RemoveEffect(0, slot.GetId());
    // The device is looked up (under the driver's lock) before the guard: the
    // guard watches only the render path, which runs on the audio thread.
    auto* device = f.driver().device();
    ASSERT_NE(device, nullptr);
    // Counting starts here. Nothing but the device's render call may stand between the guard and
    // the checks.
    testing_support::AllocationGuard guard;
    device->render(50);
    EXPECT_EQ(guard.count(), 0u);
    EXPECT_EQ(guard.lockCount(), 0u);
}

// Control from the main thread while another thread renders: the hand-overs
// are lock-free and must be clean under ThreadSanitizer.
TEST(AudioEngine, ConcurrentControlAndRendering)
{
    EngineFixture f;
    f.engine.Initialize();
    f.engine.Start();
    std::atomic<bool> done { false };
    std::thread audio([&] {
        for (int i = 0; i < 3000; ++i)
            f.driver().render(1);
        done = true;
    });
    // After the hand-over the bridge's states are touched only by the rendering thread; this loop
    // passes the pointer once and leaves them alone.
    FakeBridge bridge;
    int64_t last = 0;
    for (int i = 0; !done; ++i) {
        f.engine.SetTrackVolume(i % 2, true, (i % 100) / 100.0f, 1.0f);
        f.engine.SetMasterVolume((i % 10) / 10.0f);
        f.engine.SetCueMix((i % 7) / 7.0f);
        f.engine.SetTrackCue(0, i % 3 == 0);
        if (i % 50 == 0) {
            EffectSlot slot;
            slot.SetSlotIndex(i % 5);
            f.engine.InsertEffect(i % 2, slot, new TestEffect(0, i % 4 == 0, 10));
        }
        if (i == 100)
            f.engine.SetControlBridge(&bridge);
        f.engine.GetDeckLevel(0);
        const int64_t now = f.engine.samplePosition.load(std::memory_order_acquire);
        // The position may stand still between two looks but must not go backwards.
        EXPECT_GE(now, last);
        last = now;
        std::this_thread::yield();
    }
    audio.join();
    // Read after the join, so all 3000 buffers are in: 768000 frames, none lost to the control
    // calls.
    EXPECT_EQ(f.engine.samplePosition.load(), 3000 * 256);
}
