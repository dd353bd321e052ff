// Control of a running engine from the main thread: output and input
// routing, the mode flags, gains and volumes at and beyond their ranges, the
// first and the last value of a control, and bad arguments on every call.

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "TestEffect.h"
#include "core/audio/engine/AudioEngine.h"
#include "core/effects/EffectSlot.h"
#include "platform/audio/OfflineAudioDriver.h"
#include "tests/support/LogCapture.h"

using namespace zo::kesk;
using testing_support::SineEffect;
using testing_support::TestEffect;
using zo::platform::audio::OfflineAudioDevice;
using zo::platform::audio::OfflineAudioDriver;
using zo::platform::audio::OfflineDeviceConfig;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// An initialised engine on an offline device of the given outputs with two
// inputs; the live input carries 0.25 / 0.125 onto the master.
struct RunningEngine {
    explicit RunningEngine(int outputs, int bufferFrames = 256)
    {
        OfflineDeviceConfig config;
        config.outputChannels = outputs;
        config.inputChannels = 2;
        config.bufferFrames = bufferFrames;
        engine.setDriverFactory(OfflineAudioDriver::factory(config));
        engine.Initialize();
        engine.SetLiveInputEnabled(true);
        engine.SetLiveInputVolume(1.0f);
        engine.Start();
        input(0.25f, 0.125f);
    }
    OfflineAudioDriver& driver() { return *static_cast<OfflineAudioDriver*>(engine.driver(0)); }
    OfflineAudioDevice& device() { return *static_cast<OfflineAudioDevice*>(engine.CurrentDevice()); }
    void input(float left, float right)
    {
        auto& block = device().inputBlock();
        for (uint32_t i = 0; i < block.frameCapacity(); ++i) {
            block.channel(0)[i] = left;
            block.channel(1)[i] = right;
        }
    }
    float out(int c, int i = 100) { return device().outputBlock().channel(c)[i]; }
    // Inserts an effect that is always on into a deck's slot 0.
    void insert(int deck, EfxBase* effect)
    {
        EffectSlot slot;
        slot.SetSlotIndex(0);
        engine.InsertEffect(deck, slot, effect);
    }

    AudioEngine engine;
};

TestEffect* dcSource(int32_t level)
{
    auto* effect = new TestEffect(0, true, level);
    effect->SetAlwaysOn(true);
    return effect;
}

// Largest sample-to-sample step of device output c over the next buffers,
// starting from the last sample of the buffer before.
float largestStep(RunningEngine& r, int c, int buffers)
{
    const int frames = static_cast<int>(r.device().outputBlock().frameCapacity());
    float previous = r.out(c, frames - 1);
    float largest = 0.0f;
    for (int b = 0; b < buffers; ++b) {
        r.driver().render(1);
        for (int i = 0; i < frames; ++i) {
            largest = std::max(largest, std::fabs(r.out(c, i) - previous));
            previous = r.out(c, i);
        }
    }
    return largest;
}

} // namespace

