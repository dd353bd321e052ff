// turnova-analysis-run --generate DIR [--quick] [--drums-only]
//   writes generated dance tracks (WAV, 44100 Hz stereo 16-bit) and
//   DIR/truth.txt: one line "<file> <BPM> <first bar s> <key index>" each,
//   the first bar being the first bar line of the music. 48 tracks of
//   four-on-the-floor, breakbeat, swung hip-hop, half-time and two-step drum
//   and bass, 80 to 175 BPM, with intros of 0, 4 or 8 bars of chords alone
//   and a pickup (snare hits in the half bar before the first full bar of
//   drums) on every other track; then house and techno with 4- and 8-bar
//   intros of pads, hats and claps before the first kick, drum lead-ins of
//   one to three beats before bar 1, tempos that fold at the edges of both
//   ranges, shuffles and triplet hats, tracks played by General-MIDI
//   instruments through fluidsynth, and music whose first sound is not its
//   first bar line or whose kick is not on every beat: a lead pickup of one to
//   three eighths, a snare pickup, a tom fill of one or two beats, an 8-bar
//   fade-in, a syncopated groove, eight bars of pads before the kick; and
//   harmony off the drums' beats, rendered with General MIDI: house and
//   swing house with off-beat bass, off-beat piano stabs and slow pads,
//   trance with a rolling off-beat bass, techno with a sixteenth-note bass,
//   dembow, chords changing on beat 2 or 3 or an eighth before the bar
//   line, hip-hop from 60 to 90 BPM (swung and straight, some with two kicks
//   a bar), breakbeat, drum and bass and trance after 4 and 8 bars of
//   chords, slow pads from the first bar (2- and 8-bar intros), 8-bar
//   fade-ins; and files cut a little after a bar line, sounding from their
//   first sample (rendered from the bars before and cut), a dembow
//   whose soft kicks only their low band tells, an 89-BPM breakbeat
//   under chords an eighth early, trance and half-time drum and bass with
//   stabs after a lead pickup, swung hip-hop after a two-beat tom fill, and
//   dembows with stabs after an intro of hats and snares and a breakdown.
//   The General-MIDI tracks come once for each sound font installed: TimGM6mb
//   (required; they are skipped with a line when it or fluidsynth is missing)
//   and FluidR3_GM. --quick writes one track of each of these kinds, 30 s
//   long.
//   With --drums-only the same tracks (names and truth) play their drums
//   alone: where the drums alone give the right grid, the harmony added must
//   not move it.
// turnova-analysis-run --generate DIR --probe SEED [--count N] [--kind dance|bar1] [--drums-only]
//   writes, the same way, arrangements drawn at random from SEED (see
//   ProbeArrangements.h), once in each sound font, named by what they play
//   ("p<seed>-<index>-<genre>-<BPM>-intro<bars>" and what they add). dance
//   (40 by default): downtempo, hip-hop, dembow, house, techno, trance, drum
//   and bass, dubstep, breakbeat and UK garage at their tempos, intros of 0-8
//   bars, 4- and 8-bar breakdowns without drums, chords off the bar line,
//   stabs, slow pads, fade-ins, lead pickups. bar1 (60 by default): chord
//   intros of 2-8 bars, pickups of a lead, a snare, toms or a drum fill,
//   swung grooves, 66-175 BPM. The same seed writes the same files.
// turnova-analysis-run --evaluate DIR [--range MIN MAX]
//   analyses every track of DIR/truth.txt as the background analysis does and
//   prints per track and in total: tempo within 0.1 % of the truth folded
//   into the range (doubled below the minimum, halved above the maximum while
//   that stays at or above the minimum), first downbeat within 20 ms of the
//   first bar (and, beside it, within 20 ms of any bar line), the share of
//   the grid's beat lines within 20 ms of a beat of the music, the grid's
//   phase error (the downbeat's offset from the nearest beat, in beats) and
//   its beat F-measure (grid lines within 70 ms of the beats at the folded
//   tempo), key exact or on the same wheel position; totals for the synthesised tracks and for
//   each sound font follow the total of all.

#include "EvaluationSet.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/analysis/KeyDetector.h"
#include "core/analysis/SongAnalyzer.h"
#include "core/analysis/SongLoaderFile.h"
#include "core/analysis/TempoDetectionRange.h"
#include "tools/command_line/OptionErrors.h"

#include "GeneralMidiRendering.h"
#include "SynthRendering.h"
#include "tools/analysis_arrangements/EvaluationTracks.h"
#include "tools/analysis_arrangements/ProbeArrangements.h"

