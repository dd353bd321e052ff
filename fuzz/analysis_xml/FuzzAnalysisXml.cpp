// A track's analysis file (the metadata folder's "<base>.xml") as the
// library reads it: nothing or numbers that are all finite.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/library/files/AssetAnalysisFile.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "fuzz/support/RamFolder.h"
#include "vekit/base/TrackAnalysisInfo.h"

using turnova_fuzz::check;
using turnova_fuzz::RamFolder;
using zo::vekit::String;

std::vector<std::string> turnova_fuzz::seeds()
{
    TrackAnalysisInfo info;
    info.setAutoBPM(128.0f);
    info.setAutoDownbeat(441);
    info.setSourceLength(10584000);
    const std::string path = RamFolder::instance() / "seed.xml";
    zo::kesk::writeAssetAnalysisFile(String(path), info);
    return { RamFolder::readFile(path),
        "<document><assetlist><asset abpm=\"nan\" ubpm=\"1e400\" adownbeat=\"-5\" key=\"99\" headerpad=\"x\"/>"
        "</assetlist></document>" };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    TrackAnalysisInfo info;
    if (!zo::kesk::readAssetAnalysisFile(String(RamFolder::instance().write("analysis.xml", data, size)), info)) {
        check(info == TrackAnalysisInfo(), "a file that does not read leaves the defaults");
        return 0;
    }
    check(std::isfinite(info.getAutoBPM()) && std::isfinite(info.getUserBPM()) && std::isfinite(info.getReplayGain()),
        "numbers read are finite");
    return 0;
}
