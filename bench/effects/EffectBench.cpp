#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/audio/sampler/SynthInstrument.h"
#include "core/audio/stream/WaveFile.h"
#include "core/dsp/DspPrimitives.h"
#include "core/dsp/TimeStretcher.h"
#include "core/effects/EffectFactory.h"
#include "core/effects/EffectSlot.h"
#include "core/effects/EfxBase.h"
#include "platform/audio/OfflineAudioDriver.h"

using namespace zo::kesk;

// Every figure is also reported as "rt%": the share of one core the work
// takes per second of audio (a 256-frame buffer lasts 5.8 ms at 44100 Hz).
// The engine benchmarks count the CPU time of the whole process, so the
// streamer threads' time-stretching is part of them.

namespace {

constexpr double kSamplesPerBar = 88200.0; // 120 BPM

// A switched-on effect of a type, with a typical setting.
std::unique_ptr<EfxBase> switchedOn(int32_t type)
{
    std::unique_ptr<EfxBase> effect(createEffectOfType(type));
    effect->SetBeatGrid(0, kSamplesPerBar);
    effect->UpdateParameters(0.7f, 0.6f, 0.8f);
    effect->SetEnabled(true);
    return effect;
}

void fillMusic(std::vector<int32_t>& left, std::vector<int32_t>& right)
{
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = static_cast<int32_t>(4000000.0 * std::sin(0.05 * static_cast<double>(i)));
        right[i] = static_cast<int32_t>(4000000.0 * std::sin(0.031 * static_cast<double>(i)));
    }
}

// CPU seconds of the whole process (the streamer threads included) or of
// the calling thread.
double cpuSeconds(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Measures a loop's time and reports it as a share of the audio it covers.
class RealTimeShare {
public:
    explicit RealTimeShare(bool processCpu = false)
        : m_processCpu(processCpu)
        , m_start(now())
    {
    }
    // Seconds per buffer; sets the "rt%" counter (share of one core per
    // second of audio).
    double Report(benchmark::State& state, int64_t frames)
    {
        const double perBuffer = (now() - m_start) / static_cast<double>(state.iterations());
        state.SetItemsProcessed(state.iterations() * frames);
        state.counters["rt%"] = perBuffer / (static_cast<double>(frames) / 44100.0) * 100.0;
        return perBuffer;
    }

private:
    double now() const { return cpuSeconds(m_processCpu ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_THREAD_CPUTIME_ID); }

    bool m_processCpu;
    double m_start;
};

// CPU time of each of the process's threads by name (from
// /proc/self/task/*/schedstat, nanoseconds on the CPU), to show where an
// engine figure goes: the audio thread (the benchmark's own), each streamer.
std::map<std::string, double> threadSeconds()
{
    std::map<std::string, double> seconds;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return seconds;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string dir = std::string("/proc/self/task/") + entry->d_name;
        std::string name;
        double ns = 0.0;
        std::ifstream comm(dir + "/comm");
        std::getline(comm, name);
        if (std::to_string(getpid()) == entry->d_name)
            name = "audio"; // the main thread renders the offline driver's buffers
        std::ifstream stat(dir + "/schedstat");
        stat >> ns;
        seconds[name] += ns * 1e-9;
    }
    closedir(tasks);
    return seconds;
}

// Each thread's share of one core per second of audio since construction,
// as counters named after the threads ("Deck Streamer A%" ...).
class ThreadShares {
public:
    ThreadShares()
        : m_start(threadSeconds())
    {
    }
    void Report(benchmark::State& state, int64_t frames)
    {
        const double audioSeconds = static_cast<double>(state.iterations() * frames) / 44100.0;
        for (const auto& [name, seconds] : threadSeconds()) {
            const double share = (seconds - m_start[name]) / audioSeconds * 100.0;
            if (share >= 0.05)
                state.counters[name + "%"] = share;
        }
    }

private:
    std::map<std::string, double> m_start;
};

} // namespace

