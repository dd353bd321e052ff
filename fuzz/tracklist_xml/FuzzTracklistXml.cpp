// A recording's track list as the library reads it: what reads writes back
// and reads again with the same names (as XML text holds them), and a
// second rewrite changes nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/library/history/MixRecordItem.h"
#include "core/library/history/TracklistFile.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "fuzz/support/RamFolder.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/XmlText.h"

using turnova_fuzz::check;
using turnova_fuzz::RamFolder;
using zo::kesk::MixRecordItem;
using zo::vekit::String;

namespace {

using Tracks = zo::vekit::SimplePtrArray<MixRecordItem*>;

std::vector<MixRecordItem> copied(const Tracks& tracks)
{
    std::vector<MixRecordItem> entries;
    for (std::size_t i = 0; i < tracks.count(); ++i) {
        entries.push_back(*tracks[i]);
    }
    return entries;
}

} // namespace

std::vector<std::string> turnova_fuzz::seeds()
{
    MixRecordItem local;
    local.m_name = String("Caf\xC3\xA9 &#x41; <mix> & \"dub\"");
    local.m_artist = String("Ann");
    local.m_guid = 0x1122334455667788ull;
    local.m_startTime = 65;
    local.m_resType = 1;
    MixRecordItem cloud;
    cloud.m_name = String("Cloud");
    cloud.m_resType = 11;
    const std::string path = RamFolder::instance() / "seed.xml";
    zo::kesk::writeTracklistFile(String(path), { local, cloud });
    return {
        RamFolder::readFile(path),
        "<?xml version=\"1.0\"?><document vendor=\"Corvane\" type=\"tracklist\"><tracklist>"
        "<track name=\"&#x1;&#xFFFE;&#x110000;\" guid=\"zz\" starttime=\"99999999999\" restype=\"LOCAL\"/>"
        "</tracklist><tracklist><track artist=\"&#xZZ\"/></tracklist></document>",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const RamFolder& ram = RamFolder::instance();
    Tracks first;
    if (!zo::kesk::readTracklistFile(String(ram.write("tracklist.xml", data, size)), first)) {
        check(first.empty(), "a track list that does not read gives nothing");
        return 0;
    }
    const std::string again = ram / "again.xml";
    zo::kesk::writeTracklistFile(String(again), copied(first));
    Tracks second;
    check(zo::kesk::readTracklistFile(String(again), second), "a written track list reads");
    check(second.count() == first.count(), "every track reads back");
    for (std::size_t i = 0; i < first.count() && i < second.count(); ++i) {
        const MixRecordItem& a = *first[i];
        const MixRecordItem& b = *second[i];
        check(b.m_name.toStdString() == zo::vekit::xmlText(a.m_name.toStdString())
                && b.m_artist.toStdString() == zo::vekit::xmlText(a.m_artist.toStdString()),
            "names read back as XML text holds them");
        check(a.m_guid == b.m_guid && a.m_startTime == b.m_startTime && a.m_resType == b.m_resType,
            "ids, starts and kinds read back");
    }
    zo::kesk::writeTracklistFile(String(again), copied(second));
    Tracks third;
    check(zo::kesk::readTracklistFile(String(again), third) && third.count() == second.count(),
        "a rewritten track list reads");
    for (std::size_t i = 0; i < second.count() && i < third.count(); ++i) {
        check(third[i]->m_name == second[i]->m_name && third[i]->m_artist == second[i]->m_artist,
            "a second rewrite changes no name");
    }
    return 0;
}
