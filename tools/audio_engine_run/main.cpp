// Runs the audio engine on a chosen backend for a number of seconds and
// prints the final sample position.
//
//   turnova-audio-engine-run [--backend sdl|dummy|offline] [--seconds N]
//                            [--outputs 1|2|3|4] [--raw FILE] [--jack]
//                            [--latency-probe]
//
// sdl plays through the default output device, dummy through SDL's dummy
// driver (paced in real time, no sound card), offline renders as fast as it
// can; offline with --raw writes the device's output channels, interleaved,
// as raw 32-bit floats at 44100 Hz. --jack also sends the mix to a running
// JACK server. --latency-probe (with --jack, on sdl or dummy) plays an
// impulse every 0.5 s on deck A, listens to the sender's port with a second
// JACK client and prints the delay of every impulse after the first second,
// the worst and the hand-over's counters; it exits with 1 when an impulse was
// lost or one took longer than two 256-frame buffers and one JACK period.
// Start a server first, e.g. `jackd -d dummy -r 44100 -p 256`.
//
//   turnova-audio-engine-run --jack-look ROUNDS
//
// runs the inter-app output's look for a JACK server ROUNDS times, 10 ms
// apart, and prints the threads the process started meanwhile (none while
// no server runs) and whether a server was found.
//
//   turnova-audio-engine-run --stream IN.wav --out OUT.wav [--rate R]
//
// reads a 16-bit WAV file through the stream engine as a deck's sampler
// voice would (a timed read request, then 128-frame reads of both channels),
// at rate 1.0 or key-locked at rate R (length / R, pitch kept), and writes
// what it read as a 16-bit stereo WAV file. A block not yet loaded is asked
// for again after a millisecond, so the output holds every frame.
//
//   turnova-audio-engine-run --sampler IN.wav --out OUT.wav [--rate R]
//                            [--start FRAMES] [--record REC.wav [--ogg OUT.ogg]]
//
// loads IN.wav (16-bit, 44100 Hz) as a streamed sample of the sampler, plays
// one pre-rolled note on deck A at rate R (resampled: pitch follows the rate)
// starting FRAMES samples (default 4410) after the first rendered buffer, on
// the offline driver, and writes the engine's output as a 16-bit stereo WAV
// file: the file's first frame lands at frame FRAMES of OUT.wav. --record
// also records the master with the mix recorder into REC.wav, and --ogg then
// exports that recording as Ogg Vorbis.
//
//   turnova-audio-engine-run --deck IN.wav --out OUT.wav [--bpm B --first-beat SAMPLES]
//                            [--master-bpm M] [--from SECONDS] [--seconds N]
//                            [--sync] [--keylock] [--gain DB]
//
// loads IN.wav (or any format the decoder reads) onto a deck player at the
// gain and fader a deck starts with, the track at DB (default 0) relative to
// the file's own level (analysed at B BPM with its first downbeat at SAMPLES
// when --bpm is given), presses play on the first master beat
// after 0.1 s against a master clock of M BPM (default 120) from the given
// position, synced or not, key lock on or off, runs the deck's per-frame
// service every 16 ms of rendered audio on the offline driver and writes the
// output (N seconds, default until the track ends) as a 16-bit stereo WAV
// file. The start tick and engine sample are printed, so the clicks of a
// click track can be checked against the master's beats with outside tools.
//
//   turnova-audio-engine-run --effect TYPE --out OUT.wav [--p1 X] [--p2 Y]
//                            [--p3 Z] [--bpm B] [--on SECONDS] [--off SECONDS]
//                            [--seconds N] [--signal sine|noise|clicks|burst]
//                            [--freq HZ] [--level L]
//
// renders a generated test signal (a sine of HZ, default 440; white noise;
// a click every second; or one second of noise then silence, for tails) at
// level L (default 0.5 of full scale) through effect type TYPE (a name,
// two-letter code or number of a type that makes an effect, as --help lists
// them) in
// deck A on the offline driver for N seconds (default 4), and writes the
// engine's output as a 16-bit stereo WAV file. The engine's beat grid is set
// to B BPM (default 120) before the effect is created; the effect is
// switched on with p1..p3 (default 0.5) ON seconds in (default 0.5) and off
// OFF seconds in (default: never).

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DeckRun.h"
#include "JackLookRun.h"
#include "RenderToWave.h"
#include "core/audio/engine/AudioEngine.h"
#include "core/audio/recording/MixRecorder.h"
#include "core/audio/sampler/SampleData.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/audio/sampler/SynthInstrument.h"
#include "core/audio/stream/StreamEngineMgr.h"
#include "core/audio/stream/WaveFile.h"
#include "core/dsp/DspPrimitives.h"
#include "core/effects/EffectFactory.h"
#include "core/effects/EffectNameTables.h"
#include "core/effects/EffectSlot.h"
#include "core/effects/EfxBase.h"
#include "platform/audio/OfflineAudioDriver.h"
#include "platform/audio/SdlAudioDriver.h"
#include "platform/interapp/JackInterAppSession.h"
#include "platform/interapp/JackLatencyProbe.h"
#include "tools/command_line/OptionErrors.h"
#include "tools/command_line/VersionOption.h"
#include "vekit/base/ConsoleDestination.h"
#include "vekit/base/Logger.h"

