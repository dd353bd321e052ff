// turnova-analysis-run --generate DIR [--quick]
//   writes generated dance tracks (WAV, 44100 Hz stereo 16-bit) and
//   DIR/truth.txt: one line "<file> <BPM> <first bar s> <key index>" each,
//   the first bar being the first bar line of the music. 48 tracks of
//   four-on-the-floor, breakbeat, swung hip-hop, half-time and two-step drum
//   and bass, 80 to 175 BPM, with intros of 0, 4 or 8 bars of chords alone
//   and a pickup (snare hits in the half bar before the first full bar of
//   drums) on every other track; then house and techno with 4- and 8-bar
//   intros of pads, hats and claps before the first kick, drum lead-ins of
//   one to three beats before bar 1, tempos that fold at the edges of both
//   ranges, shuffles and triplet hats, and tracks played by General-MIDI
//   instruments through fluidsynth (skipped with a line when it or the
//   sound font is missing). --quick writes one track of each of these kinds,
//   30 s long.
// turnova-analysis-run --evaluate DIR [--range MIN MAX]
//   analyses every track of DIR/truth.txt as the background analysis does and
//   prints per track and in total: tempo within 0.1 % of the truth folded
//   into the range (doubled below the minimum, halved above the maximum while
//   that stays at or above the minimum), first downbeat within 20 ms of the
//   first bar (and, beside it, within 20 ms of any bar line), key exact or on
//   the same wheel position.

#include "EvaluationSet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/analysis/KeyDetector.h"
#include "core/analysis/SongAnalyzer.h"
#include "core/analysis/SongLoaderFile.h"
#include "core/analysis/TempoDetectionRange.h"
#include "tools/command_line/OptionErrors.h"

#include "EvaluationTracks.h"
#include "GeneralMidiRendering.h"
#include "SynthRendering.h"

// Named, not anonymous: the tool's sources share one unity translation unit.
namespace evaluation_set {

constexpr double kFirstBarTolerance = 0.020; // s

// Names what is wrong with a --generate or --evaluate command line after the
// mode's folder: an unknown option, the known one without its values, or a
// word too many.
int optionAfterFolderError(const char* program, int argc, char** argv, int at, const std::string& known, int values)
{
    if (argv[at] == known && argc - at - 1 < values)
        return command_line::missingValue(program, known);
    const std::string extra = argv[at] == known ? argv[at + values + 1] : argv[at];
    if (extra.rfind("-", 0) == 0)
        return command_line::unknownOption(program, extra);
    return command_line::optionError(program, "unexpected " + extra);
}

} // namespace evaluation_set

int runGenerateMode(int argc, char** argv)
{
    if (argc < 3)
        return command_line::missingValue(argv[0], "--generate");
    const bool quick = argc == 4 && std::string(argv[3]) == "--quick";
    if (argc != 3 && !quick)
        return evaluation_set::optionAfterFolderError(argv[0], argc, argv, 3, "--quick", 0);
    const std::filesystem::path dir = argv[2];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    std::ofstream truth(dir / "truth.txt");
    if (error || !truth) {
        std::fprintf(stderr, "cannot write to %s\n", dir.c_str());
        return 1;
    }
    const double seconds = quick ? 30.0 : 45.0;
    const bool generalMidi = evaluation_set::generalMidiAvailable();
    int written = 0;
    for (const evaluation_set::Track& t : evaluation_set::evaluationTracks(quick)) {
        const std::string path = (dir / t.name).string();
        const std::vector<evaluation_set::Note> notes = evaluation_set::scoreOf(t, seconds);
        if (t.timbre == evaluation_set::Timbre::kGeneralMidi) {
            if (!generalMidi) {
                std::fprintf(stderr, "skipping %s: fluidsynth or %s is not installed\n", t.name.c_str(),
                    evaluation_set::kSoundFont);
                continue;
            }
            const std::string midiPath = (dir / (t.name.substr(0, t.name.size() - 4) + ".mid")).string();
            if (!evaluation_set::renderGeneralMidi(t, notes, midiPath, path)) {
                std::fprintf(stderr, "fluidsynth cannot render %s\n", midiPath.c_str());
                return 1;
            }
        } else {
            const auto seed = static_cast<unsigned>(t.bpm * 100.0) + static_cast<unsigned>(t.tonic);
            if (!evaluation_set::writeWave(path, evaluation_set::renderSynth(notes, seconds, seed))) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        }
        char line[200];
        std::snprintf(
            line, sizeof(line), "%s %.3f %.6f %d\n", t.name.c_str(), t.bpm, t.start, t.tonic + (t.minor ? 12 : 0));
        truth << line;
        ++written;
    }
    truth.close();
    if (!truth) {
        std::fprintf(stderr, "cannot write %s\n", (dir / "truth.txt").c_str());
        return 1;
    }
    std::printf("generated %d tracks in %s\n", written, dir.c_str());
    return 0;
}

int runEvaluateMode(int argc, char** argv)
{
    if (argc < 3)
        return command_line::missingValue(argv[0], "--evaluate");
    if (argc != 3 && (argc != 6 || std::string(argv[3]) != "--range"))
        return evaluation_set::optionAfterFolderError(argv[0], argc, argv, 3, "--range", 2);
    daz::dsp::TempoRange range = daz::dsp::kDefaultTempoRange;
    if (argc == 6) {
        range.minBPM = std::strtof(argv[4], nullptr);
        range.maxBPM = std::strtof(argv[5], nullptr);
        if (!(range.minBPM > 0.0f) || !(range.maxBPM >= range.minBPM) || range.maxBPM > 1000.0f)
            return command_line::optionError(argv[0], "--range takes MIN above 0 and MAX from MIN to 1000 BPM");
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
    int tracks = 0, tempoRight = 0, firstBarRight = 0, barLineRight = 0, keyExact = 0, keyWheel = 0;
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
        const double off = downbeat - start;
        const bool firstBarOk = std::fabs(off) <= evaluation_set::kFirstBarTolerance;
        const double bar = 240.0 / bpm;
        const double d = std::fmod(std::fabs(off), bar);
        const bool barLineOk = std::min(d, bar - d) <= evaluation_set::kFirstBarTolerance;
        const int gotKey = info.getAutoKey();
        const bool exact = gotKey == key;
        const bool wheel = gotKey >= 0 && gotKey < 24
            && daz::dsp::KeyDetector::wheelPosition(gotKey) == daz::dsp::KeyDetector::wheelPosition(key);
        ++tracks;
        tempoRight += tempoOk;
        firstBarRight += firstBarOk;
        barLineRight += barLineOk;
        keyExact += exact;
        keyWheel += wheel;
        std::printf("%-44s tempo %8.3f truth %8.3f %-4s downbeat %7.4f first bar %7.4f off %7.1f ms %-4s bar line "
                    "%-4s key %4d truth %2d %s\n",
            name.c_str(), got, folded, tempoOk ? "ok" : "FAIL", downbeat, start, off * 1000.0,
            firstBarOk ? "ok" : "FAIL", barLineOk ? "ok" : "FAIL", gotKey, key,
            exact ? "exact" : (wheel ? "wheel" : "FAIL"));
        std::fflush(stdout);
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    std::printf("total %d tracks, range %.0f..%.0f: tempo %d, first downbeat on the first bar %d (on any bar line %d), "
                "key exact %d, key exact or same wheel position %d\n",
        tracks, static_cast<double>(range.minBPM), static_cast<double>(range.maxBPM), tempoRight, firstBarRight,
        barLineRight, keyExact, keyWheel);
    return tracks > 0 ? 0 : 1;
}
