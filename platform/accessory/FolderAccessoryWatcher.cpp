/*
 * Keeps a current list of a folder's accessories by relisting the folder on a discovery thread
 * whenever inotify reports a change. The constructor checks the folder, sets up the watch and
 * starts the thread; discover() then alternates between a full rescan and a wait on two
 * descriptors, one for changes and one for stopping. Results pass to other threads through
 * m_present and m_events, both under m_mutex. Readers copy or take them from there, and
 * openStream() looks up a socket path by connection id before it connects.
 */
#include "platform/accessory/FolderAccessoryWatcher.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/accessory/SocketAccessoryStream.h"
#include "vekit/base/Logger.h"

namespace zo::platform::accessory {

namespace {
zo::logger::Logger& discoveryLog()
{
    return zo::logger::Logger::instance();
}
} // namespace

FolderAccessoryWatcher::FolderAccessoryWatcher(std::string folder, AccessoryFolderScan::SideFileReader readSideFile)
    : m_folder(std::move(folder))
    , m_scan(m_folder, std::move(readSideFile))
{
    struct stat info { };
    if (::stat(m_folder.c_str(), &info) != 0) {
        discoveryLog().logf("Accessory watcher: cannot watch %s: %s\n", m_folder.c_str(), std::strerror(errno));
        return;
    }
    // Mode 0755 passes, while 0775 is refused for its group write bit.
    if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        m_refused = true;
        discoveryLog().logf("Accessories folder refused: %s belongs to another user or others may write to it; "
                            "controllers are not looked for\n",
            m_folder.c_str());
        return;
    }
    // Non-blocking, because drainNotifications() reads until the queue is empty and would
    // otherwise hang on the last read.
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_stopFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_inotify < 0 || m_stopFd < 0) {
        discoveryLog().logf("Accessory watcher: inotify: %s\n", std::strerror(errno));
    } else if (::inotify_add_watch(m_inotify, m_folder.c_str(),
                   // Side files count when they are complete, hence IN_CLOSE_WRITE.
                   IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_CLOSE_WRITE | IN_ONLYDIR)
        < 0) {
        discoveryLog().logf("Accessory watcher: cannot watch %s: %s\n", m_folder.c_str(), std::strerror(errno));
    } else {
        // The thread starts once the watch is in place, so a socket that appears during the first
        // listing still leaves a notification behind and leads to another one.
        m_thread = std::thread([this] { discover(); });
        return;
    }
    if (m_inotify >= 0)
        ::close(m_inotify);
    // isWatching() tests this descriptor, so resetting it is what reports the failure. The stop
    // descriptor is left to the destructor.
    m_inotify = -1;
}

FolderAccessoryWatcher::~FolderAccessoryWatcher()
{
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        // The write makes the stop descriptor readable and ends the poll in discover(). The join
        // must come before the descriptors are closed, or the thread could poll numbers that are
        // closed or already reused.
        [[maybe_unused]] ssize_t written = ::write(m_stopFd, &one, sizeof(one));
        m_thread.join();
    }
    if (m_inotify >= 0)
        ::close(m_inotify);
    if (m_stopFd >= 0)
        ::close(m_stopFd);
}

void FolderAccessoryWatcher::discover()
{
    for (;;) {
        std::vector<ZO::PADO2::AccessoryEvent> events = m_scan.rescan();
        std::vector<AccessoryFolderScan::Present> present = m_scan.present();
        {
            // The lock covers just the hand-over and not the file access before it, so a slow
            // folder does not hold up readers. Events are appended because earlier ones may not
            // have been taken yet, while the list is replaced whole.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.insert(m_events.end(), events.begin(), events.end());
            m_present = std::move(present);
            m_listedOnce = true;
        }
        m_listed.notify_all();
        // Until the folder changes or the watcher goes.
        for (;;) {
            pollfd entries[2] = { { m_inotify, POLLIN, 0 }, { m_stopFd, POLLIN, 0 } };
            // An interrupted poll leaves both revents at zero, so it falls through to a drain and
            // then waits again unless something changed.
            if (::poll(entries, 2, -1) < 0 && errno != EINTR) {
                discoveryLog().logf(
                    "Accessory watcher: %s; controllers are no longer looked for\n", std::strerror(errno));
                return;
            }
            // Stopping is tested before the notifications, so a busy folder cannot put off the end
            // of the thread.
            if ((entries[1].revents & POLLIN) != 0)
                return;
            if (drainNotifications())
                break;
        }
    }
}

bool FolderAccessoryWatcher::drainNotifications()
{
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        ssize_t n = ::read(m_inotify, buffer, sizeof(buffer));
        if (n > 0) {
            // The notifications' contents are ignored, since the listing finds out what changed. A
            // burst that is queued together, such as a socket and its side file, costs one
            // listing, and a queue overflow also counts as a change.
            changed = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    return changed;
}

bool FolderAccessoryWatcher::waitForFirstListing(std::chrono::milliseconds bound)
{
    if (!isWatching())
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate makes this return at once when the listing finished before the call, and it
    // filters out spurious wake-ups.
    return m_listed.wait_for(lock, bound, [this] { return m_listedOnce; });
}

std::vector<ZO::PADO2::ConnectedAccessory> FolderAccessoryWatcher::connectedAccessories()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<ZO::PADO2::ConnectedAccessory> out;
    for (const auto& present : m_present)
        out.push_back(present.accessory);
    return out;
}

std::vector<ZO::PADO2::AccessoryEvent> FolderAccessoryWatcher::takeEvents()
{
    std::vector<ZO::PADO2::AccessoryEvent> out;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Swapping empties the shared queue under the lock, so each event is handed out once.
    out.swap(m_events);
    return out;
}

std::unique_ptr<ZO::PADO2::AccessoryStream> FolderAccessoryWatcher::openStream(uint32_t connectionId)
{
    std::string path;
    {
        // The path is copied out so that the lock is free again before connecting.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& present : m_present) {
            if (present.accessory.connectionId == connectionId)
                path = present.socketPath;
        }
    }
    // The accessory may have gone since the caller learned its id, so an unknown id is an ordinary
    // outcome.
    if (path.empty()) {
        discoveryLog().logf("Accessory watcher: no accessory %u\n", connectionId);
        return nullptr;
    }
    return SocketAccessoryStream::connect(path);
}

} // namespace zo::platform::accessory
