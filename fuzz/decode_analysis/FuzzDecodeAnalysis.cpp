// An audio file as track analysis takes it: decoded through the file song
// loader (any format FFmpeg reads) and analysed as background processing
// does. Claimed lengths above the analysed cap and claimed sample rates
// outside what recordings use are refused before anything is sized by them;
// what is analysed gives a finite tempo and a downbeat inside the track.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/analysis/SongAnalyzer.h"
#include "core/analysis/SongLoaderFile.h"
#include "core/audio/stream/WaveFile.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "fuzz/support/RamFolder.h"
#include "vekit/base/TrackAnalysisInfo.h"

using turnova_fuzz::check;
using turnova_fuzz::RamFolder;
using zo::vekit::String;

namespace {

// Frames fed (and the analyser sized for) at most, so that a small file
// claiming hours stays quick: the fuzzer tries thousands of inputs a minute.
constexpr int64_t kMaxFramesFed = 44100 * 2;

std::string tone(int32_t channels, int64_t frames)
{
    const std::string path = RamFolder::instance() / "seed.wav";
    {
        zo::kesk::WaveFile file;
        file.Create(String(path), channels, false);
        std::vector<int16_t> samples(static_cast<std::size_t>(frames * channels));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // Clicks every half second (120 BPM) over a quiet ramp.
            const bool click = (i / static_cast<std::size_t>(channels)) % 22050 < 64;
            samples[i] = static_cast<int16_t>(click ? 20000 : static_cast<int>(i % 200) - 100);
        }
        file.WriteFrames(samples.data(), frames);
        file.WriteHeader();
    }
    return RamFolder::readFile(path);
}

} // namespace

std::vector<std::string> turnova_fuzz::seeds()
{
    return { tone(2, 44100 * 3 / 2), tone(1, 4410), tone(2, 0) };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const RamFolder& ram = RamFolder::instance();
    zo::kesk::SongLoaderFile loader;
    if (!loader.Open(ram.write("input", data, size))) {
        return 0;
    }
    check(std::isfinite(loader.Duration()) && loader.Duration() >= 0.0, "a finite length");
    // As background processing and the analysis tool do.
    if (!(loader.Duration() < zo::kesk::SongAnalyzer::kMaxAnalysedSeconds)) {
        return 0;
    }
    zo::kesk::SongAnalyzer analyzer(68.0f, 135.0f);
    analyzer.configure(std::min<uint64_t>(static_cast<uint64_t>(loader.Duration() * 44100.0), kMaxFramesFed), true);
    // Made once: clearing it for every input cost more than decoding.
    static std::vector<int16_t> block(static_cast<std::size_t>(2 * zo::kesk::SongAnalyzer::kLoaderBlock));
    int64_t fed = 0;
    while (fed < kMaxFramesFed) {
        int64_t frames = std::min<int64_t>(zo::kesk::SongAnalyzer::kLoaderBlock, kMaxFramesFed - fed);
        if (!loader.Read(block.data(), frames)) {
            break;
        }
        check(frames > 0 && frames <= zo::kesk::SongAnalyzer::kLoaderBlock, "reads stay inside the block");
        analyzer.process(block.data(), static_cast<uint64_t>(frames));
        fed += frames;
    }
    TrackAnalysisInfo info;
    if (analyzer.finish(String(ram / "track.tnst"), String(ram / "track.tmbr"), info)) {
        check(std::isfinite(info.getAutoBPM()) && info.getAutoBPM() >= 0.0f, "a finite tempo");
        check(std::isfinite(info.getReplayGain()), "a finite replay gain");
        check(info.getAutoDownbeat() >= 0, "a downbeat inside the track");
    }
    return 0;
}
