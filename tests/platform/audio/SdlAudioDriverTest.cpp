#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <SDL.h>

#include "core/audio/engine/AudioEngine.h"
#include "platform/audio/SdlAudioDevice.h"
#include "platform/audio/SdlAudioDriver.h"
#include "platform/audio/SdlSessionListener.h"
#include "platform/audio/SilentDevicePace.h"
#include "tests/support/WaitUntil.h"

using namespace zo::platform::audio;

namespace {

// Every test here runs on SDL's dummy driver: no sound card needed, paced in
// real time.
class SdlDummy : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

} // namespace

TEST(SdlAudioDevice, NamesAndPortTypes)
{
    struct Case {
        const char* name;
        int32_t type;
    };
    const Case cases[] = {
        { "USB Audio CODEC Analog Stereo", 3 },
        { "Built-in Audio Headphones", 2 },
        { "Plantronics Headset", 2 },
        { "Built-in Audio Analog Stereo", 1 },
        { "", 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SdlAudioDevice::portTypeForName(c.name), c.type) << c.name;
    EXPECT_EQ(SdlAudioDevice::sanitiseName("Caf\xc3\xa9 \xff\xfe USB"), "Caf\xc3\xa9 ?? USB");
    EXPECT_EQ(SdlAudioDevice::sanitiseName("cut \xe2\x82"), "cut ??");
    EXPECT_EQ(SdlAudioDevice::sanitiseName(nullptr), "");
    // The host clock runs at least as fast as a sleep that it measures.
    const uint64_t a = SdlAudioDevice::hostTimeMicros();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GE(SdlAudioDevice::hostTimeMicros() - a, 2000u);
}

TEST_F(SdlDummy, EngineRunsInRealTimeOnTheDefaultDevice)
{
    zo::kesk::AudioEngine engine;
    engine.setDriverFactory(SdlAudioDriver::factory());
    engine.Initialize();
    auto* driver = static_cast<SdlAudioDriver*>(engine.driver(0));
    ASSERT_NE(driver, nullptr);
    SdlAudioDevice* device = driver->device();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->isOpen());
    EXPECT_EQ(engine.GetSampleRate(), 44100.0f);
    EXPECT_EQ(engine.GetOutputChannelCount(), 2u);

    // Buffer sizes outside 128..4096 are refused while stopped.
    unsigned small = 100, large = 8192, normal = 256;
    EXPECT_FALSE(device->setBufferSize(small));
    EXPECT_FALSE(device->setBufferSize(large));
    EXPECT_TRUE(device->setBufferSize(normal));
    EXPECT_TRUE(device->setBufferSize(normal));

    engine.Start();
    ASSERT_TRUE(device->isRunning());
    // The silent device wakes once per four of the engine's blocks.
    EXPECT_EQ(device->callbackFrames(), SdlAudioDevice::kSilentCallbackFrames);
    EXPECT_EQ(device->blockFrames(), 256);
    EXPECT_EQ(device->openedSampleRate(), 44100);
    EXPECT_FALSE(device->setBufferSize(normal)); // not while running

    const auto begin = std::chrono::steady_clock::now();
    const int64_t first = engine.samplePosition.load(std::memory_order_acquire);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const int64_t rendered = engine.samplePosition.load(std::memory_order_acquire) - first;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // The dummy device paces itself in real time: over two seconds the
    // engine renders about 44100 frames a second. It sleeps a buffer's time
    // before each callback, so slow callbacks (ThreadSanitizer on a loaded
    // machine: 0.899) lower the rate; half the rate would still show.
    EXPECT_GT(static_cast<double>(rendered) / seconds, 44100.0 * 0.75);
    EXPECT_LT(static_cast<double>(rendered) / seconds, 44100.0 * 1.1);

    engine.Hibernate();
    EXPECT_FALSE(device->isRunning());
    const int64_t paused = engine.samplePosition.load(std::memory_order_acquire);
    // Nothing to wait for: a device still running would render two of its
    // buffers in this window.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(engine.samplePosition.load(std::memory_order_acquire), paused);
    engine.ResumeDevice();
    EXPECT_TRUE(device->isRunning());

    // The driver's hot-plug handlers: a route change keeps the device, a
    // reset replaces it.
    driver->onRouteChange();
    EXPECT_EQ(driver->device(), device);
    driver->onMediaServicesReset();
    EXPECT_NE(driver->device(), nullptr);
    EXPECT_EQ(engine.CurrentDevice(), driver->device());
    EXPECT_EQ(engine.DeviceCount(), 1u);
    engine.Shutdown();
    EXPECT_EQ(engine.CurrentDevice(), nullptr);
}

// While the application is quiet the dummy device mixes a silent buffer and
// rests, so the engine no longer keeps real time; once it is not, the
// engine is back in real time without a burst of the time it rested.
TEST_F(SdlDummy, AQuietApplicationLetsTheDummyDeviceRest)
{
    struct QuietForTheTest {
        QuietForTheTest() { SilentDevicePace::instance().setQuiet(true); }
        ~QuietForTheTest() { SilentDevicePace::instance().setQuiet(false); }
    };
    zo::kesk::AudioEngine engine;
    engine.setDriverFactory(SdlAudioDriver::factory());
    engine.Initialize();
    engine.Start();
    ASSERT_TRUE(engine.IsDeviceRunning());
    const auto framesPerSecond = [&engine](std::chrono::milliseconds span) {
        const auto begin = std::chrono::steady_clock::now();
        const int64_t first = engine.samplePosition.load(std::memory_order_acquire);
        std::this_thread::sleep_for(span);
        const int64_t rendered = engine.samplePosition.load(std::memory_order_acquire) - first;
        return static_cast<double>(rendered)
            / std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };
    {
        QuietForTheTest quiet;
        // One 1024-frame buffer per rest (0.2 s) and SDL's own period: about
        // 4,600 frames a second.
        EXPECT_LT(framesPerSecond(std::chrono::milliseconds(1500)), 44100.0 * 0.25);
    }
    const int64_t woken = engine.samplePosition.load(std::memory_order_acquire);
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return engine.samplePosition.load(std::memory_order_acquire) > woken + 2048; }));
    const double rate = framesPerSecond(std::chrono::milliseconds(1500));
    EXPECT_GT(rate, 44100.0 * 0.75);
    EXPECT_LT(rate, 44100.0 * 1.1) << "no burst making up for the rest";
    engine.Shutdown();
}

// The current device vanishing, as SDL announces it: the listener's thread
// replaces the device. Under LeakSanitizer, nothing of the old device or of
// the thread's SDL state is left behind.
TEST_F(SdlDummy, RemovedDeviceIsReplacedOnTheListenersThreadWithoutALeak)
{
    zo::kesk::AudioEngine engine;
    engine.setDriverFactory(SdlAudioDriver::factory());
    // The old device's memory may hold the new one, so the replacement is
    // told by the engine's device callback, not by the address.
    std::atomic<int> deviceChanges { 0 };
    engine.SetDeviceCallback([&deviceChanges] { ++deviceChanges; });
    engine.Initialize();
    engine.Start();
    auto* driver = static_cast<SdlAudioDriver*>(engine.driver(0));
    ASSERT_NE(driver, nullptr);
    SdlAudioDevice* device = driver->device();
    ASSERT_NE(device, nullptr);
    const int changesBefore = deviceChanges.load();
    SDL_Event removed {};
    removed.type = SDL_AUDIODEVICEREMOVED;
    removed.adevice.which = device->sdlDeviceId();
    removed.adevice.iscapture = 0;
    SDL_PushEvent(&removed);
    EXPECT_TRUE(testing_support::waitUntil([&] { return deviceChanges.load() > changesBefore; }));
    EXPECT_NE(driver->device(), nullptr);
    EXPECT_EQ(engine.CurrentDevice(), driver->device());
    EXPECT_EQ(engine.DeviceCount(), 1u);
    engine.Shutdown();
    EXPECT_EQ(engine.CurrentDevice(), nullptr);
}

// At the process's end the device is paused, not closed (SDL's close waits
// for its thread's period and two more): SDL keeps it open and no longer
// calls into the engine, and quitting SDL's audio, as the process's end
// does, closes it.
TEST_F(SdlDummy, AStopAtTheProcessEndPausesTheDeviceAndLeavesItOpen)
{
    struct ProcessEndingForTheTest {
        ProcessEndingForTheTest() { SdlAudioDevice::setProcessEnding(true); }
        ~ProcessEndingForTheTest() { SdlAudioDevice::setProcessEnding(false); }
    };
    zo::kesk::AudioEngine engine;
    engine.setDriverFactory(SdlAudioDriver::factory());
    engine.Initialize();
    engine.Start();
    auto* driver = static_cast<SdlAudioDriver*>(engine.driver(0));
    ASSERT_NE(driver, nullptr);
    const SDL_AudioDeviceID id = driver->device()->sdlDeviceId();
    ASSERT_NE(id, 0u);
    const int64_t started = engine.samplePosition.load(std::memory_order_acquire);
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return engine.samplePosition.load(std::memory_order_acquire) > started; }));
    {
        ProcessEndingForTheTest ending;
        engine.Shutdown();
    }
    EXPECT_EQ(engine.CurrentDevice(), nullptr);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(id), SDL_AUDIO_PAUSED);
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    const int64_t stopped = engine.samplePosition.load(std::memory_order_acquire);
    // SDL's lock waits for a callback in progress; a paused device calls none
    // after it, so nothing renders once the lock has been had (a callback
    // would render into a deleted device, which the address sanitizer reports).
    SDL_LockAudioDevice(id);
    SDL_UnlockAudioDevice(id);
    EXPECT_EQ(engine.samplePosition.load(std::memory_order_acquire), stopped);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(id), SDL_AUDIO_STOPPED);
}

TEST(SdlSessionListener, BurstsCoalesceAndACurrentRemovalResets)
{
    SdlSessionListener listener;
    std::atomic<int> routes { 0 }, resets { 0 };
    listener.setRouteChangeHandler([&] {
        ++routes;
        // A slow handler, so that additions arrive while it runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    listener.setMediaServicesResetHandler([&] { ++resets; });
    listener.setCurrentDeviceTest([](uint32_t id) { return id == 7; });
    listener.start();
    for (int i = 0; i < 100; ++i)
        listener.onDeviceAdded();
    listener.onDeviceRemoved(3, false); // another device: a route change
    EXPECT_TRUE(testing_support::waitUntil([&] { return routes.load() >= 1; }));
    EXPECT_EQ(resets.load(), 0);
    listener.onDeviceRemoved(7, false);
    EXPECT_TRUE(testing_support::waitUntil([&] { return resets.load() == 1; }));
    listener.onDeviceRemoved(7, true); // a capture device with that id is not the output
    // Nothing to wait for: a second reset, were it wrongly posted, would
    // come within this time on an idle machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(resets.load(), 1);
    listener.stop();
    EXPECT_FALSE(listener.isStarted());
    // The hundred additions came in one burst: whatever the machine's pace,
    // they were coalesced into a few route changes.
    EXPECT_LT(routes.load(), 10);
}
