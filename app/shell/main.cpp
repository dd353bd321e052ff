// Process entry of the application. Until the application shell exists it
// runs the furthest end-to-end path that is built: the runtime library, the
// home folder with its folder map, feature toggles and settings, and the
// audio engine on the sound device, until interrupted.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>

#include "core/audio/AudioEngine.h"
#include "platform/audio/SdlAudioDriver.h"
#include "platform/ui/ApplicationHome.h"
#include "platform/ui/BundleLocator.h"
#include "platform/ui/HeapTuning.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/ConsoleDestination.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"
#include "zolibs/gp/FourCharCode.h"
#include "zolibs/gp/Init_GP.h"

namespace {

std::atomic<bool> g_running { true };

void requestStop(int)
{
    g_running = false;
}

// Starts the engine on the default sound device; without one, on SDL's
// dummy device, which keeps real-time pace without a sound card.
bool startEngine(zo::kesk::AudioEngine& engine)
{
    auto& logger = zo::logger::Logger::instance();
    engine.setDriverFactory(zo::platform::audio::SdlAudioDriver::factory());
    try {
        engine.Initialize();
        engine.Start();
        return true;
    } catch (const std::exception& error) {
        logger.logf("audio device unavailable (%s); using the silent dummy device\n", error.what());
    }
    engine.Shutdown();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    try {
        engine.Initialize();
        engine.Start();
        return true;
    } catch (const std::exception& error) {
        logger.logf("%s\n", error.what());
        return false;
    }
}

} // namespace

int main()
{
    // First, before anything draws: keeps Mesa's per-frame buffers in the heap.
    zo::platform::ui::HeapTuning::applyForDrawing();
    auto& logger = zo::logger::Logger::instance();
    logger.addDestination(std::make_unique<zo::logger::ConsoleDestination>(stdout));
    logger.start();
    logger.logf("Turnova DJ %s\n", TURNOVA_VERSION);

    ZO::GP::Init_GP(ZO::GP::fourCharCode("KESK"), "KESK", 0x2030000, 71);
    const zo::vekit::String home = zo::platform::ui::ApplicationHome::path();
    if (home.isEmpty()) {
        return 1;
    }
    zo::platform::ui::BundleLocator::installMainBundle();
    auto folders = std::make_shared<zo::kesk::DirectoryMap>(home, zo::vekit::String(""));
    zo::kesk::installAppFeatureToggles(folders);
    zo::kesk::SettingsMgr settings(folders);
    logger.logf("home folder %s\n", home.c_str());

    zo::kesk::AudioEngine engine;
    if (!startEngine(engine)) {
        ZO::GP::Exit_GP();
        return 1;
    }
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    logger.logf("audio engine running at 44100 Hz; press Ctrl-C to stop\n");
    while (g_running) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    logger.logf("stopped at sample %lld\n", static_cast<long long>(engine.samplePosition.load()));

    engine.Shutdown();
    settings.save();
    ZO::GP::Exit_GP();
    logger.stop();
    return 0;
}
