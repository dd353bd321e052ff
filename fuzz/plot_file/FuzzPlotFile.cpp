// A plot file (".plot" beside cached audio, no header) opened as the plot
// streamer opens it: read in 64 KB pieces into the overview reducer. Reads
// give the file's bytes, zero-filled past its end, and the overview never
// exceeds its buffer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/ui/waveform/WaveformDataReducer.h"
#include "core/audio/plot/PlotFile.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "fuzz/support/RamFolder.h"

using turnova_fuzz::check;
using turnova_fuzz::RamFolder;
using zo::vekit::String;

namespace {

constexpr int32_t kPieceBytes = 65536;

} // namespace

std::vector<std::string> turnova_fuzz::seeds()
{
    // Plot bytes of a short sine, as the import writes them.
    std::vector<float> samples(zo::kesk::WaveformDataReducer::kSamplesPerUnit * 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>((i * 7919) % 65536) - 32768.0f;
    }
    std::vector<uint8_t> plot(zo::kesk::WaveformDataReducer::kUnitBytes * 4);
    int32_t bytes = 0;
    zo::kesk::WaveformDataReducer reducer;
    reducer.ReducePlotData(samples.data(), static_cast<int32_t>(samples.size()), plot.data(), bytes);
    return { std::string(reinterpret_cast<const char*>(plot.data()), static_cast<std::size_t>(bytes)), "" };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string path = RamFolder::instance().write("input.plot", data, size);
    zo::kesk::PlotFile file;
    check(file.openForRead(String(path)), "a plot file opens");
    check(file.length() == static_cast<int64_t>(size), "its length is its size in bytes");

    const int64_t bytes = file.length();
    const int64_t samples = (bytes / 512) * 2048;
    std::vector<uint8_t> piece(kPieceBytes);
    std::vector<uint8_t> stripe(kPieceBytes);
    zo::kesk::WaveformDataReducer reducer;
    file.seek(0);
    for (int64_t at = 0; at < bytes; at += kPieceBytes) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(kPieceBytes, bytes - at));
        file.read(piece.data(), n);
        check(std::memcmp(piece.data(), data + at, static_cast<std::size_t>(n)) == 0, "reads give the file's bytes");
        int32_t produced = 0;
        if (reducer.ReduceStripeData(piece.data(), n, static_cast<int32_t>(samples), stripe.data(), produced)) {
            check(produced >= 0 && produced <= kPieceBytes, "the overview fits its buffer");
        }
    }
    std::fill(piece.begin(), piece.end(), 0xAA);
    file.seek(bytes);
    file.read(piece.data(), 16);
    check(std::all_of(piece.begin(), piece.begin() + 16, [](uint8_t b) { return b == 0; }),
        "reads past the end are zero-filled");
    return 0;
}
