// A track's timbre archive (".tmbr"): nothing or a model of finite values,
// and a model read writes and reads back bit for bit.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/analysis/AnalysisArchives.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "fuzz/support/RamFolder.h"

using daz::dsp::TimbreFeatures;
using turnova_fuzz::check;
using turnova_fuzz::RamFolder;

std::vector<std::string> turnova_fuzz::seeds()
{
    TimbreFeatures model;
    for (int i = 0; i < TimbreFeatures::kDims; ++i) {
        model.mean[i] = 0.1f * static_cast<float>(i) - 0.5f;
        model.deltaMean[i] = 1e-6f * static_cast<float>(i);
        model.covariance[i * TimbreFeatures::kDims + i] = 1.0f + 1e-9f;
        model.inverse[i * TimbreFeatures::kDims + i] = 1.0f;
    }
    return { daz::dsp::timbreArchiveText(TimbreFeatures {}), daz::dsp::timbreArchiveText(model) };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const RamFolder& ram = RamFolder::instance();
    TimbreFeatures read;
    try {
        read = daz::dsp::loadTimbreFeatures(ram.write("input.tmbr", data, size));
    } catch (const daz::dsp::error::ArchiveError&) {
        return 0;
    }
    float values[sizeof read / sizeof(float)];
    std::memcpy(values, &read, sizeof read);
    for (const float value : values) {
        check(std::isfinite(value), "values are finite");
    }
    const std::string again = ram / "again.tmbr";
    check(daz::dsp::writeTimbreArchive(read, again), "the model is written");
    const TimbreFeatures reread = daz::dsp::loadTimbreFeatures(again);
    check(std::memcmp(&read, &reread, sizeof read) == 0, "the model reads back bit for bit");
    return 0;
}