// Process of one effect type on buffers of range(1) frames. Budgets: 2 % of
// real time for the fixed-point classes, 5 % for the per-sample float ones
// (types 8, 24, 25, 26, 28, 29).
static void BM_EffectProcess(benchmark::State& state)
{
    const auto type = static_cast<int32_t>(state.range(0));
    const int64_t frames = state.range(1);
    auto effect = switchedOn(type);
    std::vector<int32_t> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    fillMusic(left, right);
    int64_t position = 0;
    RealTimeShare share;
    for (auto _ : state) {
        effect->Process(position, left.data(), right.data(), frames);
        position += frames;
        benchmark::DoNotOptimize(left.data());
    }
    share.Report(state, frames);
}
BENCHMARK(BM_EffectProcess)
    ->ArgsProduct(
        { { 1, 2, 5, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 28, 29 }, { 256, 4096 } });

// Twenty slots (four tracks of five) of the heaviest classes on 256-frame
// buffers. Budget: 40 % of real time.
static void BM_TwentyHeavySlots256(benchmark::State& state)
{
    const int32_t heaviest[5] = { 28, 29, 26, 14, 8 };
    std::vector<std::unique_ptr<EfxBase>> slots;
    for (int track = 0; track < 4; ++track)
        for (int32_t type : heaviest)
            slots.push_back(switchedOn(type));
    std::vector<int32_t> left(256), right(256);
    fillMusic(left, right);
    int64_t position = 0;
    RealTimeShare share;
    for (auto _ : state) {
        for (auto& effect : slots)
            effect->Process(position, left.data(), right.data(), 256);
        position += 256;
        benchmark::DoNotOptimize(left.data());
    }
    share.Report(state, 256);
}
BENCHMARK(BM_TwentyHeavySlots256);

namespace {

constexpr float kDjRate = 1.05f;
constexpr int64_t kTrackFrames = 44100 * 120;

// Two different two-minute tracks, one per deck, on the 16-bit scale: deck A
// a 440 Hz tone with a decaying 60 Hz kick on every beat (120 BPM), deck B a
// 330 + 495 Hz chord with a noise hat on every half beat (126 BPM).
std::vector<int16_t> trackFrames(uint32_t deck)
{
    std::vector<int16_t> frames(static_cast<size_t>(kTrackFrames) * 2);
    uint32_t noise = 12345;
    for (int64_t i = 0; i < kTrackFrames; ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        double v = 0.0;
        if (deck == 0) {
            const double sinceBeat = std::fmod(t, 0.5);
            v = 6000.0 * std::sin(2 * M_PI * 440.0 * t)
                + 12000.0 * std::exp(-sinceBeat * 20.0) * std::sin(2 * M_PI * 60.0 * sinceBeat);
        } else {
            const double sinceHat = std::fmod(t, 60.0 / 126.0 / 2.0);
            noise = noise * 1664525u + 1013904223u;
            const double white = static_cast<double>(noise >> 8) / static_cast<double>(1u << 24) - 0.5;
            v = 5000.0 * std::sin(2 * M_PI * 330.0 * t) + 4000.0 * std::sin(2 * M_PI * 495.0 * t)
                + 12000.0 * std::exp(-sinceHat * 80.0) * white;
        }
        const auto sample = static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0));
        frames[static_cast<size_t>(i) * 2] = frames[static_cast<size_t>(i) * 2 + 1] = sample;
    }
    return frames;
}

std::string trackFile(uint32_t deck)
{
    const std::string path = "/tmp/turnova_bench_effects_deck" + std::to_string(deck) + ".wav";
    WaveFile file;
    file.Create(zo::vekit::String(path), 2, false);
    const std::vector<int16_t> frames = trackFrames(deck);
    file.WriteFrames(frames.data(), kTrackFrames);
    return path;
}

// Paces a render loop at twice real time for 256-frame buffers, as the
// engine cases do: a buffer's wake-up on this machine, without the engine.
class BufferPacer {
public:
    void Wait()
    {
        m_deadline += std::chrono::microseconds(2902); // half of 256 frames
        std::this_thread::sleep_until(m_deadline);
    }
    void Restart() { m_deadline = std::chrono::steady_clock::now(); }

private:
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::now();
};

