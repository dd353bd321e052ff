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
#include <rubberband/RubberBandStretcher.h>
#include <sched.h>
#include <spawn.h>
#include <sstream>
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
// The engine benchmarks count, as "engine%", what the engine itself runs:
// its buffer callback on the rendering thread and the whole time of its own
// threads (the streamers' time-stretching included). Their "rt%" is the
// whole process, which also pays for the loop that stands in for a sound
// card's clock (a sleep until each buffer is due) and for the offline
// device's waits for the streamers around each buffer; a sound card's clock
// costs the engine nothing of that.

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

// The name the benchmark's own thread goes by among the engine's threads: it
// renders the offline device's buffers and paces them.
const std::string kRenderLoop = "render loop";

// CPU time of each of the process's threads by name (from
// /proc/self/task/*/schedstat, nanoseconds on the CPU), to show where an
// engine figure goes: the rendering thread (the benchmark's own), each
// streamer.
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
            name = kRenderLoop;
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
    // Sets the counters; answers the CPU seconds of every thread but the
    // rendering one (the engine's own threads).
    double Report(benchmark::State& state, int64_t frames)
    {
        const double audioSeconds = static_cast<double>(state.iterations() * frames) / 44100.0;
        double engineThreads = 0.0;
        for (const auto& [name, seconds] : threadSeconds()) {
            const double spent = seconds - m_start[name];
            if (name != kRenderLoop)
                engineThreads += spent;
            const double share = spent / audioSeconds * 100.0;
            if (share >= 0.05)
                state.counters[name + "%"] = share;
        }
        return engineThreads;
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
// Buffers of the key-locked engine cases: 11.6 s at twice real time, 23.2 s
// of audio, 80 slices beside Rubber Band. Shorter runs let a few slow
// moments of a shared machine move a run's figure by more than the code's
// own differences.
constexpr int64_t kDjIterations = 4000;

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
// engine cases do: it stands in for a sound card's clock (a buffer's
// wake-up on this machine, without the engine).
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

// The engine whose offline buffer callbacks are timed on the rendering
// thread: from the end of the offline device's wait for the streamers before
// a buffer to the start of its wait after it, which is what a sound card's
// callback would run.
class MeteredEngine : public AudioEngine {
public:
    bool waitForOfflineBuffer(int frames) override
    {
        const bool ready = AudioEngine::waitForOfflineBuffer(frames);
        m_callbackStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        return ready;
    }
    bool finishOfflineBuffer() override
    {
        m_callbackSeconds += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - m_callbackStart;
        return AudioEngine::finishOfflineBuffer();
    }
    // CPU seconds of the rendering thread inside the buffer callbacks so far.
    double CallbackSeconds() const { return m_callbackSeconds; }

private:
    double m_callbackStart = 0.0;
    double m_callbackSeconds = 0.0;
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

    MeteredEngine engine;
    zo::platform::audio::OfflineAudioDriver* driver = nullptr;

private:
    BufferPacer m_pacer;
};

// What the engine costs while a rig renders, per buffer of 256 frames: its
// buffer callbacks on the rendering thread and its own threads, the pacing
// and the offline device's waits left out (see the top of this file). Also
// sets the counters of each thread and of the whole process.
class EngineShare {
public:
    explicit EngineShare(const DjRig& rig)
        : m_rig(rig)
        , m_callbackStart(rig.engine.CallbackSeconds())
    {
    }
    // Answers the engine's seconds per buffer; "engine%" and "audio%" (the
    // callbacks) are shares of one core, "rt%" the whole process's.
    double Report(benchmark::State& state)
    {
        m_process.Report(state, 256);
        const double engineThreads = m_threads.Report(state, 256);
        const double callbacks = m_rig.engine.CallbackSeconds() - m_callbackStart;
        const auto buffers = static_cast<double>(state.iterations());
        state.counters["audio%"] = callbacks / buffers / kBufferSeconds * 100.0;
        const double perBuffer = (callbacks + engineThreads) / buffers;
        state.counters["engine%"] = perBuffer / kBufferSeconds * 100.0;
        return perBuffer;
    }

    static constexpr double kBufferSeconds = 256.0 / 44100.0;

private:
    const DjRig& m_rig;
    double m_callbackStart;
    RealTimeShare m_process { true };
    ThreadShares m_threads;
};

// Keeps the calling thread, and every thread started from it while this
// lives (the engine's streamers), on one core: the least busy of those open
// to the process over a fifth of a second. Rubber Band alone then runs on the
// same core as the engine it is compared with, so that both meet the same
// neighbours; free to move, each thread met its own, and the engine's
// streamers alone cost up to a third more in one run than in the next for the
// same work. The core is reported as the "core" counter.
class OneCore {
public:
    OneCore(benchmark::State& state, bool pin)
    {
        if (!pin || sched_getaffinity(0, sizeof(m_open), &m_open) != 0)
            return;
        const std::vector<double> before = busyTicks();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::vector<double> after = busyTicks();
        int chosen = -1;
        double least = 0.0;
        for (size_t cpu = 0; cpu < std::min(before.size(), after.size()); ++cpu) {
            const double busy = after[cpu] - before[cpu];
            if (CPU_ISSET(cpu, &m_open) && (chosen < 0 || busy < least)) {
                chosen = static_cast<int>(cpu);
                least = busy;
            }
        }
        if (chosen < 0)
            chosen = sched_getcpu();
        cpu_set_t one {};
        CPU_SET(chosen, &one);
        m_pinned = sched_setaffinity(0, sizeof(one), &one) == 0;
        if (m_pinned)
            state.counters["core"] = chosen;
    }
    ~OneCore()
    {
        if (m_pinned)
            sched_setaffinity(0, sizeof(m_open), &m_open);
    }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

private:
    // Each core's busy time so far, in clock ticks (from /proc/stat).
    static std::vector<double> busyTicks()
    {
        std::vector<double> busy;
        std::ifstream stat("/proc/stat");
        std::string line;
        while (std::getline(stat, line)) {
            if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9')
                continue;
            std::istringstream fields(line.substr(line.find(' ')));
            double user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
            fields >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
            const auto cpu = static_cast<size_t>(std::stoul(line.substr(3)));
            if (busy.size() <= cpu)
                busy.resize(cpu + 1, 0.0);
            busy[cpu] = user + nice + system + irq + softirq + steal;
        }
        return busy;
    }

    cpu_set_t m_open {};
    bool m_pinned = false;
};

// The key-lock cases run idle (range(0) = 0) and loaded (1): beside one
// busy process per core, as on a DJ's laptop running other programs. The
// cases measured beside Rubber Band run idle on one core (OneCore), loaded
// free across the cores.
constexpr int kLoadCases = 2;
double g_referenceSeconds[kLoadCases] = {}; // per buffer, of the engine with the bare key-locked decks

// One spinning child process per core while it lives (none when idle), and
// the machine's load average at the end as the "load" counter.
class BusyCores {
public:
    explicit BusyCores(const benchmark::State& state)
    {
        if (state.range(0) == 0)
            return;
        // The cores this process may run on (a run under taskset gets
        // spinners on those only).
        cpu_set_t open {};
        const int cores = sched_getaffinity(0, sizeof(open), &open) == 0
            ? std::max(1, CPU_COUNT(&open))
            : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        // Spawned shells, not forks: a forked copy of this process would
        // make each of its first writes to a page a copy-on-write fault.
        // Each spins only while this process lives, so a benchmark that is
        // stopped leaves none behind.
        char shell[] = "sh";
        char command[] = "-c";
        std::string loop = "while kill -0 " + std::to_string(getpid()) + " 2>/dev/null; do :; done";
        char* const argv[] = { shell, command, loop.data(), nullptr };
        for (int i = 0; i < cores; ++i) {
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

// Both decks' tracks through Rubber Band alone: the library with the
// options, rate and largest feed of the key-locked decks' stretcher, fed
// what it asks for on the 16-bit scale, nothing of the engine around it
// (the time-shifters, the second engine started at each kick, the level
// keeper, the buffers, the threads).
class RubberBandAlone {
public:
    RubberBandAlone()
    {
        for (uint32_t deck = 0; deck < 2; ++deck) {
            auto stream = std::make_unique<Stream>();
            const std::vector<int16_t> frames = trackFrames(deck);
            stream->left.resize(static_cast<size_t>(kTrackFrames));
            stream->right.resize(static_cast<size_t>(kTrackFrames));
            deinterleaveInt16ToFloat(
                frames.data(), static_cast<int>(kTrackFrames), stream->left.data(), stream->right.data());
            m_streams.push_back(std::move(stream));
        }
    }

    // Stretches buffers of 256 output frames of each track, one track's
    // after the other's (as each deck's streamer runs its own stretcher
    // for several blocks at a time: turns every buffer would make each
    // stretcher find the other's data in the caches).
    void Buffers(int64_t buffers)
    {
        for (auto& stream : m_streams) {
            for (int64_t i = 0; i < buffers; ++i)
                Buffer(*stream);
        }
    }

    // Stretches buffers of both tracks; answers the calling thread's CPU
    // seconds for them.
    double TimedBuffers(int64_t buffers)
    {
        const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        Buffers(buffers);
        return cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
    }

private:
    struct Stream {
        RubberBand::RubberBandStretcher stretcher { 44100, 2,
            static_cast<RubberBand::RubberBandStretcher::Options>(TimeStretcher::rubberBandOptions(kDjRate)),
            1.0 / kDjRate };
        std::vector<float> left, right;
        int64_t position = 0;
        Stream() { stretcher.setMaxProcessSize(TimeStretcher::maxProcessFrames()); }
    };

    // Stretches one buffer of 256 output frames of a track, fed what the
    // stretcher asks for.
    void Buffer(Stream& stream)
    {
        int64_t produced = 0;
        while (produced < 256) {
            if (stream.stretcher.available() <= 0) {
                const auto wanted = static_cast<int64_t>(stream.stretcher.getSamplesRequired());
                const int64_t n = std::min({ std::max<int64_t>(wanted, 1), kTrackFrames - stream.position,
                    static_cast<int64_t>(TimeStretcher::maxProcessFrames()) });
                if (n <= 0) {
                    stream.position = 0;
                    continue;
                }
                const float* inputs[2]
                    = { stream.left.data() + stream.position, stream.right.data() + stream.position };
                stream.stretcher.process(inputs, static_cast<size_t>(n), false);
                stream.position += n;
            }
            // What is there, as the stretcher's own retrieve takes (asked
            // for more, the library warns on every call).
            const int64_t ready = std::max(stream.stretcher.available(), 0);
            float* outputs[2] = { m_outLeft.data(), m_outRight.data() };
            produced += static_cast<int64_t>(
                stream.stretcher.retrieve(outputs, static_cast<size_t>(std::min<int64_t>(256 - produced, ready))));
        }
        benchmark::DoNotOptimize(m_outLeft.data());
    }
    std::vector<std::unique_ptr<Stream>> m_streams;
    std::vector<float> m_outLeft = std::vector<float>(4096), m_outRight = std::vector<float>(4096);
};

// One track through the key-lock stretcher and through Rubber Band alone
// (one engine with the stretcher's options, as above), by turns, a slice of
// 100 buffers of 256 output frames each, on the calling thread: what the
// stretcher adds to the library's own work (the kick restarts, their
// handovers, the level keeper, its rings), without the streamers around it.
class StretcherBesideRubberBand {
public:
    explicit StretcherBesideRubberBand(uint32_t deck)
    {
        const std::vector<int16_t> frames = trackFrames(deck);
        m_left.resize(static_cast<size_t>(kTrackFrames));
        m_right.resize(static_cast<size_t>(kTrackFrames));
        deinterleaveInt16ToFloat(frames.data(), static_cast<int>(kTrackFrames), m_left.data(), m_right.data());
        m_stretcher.setRate(kDjRate);
        m_engine.setMaxProcessSize(TimeStretcher::maxProcessFrames());
    }

    // Stretches a slice with each; adds each one's thread CPU seconds.
    void Slice(int64_t buffers, double& stretcherSeconds, double& rubberBandSeconds)
    {
        double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        for (int64_t i = 0; i < buffers; ++i)
            StretcherBuffer();
        const double middle = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        stretcherSeconds += middle - start;
        for (int64_t i = 0; i < buffers; ++i)
            EngineBuffer();
        rubberBandSeconds += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - middle;
    }

private:
    const float* Input(int64_t& position, int64_t n, const float* (&inputs)[2])
    {
        if (position + n > kTrackFrames)
            position = 0;
        inputs[0] = m_left.data() + position;
        inputs[1] = m_right.data() + position;
        position += n;
        return inputs[0];
    }
    void StretcherBuffer()
    {
        int64_t produced = 0;
        while (produced < 256) {
            if (m_stretcher.available() == 0) {
                const auto n = static_cast<int64_t>(std::max<size_t>(m_stretcher.framesRequired(), 1));
                const float* inputs[2] = {};
                Input(m_stretcherAt, n, inputs);
                m_stretcher.process(inputs, static_cast<size_t>(n));
            }
            float* outputs[2] = { m_outLeft.data(), m_outRight.data() };
            produced += static_cast<int64_t>(m_stretcher.retrieve(outputs, static_cast<size_t>(256 - produced)));
        }
        benchmark::DoNotOptimize(m_outLeft.data());
    }
    void EngineBuffer()
    {
        int64_t produced = 0;
        while (produced < 256) {
            if (m_engine.available() <= 0) {
                const auto n
                    = std::min<int64_t>(std::max<int64_t>(static_cast<int64_t>(m_engine.getSamplesRequired()), 1),
                        static_cast<int64_t>(TimeStretcher::maxProcessFrames()));
                const float* inputs[2] = {};
                Input(m_engineAt, n, inputs);
                m_engine.process(inputs, static_cast<size_t>(n), false);
            }
            const int64_t ready = std::max(m_engine.available(), 0);
            float* outputs[2] = { m_outLeft.data(), m_outRight.data() };
            produced += static_cast<int64_t>(
                m_engine.retrieve(outputs, static_cast<size_t>(std::min<int64_t>(256 - produced, ready))));
        }
        benchmark::DoNotOptimize(m_outLeft.data());
    }

    std::vector<float> m_left, m_right;
    TimeStretcher m_stretcher { 2, 44100 };
    RubberBand::RubberBandStretcher m_engine { 44100, 2,
        static_cast<RubberBand::RubberBandStretcher::Options>(TimeStretcher::rubberBandOptions(kDjRate)),
        1.0 / kDjRate };
    int64_t m_stretcherAt = 0;
    int64_t m_engineAt = 0;
    std::vector<float> m_outLeft = std::vector<float>(4096), m_outRight = std::vector<float>(4096);
};

// Runs a key-locked rig and Rubber Band alone by turns, a slice of
// kSliceBuffers buffers each, so that both meet the same load on a shared
// machine (a slow minute slows both alike); Rubber Band stretches while the
// engine is idle between buffers, and the pacing restarts after it. A slice
// is about what a deck streamer stretches at one wake (six stream blocks),
// so that the library alone runs its stretchers in turns of the same length
// as the engine does.
// Reports the engine's figures (EngineShare) and, against Rubber Band's own
// seconds in the same slices, "RubberBand%", "vsRubberBand" (the engine's
// CPU over the library's) and "beyondRB%" (the engine's cost beyond the
// library's own work, in % of one core).
double renderBesideRubberBand(benchmark::State& state, DjRig& rig)
{
    constexpr int64_t kSliceBuffers = 50;
    RubberBandAlone alone;
    alone.TimedBuffers(kSliceBuffers); // runs in its first hops, as the engine's priming did
    double rubberBandSeconds = 0.0;
    rig.RestartPacing();
    EngineShare share(rig);
    int64_t rendered = 0;
    for (auto _ : state) {
        rig.RenderPaced();
        if (++rendered % kSliceBuffers == 0) {
            rubberBandSeconds += alone.TimedBuffers(kSliceBuffers);
            rig.RestartPacing();
        }
    }
    const double perBuffer = share.Report(state);
    if (rendered >= kSliceBuffers) {
        const double rubberBand = rubberBandSeconds / static_cast<double>(rendered / kSliceBuffers * kSliceBuffers);
        state.counters["RubberBand%"] = rubberBand / EngineShare::kBufferSeconds * 100.0;
        state.counters["vsRubberBand"] = perBuffer / rubberBand;
        state.counters["beyondRB%"] = (perBuffer - rubberBand) / EngineShare::kBufferSeconds * 100.0;
    }
    state.counters["peak"] = rig.OutputPeak();
    return perBuffer;
}

} // namespace

// Rubber Band alone on both decks' tracks, flat out: the library's own share
// under the key-locked engine figures below (which also measure it beside
// themselves). One iteration = 100 buffers of 256 output frames of each
// track; "rt%" is per buffer.
static void BM_DjRubberBandAloneTwoTracks256(benchmark::State& state)
{
    RubberBandAlone alone;
    alone.Buffers(100);
    BusyCores busy(state);
    RealTimeShare share;
    for (auto _ : state)
        alone.Buffers(100);
    share.Report(state, 25600);
    BusyCores::ReportLoad(state);
}
BENCHMARK(BM_DjRubberBandAloneTwoTracks256)->Arg(0)->Arg(1)->Iterations(200);

// The key-lock stretcher alone beside Rubber Band alone on one deck's track
// (0 = A, kicks every beat; 1 = B, a chord and hats), by turns in slices of
// 100 buffers: "stretcher%" and "RubberBand%" (shares of one core),
// "vsRubberBand" and "beyondRB%". One iteration = one slice of each.
static void BM_DjStretcherBesideRubberBand256(benchmark::State& state)
{
    StretcherBesideRubberBand pair(static_cast<uint32_t>(state.range(0)));
    double stretcherSeconds = 0.0;
    double rubberBandSeconds = 0.0;
    pair.Slice(100, stretcherSeconds, rubberBandSeconds); // both past their first hops
    stretcherSeconds = rubberBandSeconds = 0.0;
    for (auto _ : state)
        pair.Slice(100, stretcherSeconds, rubberBandSeconds);
    const double audioSeconds = static_cast<double>(state.iterations()) * 100.0 * EngineShare::kBufferSeconds;
    state.counters["stretcher%"] = stretcherSeconds / audioSeconds * 100.0;
    state.counters["RubberBand%"] = rubberBandSeconds / audioSeconds * 100.0;
    state.counters["vsRubberBand"] = stretcherSeconds / rubberBandSeconds;
    state.counters["beyondRB%"] = (stretcherSeconds - rubberBandSeconds) / audioSeconds * 100.0;
    BusyCores::ReportLoad(state);
}
BENCHMARK(BM_DjStretcherBesideRubberBand256)->Arg(0)->Arg(1)->Iterations(40);

// The engine with no deck playing: its fixed cost (the audio thread's empty
// mix; the idle streamer and plot threads sleep until work is posted) under
// the figures below. Goal: "engine%" at most 0.5 % of a core.
static void BM_DjIdleEngine256(benchmark::State& state)
{
    DjRig rig(false, {});
    BusyCores busy(state);
    rig.RestartPacing();
    EngineShare share(rig);
    for (auto _ : state)
        rig.RenderPaced();
    share.Report(state);
    BusyCores::ReportLoad(state);
}
BENCHMARK(BM_DjIdleEngine256)->Arg(0)->Arg(1)->Iterations(1000)->UseRealTime();

// The pacing loop alone: the sleeps and wake-ups of the rendering thread
// that stand in for a sound card's clock in every engine case (in their
// "rt%", not in their "engine%").
static void BM_DjPacingAlone256(benchmark::State& state)
{
    BusyCores busy(state);
    BufferPacer pacer;
    RealTimeShare share(true);
    for (auto _ : state)
        pacer.Wait();
    share.Report(state, 256);
    BusyCores::ReportLoad(state);
}
BENCHMARK(BM_DjPacingAlone256)->Arg(0)->Arg(1)->Iterations(1000)->UseRealTime();

// Reference: two bare key-locked streams at rate 1.05, 256-frame buffers.
static void BM_DjReferenceTwoStretchedDecks256(benchmark::State& state)
{
    const OneCore core(state, state.range(0) == 0);
    DjRig rig(false, { 0, 1 });
    BusyCores busy(state);
    g_referenceSeconds[loadCase(state)] = renderBesideRubberBand(state, rig);
    BusyCores::ReportLoad(state);
}
BENCHMARK(BM_DjReferenceTwoStretchedDecks256)->Arg(0)->Arg(1)->Iterations(kDjIterations)->UseRealTime();

// One deck alone (0 = A, 1 = B) key-locked at 1.05 with five effects, on
// its own streamer: the per-deck share of the figure below.
static void BM_DjOneDeckFiveEffects256(benchmark::State& state)
{
    DjRig rig(true, { static_cast<uint32_t>(state.range(0)) });
    rig.RestartPacing();
    EngineShare share(rig);
    for (auto _ : state)
        rig.RenderPaced();
    share.Report(state);
    state.counters["peak"] = rig.OutputPeak();
}
BENCHMARK(BM_DjOneDeckFiveEffects256)->Arg(0)->Arg(1)->Iterations(1000)->UseRealTime();

// The engine as a DJ uses it: both decks key-locked at 1.05 with five
// effects each, idle and loaded. Budget: 8 % of one core ("engine%"); goal:
// the cost beyond Rubber Band's own work ("beyondRB%") at most 0.2 times
// the library's ("RubberBand%", measured beside it) plus 1 % of a core.
// "ratio" is against the bare key-locked decks above.
static void BM_DjTwoDecksFiveEffects256(benchmark::State& state)
{
    const OneCore core(state, state.range(0) == 0);
    DjRig rig(true, { 0, 1 });
    BusyCores busy(state);
    const double perBuffer = renderBesideRubberBand(state, rig);
    const int load = loadCase(state);
    if (g_referenceSeconds[load] > 0.0)
        state.counters["ratio"] = perBuffer / g_referenceSeconds[load];
    BusyCores::ReportLoad(state);
}
BENCHMARK(BM_DjTwoDecksFiveEffects256)->Arg(0)->Arg(1)->Iterations(kDjIterations)->UseRealTime();
