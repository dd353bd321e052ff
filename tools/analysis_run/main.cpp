// Runs the analysis signal chain of the background track analysis over a
// track and prints what it finds: the transient list, the loudness figure and
// the key path's semitone frames.
//
//   turnova-analysis-run [--channels 1|2] [--block FRAMES] FILE|-
//
// FILE holds raw 32-bit little-endian floats at 44100 Hz, interleaved when
// stereo (for example `sox track.wav -t f32 -r 44100 -c 2 - | turnova-analysis-run -`).
// An audio file (a WAV, MP3, Ogg... header) or bytes that are no audio as
// floats (more than 1 % of the values not finite or beyond 16) are refused
// with a line pointing to --track.
// The track is mixed to mono, fed to the half-band decimator in calls of
// FRAMES frames (default 4096; odd sizes give the same results), and the
// 22050 Hz stream goes to the analysis core and to the key detector's
// semitone frames (5513 samples every 2756).
//
// Output, one item per line: "transient <seconds> <strength> <lowRise>" for
// every onset, then "loudness <dB>", "replay_gain <dB>", "decimated <samples>",
// "semitone_frames <count> finite <count>" and "non_finite_input <count>".
//
//   turnova-analysis-run --track FILE [--range MIN MAX] [--no-key] [--archives PREFIX]
//
// decodes an audio file and prints its tempo, first downbeat, key, replay
// gain and timbre summary (see TrackMode.cpp).
//
//   turnova-analysis-run --generate DIR [--quick] [--drums-only]
//   turnova-analysis-run --generate DIR --probe SEED [--count N] [--kind dance|bar1] [--drums-only]
//   turnova-analysis-run --evaluate DIR [--range MIN MAX]
//
// write the generated evaluation set, or arrangements drawn at random from a
// seed, and score the analysis on them (see EvaluationSet.cpp).

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EvaluationSet.h"
#include "TrackMode.h"
#include "core/analysis/AnalyzerCore.h"
#include "core/analysis/CepstralLifter.h"
#include "core/analysis/HalfbandDecimator.h"
#include "core/analysis/PitchAnalyzer.h"
#include "tools/command_line/OptionErrors.h"
#include "tools/command_line/VersionOption.h"

