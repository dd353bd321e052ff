// Process entry of the application. Until the application shell exists it
// runs the furthest end-to-end path that is built: the start-up of
// AppStartup (runtime library, home folder, console log, feature toggles,
// settings, analytics), the network check and the audio engine on the sound
// device, until interrupted; then everything is brought down before main
// returns.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <thread>

#include "app/shell/startup/AppStartup.h"
#include "core/audio/engine/AudioEngine.h"
#include "core/net/NetworkCheck.h"
#include "core/online/CurlNetworking.h"
#include "platform/audio/SdlAudioDriver.h"
#include "platform/net/NetlinkReachabilityMonitor.h"
#include "platform/ui/HeapTuning.h"
#include "platform/ui/SdlUrlOpener.h"
#include "vekit/base/Logger.h"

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
    // libcurl's process-wide state, before any thread starts.
    zo::kesk::CurlNetworking::initializeGlobalState();
    // Sign-in pages open in the system browser.
    zo::platform::ui::SdlUrlOpener urlOpener;
    zo::vekit::UrlOpener::install(&urlOpener);
    zo::kesk::AppStartup startup;
    if (!startup.start()) {
        return 1;
    }
    auto& logger = zo::logger::Logger::instance();
    zo::kesk::AudioEngine engine;
    if (!startEngine(engine)) {
        return 1;
    }
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    zo::platform::net::NetlinkReachabilityMonitor reachability;
    zo::kesk::NetworkCheck network(
        reachability, [&logger](int32_t status) { logger.logf("network status %d\n", static_cast<int>(status)); });
    logger.logf("audio engine running at 44100 Hz; press Ctrl-C to stop\n");
    while (g_running) {
        network.check();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    logger.logf("stopped at sample %lld\n", static_cast<long long>(engine.samplePosition.load()));
    engine.Shutdown();
    startup.finish();
    zo::vekit::UrlOpener::install(nullptr);
    return 0;
}
