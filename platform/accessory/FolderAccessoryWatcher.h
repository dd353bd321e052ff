#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/hardware/AccessoryWatcher.h"
#include "platform/accessory/AccessoryFolderScan.h"

namespace zo::platform::accessory {

// The accessories of one folder (see AccessoryFolderScan), found by a
// discovery thread of its own: an inotify watch on the folder only says that
// something changed, the thread then lists the folder again and reads the new
// side files, so a side file written after its socket still counts. A slow
// or hostile folder therefore holds only that thread; the main thread takes
// what it published without touching the folder.
//
// The folder itself is checked once, when the watcher is made: it must
// belong to this user with no group or other write, as whoever may write to
// it may pose as a controller there.
class FolderAccessoryWatcher : public ZO::PADO2::AccessoryWatcher {
public:
    explicit FolderAccessoryWatcher(
        std::string folder, AccessoryFolderScan::SideFileReader readSideFile = &AccessoryInfo::readFor);
    ~FolderAccessoryWatcher() override;
    FolderAccessoryWatcher(const FolderAccessoryWatcher&) = delete;
    FolderAccessoryWatcher& operator=(const FolderAccessoryWatcher&) = delete;

    // False (and a log line) when the folder cannot be watched.
    bool isWatching() const { return m_inotify >= 0; }
    // True when the folder was refused for its owner or mode.
    bool wasRefused() const { return m_refused; }
    // Waits at most bound for the first listing of the folder; false when it
    // did not finish in time or the folder is not watched. For tools and
    // tests: the main thread never waits.
    bool waitForFirstListing(std::chrono::milliseconds bound);

    // What the discovery thread found last; no file access.
    std::vector<ZO::PADO2::ConnectedAccessory> connectedAccessories() override;
    std::vector<ZO::PADO2::AccessoryEvent> takeEvents() override;
    // Connects without waiting for a device that does not accept.
    std::unique_ptr<ZO::PADO2::AccessoryStream> openStream(uint32_t connectionId) override;

private:
    void discover();
    // Reads the inotify queue; true when anything in the folder changed.
    bool drainNotifications();

    std::string m_folder;
    AccessoryFolderScan m_scan; // the discovery thread's alone
    int m_inotify = -1;
    int m_stopFd = -1; // an eventfd that ends the discovery thread's wait
    bool m_refused = false;

    std::mutex m_mutex; // guards what the discovery thread publishes
    std::condition_variable m_listed;
    bool m_listedOnce = false;
    std::vector<AccessoryFolderScan::Present> m_present;
    std::vector<ZO::PADO2::AccessoryEvent> m_events;

    std::thread m_thread;
};

} // namespace zo::platform::accessory
