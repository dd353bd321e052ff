/*
 * Compares the sockets now in the folder with those already known and turns the difference into
 * connection and disconnection events. rescan() first collects the names of this user's sockets,
 * then drops known accessories whose socket is gone, and last reads the side files of new ones.
 * The table of known accessories carries the state from one listing to the next, and present()
 * copies it out. There is no locking, so calls must not overlap.
 */
#include "platform/accessory/AccessoryFolderScan.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"

namespace zo::platform::accessory {

namespace {
zo::logger::Logger& log()
{
    return zo::logger::Logger::instance();
}

// A side file without a protocol leaves it to the socket's name, less a
// ".sock" ending.
std::string protocolFromName(const std::string& name)
{
    const std::string ending = ".sock";
    // The name must be longer than the ending: "pad.sock" gives "pad", while a socket called just
    // ".sock" keeps its name instead of yielding an empty protocol.
    if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
        return name.substr(0, name.size() - ending.size());
    return name;
}
} // namespace

AccessoryFolderScan::AccessoryFolderScan(std::string folder, SideFileReader readSideFile)
    : m_folder(std::move(folder))
    , m_readSideFile(std::move(readSideFile))
{
}

std::vector<ZO::PADO2::AccessoryEvent> AccessoryFolderScan::rescan()
{
    std::vector<ZO::PADO2::AccessoryEvent> events;
    std::set<std::string> sockets;
    DIR* dir = ::opendir(m_folder.c_str());
    // A folder that cannot be listed leaves the set of sockets empty, so each known accessory is
    // reported below as disconnected.
    if (dir == nullptr) {
        log().logf("Accessory watcher: cannot list %s: %s\n", m_folder.c_str(), std::strerror(errno));
    } else {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            struct stat info { };
            // Links are not followed, so a link to a socket is skipped like an ordinary file. The
            // call also fails for an entry that was deleted after readdir() returned it.
            if (::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(info.st_mode))
                continue; // side files and anything else that is not a socket
            if (info.st_uid != ::geteuid()) {
                if (m_complained.insert(name).second)
                    log().logf("Accessory %s/%s belongs to another user: not connected\n", m_folder.c_str(),
                        zo::vekit::loggableText(name.c_str()).c_str());
                continue;
            }
            sockets.insert(name);
        }
        ::closedir(dir);
    }
    // Disconnections come first, so that the places they free under the limit can go to new
    // sockets in this same listing.
    for (auto it = m_known.begin(); it != m_known.end();) {
        if (sockets.count(it->first) != 0) {
            ++it;
            continue;
        }
        events.push_back({ false, it->second.accessory });
        it = m_known.erase(it);
    }
    for (auto it = m_complained.begin(); it != m_complained.end();)
        it = sockets.count(*it) != 0 ? std::next(it) : m_complained.erase(it);
    std::size_t leftOut = 0;
    for (const std::string& name : sockets) {
        if (m_known.count(name) != 0)
            continue;
        // The table grows inside this loop, so accessories accepted a moment ago count too. With
        // 30 known and 5 new sockets with usable side files, 2 are accepted and 3 left out; the
        // set's order decides in favour of the names that sort first.
        if (m_known.size() >= kMaxAccessories) {
            ++leftOut;
            continue;
        }
        std::string path = m_folder + "/" + name;
        AccessoryInfo info;
        // Side files are read just for sockets not yet known, so editing the file of a connected
        // accessory changes nothing. A rejected socket stays out of m_known, which is what makes
        // the next listing try it again.
        if (!m_readSideFile(path, info) || info.manufacturer.empty()) {
            // The side file may still be on its way; say so once.
            if (m_complained.insert(name).second)
                log().logf("Accessory %s has no usable side file\n", zo::vekit::loggableText(path.c_str()).c_str());
            continue;
        }
        Present found;
        found.socketPath = path;
        // The id is taken after the side file was accepted, so failed attempts use up no numbers.
        found.accessory.connectionId = m_nextId++;
        found.accessory.manufacturer = info.manufacturer;
        found.accessory.protocolString = info.protocolString.empty() ? protocolFromName(name) : info.protocolString;
        found.accessory.firmwareRevision = info.firmwareRevision;
        events.push_back({ true, found.accessory });
        m_known.emplace(name, std::move(found));
    }
    if (leftOut > 0 && !m_overLimitLogged)
        log().logf("Accessory watcher: %zu more accessories in %s not connected: at most %zu at once\n", leftOut,
            m_folder.c_str(), kMaxAccessories);
    m_overLimitLogged = leftOut > 0;
    return events;
}

std::vector<AccessoryFolderScan::Present> AccessoryFolderScan::present() const
{
    std::vector<Present> out;
    for (const auto& entry : m_known)
        out.push_back(entry.second);
    return out;
}

} // namespace zo::platform::accessory
