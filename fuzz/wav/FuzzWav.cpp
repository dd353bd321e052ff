// A WAV file as the stream engine and the sample loader open it: what the
// header claims stays consistent with the file (frames it really holds, a
// data start inside it, loop and markers ordered), and reading every frame
// from start to end, in stereo too, stays inside the buffers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/audio/stream/WaveFile.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "fuzz/support/RamFolder.h"

using turnova_fuzz::check;
using turnova_fuzz::RamFolder;
using zo::kesk::WaveFile;
using zo::vekit::String;

namespace {

// Frames read from a fuzz input at most, in blocks as the stream engine reads.
constexpr int64_t kMaxFramesRead = 1 << 16;
constexpr int64_t kBlockFrames = 4096;

std::string written(int32_t channels, int64_t frames, int32_t beats)
{
    const std::string path = RamFolder::instance() / "seed.wav";
    {
        WaveFile file;
        file.Create(String(path), channels, false);
        std::vector<int16_t> samples(static_cast<std::size_t>(frames * channels));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<int16_t>(i * 977);
        }
        file.WriteFrames(samples.data(), frames);
        file.SetBeatCount(beats);
        file.WriteHeader();
    }
    return RamFolder::readFile(path);
}

} // namespace

std::vector<std::string> turnova_fuzz::seeds()
{
    return { written(2, 64, 4), written(1, 37, 0), written(2, 0, 0) };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string path = RamFolder::instance().write("input.wav", data, size);
    WaveFile file;
    if (!file.Open(String(path))) {
        return 0;
    }
    check(file.Channels() == 1 || file.Channels() == 2, "one or two channels");
    check(file.BytesPerFrame() == file.Channels() * 2 || file.BytesPerFrame() == file.Channels() * 3,
        "16- or 24-bit frames");
    check(file.DataOffset() >= 12 && file.DataOffset() <= static_cast<int64_t>(size), "data starts inside the file");
    check(file.FramesInFile() >= 0 && file.FramesInFile() <= file.Frames(), "frames held are no more than claimed");
    check(file.FramesInFile() * file.BytesPerFrame() <= static_cast<int64_t>(size) - file.DataOffset(),
        "frames held fit in the file");
    check(file.LoopStart() >= 0 && file.LoopStart() <= file.LoopEnd(), "a loop starts before it ends");
    check(std::is_sorted(file.Markers().begin(), file.Markers().end()), "markers ascend");

    std::vector<int16_t> samples(static_cast<std::size_t>(kBlockFrames * 2));
    const int64_t frames = std::min(file.Frames(), kMaxFramesRead);
    file.Seek(0);
    for (int64_t at = 0; at < frames; at += kBlockFrames) {
        file.Read(samples.data(), std::min(kBlockFrames, frames - at));
    }
    file.Seek(0);
    for (int64_t at = 0; at < frames; at += kBlockFrames) {
        file.ReadStereo(samples.data(), std::min(kBlockFrames, frames - at));
    }
    // Past the end: zero-filled or untouched, never outside the buffer.
    file.Seek(file.Frames() + 10);
    file.ReadStereo(samples.data(), kBlockFrames);
    return 0;
}
