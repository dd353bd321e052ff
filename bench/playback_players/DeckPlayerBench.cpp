/*
 * Times the per-frame service call of a deck that plays two silent clips, with an offline driver
 * in place of a sound device. The engine gets its driver factory first and is then initialized and
 * started, before the driver is fetched and the deck is built on it. Each iteration renders some
 * audio with the timer paused and then times a single Service call. The deck lives in an inner
 * scope, so it is destroyed before the engine shuts down.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/BeatClock.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/audio/stream/WaveFile.h"
#include "core/playback_players/DeckPlayer.h"
#include "platform/audio/OfflineAudioDriver.h"
#include "vekit/base/TrackAnalysisInfo.h"

using namespace zo::kesk;

namespace {

// A silent stereo WAV of the given seconds in the temporary folder.
std::string silentFile(const char* name, int seconds)
{
    const std::string path = std::string("/tmp/") + name;
    WaveFile file;
    file.Create(zo::vekit::String(path), 2, false);
    // One second of stereo silence, 88,200 samples, written once per second of length; the count
    // given to WriteFrames is in frames, so it is 44,100.
    std::vector<int16_t> frames(44100 * 2, 0);
    for (int s = 0; s < seconds; ++s)
        file.WriteFrames(frames.data(), 44100);
    return path;
}

// DeckPlayer::Service once per frame for a playing synced deck of two clips
// (beat notes at 128 BPM); the engine advances 16 ms of audio between frames.
void BM_DeckServiceTwoClips(benchmark::State& state)
{
    AudioEngine engine;
    engine.setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory({}));
    engine.Initialize();
    engine.Start();
    engine.Sampler().SetDeleteOnRelease(false);
    // The cast holds because the factory set above makes drivers of this type.
    auto* driver = static_cast<zo::platform::audio::OfflineAudioDriver*>(engine.driver(0));
    BeatClock master(0, 0, 128.0f);
    {
        DeckPlayer deck(engine);
        deck.SetDeckIndex(0);
        deck.SetKeylock(master, false);
        TrackAnalysisInfo analysis;
        analysis.setAutoBPM(120.0f);
        analysis.setAutoDownbeat(0);
        // 2,646,000 frames, the same 60 seconds that silentFile writes.
        analysis.setSourceLength(44100 * 60);
        for (int i = 1; i <= 2; ++i) {
            analysis.setLocalIndex(i);
            const std::string path = silentFile(i == 1 ? "turnova_bench_a.wav" : "turnova_bench_b.wav", 60);
            deck.AddClip(AssetResID(i, kResTypeLocal), zo::vekit::String(path), 0, 0, analysis, nullptr, master, 60);
        }
        deck.Play(master, 16384, false, false);
        for (auto _ : state) {
            state.PauseTiming();
            driver->render(3); // 768 frames, about 17 ms
            state.ResumeTiming();
            deck.Service(master, false, false);
        }
    }
    engine.Shutdown();
}
// 200 iterations render 153,600 frames, about 3.5 seconds, so the run ends long before the
// 60-second clips do.
BENCHMARK(BM_DeckServiceTwoClips)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace
