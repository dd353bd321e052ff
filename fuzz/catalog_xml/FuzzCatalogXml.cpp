// The library's catalog ("catalog.xml") as the local database loads it:
// the tracks read (all of them, or those before a damage) write back and
// read again as the same tracks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/library/files/AssetListFile.h"
#include "core/library/records/AssetItem.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "fuzz/support/RamFolder.h"
#include "vekit/base/TrackAnalysisInfo.h"
#include "vekit/base/XmlText.h"

using turnova_fuzz::check;
using turnova_fuzz::RamFolder;
using zo::kesk::AssetItem;
using zo::vekit::String;

namespace {

struct Items {
    std::vector<AssetItem*> items;
    ~Items()
    {
        for (AssetItem* item : items) {
            delete item;
        }
    }
};

bool read(const std::string& path, Items& out)
{
    return zo::kesk::readAssetListFile(String(path), String("/r"), String("/m"), out.items);
}

} // namespace

std::vector<std::string> turnova_fuzz::seeds()
{
    Items written;
    written.items.push_back(new AssetItem(true));
    TrackAnalysisInfo info;
    info.setAutoBPM(120.0f);
    info.setSourceLength(10584000);
    written.items[0]->m_properties.setAnalysisInfo(info, false);
    written.items[0]->m_properties.m_title = String("Caf\xC3\xA9 <mix> & \"dub\"");
    written.items.push_back(new AssetItem(false));
    written.items[1]->m_properties.m_persistentID = 255;
    const std::string path = RamFolder::instance() / "seed.xml";
    zo::kesk::writeAssetListFile(String(path), written.items);
    return {
        RamFolder::readFile(path),
        "<?xml version=\"1.0\"?><document><assetlist>"
        "<asset filename=\"a.mp3\" tracktime=\"240\" tracktimems=\"239800\" modifiedtimestamp2=\"2017-03-05T14:02:09\""
        " modificationauthor=\"2\" alocktime=\"not-a-data-time\" turnovaid=\"6f1c1d2e-3a4b-4c5d-8e9f-0a1b2c3d4e5f\">"
        "<cue time=\"12.5\" type=\"fadeout\" index=\"3\"/><cue time=\"1\" type=\"loop\" loopmus=\"2\"/></asset>"
        "<asset filename=\"c.mp3\" online=\"1\" recording=\"1\" timestamp=\"garbage\" abpm=\"nan\"/>"
        "</assetlist></document>",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const RamFolder& ram = RamFolder::instance();
    Items first;
    const bool readable = read(ram.write("catalog.xml", data, size), first);
    zo::kesk::probeAssetListFile(String(ram / "catalog.xml"));
    // A catalog damaged part-way gives the tracks before the damage: what
    // was read, whole or in part, writes back and reads again the same.
    if (!readable && first.items.empty()) {
        return 0;
    }
    const std::string again = ram / "again.xml";
    check(zo::kesk::writeAssetListFile(String(again), first.items), "the tracks read are written");
    Items second;
    check(read(again, second), "a written catalog reads");
    check(second.items.size() == first.items.size(), "every track reads back");
    for (std::size_t i = 0; i < first.items.size(); ++i) {
        const zo::kesk::AssetProperties& a = first.items[i]->m_properties;
        const zo::kesk::AssetProperties& b = second.items[i]->m_properties;
        // Titles are written as XML text holds them (control characters dropped).
        check(zo::vekit::xmlText(a.m_title.toStdString()) == b.m_title.toStdString() && a.m_guid == b.m_guid
                && a.m_persistentID == b.m_persistentID,
            "tracks read back with their titles and ids");
        check(a.getCuePointCount() == b.getCuePointCount(), "tracks read back with their cue points");
    }
    return 0;
}