// The engine on the offline driver with key-locked streamed voices at rate
// 1.05, each deck playing its own track through its own deck streamer, and
// optionally five effects on each deck.
struct DjRig {
    DjRig(bool effects, std::initializer_list<uint32_t> decks)
    {
        engine.setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory({}));
        engine.Initialize();
        engine.Start();
        engine.SetBeatGrid(0, kSamplesPerBar);
        engine.SetMasterVolume(1.0f);
        engine.SetTimeshifterMode(true);
        for (uint32_t deck : decks) {
            SampleLoadRequest load;
            load.path = zo::vekit::String(trackFile(deck));
            load.streamed = true;
            load.deck = deck; // streamer A or B
            engine.Sampler().LoadSample(load);
            engine.SetTrackVolume(static_cast<int32_t>(deck), true, 1.0f, 1.0f);
            auto instrument = std::make_unique<SynthInstrument>();
            instrument->AddPatch(std::make_unique<SynthPatch>());
            instrument->AddZone(SynthZone(), static_cast<int32_t>(load.outSlot));
            uint32_t slot = 0;
            engine.Sampler().FindFreeInstrumentSlot(slot);
            engine.Sampler().AddInstrument(slot, std::move(instrument));
            // As the session does: a timed read announces the key-locked
            // rate to the deck streamer, whose time-shifter then reads ahead
            // at it (without it the streamed voices stay silent).
            StreamPrefetch timed;
            timed.instrument = slot;
            timed.rate = kDjRate;
            timed.position = 1;
            engine.Sampler().PrefetchStream(static_cast<int>(deck), timed);
            NoteEvent note;
            note.instrument = slot;
            note.output = deck;
            note.timeStretched = true;
            note.rate = kDjRate;
            note.prefetch = true;
            engine.Sampler().NoteOn(note);
            if (!effects)
                continue;
            // A filter, a delay, a reverb, a flanger and a gate.
            const int32_t types[5] = { 1, 22, 14, 23, 5 };
            for (int index = 0; index < 5; ++index) {
                EffectSlot effect;
                effect.SetType(types[index]);
                effect.SetSlotIndex(index);
                engine.CreateEffect(static_cast<int32_t>(deck), effect);
                effect.Set(true, false, 0.4f, 0.5f, 0.5f);
                engine.SetEffectParameters(static_cast<int32_t>(deck), effect);
            }
        }
        driver = static_cast<zo::platform::audio::OfflineAudioDriver*>(engine.driver(0));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        m_pacer.Restart();
        for (int i = 0; i < 200; ++i)
            RenderPaced();
    }
    ~DjRig() { engine.Shutdown(); }

    // Renders one buffer and paces the loop at twice real time, so that the
    // streamer threads keep the key-locked decks fed (their time counts in
    // the process's CPU time, the waiting does not).
    void RenderPaced()
    {
        driver->device()->render(1);
        m_pacer.Wait();
    }

    // Paces from now on: a wait before the measured loop (the busy cores'
    // start) would otherwise let its first buffers run unpaced.
    void RestartPacing() { m_pacer.Restart(); }

    // Peak of the master's left output in the last buffer (1.0 = full
    // scale), to show that the decks sound.
    double OutputPeak()
    {
        const auto& block = driver->device()->outputBlock();
        double peak = 0.0;
        for (uint32_t i = 0; i < block.numFrames(); ++i)
            peak = std::max(peak, static_cast<double>(std::fabs(block.channel(0)[i])));
        return peak;
    }

    AudioEngine engine;
    zo::platform::audio::OfflineAudioDriver* driver = nullptr;

private:
    BufferPacer m_pacer;
};

// The key-lock cases run idle (range(0) = 0) and loaded (1): beside one
// busy process per core, as on a DJ's laptop running other programs. Each
// engine case is compared with the stretcher alone under the same load.
constexpr int kLoadCases = 2;
double g_referenceSeconds[kLoadCases] = {}; // per buffer, of the bare time-stretch streams
double g_rubberBandSeconds[kLoadCases] = {}; // per buffer, of the stretcher alone on both tracks
double g_pacingSeconds[kLoadCases] = {}; // per buffer, of the pacing loop alone