// After every routing call, valid or not, the master plays on the pair the
// engine reports; a cue pair that would share the master's outputs is
// refused with one log line; pairs beyond the device (or absurd ones) are
// ignored without arithmetic on them.
TEST(AudioEngineRouting, NeverSilencesTheMaster)
{
    struct Call {
        int32_t master, cue;
        bool refused;
        int32_t masterPair; // in force afterwards
    };
    struct Device {
        int outputs;
        bool split;
        std::vector<Call> calls;
    };
    const std::vector<Device> devices = {
        { 2, false,
            { { -1, 0, true, 0 }, { 0, 0, true, 0 }, { 1, 1, false, 0 }, { -1, 1, false, 0 }, { INT_MAX, 0, true, 0 },
                { 0x40000000, INT_MIN, false, 0 }, { 0, -1, false, 0 } } },
        { 3, false, { { -1, 0, true, 0 }, { 1, 0, true, 0 }, { 0, 1, false, 0 }, { INT_MIN, INT_MAX, false, 0 } } },
        { 2, true, { { -1, 0, true, 0 }, { 0, 0, true, 0 }, { 0, -1, false, 0 } } },
        { 4, false,
            { { -1, 0, true, 0 }, { 1, 1, true, 0 }, { 1, -1, true, 0 }, { 1, 0, false, 1 }, { -1, 1, true, 1 },
                { 0, -1, true, 1 }, { INT_MAX, INT_MAX, false, 1 }, { 0x40000000, 0x40000000, false, 1 },
                { 0, 1, false, 0 }, { -1, -1, false, 0 }, { 0, 1, false, 0 } } },
        { 4, true,
            { { 1, 1, true, 0 }, { -1, 0, true, 0 }, { 1, 0, false, 1 }, { 0, 0, true, 1 }, { 0, 1, false, 0 } } },
    };
    testing_support::LogCapture log;
    for (const Device& d : devices) {
        RunningEngine r(d.outputs);
        r.engine.splitOutput = d.split;
        r.engine.SetCueMix(0.5f);
        r.engine.SetMonitorVolume(1.0f);
        r.driver().render(2);
        log.take();
        for (const Call& call : d.calls) {
            SCOPED_TRACE(testing::Message() << d.outputs << " outputs" << (d.split ? " split" : "") << ", routing ("
                                            << call.master << ", " << call.cue << ")");
            r.engine.SetOutputRouting(call.master, call.cue);
            EXPECT_EQ(log.take().size(), call.refused ? 1u : 0u);
            ASSERT_EQ(r.engine.GetMasterOutputPair(), call.masterPair);
            r.driver().render(2);
            const int left = 2 * call.masterPair;
            if (d.outputs == 4 || !d.split) {
                EXPECT_FLOAT_EQ(r.out(left), 0.25f);
                EXPECT_FLOAT_EQ(r.out(left + 1), 0.125f);
            } else {
                EXPECT_FLOAT_EQ(r.out(0), 0.1875f); // mono sum of the master
            }
            if (d.outputs == 4 && !d.split) {
                EXPECT_EQ(r.out(2 - left), 0.0f) << "the other pair carries nothing";
            }
        }
    }
}

// A device channel that no engine output uses any more falls silent from the
// next buffer on (the audio thread clears it when it takes the new map).
TEST(AudioEngineRouting, ReleasedOutputIsSilentFromTheNextBuffer)
{
    RunningEngine r(6);
    r.driver().render(1);
    EXPECT_FLOAT_EQ(r.out(0), 0.25f);
    r.engine.SetOutputRouting(2, -1); // master to outputs 4/5, cue stays on 2/3
    EXPECT_FLOAT_EQ(r.out(0), 0.25f); // nothing touched before the next buffer
    r.driver().render(1);
    for (int i : { 0, 100, 255 }) {
        EXPECT_EQ(r.out(0, i), 0.0f);
        EXPECT_EQ(r.out(1, i), 0.0f);
    }
    EXPECT_TRUE(r.device().outputBlock().isChannelCleared(0));
    EXPECT_FLOAT_EQ(r.out(4), 0.25f);
    EXPECT_FLOAT_EQ(r.out(5), 0.125f);

    // The input side the same way: inputs swapped take effect at the next
    // buffer.
    r.engine.SetInputRouting(1, 0);
    r.driver().render(1);
    EXPECT_FLOAT_EQ(r.out(4), 0.125f);
    EXPECT_FLOAT_EQ(r.out(5), 0.25f);
}