// Named, not anonymous: the tool's sources share one unity translation unit.
namespace evaluation_set {

constexpr double kFirstBarTolerance = 0.020; // s
constexpr double kGridTolerance = 0.020; // s
constexpr double kGridOnBeats = 0.95; // share of grid lines on beats for a grid to count as on the beats

// The share of a grid's beat lines (from downbeat every gridPeriod seconds,
// over 0..duration) that lie within kGridTolerance of a beat of the music
// (from start every beatPeriod seconds, before start as well).
double gridShareOnBeats(double downbeat, double gridPeriod, double start, double beatPeriod, double duration)
{
    if (!(gridPeriod > 0.0) || !(beatPeriod > 0.0) || !(duration > 0.0))
        return 0.0;
    const double first = downbeat - std::floor(downbeat / gridPeriod) * gridPeriod;
    int lines = 0, onBeat = 0;
    for (double t = first; t <= duration && lines < 1000000; t = first + ++lines * gridPeriod) {
        const double d = std::fmod(std::fabs(t - start), beatPeriod);
        onBeat += std::min(d, beatPeriod - d) <= kGridTolerance;
    }
    return lines > 0 ? static_cast<double>(onBeat) / lines : 0.0;
}

constexpr double kBeatTolerance = 0.070; // s: a grid line counts as a beat within this (beat F-measure)

// The grid's phase error: the downbeat's offset from the nearest beat of the
// music (from start every beatPeriod seconds), in beats, -0.5..0.5.
double phaseError(double downbeat, double start, double beatPeriod)
{
    if (!(beatPeriod > 0.0))
        return 0.0;
    const double beats = (downbeat - start) / beatPeriod;
    return beats - std::round(beats);
}

// The beat F-measure of a grid (from downbeat every gridPeriod seconds)
// against the beats of the music (from start every beatPeriod seconds up to
// duration): grid lines from kBeatTolerance before start count, and each
// beat matches at most one line within kBeatTolerance.
double beatFMeasure(double downbeat, double gridPeriod, double start, double beatPeriod, double duration)
{
    if (!(gridPeriod > 0.0) || !(beatPeriod > 0.0) || !(duration > start))
        return 0.0;
    std::vector<double> lines;
    const double from = start - kBeatTolerance;
    for (double t = downbeat + std::ceil((from - downbeat) / gridPeriod) * gridPeriod;
         t < duration && lines.size() < 1000000; t += gridPeriod)
        lines.push_back(t);
    int beats = 0, matched = 0;
    size_t next = 0;
    for (double b = start; b < duration && beats < 1000000; b = start + ++beats * beatPeriod) {
        while (next < lines.size() && lines[next] < b - kBeatTolerance)
            ++next;
        if (next < lines.size() && std::fabs(lines[next] - b) <= kBeatTolerance) {
            ++matched;
            ++next;
        }
    }
    if (matched == 0)
        return 0.0;
    const double precision = static_cast<double>(matched) / static_cast<double>(lines.size());
    const double recall = static_cast<double>(matched) / beats;
    return 2.0 * precision * recall / (precision + recall);
}

// The figures of a group of tracks.
struct Totals {
    int tracks = 0, tempo = 0, firstBar = 0, barLine = 0, grid = 0, keyExact = 0, keyWheel = 0;
    double gridShare = 0.0; // summed over the tracks
    double fMeasure = 0.0; // summed over the tracks

    void add(bool tempoOk, bool firstBarOk, bool barLineOk, double share, double f, bool exact, bool wheel)
    {
        ++tracks;
        fMeasure += f;
        tempo += tempoOk;
        firstBar += firstBarOk;
        barLine += barLineOk;
        grid += share >= kGridOnBeats;
        gridShare += share;
        keyExact += exact;
        keyWheel += wheel;
    }
};

// The sound font a track name ends with ("_gm_<font>.wav"), or "synth".
std::string groupOf(const std::string& name)
{
    const size_t at = name.rfind("_gm_");
    if (at == std::string::npos)
        return "synth";
    const size_t end = name.rfind('.');
    return name.substr(at + 4, end == std::string::npos || end < at ? std::string::npos : end - at - 4);
}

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

// A whole number written out in full (digits, an optional sign), or nothing.
std::optional<long long> wholeNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return value;
}

} // namespace evaluation_set

