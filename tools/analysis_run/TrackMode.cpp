// turnova-analysis-run --track FILE [--range MIN MAX] [--no-key] [--archives PREFIX]
//
// Decodes FILE (any format FFmpeg reads) to 44100 Hz stereo 16-bit frames
// through the file song loader, analyses it as the background analysis does
// and prints, one item per line:
//   decoded_frames <frames at 44100 Hz>   duration <seconds>
//   bpm <BPM>   first_downbeat <samples> <seconds>
//   key <index> <name>   (1001 none found, 1000 not analysed)
//   replay_gain <dB>   transients <count>
//   timbre_mean <19 values>   (with key detection)
// The tempo range defaults to the application's, 68..135 BPM. With --archives the transient and
// timbre archives are kept as PREFIX.tnst and PREFIX.tmbr.

#include "TrackMode.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/analysis/AnalysisArchives.h"
#include "core/analysis/SongAnalyzer.h"
#include "core/analysis/SongLoaderFile.h"
#include "core/analysis/TempoDetectionRange.h"
#include "core/session/TransientFileReader.h"
#include "tools/command_line/OptionErrors.h"
#include "vekit/base/ConsoleDestination.h"
#include "vekit/base/Logger.h"
#include "vekit/base/MusicalHelpers.h"

namespace {

// The decoder's log lines (why a file was refused) on standard error.
struct LogToStandardError {
    LogToStandardError()
    {
        auto& logger = zo::logger::Logger::instance();
        logger.addDestination(std::make_unique<zo::logger::ConsoleDestination>(stderr));
        logger.start();
    }
    ~LogToStandardError() { zo::logger::Logger::instance().stop(); }
};

} // namespace

int runTrackMode(int argc, char** argv)
{
    std::string path;
    std::string prefix;
    float minBPM = daz::dsp::kDefaultTempoRange.minBPM;
    float maxBPM = daz::dsp::kDefaultTempoRange.maxBPM;
    bool detectKey = true;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--range" && i + 2 >= argc) || (arg == "--archives" && i + 1 >= argc)) {
            return command_line::missingValue(argv[0], arg);
        } else if (arg == "--range") {
            minBPM = std::strtof(argv[++i], nullptr);
            maxBPM = std::strtof(argv[++i], nullptr);
        } else if (arg == "--no-key") {
            detectKey = false;
        } else if (arg == "--archives") {
            prefix = argv[++i];
        } else if (path.empty() && !arg.empty() && arg[0] != '-') {
            path = arg;
        } else if (arg[0] == '-') {
            return command_line::unknownOption(argv[0], arg);
        } else {
            return command_line::optionError(argv[0], "--track takes one FILE, not also " + arg);
        }
    }
    if (path.empty())
        return command_line::missingValue(argv[0], "--track");
    if (!(minBPM > 0.0f) || !(maxBPM >= minBPM) || maxBPM > 1000.0f)
        return command_line::optionError(argv[0], "--range takes MIN MAX with 0 < MIN <= MAX <= 1000");

    const LogToStandardError log;
    zo::kesk::SongLoaderFile loader;
    if (!loader.Open(path)) {
        std::fprintf(stderr, "cannot decode %s\n", path.c_str());
        return 1;
    }
    // As background processing does: the analyser allocates by this length.
    if (!(loader.Duration() < zo::kesk::SongAnalyzer::kMaxAnalysedSeconds)) {
        std::fprintf(stderr, "%s: claims %.0f s, more than the %.0f s analysed\n", path.c_str(), loader.Duration(),
            zo::kesk::SongAnalyzer::kMaxAnalysedSeconds);
        return 1;
    }
    std::printf("decoded_frames %lld\n", static_cast<long long>(loader.DecodedFrames()));
    std::printf("duration %.6f\n", loader.Duration());

    std::filesystem::path scratch;
    if (prefix.empty()) {
        scratch = std::filesystem::temp_directory_path() / ("turnova-analysis-run." + std::to_string(::getpid()));
        std::filesystem::create_directories(scratch);
        prefix = (scratch / "track").string();
    }
    zo::kesk::SongAnalyzer analyzer(minBPM, maxBPM);
    analyzer.configure(static_cast<uint64_t>(loader.Duration() * 44100.0), detectKey);
    analyzer.processAll(loader);
    TrackAnalysisInfo info;
    const std::string transientsPath = prefix + ".tnst";
    const std::string timbrePath = prefix + ".tmbr";
    const bool analysed = analyzer.finish(transientsPath, timbrePath, info);
    int status = 0;
    if (!analysed) {
        std::fprintf(stderr, "the analysis of %s ended without a result\n", path.c_str());
        status = 1;
    } else {
        std::printf("bpm %.3f\n", static_cast<double>(info.getAutoBPM()));
        std::printf("first_downbeat %lld %.4f\n", static_cast<long long>(info.getAutoDownbeat()),
            static_cast<double>(info.getAutoDownbeat()) / 44100.0);
        std::printf("key %d %s\n", info.getAutoKey(), keyIndexToText(info.getAutoKey()).c_str());
        std::printf("replay_gain %.3f\n", static_cast<double>(info.getReplayGain()));
        try {
            std::printf("transients %zu\n", daz::dsp::loadTransients(transientsPath).size());
            if (detectKey) {
                const daz::dsp::TimbreFeatures timbre = daz::dsp::loadTimbreFeatures(timbrePath);
                std::printf("timbre_mean");
                for (float v : timbre.mean)
                    std::printf(" %.4f", static_cast<double>(v));
                std::printf("\n");
            }
        } catch (const daz::dsp::error::ArchiveError&) {
            std::fprintf(stderr, "cannot read the archives at %s\n", prefix.c_str());
            status = 1;
        }
    }
    if (!scratch.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }
    return status;
}
