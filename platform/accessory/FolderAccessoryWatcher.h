#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/hardware/AccessoryWatcher.h"

namespace zo::platform::accessory {

// The accessories of one folder: every Unix-domain socket in it whose side
// file ("<stem>.info") names a manufacturer is a connected accessory; its
// protocol string is the side file's "protocol", else the socket's name
// without a ".sock" ending. An
// inotify watch on the folder only says that something changed; the folder
// is then listed again, so a side file written after its socket still
// counts. Connection ids count up from 1 and are never reused.
//
// Main thread only. fd() can join a main loop's poll; takeEvents may also
// simply be called once per frame.
class FolderAccessoryWatcher : public ZO::PADO2::AccessoryWatcher {
public:
    explicit FolderAccessoryWatcher(std::string folder);
    ~FolderAccessoryWatcher() override;
    FolderAccessoryWatcher(const FolderAccessoryWatcher&) = delete;
    FolderAccessoryWatcher& operator=(const FolderAccessoryWatcher&) = delete;

    // False (and a log line) when the folder cannot be watched.
    bool isWatching() const { return m_inotify >= 0; }
    int fd() const { return m_inotify; }

    std::vector<ZO::PADO2::ConnectedAccessory> connectedAccessories() override;
    std::vector<ZO::PADO2::AccessoryEvent> takeEvents() override;
    std::unique_ptr<ZO::PADO2::AccessoryStream> openStream(uint32_t connectionId) override;

private:
    struct Known {
        ZO::PADO2::ConnectedAccessory accessory;
        std::string socketName;
    };

    // Reads the inotify queue; true when anything in the folder changed.
    bool drainNotifications();
    void rescan();

    std::string m_folder;
    int m_inotify = -1;
    bool m_scanned = false;
    uint32_t m_nextId = 1;
    std::map<std::string, Known> m_known; // by socket name
    std::set<std::string> m_complained; // sockets whose side file was logged as unusable
    std::vector<ZO::PADO2::AccessoryEvent> m_events;
};

} // namespace zo::platform::accessory
