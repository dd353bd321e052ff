// turnova-analysis-run --generate DIR
//   writes 48 generated dance tracks (WAV, 44100 Hz stereo 16-bit) and
//   DIR/truth.txt: one line "<file> <BPM> <first downbeat s> <key index>" each.
//   Patterns: four-on-the-floor, breakbeat, swung hip-hop, half-time and
//   two-step drum and bass, 80 to 175 BPM; intros of 0, 4 or 8 bars of chords
//   alone; every other track has a pickup (snare hits in the half bar before
//   the first full bar of drums).
// turnova-analysis-run --evaluate DIR [--range MIN MAX]
//   analyses every track of DIR/truth.txt as the background analysis does and
//   prints per track and in total: tempo within 0.1 % of the truth folded
//   into the range (doubled below the minimum, halved above the maximum while
//   that stays at or above the minimum), first downbeat within 20 ms of a bar
//   start, key exact or on the same wheel position.

#include "EvaluationSet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/analysis/KeyDetector.h"
#include "core/analysis/SongAnalyzer.h"
#include "core/analysis/SongLoaderFile.h"
#include "core/analysis/TempoDetectionRange.h"
#include "core/audio/stream/WaveFile.h"

// Named, not anonymous: the tool's sources share one unity translation unit.
namespace evaluation_set {

constexpr double kRate = 44100.0;
constexpr double kTwoPi = 2.0 * M_PI;

enum class Pattern { kFour, kBreak, kHipHop, kHalfTime, kTwoStep };

struct Track {
    std::string name;
    Pattern pattern;
    double bpm;
    int introBars;
    bool pickup;
    int tonic;
    bool minor;
    double start; // seconds to the first bar line
};

double noteHz(int midi)
{
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

template <typename F> void addAt(std::vector<float>& out, double at, double length, F sample)
{
    const auto first = static_cast<int64_t>(std::floor(at * kRate));
    const auto count = static_cast<int64_t>(length * kRate);
    for (int64_t i = 0; i < count; ++i) {
        const int64_t k = first + i;
        if (k >= 0 && k < static_cast<int64_t>(out.size()))
            out[static_cast<size_t>(k)] += sample(static_cast<double>(i) / kRate);
    }
}

// Sixteenth steps of the kick and snare in one bar; swing delays the odd
// sixteenths by a third of a sixteenth.
struct Drums {
    std::vector<int> kicks;
    std::vector<int> snares;
    bool swing = false;
};

Drums drumsOf(Pattern pattern)
{
    switch (pattern) {
    case Pattern::kFour:
        return { { 0, 4, 8, 12 }, { 4, 12 }, false };
    case Pattern::kBreak:
        return { { 0, 6, 10 }, { 4, 12 }, false };
    case Pattern::kHipHop:
        return { { 0, 7, 10 }, { 4, 12 }, true };
    case Pattern::kHalfTime:
        return { { 0, 10 }, { 8 }, false };
    case Pattern::kTwoStep:
        return { { 0, 10 }, { 4, 12 }, false };
    }
    return {};
}

std::vector<float> render(const Track& track, double seconds)
{
    std::vector<float> mono(static_cast<size_t>(seconds * kRate), 0.0f);
    std::mt19937 random(static_cast<unsigned>(track.bpm * 100.0) + static_cast<unsigned>(track.tonic));
    std::uniform_real_distribution<float> white(-1.0f, 1.0f);
    const double beat = 60.0 / track.bpm;
    const double sixteenth = beat / 4.0;
    const Drums drums = drumsOf(track.pattern);
    const auto stepTime = [&](double barStart, int step) {
        return barStart + step * sixteenth + (drums.swing && step % 2 == 1 ? sixteenth / 3.0 : 0.0);
    };
    const auto kick = [&](double at, double level) {
        addAt(mono, at, 0.25, [=](double t) {
            const double phase = kTwoPi * (50.0 * t + 70.0 * (1.0 - std::exp(-t * 25.0)) / 25.0);
            return static_cast<float>(level * std::sin(phase) * std::exp(-t * 12.0));
        });
    };
    const auto snare = [&](double at, double level) {
        addAt(mono, at, 0.15, [&](double t) {
            return static_cast<float>(
                level * (0.35 * white(random) + 0.2 * std::sin(kTwoPi * 190.0 * t)) * std::exp(-t * 30.0));
        });
    };
    const int majorRoots[4] = { 0, 7, 9, 5 };
    const int minorRoots[4] = { 0, 8, 3, 10 };
    const bool majorThird[2][4] = { { true, true, false, true }, { false, true, true, true } };
    const int firstDrumBar = track.introBars;
    if (track.pickup) {
        const double barStart = track.start + (firstDrumBar - 1) * 4 * beat;
        for (int step : { 10, 12, 14 })
            snare(stepTime(barStart, step), 0.8);
    }
    for (int bar = 0; track.start + bar * 4 * beat < seconds; ++bar) {
        const double barStart = track.start + bar * 4 * beat;
        const int chord = bar % 4;
        const int root = track.tonic + (track.minor ? minorRoots[chord] : majorRoots[chord]);
        const bool third = majorThird[track.minor ? 1 : 0][chord];
        if (bar >= firstDrumBar) {
            for (int step : drums.kicks)
                kick(stepTime(barStart, step), step == 0 ? 1.0 : 0.85);
            for (int step : drums.snares)
                snare(stepTime(barStart, step), 1.0);
            for (int step = 2; step < 16; step += 4) {
                float last = 0.0f;
                addAt(mono, stepTime(barStart, step), 0.04, [&](double t) {
                    const float n = white(random);
                    const float high = n - last;
                    last = n;
                    return static_cast<float>(0.12 * high * std::exp(-t * 120.0));
                });
            }
            const double bassHz = noteHz(36 + ((root % 12) + 12) % 12);
            for (int e = 0; e < 8; ++e) {
                addAt(mono, stepTime(barStart, 2 * e), 2 * sixteenth * 0.9, [&](double t) {
                    return static_cast<float>(
                        0.3 * std::sin(kTwoPi * bassHz * t) * std::min(1.0, t * 200.0) * std::exp(-t * 4.0));
                });
            }
        }
        const int pitch = ((root % 12) + 12) % 12;
        const int base = 60 + pitch - (pitch > 6 ? 12 : 0);
        for (int interval : { 0, third ? 4 : 3, 7 }) {
            const double hz = noteHz(base + interval);
            addAt(mono, barStart, 4 * beat, [&](double t) {
                return static_cast<float>(
                    0.07 * (std::sin(kTwoPi * hz * t) + 0.4 * std::sin(kTwoPi * 2 * hz * t)) * std::min(1.0, t * 50.0));
            });
        }
    }
    return mono;
}

bool writeWave(const std::string& path, const std::vector<float>& mono)
{
    float peak = 1e-9f;
    for (float v : mono)
        peak = std::max(peak, std::fabs(v));
    const float scale = 0.8f * 32767.0f / peak;
    std::vector<int16_t> pcm(2 * mono.size());
    for (size_t i = 0; i < mono.size(); ++i)
        pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(std::lround(mono[i] * scale));
    zo::kesk::WaveFile file;
    if (!file.Create(zo::vekit::String(path), 2, false))
        return false;
    const bool written = file.WriteFrames(pcm.data(), static_cast<int64_t>(mono.size()));
    file.WriteHeader();
    return written;
}

std::vector<Track> evaluationTracks()
{
    const char* names[] = { "four", "break", "hiphop", "halftime", "twostep" };
    // Tempos per pattern, as the styles use them.
    const std::vector<std::vector<double>> tempos = {
        { 118.0, 122.0, 124.0, 126.0, 128.0, 135.0, 138.0, 140.0, 145.0, 150.0 },
        { 80.0, 87.0, 95.0, 100.0, 110.0, 120.0, 136.0, 150.0, 160.0, 170.0 },
        { 80.0, 84.0, 88.0, 90.0, 92.0, 95.0, 98.0, 100.0, 105.0 },
        { 140.0, 160.0, 170.0, 172.0, 174.0, 175.0, 85.0, 87.0, 170.5 },
        { 136.0, 150.0, 160.0, 165.0, 170.0, 172.0, 174.0, 175.0, 140.5, 168.0 },
    };
    std::vector<Track> tracks;
    int serial = 0;
    for (size_t p = 0; p < tempos.size(); ++p) {
        for (double bpm : tempos[p]) {
            Track t;
            t.pattern = static_cast<Pattern>(p);
            t.bpm = bpm;
            t.introBars = (serial % 3) * 4;
            t.pickup = serial % 2 == 1;
            t.tonic = (serial * 7) % 12;
            t.minor = serial % 4 >= 2;
            // The pickup needs the half bar before the first drum bar.
            const double bar = 4.0 * 60.0 / bpm;
            t.start = 0.1 + 0.37 * ((serial * 5) % 7) / 7.0 * bar;
            if (t.pickup && t.introBars == 0)
                t.start += bar;
            char name[64];
            std::snprintf(name, sizeof(name), "%02d_%s_%05.1f_intro%d%s.wav", serial, names[p], bpm, t.introBars,
                t.pickup ? "_pickup" : "");
            t.name = name;
            tracks.push_back(t);
            ++serial;
        }
    }
    return tracks;
}

int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s --generate DIR | --evaluate DIR [--range MIN MAX]\n", program);
    return 2;
}

} // namespace evaluation_set