// Output and input routing change while another thread renders: the audio
// thread takes each new map whole at the start of a buffer (clean under
// ThreadSanitizer), and the master is on one of the two pairs it was sent to.
TEST(AudioEngineRouting, ChangesWhileAnotherThreadRenders)
{
    RunningEngine r(4);
    std::atomic<bool> done { false };
    std::atomic<int> wrong { 0 };
    std::thread audio([&] {
        for (int i = 0; i < 2000; ++i) {
            r.input(0.25f, 0.125f); // as a device fills its inputs every buffer
            r.driver().render(1);
            // Exactly one pair carries the master (in full), the other nothing.
            const float a = r.out(0), b = r.out(2);
            const bool swappedInputs = r.out(1) == 0.25f || r.out(3) == 0.25f;
            const float level = swappedInputs ? 0.125f : 0.25f;
            if (!((a == level && b == 0.0f) || (a == 0.0f && b == level)))
                ++wrong;
        }
        done = true;
    });
    for (int i = 0; !done; ++i) {
        r.engine.SetOutputRouting(i % 2, 1 - i % 2);
        r.engine.SetInputRouting(i % 3 == 0 ? 1 : 0, i % 3 == 0 ? 0 : 1);
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The external-mixer and split flags are read once per buffer: toggling
// external mode while another thread renders never gives a buffer that was
// mixed in one mode and written in the other (deck B then reached no output).
TEST(AudioEngineModes, ReadOncePerBuffer)
{
    RunningEngine r(4);
    r.input(0.0f, 0.0f);
    constexpr int32_t a = 1 << 22, b = 1 << 21; // 0.25, 0.125
    r.insert(0, dcSource(a));
    r.insert(1, dcSource(b));
    r.engine.SetTrackVolume(0, true, 1.0f, 1.0f);
    r.engine.SetTrackVolume(1, true, 1.0f, 1.0f);
    r.driver().render(2);
    std::atomic<bool> done { false };
    std::atomic<int> mixed { 0 };
    std::thread audio([&] {
        for (int i = 0; i < 3000; ++i) {
            r.driver().render(1);
            const bool normal = r.out(0) == 0.375f && r.out(2) == 0.0f;
            const bool external = r.out(0) == 0.25f && r.out(2) == 0.125f;
            if (!normal && !external)
                ++mixed;
        }
        done = true;
    });
    for (int i = 0; !done; ++i) {
        r.engine.SetExternalMixerMode(i % 2 == 0);
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_EQ(mixed.load(), 0);
}

TEST(AudioEngineDevice, NotRunningOnceTheCurrentDeviceIsRemovedOrReplaced)
{
    RunningEngine r(2);
    EXPECT_TRUE(r.engine.IsDeviceRunning());
    OfflineDeviceConfig spare;
    spare.name = "Spare";
    OfflineAudioDevice* second = r.driver().announceDevice(spare);
    r.driver().removeDevice(&r.device());
    EXPECT_FALSE(r.engine.IsDeviceRunning());
    // The device announced early takes the place, not yet started.
    EXPECT_EQ(r.engine.CurrentDevice(), second);
    r.driver().removeDevice(second);
    EXPECT_EQ(r.engine.CurrentDevice(), nullptr);
    // A replacement: the new device is current but not started.
    OfflineAudioDevice* third = r.driver().announceDevice({});
    EXPECT_EQ(r.engine.CurrentDevice(), third);
    EXPECT_FALSE(r.engine.IsDeviceRunning());
    r.engine.Start();
    EXPECT_TRUE(r.engine.IsDeviceRunning());
}

// The engine is told its buffers wait for its threads only while an offline
// device that waits runs: stopped, removed or set not to wait, a device of
// another driver started on the engine afterwards would otherwise be taken
// for one, and a deck's play would no longer wait for its stream.
TEST(AudioEngineDevice, BuffersWaitForTheEngineOnlyWhileAWaitingOfflineDeviceRuns)
{
    RunningEngine r(2);
    EXPECT_TRUE(r.engine.buffersWaitForEngine());
    r.engine.PauseDevice();
    EXPECT_FALSE(r.engine.buffersWaitForEngine()) << "stopped";
    r.engine.Start();
    EXPECT_TRUE(r.engine.buffersWaitForEngine()) << "started again";
    r.device().setWaitsForEngine(false);
    EXPECT_FALSE(r.engine.buffersWaitForEngine()) << "running as a sound card";
    r.engine.PauseDevice();
    r.device().setWaitsForEngine(true);
    EXPECT_FALSE(r.engine.buffersWaitForEngine()) << "set to wait while stopped";
    r.engine.Start();
    EXPECT_TRUE(r.engine.buffersWaitForEngine()) << "started waiting";
    r.driver().removeDevice(&r.device());
    EXPECT_FALSE(r.engine.buffersWaitForEngine()) << "removed";
}

// Removing the current device while another thread renders through the
// offline driver: the device lives until its render returns (AddressSanitizer
// reported a use after free here).
TEST(AudioEngineDevice, OfflineRemovalWhileAnotherThreadRenders)
{
    for (int round = 0; round < 20; ++round) {
        RunningEngine r(2, 128);
        std::atomic<bool> stop { false };
        std::thread audio([&] {
            while (!stop)
                r.driver().render(1);
        });
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
        r.driver().removeDevice(&r.device());
        EXPECT_FALSE(r.engine.IsDeviceRunning());
        r.driver().announceDevice({});
        r.engine.Start();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        stop = true;
        audio.join();
    }
}

// Extreme values through the public calls: every gain lands in its range,
// NaN gives silence with one log line, and the mix clips instead of wrapping.
TEST(AudioEngineGains, ExtremeValuesStayInRangeAndKeepTheSign)
{
    struct Case {
        const char* name;
        std::function<void(AudioEngine&)> call;
        size_t logLines;
        bool audible; // deck A still reaches the master
    };
    const float huge = 1.0e30f;
    const std::vector<Case> cases = {
        { "fader +inf", [](AudioEngine& e) { e.SetTrackVolume(0, true, kInf, 1.0f); }, 0, true },
        { "fader -inf", [](AudioEngine& e) { e.SetTrackVolume(0, true, -kInf, 1.0f); }, 0, false },
        { "fader NaN", [](AudioEngine& e) { e.SetTrackVolume(0, true, kNaN, 1.0f); }, 1, false },
        { "fader huge", [huge](AudioEngine& e) { e.SetTrackVolume(0, true, huge, 1.0f); }, 0, true },
        { "crossfader 200", [](AudioEngine& e) { e.SetTrackVolume(0, true, 1.0f, 200.0f); }, 0, true },
        { "crossfader -200", [](AudioEngine& e) { e.SetTrackVolume(0, true, 1.0f, -200.0f); }, 0, false },
        { "crossfader NaN", [](AudioEngine& e) { e.SetTrackVolume(0, true, 1.0f, kNaN); }, 1, false },
        { "gain +inf", [](AudioEngine& e) { e.SetTrackGain(0, kInf); }, 0, true },
        // The pre-effect gain comes before the test source (an effect).
        { "gain -inf", [](AudioEngine& e) { e.SetTrackGain(0, -kInf); }, 0, true },
        { "gain NaN", [](AudioEngine& e) { e.SetTrackGain(0, kNaN); }, 1, true },
        { "gain FLT_MAX", [](AudioEngine& e) { e.SetTrackGain(0, FLT_MAX); }, 0, true },
        { "master +inf", [](AudioEngine& e) { e.SetMasterVolume(kInf); }, 0, true },
        { "master NaN", [](AudioEngine& e) { e.SetMasterVolume(kNaN); }, 1, false },
        { "monitor -inf", [](AudioEngine& e) { e.SetMonitorVolume(-kInf); }, 0, true },
        { "cue mix NaN", [](AudioEngine& e) { e.SetCueMix(kNaN); }, 1, true },
        { "cue mix 1e30", [huge](AudioEngine& e) { e.SetCueMix(huge); }, 0, true },
        { "live input +inf", [](AudioEngine& e) { e.SetLiveInputVolume(kInf); }, 0, true },
    };
    testing_support::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningEngine r(4);
        r.input(0.0f, 0.0f);
        r.engine.splitOutput = true; // master volume on outputs 0/1
        r.insert(0, dcSource(1 << 23)); // 0.5
        r.engine.SetTrackVolume(0, true, 1.0f, 1.0f);
        log.take();
        c.call(r.engine);
        EXPECT_EQ(log.take().size(), c.logLines);
        r.driver().render(3);
        AudioTrack& deck = r.engine.Track(0);
        EXPECT_GE(deck.Gain().Target(), 0);
        EXPECT_LE(deck.Gain().Target(), 4 << 24);
        EXPECT_GE(deck.Send().Target(), 0);
        EXPECT_LE(deck.Send().Target(), 1 << 24);
        EXPECT_GE(r.engine.GetMasterVolume(), 0.0f);
        EXPECT_LE(r.engine.GetMasterVolume(), 1.0f);
        EXPECT_GE(r.engine.GetCueMix(), 0.0f);
        EXPECT_LE(r.engine.GetCueMix(), 1.0f);
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_TRUE(std::isfinite(r.out(ch))) << ch;
            EXPECT_GE(r.out(ch), 0.0f) << ch;
            EXPECT_LE(r.out(ch), 2.0f) << ch; // 0.5 x the largest deck gain
        }
        if (c.audible)
            EXPECT_GT(r.out(0), 0.0f);
        else
            EXPECT_EQ(r.out(0), 0.0f);
    }

    // Two hot decks at the largest gain: the master clips at +128 and keeps
    // its sign (it wrapped to -127.5 before).
    RunningEngine r(2);
    r.input(0.0f, 0.0f);
    r.insert(0, dcSource(100 << 24));
    r.insert(1, dcSource(100 << 24));
    for (int deck = 0; deck < 2; ++deck) {
        r.engine.SetTrackVolume(deck, true, 1.0f, 200.0f);
        r.engine.SetTrackGain(deck, 4.0f);
    }
    r.driver().render(2);
    EXPECT_FLOAT_EQ(r.out(0), 128.0f);
    EXPECT_GT(r.out(1), 0.0f);
}

// The first change of a send during playback glides from the value in force
// over one buffer, as later changes do: no click on a sounding deck.
TEST(AudioEngineGains, FirstValueAfterAResetGlides)
{
    // 0.5-amplitude 1 kHz sine: its own largest step is 0.5 x 2 sin(pi 1000 /
    // 44100) = 0.0712; a one-buffer glide adds at most a few hundredths.
    const float sineStep = static_cast<float>(2.0 * 0.5 * std::sin(M_PI * 1000.0 / 44100.0));
    const float bound = sineStep + 0.02f;

    RunningEngine r(4);
    r.input(0.0f, 0.0f);
    r.engine.splitOutput = true;
    r.engine.SetCueMix(0.0f); // headphones: cue bus only
    r.engine.SetMonitorVolume(1.0f);
    r.insert(0, new SineEffect(0, 0.5, 1000.0));
    r.driver().render(4);
    EXPECT_EQ(r.out(0), 0.0f); // deck A's fader is down
    EXPECT_EQ(r.out(2), 0.0f); // and it is not cued

    r.engine.SetTrackVolume(0, true, 1.0f, 1.0f);
    EXPECT_LT(largestStep(r, 0, 3), bound);
    EXPECT_GT(std::fabs(r.out(0, 64)), 0.0f);
    r.engine.SetTrackCue(0, true);
    EXPECT_LT(largestStep(r, 2, 3), bound);
    // Later changes glide the same way.
    r.engine.SetTrackCue(0, false);
    EXPECT_LT(largestStep(r, 2, 3), bound);
    r.engine.SetTrackVolume(0, true, 0.0f, 1.0f);
    EXPECT_LT(largestStep(r, 0, 3), bound);
}

// Many control changes between two buffers: the last one is in force and
// nothing overflows or logs.
TEST(AudioEngineGains, LastValueWins)
{
    testing_support::LogCapture log;
    RunningEngine r(2);
    for (int i = 0; i < 300; ++i) {
        const float fader = (i + 1) / 300.0f * 0.5f; // the last is 0.5
        r.engine.SetTrackVolume(0, true, fader, 1.0f);
        r.engine.SetTrackGain(1, i / 100.0f); // the last is 2.99
    }
    r.driver().render(1);
    EXPECT_EQ(r.engine.Track(0).Send().Target(), 5242880); // 0.3125 = 0.5 x 2.5 / 4
    EXPECT_EQ(r.engine.Track(0).Send().Current(), 5242880);
    EXPECT_EQ(r.engine.Track(1).Gain().Current(), static_cast<int32_t>(2.99f * 16777216.0f));
    EXPECT_TRUE(log.take().empty());
}

// A crossfader move runs on the engine's clock by itself: the decks' sends
// follow it buffer by buffer whatever the mixer sets meanwhile, hold its end,
// and follow the mixer again once it is ended.
TEST(AudioEngineGains, ACrossfaderMoveRunsOnTheEnginesClock)
{
    RunningEngine r(2, 256);
    const int32_t unity = 1 << 24;
    for (const bool sharp : { false, true }) {
        SCOPED_TRACE(sharp ? "sharp" : "smooth");
        // The mixer: both faders up, the crossfader on deck A's side.
        r.engine.SetTrackVolume(0, true, 1.0f, 1.0f);
        r.engine.SetTrackVolume(1, true, 1.0f, 0.0f);
        const int64_t now = r.engine.samplePosition.load();
        CrossfaderMove move;
        move.start = now + 2 * 256;
        move.end = move.start + 4 * 256;
        move.from = -1.0f;
        move.to = 1.0f;
        move.sharp = sharp;
        r.engine.ScheduleCrossfaderMove(move);
        r.driver().render(2); // before its start: A alone
        EXPECT_EQ(r.engine.Track(0).Send().Target(), unity);
        EXPECT_EQ(r.engine.Track(1).Send().Target(), 0);
        r.driver().render(2); // a quarter of the way, read at the last buffer's first sample: B at half
        const int32_t half = sharp ? unity : unity / 2;
        EXPECT_EQ(r.engine.Track(0).Send().Target(), unity);
        EXPECT_EQ(r.engine.Track(1).Send().Target(), half);
        // The mixer's moves meanwhile give way to it.
        r.engine.SetTrackVolume(0, true, 1.0f, 1.0f);
        r.engine.SetTrackVolume(1, true, 1.0f, 0.0f);
        r.driver().render(3); // past its end: B alone, held
        EXPECT_EQ(r.engine.Track(0).Send().Target(), 0);
        EXPECT_EQ(r.engine.Track(1).Send().Target(), unity);
        EXPECT_EQ(r.engine.Track(1).Send().Current(), unity);
        // Ended: the mixer's last values again.
        r.engine.EndCrossfaderMove();
        r.driver().render(1);
        EXPECT_EQ(r.engine.Track(0).Send().Target(), unity);
        EXPECT_EQ(r.engine.Track(1).Send().Target(), 0);
    }
}

// Every public call of the engine with out-of-range, negative, NaN and
// infinite arguments, while it renders: no crash, no undefined behaviour
// (AddressSanitizer and UndefinedBehaviorSanitizer), one log line for each
// value refused, finite output.
TEST(AudioEngineBadInput, EveryPublicCall)
{
    const int32_t tracks[] = { INT_MIN, -1, 4, 0x40000000, 0x10000000, INT_MAX };
    const float floats[] = { kNaN, kInf, -kInf, -1.0f, 1.0e30f, -FLT_MAX, FLT_MIN / 4 };
    const double doubles[] = { std::nan(""), HUGE_VAL, -HUGE_VAL, -1.0, 1.0e300, 0.0, 5.0e-324 };
    struct Row {
        const char* call;
        std::function<void(AudioEngine&, int32_t, float, double)> run;
        // Log lines for a given float (or double) argument.
        std::function<size_t(float, double)> lines;
    };
    auto nanLines = [](int perNaN) {
        return [perNaN](float x, double) { return std::isnan(x) ? static_cast<size_t>(perNaN) : 0u; };
    };
    auto none = [](float, double) { return size_t { 0 }; };
    const std::vector<Row> rows = {
        { "SetTrackVolume", [](AudioEngine& e, int32_t t, float x, double) { e.SetTrackVolume(t, true, x, x); },
            nanLines(2) },
        { "SetTrackGain", [](AudioEngine& e, int32_t t, float x, double) { e.SetTrackGain(t, x); }, nanLines(1) },
        { "SetEffectParameters",
            [](AudioEngine& e, int32_t t, float x, double) {
                EffectSlot slot;
                slot.Set(true, false, x, x, x);
                e.SetEffectParameters(t, slot);
            },
            nanLines(1) },
        { "GetEffectIds",
            [](AudioEngine& e, int32_t t, float, double) {
                std::vector<int> ids;
                e.GetEffectIds(t, ids);
            },
            none },
        { "RemoveEffect", [](AudioEngine& e, int32_t t, float, double) { e.RemoveEffect(t, t); }, none },
        { "CreateEffect",
            [](AudioEngine& e, int32_t t, float, double) {
                EffectSlot slot;
                slot.SetType(t);
                slot.SetSlotIndex(t);
                e.CreateEffect(t, slot);
            },
            none },
        { "InsertEffect",
            [](AudioEngine& e, int32_t t, float, double) {
                EffectSlot slot;
                slot.SetSlotIndex(t);
                e.InsertEffect(t, slot, new TestEffect(t));
            },
            none },
        { "SetBeatGrid", [](AudioEngine& e, int32_t t, float, double d) { e.SetBeatGrid(t, d); },
            [](float, double d) { return d > 1.0e9 ? 1u : 0u; } },
        { "SetTrackCue", [](AudioEngine& e, int32_t t, float, double) { e.SetTrackCue(t, e.IsTrackCued(t) == false); },
            none },
        { "SetInputRouting", [](AudioEngine& e, int32_t t, float, double) { e.SetInputRouting(t, ~t); }, none },
        { "SetLiveInputVolume", [](AudioEngine& e, int32_t, float x, double) { e.SetLiveInputVolume(x); },
            nanLines(1) },
        { "SetMasterVolume", [](AudioEngine& e, int32_t, float x, double) { e.SetMasterVolume(x); }, nanLines(1) },
        { "SetMonitorVolume", [](AudioEngine& e, int32_t, float x, double) { e.SetMonitorVolume(x); }, nanLines(1) },
        { "SetCueMix", [](AudioEngine& e, int32_t, float x, double) { e.SetCueMix(x); }, nanLines(1) },
        { "SetOutputRouting", [](AudioEngine& e, int32_t t, float, double) { e.SetOutputRouting(t, t); }, none },
        { "GetDeckLevel", [](AudioEngine& e, int32_t t, float, double) { (void)e.GetDeckLevel(t); }, none },
        { "IsDeviceNamed", [](AudioEngine& e, int32_t, float, double) { (void)e.IsDeviceNamed(std::string(5, '\0')); },
            none },
        { "SetControlBridge", [](AudioEngine& e, int32_t, float, double) { e.SetControlBridge(nullptr); }, none },
    };
    testing_support::LogCapture log;
    RunningEngine r(4);
    r.engine.splitOutput = true;
    r.insert(0, dcSource(1 << 22));
    for (const Row& row : rows) {
        for (int32_t t : tracks) {
            for (size_t i = 0; i < std::size(floats); ++i) {
                SCOPED_TRACE(
                    testing::Message() << row.call << " track " << t << " value " << floats[i] << " / " << doubles[i]);
                log.take();
                row.run(r.engine, t, floats[i], doubles[i]);
                EXPECT_EQ(log.take().size(), row.lines(floats[i], doubles[i]));
                r.driver().render(1);
                for (int ch = 0; ch < 4; ++ch)
                    ASSERT_TRUE(std::isfinite(r.out(ch, 10))) << ch;
            }
        }
    }
    r.engine.CollectRetiredEffects();
}
