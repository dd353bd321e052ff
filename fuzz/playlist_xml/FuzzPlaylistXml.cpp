// Playlist and history files (the playlists and history folders) as the
// library loads them: each node read saves and loads again with the same
// name, UUID (when it had one) and number of entries.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/library/files/PlaylistFile.h"
#include "core/library/records/PlaylistData.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "fuzz/support/RamFolder.h"
#include "vekit/base/DateTime.h"
#include "vekit/base/Guid.h"
#include "vekit/base/XmlText.h"

using turnova_fuzz::check;
using turnova_fuzz::RamFolder;
using zo::kesk::PlaylistData;
using zo::vekit::String;

using Nodes = std::vector<std::shared_ptr<PlaylistData>>;

std::vector<std::string> turnova_fuzz::seeds()
{
    const RamFolder& ram = RamFolder::instance();
    auto folder = std::make_shared<PlaylistData>();
    folder->m_id = 0x1234;
    folder->setName(String("Warm-up & <peak>"), false);
    folder->setSortedIndexEnabled(true);
    auto child = std::make_shared<PlaylistData>();
    child->m_id = 0x10;
    folder->addNode(child, false);
    zo::kesk::savePlaylistFile(String(ram / "folder.xml"), folder);

    auto list = std::make_shared<PlaylistData>();
    list->m_id = 0x20;
    list->setName(String("Caf\xC3\xA9"), false);
    list->addTrackByPersistentID(0xABCDEF, false, 1);
    zo::kesk::savePlaylistFile(String(ram / "list.xml"), list);

    const zo::kesk::HistoryPlaylistEntry entry { String("T"), String("A"), 0xABCDEF, 65, 11 };
    zo::kesk::saveHistoryPlaylistFile(
        String(ram / "history.xml"), zo::vekit::Guid::create(), ::DateTime(1488722529), { entry });
    return { RamFolder::readFile(ram / "folder.xml"), RamFolder::readFile(ram / "list.xml"),
        RamFolder::readFile(ram / "history.xml") };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const RamFolder& ram = RamFolder::instance();
    Nodes first;
    zo::kesk::loadPlaylistFile(String(ram.write("playlist.xml", data, size)), first);
    for (const auto& node : first) {
        const String again(ram / "again.xml");
        zo::kesk::savePlaylistFile(again, node);
        Nodes second;
        check(zo::kesk::loadPlaylistFile(again, second) && second.size() == 1, "a saved node loads");
        // Names are written as XML text holds them (control characters dropped).
        check(second[0]->m_name.toStdString() == zo::vekit::xmlText(node->m_name.toStdString()),
            "a node loads back with its name");
        // An unreadable UUID loads as nil and is not saved; the node then
        // loads with a new one.
        check(node->m_uuid.is_nil() || second[0]->m_uuid == node->m_uuid, "a node loads back with its UUID");
        check(second[0]->m_items.size() == node->m_items.size(), "a node loads back with its entries");
    }
    return 0;
}