int runGenerateMode(int argc, char** argv)
{
    if (argc != 3)
        return evaluation_set::usage(argv[0]);
    const std::filesystem::path dir = argv[2];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    std::ofstream truth(dir / "truth.txt");
    if (error || !truth) {
        std::fprintf(stderr, "cannot write to %s\n", dir.c_str());
        return 1;
    }
    constexpr double kSeconds = 45.0;
    for (const evaluation_set::Track& t : evaluation_set::evaluationTracks()) {
        if (!evaluation_set::writeWave((dir / t.name).string(), evaluation_set::render(t, kSeconds))) {
            std::fprintf(stderr, "cannot write %s\n", (dir / t.name).c_str());
            return 1;
        }
        char line[160];
        std::snprintf(
            line, sizeof(line), "%s %.3f %.6f %d\n", t.name.c_str(), t.bpm, t.start, t.tonic + (t.minor ? 12 : 0));
        truth << line;
    }
    truth.close();
    if (!truth) {
        std::fprintf(stderr, "cannot write %s\n", (dir / "truth.txt").c_str());
        return 1;
    }
    std::printf("generated %zu tracks in %s\n", evaluation_set::evaluationTracks().size(), dir.c_str());
    return 0;
}

int runEvaluateMode(int argc, char** argv)
{
    if (argc != 3 && argc != 6)
        return evaluation_set::usage(argv[0]);
    daz::dsp::TempoRange range = daz::dsp::kDefaultTempoRange;
    if (argc == 6) {
        if (std::string(argv[3]) != "--range")
            return evaluation_set::usage(argv[0]);
        range.minBPM = std::strtof(argv[4], nullptr);
        range.maxBPM = std::strtof(argv[5], nullptr);
        if (!(range.minBPM > 0.0f) || !(range.maxBPM >= range.minBPM) || range.maxBPM > 1000.0f)
            return evaluation_set::usage(argv[0]);
    }
    const std::filesystem::path dir = argv[2];
    std::ifstream truth(dir / "truth.txt");
    if (!truth) {
        std::fprintf(stderr, "cannot read %s\n", (dir / "truth.txt").c_str());
        return 1;
    }
    const std::filesystem::path scratch
        = std::filesystem::temp_directory_path() / ("turnova-analysis-run.eval." + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    int tracks = 0, tempoRight = 0, downbeatRight = 0, keyExact = 0, keyWheel = 0;
    std::string line;
    while (std::getline(truth, line)) {
        std::istringstream fields(line);
        std::string name;
        double bpm = 0.0, start = 0.0;
        int key = -1;
        if (!(fields >> name >> bpm >> start >> key) || bpm <= 0.0) {
            std::fprintf(stderr, "skipping a malformed truth line: %s\n", line.c_str());
            continue;
        }
        zo::kesk::SongLoaderFile loader;
        if (!loader.Open((dir / name).string())) {
            std::fprintf(stderr, "cannot decode %s\n", (dir / name).c_str());
            continue;
        }
        zo::kesk::SongAnalyzer analyzer(range.minBPM, range.maxBPM);
        analyzer.configure(static_cast<uint64_t>(loader.Duration() * 44100.0), true);
        analyzer.processAll(loader);
        TrackAnalysisInfo info;
        const std::string prefix = (scratch / "track").string();
        if (!analyzer.finish(prefix + ".tnst", prefix + ".tmbr", info))
            continue;
        double folded = bpm;
        while (folded < range.minBPM)
            folded *= 2.0;
        while (folded > range.maxBPM && folded * 0.5 >= range.minBPM)
            folded *= 0.5;
        const double got = info.getAutoBPM();
        const bool tempoOk = std::fabs(got - folded) <= 0.001 * folded;
        const double downbeat = static_cast<double>(info.getAutoDownbeat()) / 44100.0;
        const double bar = 240.0 / bpm;
        const double d = std::fmod(std::fabs(downbeat - start), bar);
        const double off = std::min(d, bar - d);
        const bool downbeatOk = off <= 0.020;
        const int gotKey = info.getAutoKey();
        const bool exact = gotKey == key;
        const bool wheel = gotKey >= 0 && gotKey < 24
            && daz::dsp::KeyDetector::wheelPosition(gotKey) == daz::dsp::KeyDetector::wheelPosition(key);
        ++tracks;
        tempoRight += tempoOk;
        downbeatRight += downbeatOk;
        keyExact += exact;
        keyWheel += wheel;
        std::printf("%-36s tempo %8.3f truth %8.3f %-4s downbeat %7.4f truth %7.4f off %5.1f ms %-4s key %4d truth %2d "
                    "%s\n",
            name.c_str(), got, folded, tempoOk ? "ok" : "FAIL", downbeat, start, off * 1000.0,
            downbeatOk ? "ok" : "FAIL", gotKey, key, exact ? "exact" : (wheel ? "wheel" : "FAIL"));
        std::fflush(stdout);
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    std::printf("total %d tracks, range %.0f..%.0f: tempo %d, first downbeat %d, key exact %d, key exact or same "
                "wheel position %d\n",
        tracks, static_cast<double>(range.minBPM), static_cast<double>(range.maxBPM), tempoRight, downbeatRight,
        keyExact, keyWheel);
    return tracks > 0 ? 0 : 1;
}
