#include <benchmark/benchmark.h>

#include <cmath>

#include "core/audio/engine/AudioEngine.h"
#include "core/effects/EffectSlot.h"
#include "core/effects/EfxBase.h"
#include "platform/audio/OfflineAudioDriver.h"

using namespace zo::kesk;

namespace {

// An initialised engine on a four-output offline device with two inputs:
// split output, deck A cued, cue mix 0.4, monitor 0.9.
void initializeSplitEngine(AudioEngine& engine)
{
    zo::platform::audio::OfflineDeviceConfig config;
    config.outputChannels = 4;
    config.inputChannels = 2;
    engine.setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory(config));
    engine.Initialize();
    engine.SetTrackCue(0, true);
    engine.SetCueMix(0.4f);
    engine.SetMonitorVolume(0.9f);
    engine.splitOutput = true;
}

} // namespace

// One 256-frame buffer through the whole callback on the offline driver: four
// tracks, no voices, live input, four-output split. Budget: 1 % of real time
// (58 us; the buffer lasts 5.8 ms).
static void BM_MixBuffer256(benchmark::State& state)
{
    AudioEngine engine;
    initializeSplitEngine(engine);
    engine.SetLiveInputEnabled(true);
    engine.SetLiveInputVolume(0.8f);
    engine.SetTrackVolume(0, true, 0.8f, 1.0f);
    engine.SetTrackVolume(1, true, 0.6f, 1.0f);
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

namespace {

// A deck that sounds without the sampler: a 440 Hz tone at -6 dB.
class ToneEffect : public EfxBase {
public:
    bool HasTail() const override { return true; }
    void SetParameters(float, float, float) override { }
    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override
    {
        for (int64_t i = 0; i < frames; ++i) {
            const auto v = static_cast<int32_t>(8388608.0 * std::sin(0.0626893 * static_cast<double>(position + i)));
            left[i] += v;
            right[i] += v;
        }
    }
};

} // namespace

// The same buffer with both decks sounding and four gain ramps in flight in
// every buffer (both deck sends, deck A's pre-effect gain, the master
// volume).
static void BM_MixBuffer256DecksAndRamps(benchmark::State& state)
{
    AudioEngine engine;
    initializeSplitEngine(engine);
    EffectSlot slotA, slotB;
    slotA.SetSlotIndex(0);
    slotB.SetSlotIndex(0);
    engine.InsertEffect(0, slotA, new ToneEffect);
    engine.InsertEffect(1, slotB, new ToneEffect);
    engine.Start();
    auto* driver = static_cast<zo::platform::audio::OfflineAudioDriver*>(engine.driver(0));
    bool up = false;
    for (auto _ : state) {
        up = !up;
        engine.SetTrackVolume(0, true, up ? 0.8f : 0.7f, 1.0f);
        engine.SetTrackVolume(1, true, up ? 0.6f : 0.5f, 1.0f);
        engine.SetTrackGain(0, up ? 1.0f : 0.9f);
        engine.SetMasterVolume(up ? 1.0f : 0.95f);
        driver->render(1);
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_MixBuffer256DecksAndRamps);
