#include "platform/accessory/FolderAccessoryWatcher.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/accessory/AccessoryInfo.h"
#include "platform/accessory/SocketAccessoryStream.h"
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
    if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
        return name.substr(0, name.size() - ending.size());
    return name;
}
} // namespace

FolderAccessoryWatcher::FolderAccessoryWatcher(std::string folder)
    : m_folder(std::move(folder))
{
    // Whoever may write to the folder may pose as a controller there.
    struct stat info { };
    if (::stat(m_folder.c_str(), &info) != 0) {
        log().logf("Accessory watcher: cannot watch %s: %s\n", m_folder.c_str(), std::strerror(errno));
        return;
    }
    if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        log().logf("Accessories folder refused: %s belongs to another user or others may write to it; "
                   "controllers are not looked for\n",
            m_folder.c_str());
        return;
    }
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0) {
        log().logf("Accessory watcher: inotify: %s\n", std::strerror(errno));
        return;
    }
    // Side files count when they are complete, hence IN_CLOSE_WRITE.
    if (::inotify_add_watch(m_inotify, m_folder.c_str(),
            IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_CLOSE_WRITE | IN_ONLYDIR)
        < 0) {
        log().logf("Accessory watcher: cannot watch %s: %s\n", m_folder.c_str(), std::strerror(errno));
        ::close(m_inotify);
        m_inotify = -1;
    }
}

FolderAccessoryWatcher::~FolderAccessoryWatcher()
{
    if (m_inotify >= 0)
        ::close(m_inotify);
}

bool FolderAccessoryWatcher::drainNotifications()
{
    if (m_inotify < 0)
        return false;
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        ssize_t n = ::read(m_inotify, buffer, sizeof(buffer));
        if (n > 0) {
            changed = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    return changed;
}

void FolderAccessoryWatcher::rescan()
{
    m_scanned = true;
    std::set<std::string> present;
    DIR* dir = ::opendir(m_folder.c_str());
    if (dir == nullptr) {
        log().logf("Accessory watcher: cannot list %s: %s\n", m_folder.c_str(), std::strerror(errno));
    } else {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            struct stat info { };
            if (::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(info.st_mode))
                continue; // side files and anything else that is not a socket
            if (info.st_uid != ::geteuid()) {
                if (m_complained.insert(name).second)
                    log().logf(
                        "Accessory %s/%s belongs to another user: not connected\n", m_folder.c_str(), name.c_str());
                continue;
            }
            present.insert(name);
        }
        ::closedir(dir);
    }
    for (auto it = m_known.begin(); it != m_known.end();) {
        if (present.count(it->first) != 0) {
            ++it;
            continue;
        }
        m_events.push_back({ false, it->second.accessory });
        it = m_known.erase(it);
    }
    for (auto it = m_complained.begin(); it != m_complained.end();)
        it = present.count(*it) != 0 ? std::next(it) : m_complained.erase(it);
    for (const std::string& name : present) {
        if (m_known.count(name) != 0)
            continue;
        std::string path = m_folder + "/" + name;
        AccessoryInfo info;
        if (!AccessoryInfo::readFor(path, info) || info.manufacturer.empty()) {
            // The side file may still be on its way; say so once.
            if (m_complained.insert(name).second)
                log().logf("Accessory %s has no usable side file", path.c_str());
            continue;
        }
        Known known;
        known.socketName = name;
        known.accessory.connectionId = m_nextId++;
        known.accessory.manufacturer = info.manufacturer;
        known.accessory.protocolString = info.protocolString.empty() ? protocolFromName(name) : info.protocolString;
        known.accessory.firmwareRevision = info.firmwareRevision;
        m_events.push_back({ true, known.accessory });
        m_known.emplace(name, std::move(known));
    }
}

std::vector<ZO::PADO2::ConnectedAccessory> FolderAccessoryWatcher::connectedAccessories()
{
    drainNotifications();
    rescan();
    std::vector<ZO::PADO2::ConnectedAccessory> out;
    for (const auto& entry : m_known)
        out.push_back(entry.second.accessory);
    return out;
}

std::vector<ZO::PADO2::AccessoryEvent> FolderAccessoryWatcher::takeEvents()
{
    if (drainNotifications() || !m_scanned)
        rescan();
    std::vector<ZO::PADO2::AccessoryEvent> out;
    out.swap(m_events);
    return out;
}

std::unique_ptr<ZO::PADO2::AccessoryStream> FolderAccessoryWatcher::openStream(uint32_t connectionId)
{
    for (const auto& entry : m_known) {
        if (entry.second.accessory.connectionId == connectionId)
            return SocketAccessoryStream::connect(m_folder + "/" + entry.first);
    }
    log().logf("Accessory watcher: no accessory %u\n", connectionId);
    return nullptr;
}

} // namespace zo::platform::accessory