namespace {

constexpr int kKeyFrame = 5513; // 0.25 s at 22050 Hz
constexpr int kKeyHop = 2756;

int usage(const char* program)
{
    std::fprintf(stdout,
        "usage: %s [--channels 1|2] [--block FRAMES] FILE|-\n"
        "         FILE: raw 32-bit float samples at 44100 Hz (sox track.wav -t f32 -r 44100 -c 2 -);\n"
        "         an audio file is refused here: analyse it with --track FILE\n"
        "       %s --track FILE [--range MIN MAX] [--no-key] [--archives PREFIX]\n"
        "       %s --generate DIR [--quick] [--drums-only] | --evaluate DIR [--range MIN MAX]\n"
        "       %s --generate DIR --probe SEED [--count N] [--kind dance|bar1] [--drums-only]\n",
        program, program, program, program);
    return 2;
}

bool readAll(const std::string& path, std::vector<char>& bytes, std::vector<float>& samples)
{
    FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!file) {
        std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    const bool failed = std::ferror(file);
    if (file != stdin)
        std::fclose(file);
    if (failed) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    samples.resize(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return true;
}

// The kind of audio file bytes begin with ("WAV", "MP3"...), empty for
// none known: such a file is decoded by --track, never read as samples.
std::string audioFileKind(const std::vector<char>& bytes)
{
    const std::string head(bytes.data(), std::min<size_t>(bytes.size(), 12));
    if (head.rfind("RIFF", 0) == 0 || head.rfind("RIFX", 0) == 0 || head.rfind("RF64", 0) == 0)
        return "WAV";
    if (head.rfind("ID3", 0) == 0)
        return "MP3";
    if (head.rfind("OggS", 0) == 0)
        return "Ogg";
    if (head.rfind("fLaC", 0) == 0)
        return "FLAC";
    if (head.rfind("FORM", 0) == 0)
        return "AIFF";
    if (head.size() >= 8 && head.compare(4, 4, "ftyp") == 0)
        return "MP4";
    return std::string();
}

// Raw samples at full scale stay within a few units of it: more than one
// value in a hundred that is not finite or lies beyond this is no audio
// (text, a picture, a compressed file read as floats).
constexpr float kLargestRawSample = 16.0f;

// True when input reads as raw float samples; otherwise one line says why.
bool readsAsRawSamples(const std::string& path, const std::vector<char>& bytes, const std::vector<float>& input)
{
    const std::string kind = audioFileKind(bytes);
    if (!kind.empty()) {
        std::fprintf(stderr, "turnova-analysis-run: %s is a%s %s file, not raw samples: analyse it with --track %s\n",
            path.c_str(), kind == "MP3" || kind == "MP4" || kind == "AIFF" ? "n" : "", kind.c_str(), path.c_str());
        return false;
    }
    const size_t unlikely = static_cast<size_t>(std::count_if(
        input.begin(), input.end(), [](float x) { return !std::isfinite(x) || std::fabs(x) > kLargestRawSample; }));
    if (unlikely > 0 && unlikely * 100 > input.size()) {
        std::fprintf(stderr,
            "turnova-analysis-run: %s does not read as raw 32-bit float samples (%zu of %zu values not finite or "
            "beyond %g); an audio file is analysed with --track %s\n",
            path.c_str(), unlikely, input.size(), static_cast<double>(kLargestRawSample), path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (command_line::answeredVersion(argc, argv))
        return 0;
    if (argc > 1 && std::string(argv[1]) == "--track")
        return runTrackMode(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--generate")
        return runGenerateMode(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--evaluate")
        return runEvaluateMode(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--help") {
        usage(argv[0]);
        command_line::printStandardOptions();
        return 0;
    }
    int channels = 2;
    long block = 4096;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if ((arg == "--channels" || arg == "--block") && !hasValue)
            return command_line::missingValue(argv[0], arg);
        if (arg == "--channels")
            channels = std::atoi(argv[++i]);
        else if (arg == "--block")
            block = std::atol(argv[++i]);
        else if (path.empty() && (arg == "-" || arg[0] != '-'))
            path = arg;
        else if (arg[0] == '-')
            return command_line::unknownOption(argv[0], arg);
        else
            return command_line::optionError(argv[0], "one input only, not also " + arg);
    }
    if (path.empty())
        return command_line::optionError(argv[0], "needs an input FILE or - for standard input");
    if (channels != 1 && channels != 2)
        return command_line::optionError(argv[0], "--channels takes 1 or 2");
    if (block < 1 || block > (1 << 20))
        return command_line::optionError(argv[0], "--block takes 1 to 1048576 frames");

    std::vector<char> bytes;
    std::vector<float> input;
    if (!readAll(path, bytes, input) || !readsAsRawSamples(path, bytes, input))
        return 1;
    if (bytes.size() % sizeof(float))
        std::fprintf(stderr, "ignoring %zu trailing bytes of %s\n", bytes.size() % sizeof(float), path.c_str());
    const size_t frames = input.size() / size_t(channels);
    size_t nonFinite = 0;
    for (float x : input)
        nonFinite += std::isfinite(x) ? 0 : 1;

    daz::dsp::HalfbandDecimator decimator;
    daz::dsp::AnalyzerCore core;
    daz::dsp::PitchAnalyzer pitch(8192);
    daz::dsp::CepstralLifter lifter(60, 0.36f);
    daz::dsp::PitchAnalysisParams params;
    params.compressionFactor = 250.0f;
    decimator.configure(44100.0f, 22050.0f);
    core.configure(frames, true, true, true);
    pitch.configure(kKeyFrame, params, 22050.0f);

    std::vector<float> mono(static_cast<size_t>(block));
    std::vector<float> keyFrame(kKeyFrame), semitones(60), liftered(60);
    int keyFill = 0;
    size_t decimated = 0, semitoneFrames = 0, finiteFrames = 0;
    for (size_t at = 0; at < frames; at += size_t(block)) {
        const size_t n = std::min(size_t(block), frames - at);
        const float* in = input.data() + at * size_t(channels);
        for (size_t i = 0; i < n; ++i)
            mono[i] = channels == 2 ? (in[2 * i] + in[2 * i + 1]) * 0.5f : in[i];
        decimator.process(mono.data(), uint32_t(n));
        core.process(decimator.output(), decimator.outputSize());
        decimated += decimator.outputSize();
        for (uint32_t i = 0; i < decimator.outputSize(); ++i) {
            keyFrame[size_t(keyFill++)] = decimator.output()[i];
            if (keyFill < kKeyFrame)
                continue;
            pitch.process(keyFrame.data(), semitones.data());
            lifter.apply(semitones.data(), liftered.data());
            ++semitoneFrames;
            finiteFrames += std::all_of(liftered.begin(), liftered.end(), [](float v) { return std::isfinite(v); });
            std::copy(keyFrame.begin() + kKeyHop, keyFrame.end(), keyFrame.begin());
            keyFill = kKeyFrame - kKeyHop;
        }
    }

    for (const daz::dsp::Transient& t : core.transients())
        std::printf("transient %.6f %.6f %.6f\n", t.position, double(t.strength), double(t.lowRise));
    const float loudness = core.loudness();
    std::printf("loudness %.3f\n", double(loudness));
    std::printf("replay_gain %.3f\n", double(loudness) - 90.30873);
    std::printf("decimated %zu\n", decimated);
    std::printf("semitone_frames %zu finite %zu\n", semitoneFrames, finiteFrames);
    std::printf("non_finite_input %zu\n", nonFinite);
    return 0;
}