// One spinning child process per core while it lives (none when idle), and
// the machine's load average at the end as the "load" counter.
class BusyCores {
public:
    explicit BusyCores(const benchmark::State& state)
    {
        if (state.range(0) == 0)
            return;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        // Spawned shells, not forks: a forked copy of this process would
        // make each of its first writes to a page a copy-on-write fault.
        // Each spins only while this process lives, so a benchmark that is
        // stopped leaves none behind.
        char shell[] = "sh";
        char command[] = "-c";
        std::string loop = "while kill -0 " + std::to_string(getpid()) + " 2>/dev/null; do :; done";
        char* const argv[] = { shell, command, loop.data(), nullptr };
        for (unsigned i = 0; i < cores; ++i) {
            pid_t pid = 0;
            if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) == 0)
                m_children.push_back(pid);
        }
        // Let the spinners reach the cores before the measured loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ~BusyCores()
    {
        for (pid_t pid : m_children)
            kill(pid, SIGKILL);
        for (pid_t pid : m_children)
            waitpid(pid, nullptr, 0);
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

    static void ReportLoad(benchmark::State& state)
    {
        double load = 0.0;
        if (getloadavg(&load, 1) == 1)
            state.counters["load"] = load;
    }

private:
    std::vector<pid_t> m_children;
};

int loadCase(const benchmark::State& state)
{
    return static_cast<int>(state.range(0)) != 0 ? 1 : 0;
}

// Reports the whole-engine figure against the stretcher alone.
void reportAgainstRubberBand(benchmark::State& state, double perBuffer, double rubberBandShare)
{
    if (rubberBandShare <= 0.0)
        return;
    state.counters["vsRubberBand"] = perBuffer / rubberBandShare;
    // What is not the stretcher's own work, in % of one core.
    state.counters["beyondRB%"] = (perBuffer - rubberBandShare) / (256.0 / 44100.0) * 100.0;
    // The same without the pacing loop's own sleeps and wake-ups, which the
    // stretcher alone (run flat out) does not pay.
    const double pacing = g_pacingSeconds[loadCase(state)];
    if (pacing > 0.0)
        state.counters["beyondRBunpaced%"] = (perBuffer - pacing - rubberBandShare) / (256.0 / 44100.0) * 100.0;
}

} // namespace

// The stretcher alone, as the time-shifters drive it (same class, options
// and rate, 16-bit scale, fed what it asks for), on both decks' tracks: the
// floor under the key-locked engine figures. One iteration = 256 output
// frames of each track.
static void BM_DjRubberBandAloneTwoTracks256(benchmark::State& state)
{
    struct Stream {
        TimeStretcher stretcher { 2, 44100 };
        std::vector<float> left, right;
        int64_t position = 0;
    };
    std::vector<std::unique_ptr<Stream>> streams;
    for (uint32_t deck = 0; deck < 2; ++deck) {
        auto stream = std::make_unique<Stream>();
        const std::vector<int16_t> frames = trackFrames(deck);
        stream->left.resize(static_cast<size_t>(kTrackFrames));
        stream->right.resize(static_cast<size_t>(kTrackFrames));
        deinterleaveInt16ToFloat(
            frames.data(), static_cast<int>(kTrackFrames), stream->left.data(), stream->right.data());
        stream->stretcher.setRate(kDjRate);
        streams.push_back(std::move(stream));
    }
    std::vector<float> outLeft(4096), outRight(4096);
    BusyCores busy(state);
    RealTimeShare share(true);
    for (auto _ : state) {
        for (auto& stream : streams) {
            int64_t produced = 0;
            while (produced < 256) {
                if (stream->stretcher.available() == 0) {
                    const auto wanted = static_cast<int64_t>(stream->stretcher.framesRequired());
                    const int64_t n = std::min(std::max<int64_t>(wanted, 1), kTrackFrames - stream->position);
                    if (n <= 0) {
                        stream->position = 0;
                        continue;
                    }
                    const float* inputs[2]
                        = { stream->left.data() + stream->position, stream->right.data() + stream->position };
                    stream->stretcher.process(inputs, static_cast<size_t>(n));
                    stream->position += n;
                }
                float* outputs[2] = { outLeft.data(), outRight.data() };
                produced += static_cast<int64_t>(
                    stream->stretcher.retrieve(outputs, static_cast<size_t>(std::min<int64_t>(256 - produced, 4096))));
            }
            benchmark::DoNotOptimize(outLeft.data());
        }
    }
    g_rubberBandSeconds[loadCase(state)] = share.Report(state, 256);
    BusyCores::ReportLoad(state);
}
BENCHMARK(BM_DjRubberBandAloneTwoTracks256)->Arg(0)->Arg(1)->Iterations(20000);