namespace {

std::string effectTypeNames();

// The options that take a value: one of them given last lacks it, any
// other word is an unknown option.
const std::set<std::string> kValueOptions = { "--backend", "--seconds", "--outputs", "--raw", "--stream", "--out",
    "--rate", "--sampler", "--start", "--record", "--ogg", "--deck", "--bpm", "--first-beat", "--master-bpm", "--from",
    "--gain", "--effect", "--p1", "--p2", "--p3", "--on", "--off", "--signal", "--freq", "--level", "--jack-look" };

void printUsage(const char* program)
{
    std::printf(
        "usage: %s [--backend sdl|dummy|offline] [--seconds N] [--outputs 1-4] [--raw FILE] [--jack] "
        "[--latency-probe]\n"
        "       %s --jack-look ROUNDS\n"
        "       %s --stream IN.wav --out OUT.wav [--rate R]\n"
        "       %s --sampler IN.wav --out OUT.wav [--rate R] [--start FRAMES] [--record REC.wav [--ogg OUT.ogg]]\n"
        "       %s --deck IN.wav --out OUT.wav [--bpm B --first-beat SAMPLES] [--master-bpm M] [--from SECONDS]\n"
        "          [--seconds N] [--sync] [--keylock] [--gain DB]\n"
        "       %s --effect TYPE --out OUT.wav [--p1 X] [--p2 Y] [--p3 Z] [--bpm B] [--on SECONDS] [--off SECONDS]\n"
        "          [--seconds N] [--signal sine|noise|clicks|burst] [--freq HZ] [--level L]\n"
        "  effect types (--effect, by name, code or number): %s\n",
        program, program, program, program, program, program, effectTypeNames().c_str());
}

// The effect types --effect takes, by name and two-letter code: the
// catalogue's rows of types that make an effect, then the effect list's rows
// of types the catalogue does not name with one (its Flanger and Delay are
// other types, which make none; the screens' are these).
struct EffectName {
    std::string name;
    std::string code;
    int type = 0;
};

std::vector<EffectName> effectNames()
{
    std::vector<EffectName> names;
    auto add = [&names](const zo::kesk::EffectNameRow* rows, int count) {
        for (int i = 0; i < count; ++i) {
            const bool listed = std::any_of(names.begin(), names.end(),
                [&](const EffectName& n) { return n.type == rows[i].type || n.code == rows[i].code.toStdString(); });
            if (!zo::kesk::isEffectlessType(rows[i].type) && !listed)
                names.push_back({ rows[i].name.toStdString(), rows[i].code.toStdString(), rows[i].type });
        }
    };
    add(zo::kesk::effectCatalogue(), zo::kesk::kEffectCatalogueCount);
    add(zo::kesk::effectList(), zo::kesk::kEffectListCount);
    return names;
}

// The types that make an effect but have no name in either table.
std::vector<int> unnamedEffectTypes()
{
    const std::vector<EffectName> names = effectNames();
    std::vector<int> types;
    for (int type = zo::kesk::kFirstEffectType; type <= zo::kesk::kLastEffectType; ++type) {
        const bool named
            = std::any_of(names.begin(), names.end(), [type](const EffectName& n) { return n.type == type; });
        if (!zo::kesk::isEffectlessType(type) && !named)
            types.push_back(type);
    }
    return types;
}

// An effect type by its name or two-letter code (any case, "-" or "_" for
// spaces) as effectNames gives them, or its number; false for a type that
// makes no effect.
bool parseEffectType(const std::string& text, int& type)
{
    auto plain = [](std::string name) {
        for (char& c : name) {
            c = (c == '-' || c == '_') ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return name;
    };
    const std::string wanted = plain(text);
    for (const EffectName& row : effectNames()) {
        if (plain(row.name) == wanted || plain(row.code) == wanted) {
            type = row.type;
            return true;
        }
    }
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || number < zo::kesk::kFirstEffectType || number > zo::kesk::kLastEffectType
        || zo::kesk::isEffectlessType(static_cast<int>(number)))
        return false;
    type = static_cast<int>(number);
    return true;
}

// "name (CODE) number, ...; by number only: ...", for the usage text.
std::string effectTypeNames()
{
    std::string names;
    for (const EffectName& row : effectNames())
        names += (names.empty() ? "" : ", ") + row.name + " (" + row.code + ") " + std::to_string(row.type);
    std::string unnamed;
    for (const int type : unnamedEffectTypes())
        unnamed += (unnamed.empty() ? "" : ", ") + std::to_string(type);
    return unnamed.empty() ? names : names + "; by number only: " + unnamed;
}

// Reads in through deck streamer A and writes what a voice would hear to out.
int streamFile(const std::string& in, const std::string& out, float rate)
{
    zo::kesk::WaveFile header;
    if (!header.Open(zo::vekit::String(in))) {
        std::fprintf(stderr, "cannot read %s as a 16- or 24-bit PCM WAV file\n", in.c_str());
        return 1;
    }
    // What the file holds, not what its header claims: a header may claim
    // hours the file does not have.
    const auto frames = static_cast<int64_t>(static_cast<double>(header.FramesInFile()) / rate);
    zo::kesk::StreamEngineMgr streams;
    streams.Start();
    constexpr uint32_t kWave = 0;
    constexpr int kDeck = 0;
    streams.OpenDeckWave(zo::vekit::String(in), kWave, false);
    zo::kesk::StreamReadRequest request;
    request.wave = kWave;
    request.rate = rate;
    request.kind = zo::kesk::StreamReadRequest::kTimed;
    streams.RequestRead(kDeck, request);

    zo::kesk::WaveFile output;
    if (!output.Create(zo::vekit::String(out), 2, false)) {
        std::fprintf(stderr, "cannot write %s\n", out.c_str());
        return 1;
    }
    constexpr int kPiece = 128;
    int32_t left[kPiece], right[kPiece];
    int16_t interleaved[kPiece * 2];
    for (int64_t position = 0; position < frames; position += kPiece) {
        const int n = static_cast<int>(std::min<int64_t>(kPiece, frames - position));
        for (int tries = 0; !streams.ReadSamples(kWave, position, n, false, kDeck, left, false, rate)
             || !streams.ReadSamples(kWave, position, n, true, kDeck, right, false, rate);
             ++tries) {
            if (tries == 10000) {
                std::fprintf(stderr, "no audio at frame %lld\n", static_cast<long long>(position));
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        zo::kesk::fixedStereoToInt16(left, right, n, interleaved);
        output.WriteFrames(interleaved, n);
    }
    streams.Stop();
    std::printf("wrote %lld frames\n", static_cast<long long>(frames));
    return 0;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Starts the engine on the offline driver; null (with the reason printed)
// when it cannot start.
zo::platform::audio::OfflineAudioDevice* startOffline(zo::kesk::AudioEngine& engine)
{
    engine.setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory({}));
    try {
        engine.Initialize();
        engine.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return nullptr;
    }
    return static_cast<zo::platform::audio::OfflineAudioDriver*>(engine.driver(0))->device();
}

// Plays in as one sampler note on the offline driver into out; optionally
// records the master into record and exports it to ogg.
int playSample(const std::string& in, const std::string& out, float rate, int64_t startFrames,
    const std::string& record, const std::string& ogg)
{
    using namespace zo::kesk;
    AudioEngine engine;
    auto* device = startOffline(engine);
    if (!device)
        return 1;
    SynthEngine& sampler = engine.Sampler();
    // Deck A's send starts silent: open it and let it glide before the note.
    engine.SetTrackVolume(0, true, 1.0f, 1.0f);
    device->render(4);

    SampleLoadRequest load;
    load.path = zo::vekit::String(in);
    load.streamed = true;
    if (!sampler.LoadSample(load) || !sampler.GetSample(load.outSlot)->IsStreamed()) {
        std::fprintf(stderr, "cannot stream %s (a 16-bit PCM WAV file is needed)\n", in.c_str());
        engine.Shutdown();
        return 1;
    }
    auto instrument = std::make_unique<SynthInstrument>();
    instrument->AddPatch(std::make_unique<SynthPatch>());
    SynthZone zone;
    zone.loop = false; // the note plays the file once
    instrument->AddZone(zone, static_cast<int32_t>(load.outSlot));
    uint32_t slot = 0;
    sampler.FindFreeInstrumentSlot(slot);
    sampler.AddInstrument(slot, std::move(instrument));

    if (!record.empty()) {
        uint32_t recordingSlot = 0;
        if (!sampler.StartRecordingSample(
                0, AssetResID(1, kResTypeRecording), zo::vekit::String(record), 2, recordingSlot)
            || !waitUntil([&] { return std::ifstream(record).good(); }, std::chrono::seconds(5))) {
            std::fprintf(stderr, "cannot record into %s\n", record.c_str());
            engine.Shutdown();
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        engine.recordOutput = true;
        // One buffer through the output tap, as the running application has
        // had: the recorder then starts at the position given, not two input
        // buffers later, so the recording is sample-aligned with the output.
        device->render(1);
    }

    const int64_t base = engine.samplePosition.load();
    if (!record.empty())
        sampler.BeginRecording(base);
    NoteEvent note;
    note.instrument = slot;
    note.start = base + startFrames;
    note.resampled = true;
    note.rate = rate;
    note.preRoll = true;
    note.prefetch = true;
    sampler.NoteOn(note);

    WaveFile output;
    if (!output.Create(zo::vekit::String(out), 2, false)) {
        std::fprintf(stderr, "cannot write %s\n", out.c_str());
        engine.Shutdown();
        return 1;
    }
    // The note's length in output frames plus a tenth of a second.
    const int64_t total = startFrames + static_cast<int64_t>(static_cast<double>(load.outFrames) / rate) + 4410;
    std::vector<int16_t> interleaved;
    for (int64_t done = 0; done < total;) {
        const int n = renderToWave(*device, total - done, interleaved, output);
        if (n < 0) {
            std::fprintf(stderr, "the stream did not arrive in time at frame %lld\n", static_cast<long long>(done));
            engine.Shutdown();
            return 1;
        }
        done += n;
    }
    std::printf(
        "wrote %lld frames, note at frame %lld\n", static_cast<long long>(total), static_cast<long long>(startFrames));

    int result = 0;
    if (!record.empty()) {
        sampler.StopRecording();
        device->render(1);
        AssetResID finished;
        const int64_t written = sampler.GetRecorder()->GetWritten();
        int64_t length = 0;
        // One bar of the recording's own length: written as recorded.
        sampler.FinishRecording(std::max<int64_t>(written, 1), length);
        const bool final = waitUntil(
            [&] {
                WaveFile file;
                return file.Open(zo::vekit::String(record)) && file.Frames() == length;
            },
            std::chrono::seconds(10));
        std::printf("recorded %lld frames into %s%s\n", static_cast<long long>(length), record.c_str(),
            sampler.PollRecordingFinished(finished) && final ? "" : " (not finalised)");
        if (!final)
            result = 1;
        if (final && !ogg.empty()) {
            sampler.StartMixExport(zo::vekit::String(record), zo::vekit::String(ogg));
            const bool ended = waitUntil([&] { return !sampler.IsMixExportRunning(); }, std::chrono::seconds(120));
            if (ended && !sampler.HasMixExportFailed()) {
                std::printf("exported %s\n", ogg.c_str());
            } else {
                std::fprintf(stderr, "the export to %s failed: %s\n", ogg.c_str(),
                    ended ? std::strerror(sampler.GetMixExportError()) : "it did not end within 120 s");
                result = 1;
            }
        }
    }
    engine.Shutdown();
    return result;
}

// The test signal of the effect mode, written into the deck's track by an
// effect in its first slot, so that it passes the following slots as a
// deck's audio would.
class TestSignalSource : public zo::kesk::EfxBase {
public:
    enum Kind { kSine, kNoise, kClicks, kBurst };

    TestSignalSource(Kind kind, double frequency, double level)
        : m_kind(kind)
        , m_frequency(frequency)
        , m_level(level)
    {
    }
    bool HasTail() const override { return true; }
    void SetParameters(float, float, float) override { }
    // Audio thread: no allocation, no lock.
    void Process(int64_t, int32_t* left, int32_t* right, int64_t frames) override
    {
        for (int64_t i = 0; i < frames; ++i, ++m_frame) {
            double v = 0.0;
            switch (m_kind) {
            case kSine:
                v = std::sin(2.0 * M_PI * m_frequency * static_cast<double>(m_frame) / 44100.0);
                break;
            case kNoise:
            case kBurst:
                m_seed = m_seed * 1664525u + 1013904223u;
                v = m_kind == kBurst && m_frame >= 44100 ? 0.0 : static_cast<double>(m_seed >> 8) / 8388608.0 - 1.0;
                break;
            case kClicks:
                v = m_frame % 44100 == 0 ? 1.0 : 0.0;
                break;
            }
            left[i] = right[i] = static_cast<int32_t>(std::lround(v * m_level * 32767.0)) * 512;
        }
    }

private:
    Kind m_kind;
    double m_frequency;
    double m_level;
    int64_t m_frame = 0;
    uint32_t m_seed = 1;
};

struct EffectRun {
    int32_t type = 0;
    float p[3] = { 0.5f, 0.5f, 0.5f };
    double bpm = 120.0;
    double onSeconds = 0.5;
    double offSeconds = -1.0;
    double seconds = 4.0;
    TestSignalSource::Kind signal = TestSignalSource::kSine;
    double frequency = 440.0;
    double level = 0.5;
};

// Renders the test signal through one effect in deck A into out.
int renderEffect(const EffectRun& run, const std::string& out)
{
    using namespace zo::kesk;
    AudioEngine engine;
    auto* device = startOffline(engine);
    if (!device)
        return 1;
    engine.SetTrackVolume(0, true, 1.0f, 1.0f);
    engine.SetBeatGrid(0, std::floor(240.0 / run.bpm * 44100.0));
    EffectSlot source;
    source.SetSlotIndex(0);
    engine.InsertEffect(0, source, new TestSignalSource(run.signal, run.frequency, run.level));
    EffectSlot slot;
    slot.SetType(run.type);
    slot.SetSlotIndex(1);
    engine.CreateEffect(0, slot);
    device->render(1);
    std::vector<int> ids;
    engine.GetEffectIds(0, ids);
    if (ids.size() < 2 || ids[1] != slot.GetId()) {
        std::fprintf(stderr, "effect type %d has no effect class\n", run.type);
        engine.Shutdown();
        return 1;
    }
    WaveFile output;
    if (!output.Create(zo::vekit::String(out), 2, false)) {
        std::fprintf(stderr, "cannot write %s\n", out.c_str());
        engine.Shutdown();
        return 1;
    }
    const int64_t total = std::llround(run.seconds * 44100.0);
    const int64_t on = std::llround(run.onSeconds * 44100.0);
    const int64_t off = run.offSeconds < 0.0 ? -1 : std::llround(run.offSeconds * 44100.0);
    bool switchedOn = false;
    bool switchedOff = false;
    std::vector<int16_t> interleaved;
    for (int64_t done = 0; done < total;) {
        if (!switchedOn && done >= on) {
            slot.Set(true, false, run.p[0], run.p[1], run.p[2]);
            engine.SetEffectParameters(0, slot);
            switchedOn = true;
        }
        if (switchedOn && !switchedOff && off >= 0 && done >= off) {
            slot.Set(false, false, run.p[0], run.p[1], run.p[2]);
            engine.SetEffectParameters(0, slot);
            switchedOff = true;
        }
        const int n = renderToWave(*device, total - done, interleaved, output);
        if (n < 0) {
            std::fprintf(stderr, "the device stopped rendering at frame %lld\n", static_cast<long long>(done));
            engine.Shutdown();
            return 1;
        }
        done += n;
    }
    std::printf("wrote %lld frames through effect type %d\n", static_cast<long long>(total), run.type);
    engine.Shutdown();
    return 0;
}

bool parseSignal(const std::string& name, TestSignalSource::Kind& kind)
{
    const std::pair<const char*, TestSignalSource::Kind> names[]
        = { { "sine", TestSignalSource::kSine }, { "noise", TestSignalSource::kNoise },
              { "clicks", TestSignalSource::kClicks }, { "burst", TestSignalSource::kBurst } };
    for (const auto& [text, value] : names) {
        if (name == text) {
            kind = value;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (command_line::answeredVersion(argc, argv))
        return 0;
    std::string backend = "sdl";
    double seconds = 1.0;
    int outputs = 2;
    std::string rawPath;
    bool jack = false;
    // Given: the rounds of --jack-look.
    int jackLookRounds = -1;
    std::string streamIn, streamOut;
    float rate = 1.0f;
    bool latencyProbe = false;
    std::string samplerIn, recordPath, oggPath;
    int64_t startFrames = 4410;
    DeckRunOptions deck;
    EffectRun effectRun;
    bool effectMode = false;
    bool signalKnown = true;
    bool effectKnown = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (kValueOptions.count(arg) != 0 && i + 1 == argc)
            return command_line::missingValue(argv[0], arg);
        if (arg == "--backend")
            backend = argv[++i];
        else if (arg == "--seconds") {
            seconds = effectRun.seconds = std::atof(argv[++i]);
            deck.seconds = seconds;
        } else if (arg == "--outputs")
            outputs = std::atoi(argv[++i]);
        else if (arg == "--raw")
            rawPath = argv[++i];
        else if (arg == "--stream")
            streamIn = argv[++i];
        else if (arg == "--out")
            streamOut = argv[++i];
        else if (arg == "--rate")
            rate = static_cast<float>(std::atof(argv[++i]));
        else if (arg == "--sampler")
            samplerIn = argv[++i];
        else if (arg == "--start")
            startFrames = std::atoll(argv[++i]);
        else if (arg == "--record")
            recordPath = argv[++i];
        else if (arg == "--ogg")
            oggPath = argv[++i];
        else if (arg == "--deck")
            deck.in = argv[++i];
        else if (arg == "--bpm") {
            effectRun.bpm = std::atof(argv[++i]);
            deck.trackBpm = static_cast<float>(effectRun.bpm);
        } else if (arg == "--first-beat")
            deck.firstBeat = std::atoll(argv[++i]);
        else if (arg == "--master-bpm")
            deck.masterBpm = static_cast<float>(std::atof(argv[++i]));
        else if (arg == "--from")
            deck.fromSeconds = std::atof(argv[++i]);
        else if (arg == "--sync")
            deck.sync = true;
        else if (arg == "--keylock")
            deck.keylock = true;
        else if (arg == "--gain")
            deck.gainDb = static_cast<float>(std::atof(argv[++i]));
        else if (arg == "--effect") {
            effectMode = true;
            effectKnown = parseEffectType(argv[++i], effectRun.type);
        } else if ((arg == "--p1" || arg == "--p2" || arg == "--p3"))
            effectRun.p[arg[3] - '1'] = static_cast<float>(std::atof(argv[++i]));
        else if (arg == "--on")
            effectRun.onSeconds = std::atof(argv[++i]);
        else if (arg == "--off")
            effectRun.offSeconds = std::atof(argv[++i]);
        else if (arg == "--signal")
            signalKnown = parseSignal(argv[++i], effectRun.signal);
        else if (arg == "--freq")
            effectRun.frequency = std::atof(argv[++i]);
        else if (arg == "--level")
            effectRun.level = std::atof(argv[++i]);
        else if (arg == "--jack")
            jack = true;
        else if (arg == "--jack-look")
            jackLookRounds = std::atoi(argv[++i]);
        else if (arg == "--latency-probe")
            latencyProbe = true;
        else if (arg == "--help") {
            printUsage(argv[0]);
            command_line::printStandardOptions();
            return 0;
        } else
            return command_line::unknownOption(argv[0], arg);
    }
    if (jackLookRounds != -1) {
        if (jackLookRounds < 1)
            return command_line::optionError(argv[0], "--jack-look needs a number of rounds from 1");
        zo::logger::Logger::instance().addDestination(std::make_unique<zo::logger::ConsoleDestination>());
        zo::logger::Logger::instance().start();
        const int result = runJackLook(jackLookRounds);
        zo::logger::Logger::instance().stop();
        return result;
    }
    if (effectMode) {
        if (!effectKnown) {
            return command_line::optionError(argv[0], "--effect: not an effect type; one of: " + effectTypeNames());
        }
        if (streamOut.empty() || !signalKnown || !(effectRun.bpm >= 20.0 && effectRun.bpm <= 999.0)
            || !(effectRun.seconds > 0.0 && effectRun.seconds <= 3600.0) || !(effectRun.onSeconds >= 0.0)
            || !(effectRun.frequency > 0.0 && effectRun.frequency < 22050.0)
            || !(effectRun.level >= 0.0 && effectRun.level <= 1.0))
            return command_line::optionError(argv[0],
                "--effect needs --out, a known --signal, --bpm 20-999, --seconds up to 3600, --on from 0, --freq "
                "below 22050 and --level 0-1");
        zo::logger::Logger::instance().addDestination(std::make_unique<zo::logger::ConsoleDestination>());
        zo::logger::Logger::instance().start();
        const int result = renderEffect(effectRun, streamOut);
        zo::logger::Logger::instance().stop();
        return result;
    }
    if (!deck.in.empty()) {
        deck.out = streamOut;
        if (deck.out.empty() || !(deck.masterBpm >= 20.0f && deck.masterBpm <= 300.0f) || !(deck.trackBpm >= 0.0f)
            || !(deck.fromSeconds >= 0.0) || !(deck.seconds >= 0.0) || !(deck.gainDb >= -60.0f && deck.gainDb <= 12.0f))
            return command_line::optionError(argv[0],
                "--deck needs --out, --master-bpm 20-300, --bpm, --from and --seconds from 0 and --gain -60-12");
        zo::logger::Logger::instance().addDestination(std::make_unique<zo::logger::ConsoleDestination>());
        zo::logger::Logger::instance().start();
        const int result = runDeck(deck);
        zo::logger::Logger::instance().stop();
        return result;
    }
    if (!samplerIn.empty()) {
        if (streamOut.empty() || !(rate >= 0.25f && rate <= 4.0f) || startFrames < 256
            || (!oggPath.empty() && recordPath.empty()))
            return command_line::optionError(
                argv[0], "--sampler needs --out, --rate 0.25-4, --start from 256 and --record for --ogg");
        zo::logger::Logger::instance().addDestination(std::make_unique<zo::logger::ConsoleDestination>());
        zo::logger::Logger::instance().start();
        const int result = playSample(samplerIn, streamOut, rate, startFrames, recordPath, oggPath);
        zo::logger::Logger::instance().stop();
        return result;
    }
    if (!streamIn.empty() || !streamOut.empty()) {
        if (streamIn.empty() || streamOut.empty() || !(rate >= 0.25f && rate <= 4.0f))
            return command_line::optionError(argv[0], "--stream and --out go together, with --rate 0.25-4");
        zo::logger::Logger::instance().addDestination(std::make_unique<zo::logger::ConsoleDestination>());
        zo::logger::Logger::instance().start();
        const int result = streamFile(streamIn, streamOut, rate);
        zo::logger::Logger::instance().stop();
        return result;
    }
    if ((backend != "sdl" && backend != "dummy" && backend != "offline") || !(seconds >= 0.0) || outputs < 1
        || outputs > 4 || (latencyProbe && (!jack || backend == "offline")))
        return command_line::optionError(argv[0],
            "--backend takes sdl, dummy or offline, --outputs 1-4, --seconds from 0; --latency-probe needs --jack "
            "and a live backend");

    zo::logger::Logger::instance().addDestination(std::make_unique<zo::logger::ConsoleDestination>());
    zo::logger::Logger::instance().start();

    if (jack)
        zo::kesk::AudiobusManager::SetSessionFactory(zo::platform::interapp::JackInterAppSession::factory());
    zo::kesk::AudioEngine engine;
    if (backend == "offline") {
        zo::platform::audio::OfflineDeviceConfig config;
        config.outputChannels = outputs;
        engine.setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory(config));
    } else {
        if (backend == "dummy")
            setenv("SDL_AUDIODRIVER", "dummy", 1);
        engine.setDriverFactory(zo::platform::audio::SdlAudioDriver::factory());
    }

    std::unique_ptr<zo::platform::interapp::JackLatencyProbe> probe;
    if (latencyProbe) {
        probe = zo::platform::interapp::JackLatencyProbe::connect("Turnova DJ:Mix Output L");
        if (!probe) {
            std::fprintf(stderr, "no JACK server or no sender port\n");
            return 1;
        }
        engine.SetTrackVolume(0, true, 1.0f, 1.0f);
        zo::kesk::EffectSlot slot;
        slot.SetSlotIndex(0);
        engine.InsertEffect(0, slot, probe->makeImpulseSource(22050));
    }

    try {
        engine.Initialize();
        engine.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    if (backend == "offline") {
        auto* driver = static_cast<zo::platform::audio::OfflineAudioDriver*>(engine.driver(0));
        zo::platform::audio::OfflineAudioDevice* device = driver->device();
        FILE* raw = rawPath.empty() ? nullptr : std::fopen(rawPath.c_str(), "wb");
        if (!rawPath.empty() && !raw) {
            std::fprintf(stderr, "cannot write %s\n", rawPath.c_str());
            return 1;
        }
        const int frames = device->config().bufferFrames;
        const int64_t total = static_cast<int64_t>(std::llround(seconds * 44100.0));
        std::vector<float> interleaved(static_cast<size_t>(frames) * outputs);
        for (int64_t done = 0; done < total; done += frames) {
            const int n = static_cast<int>(std::min<int64_t>(frames, total - done));
            device->renderFrames(n);
            if (raw) {
                for (int i = 0; i < n; ++i)
                    for (int c = 0; c < outputs; ++c)
                        interleaved[static_cast<size_t>(i) * outputs + c] = device->outputBlock().channel(c)[i];
                std::fwrite(interleaved.data(), sizeof(float), static_cast<size_t>(n) * outputs, raw);
            }
        }
        if (raw)
            std::fclose(raw);
    } else {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }

    std::printf("sample position: %lld\n", static_cast<long long>(engine.samplePosition.load()));
    int status = 0;
    if (probe) {
        engine.PauseDevice();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto report = probe->report(1.0);
        const auto* session
            = static_cast<zo::platform::interapp::JackInterAppSession*>(engine.GetAudiobusManager().Session());
        const double bound = 2 * 256 + 256;
        std::printf("impulses: %d rendered, %d arrived, %d lost\n", report.emitted, report.received, report.lost);
        std::printf("delay (frames at 44100 Hz): mean %.1f, worst %.1f, bound %.0f\n", report.meanDelayFrames,
            report.worstDelayFrames, bound);
        std::printf("late (over 1.5 buffers): %d engine buffers, %d JACK cycles\n", report.lateEngineBuffers,
            report.lateJackCycles);
        if (session)
            std::printf("hand-over: %llu frames dropped, %llu frames of silence, %llu buffers lost\n",
                static_cast<unsigned long long>(session->handOver().framesDropped()),
                static_cast<unsigned long long>(session->handOver().silenceFramesInserted()),
                static_cast<unsigned long long>(session->handOver().buffersLost()));
        status = report.lost == 0 && report.emitted > 0 && report.worstDelayFrames <= bound ? 0 : 1;
    }
    engine.Shutdown();
    zo::logger::Logger::instance().stop();
    return status;
}
