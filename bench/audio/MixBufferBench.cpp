#include <benchmark/benchmark.h>

#include "core/audio/AudioEngine.h"
#include "platform/audio/OfflineAudioDriver.h"

using namespace zo::kesk;

// One 256-frame buffer through the whole callback on the offline driver: four
// tracks, no voices, live input, four-output split. Budget: 1 % of real time
// (58 us; the buffer lasts 5.8 ms).
static void BM_MixBuffer256(benchmark::State& state)
{
    zo::platform::audio::OfflineDeviceConfig config;
    config.outputChannels = 4;
    config.inputChannels = 2;
    AudioEngine engine;
    engine.setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory(config));
    engine.Initialize();
    engine.SetLiveInputEnabled(true);
    engine.SetLiveInputVolume(0.8f);
    engine.SetTrackVolume(0, true, 0.8f, 1.0f);
    engine.SetTrackVolume(1, true, 0.6f, 1.0f);
    engine.SetTrackCue(0, true);
    engine.SetCueMix(0.4f);
    engine.SetMonitorVolume(0.9f);
    engine.splitOutput = true;
    engine.Start();
    auto* driver = static_cast<zo::platform::audio::OfflineAudioDriver*>(engine.driver(0));
    auto& input = driver->device()->inputBlock();
    for (uint32_t i = 0; i < input.frameCapacity(); ++i) {
        input.channel(0)[i] = 0.1f;
        input.channel(1)[i] = -0.1f;
    }
    for (auto _ : state)
        driver->render(1);
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_MixBuffer256);