// The engine with no deck playing: its fixed cost (the audio thread's empty
// mix and its wake-up each buffer; the idle streamer and plot threads sleep
// until work is posted) under the figures below.
static void BM_DjIdleEngine256(benchmark::State& state)
{
    DjRig rig(false, {});
    BusyCores busy(state);
    rig.RestartPacing();
    RealTimeShare share(true);
    ThreadShares threads;
    for (auto _ : state)
        rig.RenderPaced();
    const double perBuffer = share.Report(state, 256);
    threads.Report(state, 256);
    state.counters["rt%"] = perBuffer / (256.0 / 44100.0) * 100.0;
    BusyCores::ReportLoad(state);
}
BENCHMARK(BM_DjIdleEngine256)->Arg(0)->Arg(1)->Iterations(1000)->UseRealTime();

// The pacing loop alone: the sleeps and wake-ups of the rendering thread
// that every engine case above and below pays, as a sound card's callback
// thread would (the floor under the idle engine).
static void BM_DjPacingAlone256(benchmark::State& state)
{
    BusyCores busy(state);
    BufferPacer pacer;
    RealTimeShare share(true);
    for (auto _ : state)
        pacer.Wait();
    g_pacingSeconds[loadCase(state)] = share.Report(state, 256);
    BusyCores::ReportLoad(state);
}
BENCHMARK(BM_DjPacingAlone256)->Arg(0)->Arg(1)->Iterations(1000)->UseRealTime();

// Reference: two bare key-locked streams at rate 1.05, 256-frame buffers.
static void BM_DjReferenceTwoStretchedDecks256(benchmark::State& state)
{
    DjRig rig(false, { 0, 1 });
    BusyCores busy(state);
    rig.RestartPacing();
    RealTimeShare share(true);
    ThreadShares threads;
    for (auto _ : state)
        rig.RenderPaced();
    const int load = loadCase(state);
    g_referenceSeconds[load] = share.Report(state, 256);
    threads.Report(state, 256);
    state.counters["peak"] = rig.OutputPeak();
    reportAgainstRubberBand(state, g_referenceSeconds[load], g_rubberBandSeconds[load]);
    BusyCores::ReportLoad(state);
}
BENCHMARK(BM_DjReferenceTwoStretchedDecks256)->Arg(0)->Arg(1)->Iterations(1000)->UseRealTime();

// One deck alone (0 = A, 1 = B) key-locked at 1.05 with five effects, on
// its own streamer: the per-deck share of the figure below.
static void BM_DjOneDeckFiveEffects256(benchmark::State& state)
{
    DjRig rig(true, { static_cast<uint32_t>(state.range(0)) });
    RealTimeShare share(true);
    ThreadShares threads;
    for (auto _ : state)
        rig.RenderPaced();
    share.Report(state, 256);
    threads.Report(state, 256);
    state.counters["peak"] = rig.OutputPeak();
}
BENCHMARK(BM_DjOneDeckFiveEffects256)->Arg(0)->Arg(1)->Iterations(1000)->UseRealTime();

// The engine as a DJ uses it: both decks key-locked at 1.05 with five
// effects each, idle and loaded. Budget: 8 % of one core; goal: the cost
// beyond the stretcher alone at most 0.2 x its own plus 1 % of a core
// (printed as "vsRubberBand" and "beyondRB%", and as "beyondRBunpaced%"
// less the pacing loop's own cost; "ratio" is against the bare streams
// above), the idle engine at most 0.5 % (beyond the pacing loop alone).
static void BM_DjTwoDecksFiveEffects256(benchmark::State& state)
{
    DjRig rig(true, { 0, 1 });
    BusyCores busy(state);
    rig.RestartPacing();
    RealTimeShare share(true);
    ThreadShares threads;
    for (auto _ : state)
        rig.RenderPaced();
    const double perBuffer = share.Report(state, 256);
    threads.Report(state, 256);
    state.counters["peak"] = rig.OutputPeak();
    const int load = loadCase(state);
    if (g_referenceSeconds[load] > 0.0)
        state.counters["ratio"] = perBuffer / g_referenceSeconds[load];
    reportAgainstRubberBand(state, perBuffer, g_rubberBandSeconds[load]);
    BusyCores::ReportLoad(state);
}
BENCHMARK(BM_DjTwoDecksFiveEffects256)->Arg(0)->Arg(1)->Iterations(1000)->UseRealTime();
