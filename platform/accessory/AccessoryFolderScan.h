#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/hardware/AccessoryWatcher.h"
#include "platform/accessory/AccessoryInfo.h"

namespace zo::platform::accessory {

// One listing of an accessories folder after another: every Unix-domain
// socket of this user whose side file ("<stem>.info") names a manufacturer is
// a connected accessory; its protocol string is the side file's "protocol",
// else the socket's name without a ".sock" ending. A socket whose side file
// is not usable yet is looked at again by the next listing. Connection ids
// count up from 1 and are never reused.
//
// Does file I/O: used by one thread at a time, never the main thread.
class AccessoryFolderScan {
public:
    // Reads the side file of the socket at socketPath (AccessoryInfo::readFor
    // unless a test stands in).
    using SideFileReader = std::function<bool(const std::string& socketPath, AccessoryInfo& out)>;

    struct Present {
        ZO::PADO2::ConnectedAccessory accessory;
        std::string socketPath;
    };

    // Accessories connected at once: each has an input thread of its own,
    // and anything running as the user can put sockets in the folder.
    static constexpr std::size_t kMaxAccessories = 32;

    AccessoryFolderScan(std::string folder, SideFileReader readSideFile);

    // Lists the folder again; the connections and disconnections since the
    // last listing, in order.
    std::vector<ZO::PADO2::AccessoryEvent> rescan();
    // Every accessory of the last listing.
    std::vector<Present> present() const;

private:
    std::string m_folder;
    SideFileReader m_readSideFile;
    uint32_t m_nextId = 1;
    std::map<std::string, Present> m_known; // by socket name
    std::set<std::string> m_complained; // sockets whose side file or owner was logged as unusable
    bool m_overLimitLogged = false; // until the folder holds kMaxAccessories or fewer again
};

} // namespace zo::platform::accessory
