// A track's transient archive (".tnst") as the session reads it: nothing or
// a list of finite values, and a list read writes and reads back bit for bit.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/analysis/AnalysisArchives.h"
#include "core/session/TransientFileReader.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "fuzz/support/RamFolder.h"

using daz::dsp::Transient;
using turnova_fuzz::check;
using turnova_fuzz::RamFolder;

namespace {

bool sameBits(const Transient& a, const Transient& b)
{
    return std::memcmp(&a.position, &b.position, sizeof a.position) == 0
        && std::memcmp(&a.strength, &b.strength, sizeof a.strength) == 0
        && std::memcmp(&a.lowRise, &b.lowRise, sizeof a.lowRise) == 0;
}

} // namespace

std::vector<std::string> turnova_fuzz::seeds()
{
    return {
        daz::dsp::transientArchiveText({}),
        daz::dsp::transientArchiveText({ { 0.5, 1.0f, 0.25f } }),
        daz::dsp::transientArchiveText({ { 0.01, 0.5f, 0.0f }, { 1.0 / 3.0, 1e-7f, 3.5f }, { 240.75, 0.99f, 1e3f } }),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const RamFolder& ram = RamFolder::instance();
    std::vector<Transient> read;
    try {
        read = daz::dsp::loadTransients(ram.write("input.tnst", data, size));
    } catch (const daz::dsp::error::ArchiveError&) {
        return 0;
    }
    for (const Transient& t : read) {
        check(std::isfinite(t.position) && std::isfinite(t.strength) && std::isfinite(t.lowRise), "values are finite");
    }
    const std::string again = ram / "again.tnst";
    check(daz::dsp::writeTransientArchive(read, again), "the list is written");
    const std::vector<Transient> reread = daz::dsp::loadTransients(again);
    check(reread.size() == read.size(), "every transient reads back");
    for (std::size_t i = 0; i < read.size(); ++i) {
        check(sameBits(read[i], reread[i]), "transients read back bit for bit");
    }
    return 0;
}