int runGenerateMode(int argc, char** argv)
{
    if (argc < 3)
        return command_line::missingValue(argv[0], "--generate");
    bool quick = false;
    bool drumsOnly = false;
    std::optional<uint32_t> probeSeed;
    std::optional<int> probeCount;
    std::optional<evaluation_set::ProbeKind> probeKind;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        const bool valued = option == "--probe" || option == "--count" || option == "--kind";
        if (valued && i + 1 >= argc)
            return command_line::missingValue(argv[0], option);
        const std::string value = valued ? argv[i + 1] : "";
        if (option == "--quick" && !quick) {
            quick = true;
        } else if (option == "--drums-only" && !drumsOnly) {
            drumsOnly = true;
        } else if (option == "--probe" && !probeSeed) {
            const std::optional<long long> seed = evaluation_set::wholeNumber(value);
            if (!seed || *seed < 0 || *seed > 0xffffffffLL)
                return command_line::optionError(argv[0], "--probe takes a seed from 0 to 4294967295");
            probeSeed = static_cast<uint32_t>(*seed);
            ++i;
        } else if (option == "--count" && !probeCount) {
            const std::optional<long long> count = evaluation_set::wholeNumber(value);
            if (!count || *count < 1 || *count > 1000)
                return command_line::optionError(argv[0], "--count takes 1 to 1000 tracks");
            probeCount = static_cast<int>(*count);
            ++i;
        } else if (option == "--kind" && !probeKind) {
            if (value != "dance" && value != "bar1")
                return command_line::optionError(argv[0], "--kind takes dance or bar1");
            probeKind = value == "dance" ? evaluation_set::ProbeKind::kDance : evaluation_set::ProbeKind::kBarOne;
            ++i;
        } else {
            return evaluation_set::optionAfterFolderError(argv[0], argc, argv, i, "", 0);
        }
    }
    if ((probeCount || probeKind) && !probeSeed)
        return command_line::optionError(argv[0], "--count and --kind need --probe SEED");
    const std::filesystem::path dir = argv[2];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    std::ofstream truth(dir / "truth.txt");
    if (error || !truth) {
        std::fprintf(stderr, "cannot write to %s\n", dir.c_str());
        return 1;
    }
    const double seconds = quick ? 30.0 : 45.0;
    const bool fluidsynth = evaluation_set::fluidsynthAvailable();
    // Required fonts stay in the list when missing, so that their tracks are
    // named as skipped; optional ones are left out with one line.
    std::vector<std::string> fonts;
    for (const evaluation_set::SoundFont& font : evaluation_set::kSoundFonts) {
        if (font.required || (fluidsynth && evaluation_set::soundFontAvailable(font)))
            fonts.push_back(font.name);
        else
            std::printf("%s or fluidsynth is not installed: its renderings are left out\n", font.path);
    }
    int written = 0;
    const evaluation_set::ProbeKind kind = probeKind.value_or(evaluation_set::ProbeKind::kDance);
    const std::vector<evaluation_set::Track> tracks = probeSeed
        ? evaluation_set::probeTracks(
            kind, *probeSeed, probeCount.value_or(evaluation_set::defaultProbeCount(kind)), seconds, fonts)
        : evaluation_set::evaluationTracks(quick, fonts);
    for (const evaluation_set::Track& t : tracks) {
        const std::string path = (dir / t.name).string();
        std::vector<evaluation_set::Note> notes = evaluation_set::scoreOf(t, seconds);
        if (drumsOnly)
            std::erase_if(notes, [](const evaluation_set::Note& n) { return !evaluation_set::isDrum(n.voice); });
        // A cut-in track is rendered from before 0 s and cut there, its notes still sounding.
        const double preroll = evaluation_set::preroll(t);
        for (evaluation_set::Note& n : notes)
            n.at += preroll;
        const auto cut = static_cast<size_t>(std::lround(preroll * 44100.0));
        if (t.timbre == evaluation_set::Timbre::kGeneralMidi) {
            const evaluation_set::SoundFont* font = evaluation_set::soundFontNamed(t.soundFont);
            if (!fluidsynth || font == nullptr || !evaluation_set::soundFontAvailable(*font)) {
                std::fprintf(stderr, "skipping %s: fluidsynth or %s is not installed\n", t.name.c_str(),
                    font != nullptr ? font->path : t.soundFont.c_str());
                continue;
            }
            const std::string stem = (dir / t.name.substr(0, t.name.size() - 4)).string();
            std::vector<int16_t> frames
                = evaluation_set::renderGeneralMidi(t, notes, *font, stem + ".mid", stem + ".raw");
            std::error_code ignored;
            std::filesystem::remove(stem + ".raw", ignored);
            frames.erase(
                frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(std::min(2 * cut, frames.size())));
            if (frames.empty()) {
                std::fprintf(stderr, "fluidsynth cannot render %s.mid\n", stem.c_str());
                return 1;
            }
            if (t.fadeInBars > 0)
                for (size_t i = 0; i < frames.size(); ++i)
                    frames[i] = static_cast<int16_t>(
                        std::lround(frames[i] * evaluation_set::fadeGain(t, static_cast<double>(i / 2) / 44100.0)));
            if (!evaluation_set::writeWave(path, frames)) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        } else {
            const auto seed = static_cast<unsigned>(t.bpm * 100.0) + static_cast<unsigned>(t.tonic);
            std::vector<float> mono = evaluation_set::renderSynth(notes, seconds + preroll, seed);
            mono.erase(mono.begin(), mono.begin() + static_cast<std::ptrdiff_t>(std::min(cut, mono.size())));
            if (t.fadeInBars > 0)
                for (size_t i = 0; i < mono.size(); ++i)
                    mono[i] *= static_cast<float>(evaluation_set::fadeGain(t, static_cast<double>(i) / 44100.0));
            if (!evaluation_set::writeWave(path, mono)) {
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
    evaluation_set::Totals all;
    std::vector<std::pair<std::string, evaluation_set::Totals>> groups;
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
        // Grid lines are judged against the finer of the music's beat and the
        // folded tempo's: a doubled tempo's lines fall on eighths of the music.
        const double share = got > 0.0f ? evaluation_set::gridShareOnBeats(
                                 downbeat, 60.0 / got, start, 60.0 / std::max(bpm, folded), loader.Duration())
                                        : 0.0;
        // Both against the beats at the folded tempo: the grid the range asks for.
        const double phase = evaluation_set::phaseError(downbeat, start, 60.0 / std::max(bpm, folded));
        const double f = got > 0.0f
            ? evaluation_set::beatFMeasure(downbeat, 60.0 / got, start, 60.0 / folded, loader.Duration())
            : 0.0;
        const int gotKey = info.getAutoKey();
        const bool exact = gotKey == key;
        const bool wheel = gotKey >= 0 && gotKey < 24
            && daz::dsp::KeyDetector::wheelPosition(gotKey) == daz::dsp::KeyDetector::wheelPosition(key);
        all.add(tempoOk, firstBarOk, barLineOk, share, f, exact, wheel);
        const std::string group = evaluation_set::groupOf(name);
        auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& e) { return e.first == group; });
        if (g == groups.end())
            g = groups.insert(groups.end(), { group, {} });
        g->second.add(tempoOk, firstBarOk, barLineOk, share, f, exact, wheel);
        std::printf("%-52s tempo %8.3f truth %8.3f %-4s downbeat %7.4f first bar %7.4f off %7.1f ms %-4s bar line "
                    "%-4s grid %5.1f %% %-4s phase %+6.3f beats F %5.3f key %4d truth %2d %s\n",
            name.c_str(), got, folded, tempoOk ? "ok" : "FAIL", downbeat, start, off * 1000.0,
            firstBarOk ? "ok" : "FAIL", barLineOk ? "ok" : "FAIL", share * 100.0,
            share >= evaluation_set::kGridOnBeats ? "ok" : "FAIL", phase, f, gotKey, key,
            exact ? "exact" : (wheel ? "wheel" : "FAIL"));
        std::fflush(stdout);
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    const auto report = [&](const char* what, const evaluation_set::Totals& t) {
        std::printf(
            "%s %d tracks, range %.0f..%.0f: tempo %d, first downbeat on the first bar %d (on any bar line %d), "
            "grid on the beats %d (lines within 20 ms %.1f %%), key exact %d, key exact or same wheel "
            "position %d, mean beat F-measure %.3f\n",
            what, t.tracks, static_cast<double>(range.minBPM), static_cast<double>(range.maxBPM), t.tempo, t.firstBar,
            t.barLine, t.grid, t.tracks > 0 ? 100.0 * t.gridShare / t.tracks : 0.0, t.keyExact, t.keyWheel,
            t.tracks > 0 ? t.fMeasure / t.tracks : 0.0);
    };
    report("total", all);
    for (const auto& [group, totals] : groups)
        report(("of which " + group).c_str(), totals);
    return all.tracks > 0 ? 0 : 1;
}
