/*
 * Times the sampler's streamed voices through the audio engine, and the export of a recording to
 * Ogg. A test tone is written to disk first; the rig loads it as a streamed sample, wraps it in an
 * instrument and starts notes on it. The voice benchmarks then wait before the timed loop renders
 * one buffer per iteration on the offline device. The export works on the file alone and needs no
 * engine.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/recording/MixExport.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/audio/sampler/SynthInstrument.h"
#include "core/audio/stream/WaveFile.h"
#include "platform/audio/OfflineAudioDriver.h"

using namespace zo::kesk;

namespace {

// A stereo 440 Hz tone of the given seconds in the temporary folder.
std::string toneFile(const char* name, int seconds)
{
    const std::string path = std::string("/tmp/") + name;
    WaveFile file;
    file.Create(zo::vekit::String(path), 2, false);
    std::vector<int16_t> frames(44100 * 2);
    // One second holds exactly 440 whole periods, so writing the same second again and again gives
    // a tone without a jump at the joins.
    for (size_t i = 0; i < 44100; ++i)
        frames[2 * i] = frames[2 * i + 1] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440.0 * i / 44100.0));
    for (int s = 0; s < seconds; ++s)
        file.WriteFrames(frames.data(), 44100);
    return path;
}

// An engine on the offline driver with one instrument playing `path`.
struct SamplerRig {
    explicit SamplerRig(const std::string& path)
    {
        // The factory has to be in place before Initialize, which sets the engine up with it.
        engine.setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory({}));
        engine.Initialize();
        engine.Start();
        engine.SetTrackVolume(0, true, 1.0f, 1.0f);
        SampleLoadRequest load;
        load.path = zo::vekit::String(path);
        load.streamed = true;
        engine.Sampler().LoadSample(load);
        auto instrument = std::make_unique<SynthInstrument>();
        instrument->AddPatch(std::make_unique<SynthPatch>());
        // The zone refers to the sample by the slot number in the load request, so LoadSample must
        // come first.
        instrument->AddZone(SynthZone(), static_cast<int32_t>(load.outSlot));
        // The slot found here takes the instrument and is the one that every later note names.
        engine.Sampler().FindFreeInstrumentSlot(slot);
        engine.Sampler().AddInstrument(slot, std::move(instrument));
        driver = static_cast<zo::platform::audio::OfflineAudioDriver*>(engine.driver(0));
    }
    // The driver pointer is borrowed from the engine and must not be used after this.
    ~SamplerRig() { engine.Shutdown(); }
    // Exactly one of the resampled and time-stretched flags is set, as `stretched` chooses.
    void note(float rate, bool stretched, int64_t startPosition, bool preRoll)
    {
        NoteEvent event;
        event.instrument = slot;
        event.resampled = !stretched;
        event.timeStretched = stretched;
        event.rate = rate;
        event.startPosition = startPosition;
        event.preRoll = preRoll;
        event.prefetch = true;
        engine.Sampler().NoteOn(event);
    }

    AudioEngine engine;
    uint32_t slot = 0;
    zo::platform::audio::OfflineAudioDriver* driver = nullptr;
};

} // namespace

// Two streamed voices (rate 1.0, and key-locked at 1.1) into deck A for a
// 256-frame buffer. Budget: 3 % of real time (174 us; the buffer lasts 5.8 ms).
static void BM_TwoStreamedVoices256(benchmark::State& state)
{
    SamplerRig rig(toneFile("turnova_bench_voices.wav", 60));
    rig.note(1.0f, false, 0, false);
    rig.note(1.1f, true, 0, false);
    // Gives the background streaming time to fetch the first blocks; the wait is not timed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (auto _ : state)
        rig.driver->device()->render(1);
    // Items are frames, so items per second divided by 44100 gives the speed against real time.
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_TwoStreamedVoices256);

// 64 overlapping pre-rolled beat notes. Budget: 15 % of real time (871 us).
static void BM_SixtyFourBeatNotes256(benchmark::State& state)
{
    SamplerRig rig(toneFile("turnova_bench_beats.wav", 10));
    // Starts lie 2205 frames (50 ms) apart; the last, at 63 * 2205 = 138915, is 3.15 s into the 10
    // s file.
    for (int i = 0; i < 64; ++i)
        rig.note(1.0f, false, i * 2205, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (auto _ : state)
        rig.driver->device()->render(1);
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_SixtyFourBeatNotes256);

// A 60 s stereo recording to Ogg Vorbis. Budget: 3 s (20 x real time).
static void BM_ExportSixtySeconds(benchmark::State& state)
{
    const std::string wav = toneFile("turnova_bench_export.wav", 60);
    for (auto _ : state) {
        MixExportState exportState;
        encodeMixToOgg(exportState, zo::vekit::String(wav), zo::vekit::String("/tmp/turnova_bench_export.ogg"));
    }
    std::remove("/tmp/turnova_bench_export.ogg");
}
// One fixed iteration keeps the library from repeating the long export.
BENCHMARK(BM_ExportSixtySeconds)->Unit(benchmark::kMillisecond)->Iterations(1);
