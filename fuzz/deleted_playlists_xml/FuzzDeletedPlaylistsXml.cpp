// "DeletedPlaylists.xml" as the collection sync reads it: the records read
// write back and read again unchanged.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/library/files/PlaylistDeletionTracker.h"
#include "core/library/records/PlaylistData.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "fuzz/support/RamFolder.h"

using turnova_fuzz::check;
using turnova_fuzz::RamFolder;
using zo::kesk::PlaylistDeletionTracker;

std::vector<std::string> turnova_fuzz::seeds()
{
    PlaylistDeletionTracker tracker;
    for (int i = 0; i < 3; ++i) {
        tracker.recordDeletion(std::make_shared<zo::kesk::PlaylistData>());
    }
    const std::string path = RamFolder::instance() / "seed.xml";
    tracker.write(path.c_str());
    return { RamFolder::readFile(path),
        "<EVENTS><DELETION UUID=\"not-a-uuid\" TIME=\"2017-Feb-31 99:00:00\"/><OTHER/><DELETION/></EVENTS>" };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const RamFolder& ram = RamFolder::instance();
    PlaylistDeletionTracker first;
    first.read(ram.write("deleted.xml", data, size).c_str());
    if (first.records().empty()) {
        return 0;
    }
    const std::string again = ram / "again.xml";
    first.write(again.c_str());
    PlaylistDeletionTracker second;
    second.read(again.c_str());
    check(second.records().size() == first.records().size(), "every record reads back");
    for (std::size_t i = 0; i < first.records().size(); ++i) {
        check(second.records()[i].m_uuid == first.records()[i].m_uuid
                && second.records()[i].m_time == first.records()[i].m_time,
            "records read back with their UUID and time");
    }
    return 0;
}
