/*
 * Presents a local folder as a cloud container, reporting the newest matching file in its
 * Documents. pump() drives it: it restarts or stops the query when the folder's identity differs
 * from the one the query began on, drains inotify, and runs scan() when a matching name changed.
 * scan() publishes the newest copy as m_info and the others as m_otherItems, then calls the
 * callbacks. The purge methods list the folder afresh and pass names to deleteCopies(), which uses
 * the same lock file as coordinateReading() and coordinateWriting().
 */
#include "platform/cloud/SyncFolderContainer.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "core/sync/FolderFiles.h"
#include "vekit/base/Logger.h"

namespace zo::platform::cloud {

namespace {

constexpr const char* kLockName = ".collection.lock";
// A file counts when its writer closes it or it is renamed into place, not at each write, so a
// long write does not set off a scan for every piece.
constexpr uint32_t kWatchedEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;

// Keeps the fraction of a second, so that copies written within the same second can still be put
// in order.
std::chrono::system_clock::time_point modificationTime(const struct stat& status)
{
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
}

// The names the sync itself writes: the collection file and the numbered
// conflict copies sync tools make of it ("collection 2.wkx.gz",
// "collection (2).wkx.gz"). Only these are ever deleted.
bool isPurgeableName(const std::string& name)
{
    static const std::string stem = "collection";
    static const std::string suffix = ".wkx.gz";
    // The length is tested first: with a name shorter than the suffix the subtraction would wrap
    // and compare() would throw.
    if (name.size() < stem.size() + suffix.size() || name.compare(0, stem.size(), stem) != 0
        || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    // For "collection (12).wkx.gz" the middle is " (12)", then "(12)", then "12", which passes;
    // "collection-old.wkx.gz" is refused at its dash.
    std::string middle = name.substr(stem.size(), name.size() - stem.size() - suffix.size());
    if (middle.empty()) {
        return true;
    }
    if (middle[0] != ' ') {
        return false;
    }
    middle.erase(0, 1);
    if (middle.size() >= 2 && middle.front() == '(' && middle.back() == ')') {
        middle = middle.substr(1, middle.size() - 2);
    }
    // One to nine digits pass. An empty rest, as from "collection ().wkx.gz", is refused.
    return !middle.empty() && middle.size() <= 9 && middle.find_first_not_of("0123456789") == std::string::npos;
}

std::string baseName(const std::string& path)
{
    // Without a slash find_last_of() gives npos, and npos + 1 wraps to 0, so the whole string is
    // the name.
    return path.substr(path.find_last_of('/') + 1);
}

// Closes its descriptor at the end of the scope, also when an access callback throws; a negative
// value holds nothing. It must not be copied, as both copies would close the same number.
struct FolderDescriptor {
    int fd;
    ~FolderDescriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Opens (creating it when missing) the lock file in the folder. A link,
// FIFO or other non-file standing at its name is removed, never opened
// through; -1 when no lock file can be had.
int openLockFile(int folder, const std::string& documents)
{
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from waiting on a special
    // file before fstat() has shown what stands there.
    constexpr int kFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::openat(folder, kLockName, kFlags, 0664);
    struct stat status { };
    if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        return fd;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    // If nothing stands at the name, the open failed for another reason; a directory is left
    // alone.
    if (::fstatat(folder, kLockName, &status, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(status.st_mode)) {
        return -1;
    }
    zo::logger::Logger::instance().logf(
        "Sync folder: %s/%s is not a regular file, replacing it\n", documents.c_str(), kLockName);
    ::unlinkat(folder, kLockName, 0);
    // O_EXCL makes this fail if another program has put something at the name since the unlink,
    // instead of opening that.
    return ::openat(folder, kLockName, kFlags | O_EXCL, 0664);
}

struct Candidate {
    std::string name;
    std::chrono::system_clock::time_point time;
    int status;
};

} // namespace

SyncFolderContainer::SyncFolderContainer(std::string folder, zo::vekit::UserDefaults& defaults, std::string pattern)
    : m_folder(std::move(folder))
    , m_defaults(defaults)
    , m_pattern(std::move(pattern))
    , m_inotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    // Starting from the stored token lets setTokenChanged() report a folder that changed while the
    // program was not running.
    m_lastToken = m_defaults.getString(kTokenKey);
    if (m_inotify < 0) {
        zo::logger::Logger::instance().log("Sync folder: inotify unavailable, changes are found by rescans only\n");
    }
    if (currentToken()) {
        start();
    }
}

SyncFolderContainer::~SyncFolderContainer()
{
    stop();
    if (m_inotify >= 0) {
        ::close(m_inotify);
    }
}

// Gives the canonical path, device and inode joined by colons, such as "/srv/sync:2049:131", so
// another directory mounted or moved to the same path counts as a change. No token is given for an
// empty setting or for a folder that is missing, not writable or not a directory.
std::optional<std::string> SyncFolderContainer::currentToken() const
{
    if (m_folder.empty() || ::access(m_folder.c_str(), W_OK) != 0) {
        return std::nullopt;
    }
    char canonical[PATH_MAX];
    struct stat status { };
    if (::realpath(m_folder.c_str(), canonical) == nullptr || ::stat(canonical, &status) != 0
        || !S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    return std::string(canonical) + ":" + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

bool SyncFolderContainer::hasUbiquityIdentityToken() const
{
    return currentToken().has_value();
}

std::optional<std::string> SyncFolderContainer::containerPath() const
{
    if (!currentToken()) {
        return std::nullopt;
    }
    return m_folder;
}

std::string SyncFolderContainer::documentsPath() const
{
    return m_folder + "/Documents";
}

std::shared_ptr<const zo::kesk::CloudFileInfo> SyncFolderContainer::info() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_info;
}

void SyncFolderContainer::setFolder(std::string folder)
{
    if (folder == m_folder) {
        return;
    }
    // The old query ends while m_folder still names its folder; followIdentity() then starts one
    // on the new folder if it is there.
    stop();
    m_folder = std::move(folder);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The time belongs to the former folder. Kept, it would let a purge delete copies in the
        // new folder that no import has read.
        m_takenInUpTo.reset();
    }
    followIdentity();
}

void SyncFolderContainer::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    // pump() compares the folder's identity with this one to notice that it was swapped or has
    // gone.
    m_startedToken = currentToken();
    ::mkdir(documentsPath().c_str(), 0775);
    FolderDescriptor documents { openDocuments() }; // logs a refused folder once
    if (m_inotify >= 0 && documents.fd >= 0) {
        // The watch is added by path, not through the descriptor just opened, so the flags refuse
        // a link again in case Documents was replaced in between.
        m_watch = inotify_add_watch(m_inotify, documentsPath().c_str(), kWatchedEvents | IN_DONT_FOLLOW | IN_ONLYDIR);
    }
    m_scanPending = true; // the first answer comes from the next pump
}

// Sends both callbacks a null info to say that the query is over, then drops the watch; m_inotify
// stays open for a later start() and m_info keeps its last answer. The destructor comes through
// here too, so whatever the callbacks refer to must still exist then.
void SyncFolderContainer::stop()
{
    if (!m_started) {
        return;
    }
    if (m_downloadComplete) {
        m_downloadComplete(nullptr);
    }
    if (m_infoReady) {
        m_infoReady(nullptr);
    }
    if (m_watch >= 0) {
        inotify_rm_watch(m_inotify, m_watch);
        m_watch = -1;
    }
    m_started = false;
    m_scanPending = false;
}

void SyncFolderContainer::setTokenChanged(std::function<void(bool)> callback)
{
    m_tokenChanged = std::move(callback);
    // Checks at once, so a difference from the stored token reaches the new callback without
    // waiting for a pump.
    checkToken();
}

void SyncFolderContainer::checkToken()
{
    const std::optional<std::string> current = currentToken();
    if (current) {
        m_defaults.setString(kTokenKey, *current);
    } else {
        m_defaults.remove(kTokenKey);
    }
    // A move from one folder to another calls back with true, a folder that went with false.
    // Without a callback the change still counts as seen, because m_lastToken is updated below.
    if (current != m_lastToken && m_tokenChanged) {
        m_tokenChanged(current.has_value());
    }
    m_lastToken = current;
}

// The folder appeared, went or became another one: restart or stop the query.
void SyncFolderContainer::followIdentity()
{
    const std::optional<std::string> current = currentToken();
    // If the folder became another one, stop() is followed by start() on the new one; if it went,
    // only stop() runs. With the identity unchanged, start() returns at once.
    if (m_started && current != m_startedToken) {
        stop();
    }
    if (current) {
        start();
    }
    checkToken();
}

void SyncFolderContainer::pump()
{
    // While no query runs the expected identity is none, so a folder that turns up differs from it
    // and gets its query started.
    if (currentToken() != (m_started ? m_startedToken : std::nullopt)) {
        followIdentity();
    }
    if (m_inotify >= 0) {
        // The alignment lets the kernel's records be read in place through the struct pointer
        // below.
        alignas(struct inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_inotify, buffer, sizeof buffer);
            // The descriptor does not block, so read() fails once the queue is empty, and that
            // ends the loop.
            if (got <= 0) {
                break;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
                // Events about the directory itself carry no name, and those left over from a
                // removed watch carry its old number; both are passed over.
                if (event->wd == m_watch && event->len > 0 && ::fnmatch(m_pattern.c_str(), event->name, 0) == 0) {
                    m_scanPending = true;
                }
                // Records vary in length: the header takes 16 bytes, so a name field of 32 bytes
                // puts the next record 48 bytes on.
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            }
        }
    }
    if (m_started && m_scanPending) {
        // Cleared before the scan, so that a setFolder() called from one of its callbacks can
        // leave a new scan pending. However many events arrived, one scan answers them.
        m_scanPending = false;
        scan();
    }
}

int SyncFolderContainer::openDocuments() const
{
    // The chosen folder may itself be reached through a link, as O_NOFOLLOW is absent here; only
    // Documents below it must not be one.
    const int container = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (container < 0) {
        return -1;
    }
    const int documents = zo::kesk::openFolderNoFollow(container, "Documents");
    // Saved before close(), which may overwrite errno.
    const int error = errno;
    ::close(container);
    if (documents < 0 && (error == ELOOP || error == ENOTDIR) && !m_documentsRefused.exchange(true)) {
        zo::logger::Logger::instance().logf(
            "Sync folder: %s is a link or not a folder, nothing is read or written there\n", documentsPath().c_str());
    }
    if (documents >= 0) {
        // A successful open arms the log line again, so a later refusal is reported once more.
        m_documentsRefused = false;
    }
    return documents;
}

std::vector<std::pair<std::string, std::chrono::system_clock::time_point>> SyncFolderContainer::listCopies() const
{
    std::vector<std::pair<std::string, std::chrono::system_clock::time_point>> copies;
    const int documents = openDocuments();
    if (documents < 0) {
        return copies;
    }
    // fdopendir() takes over the descriptor, which closedir() then closes; only when it fails must
    // the descriptor be closed by hand.
    if (DIR* folder = ::fdopendir(documents)) {
        while (const struct dirent* entry = ::readdir(folder)) {
            struct stat status { };
            // Regular files only: a link or socket named like a copy is neither read nor deleted.
            if (::fnmatch(m_pattern.c_str(), entry->d_name, 0) == 0
                && ::fstatat(::dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISREG(status.st_mode)) {
                copies.emplace_back(entry->d_name, modificationTime(status));
            }
        }
        ::closedir(folder);
    } else {
        ::close(documents);
    }
    return copies;
}

void SyncFolderContainer::scan()
{
    std::vector<Candidate> found;
    const std::string documents = documentsPath();
    for (const auto& [name, time] : listCopies()) {
        found.push_back({ name, time, 2 });
    }
    // Newest first; equal times: a current copy first, then by name for a stable order.
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        if (a.time != b.time) {
            return a.time > b.time;
        }
        if (a.status != b.status) {
            return a.status < b.status;
        }
        return a.name < b.name;
    });
    auto next = std::make_shared<zo::kesk::CloudFileInfo>();
    std::shared_ptr<const zo::kesk::CloudFileInfo> old;
    {
        // The info is filled in before m_info points to it and is not changed afterwards, so a
        // thread holding a pointer from info() can read it without the lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!found.empty()) {
            next->status = found.front().status;
            next->timestamp = found.front().time;
            next->path = documents + "/" + found.front().name;
            m_otherItems.clear();
            for (std::size_t i = 1; i < found.size(); ++i) {
                m_otherItems.push_back(found[i].name);
            }
        }
        old = m_info;
        m_info = next;
    }
    // Called with the mutex released, because a callback that asks for info() would otherwise lock
    // it a second time. It is called for an empty folder as well.
    if (m_infoReady && m_started) {
        m_infoReady(next);
    }
    if (next->status != 2) {
        return;
    }
    // If the newest copy was from 12:00 and is now from 11:00, as after a deletion, no download is
    // reported; an equal time still is.
    if (old && old->timestamp && next->timestamp && *next->timestamp < *old->timestamp) {
        return;
    }
    if (m_downloadComplete) {
        m_downloadComplete(next);
    }
}

void SyncFolderContainer::download()
{
    const std::shared_ptr<const zo::kesk::CloudFileInfo> current = info();
    // Only checks that a scan has found a file. The download callback is not called from here but
    // from scan().
    if (!current || current->status == 0 || current->path.empty()) {
        throw std::runtime_error("iCloudFile No metadata to perform download");
    }
    // Files of a sync folder are always local.
}

bool SyncFolderContainer::takenIn(std::chrono::system_clock::time_point time) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // False as long as no import from this folder has been recorded, so until then the purges that
    // ask here delete nothing.
    return m_takenInUpTo && time <= *m_takenInUpTo;
}

void SyncFolderContainer::purgeExtraCopies()
{
    std::vector<std::string> others;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied out, because takenIn() below locks the same mutex.
        others = m_otherItems;
    }
    std::vector<std::string> purged;
    for (const auto& [name, time] : listCopies()) {
        // The name must come from the last scan and its time is read anew: a copy rewritten after
        // the last import has a newer time and stays.
        if (std::find(others.begin(), others.end(), name) != others.end() && takenIn(time)) {
            purged.push_back(name);
        }
    }
    deleteCopies(purged);
}

void SyncFolderContainer::purgeCopiesOtherThan(const std::string& keepPath)
{
    const std::string keep = baseName(keepPath);
    std::vector<std::string> others;
    // Looks at every matching file now in the folder, not just at those the last scan listed.
    for (const auto& [name, time] : listCopies()) {
        if (name != keep && takenIn(time)) {
            others.push_back(name);
        }
    }
    deleteCopies(others);
}

void SyncFolderContainer::purgeCopiesImportedWith(const zo::kesk::CloudFileInfo& kept)
{
    const std::string keep = baseName(kept.path);
    std::vector<std::string> others;
    for (const auto& [name, time] : listCopies()) {
        // With the kept file from 12:00, a copy from 11:50 goes and one from 12:05 stays. Without
        // a timestamp all the others are handed over for deletion.
        if (name != keep && (!kept.timestamp || time <= *kept.timestamp)) {
            others.push_back(name);
        }
    }
    deleteCopies(others);
    if (kept.timestamp) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The time only moves forward: after 12:00, an import kept from 11:00 leaves it at 12:00.
        m_takenInUpTo = std::max(m_takenInUpTo.value_or(*kept.timestamp), *kept.timestamp);
    }
}

void SyncFolderContainer::deleteCopies(const std::vector<std::string>& names)
{
    // Leaves before the lock file would be created or waited for when no name qualifies.
    if (std::none_of(names.begin(), names.end(), isPurgeableName)) {
        return;
    }
    const int folder = openDocuments();
    if (folder < 0) {
        return;
    }
    const int lockFile = openLockFile(folder, documentsPath());
    // The lock belongs to the open file, not to the process, so a purge called from inside an
    // access callback would wait for its own caller without end.
    if (lockFile >= 0) {
        ::flock(lockFile, LOCK_EX);
    }
    for (const std::string& name : names) {
        // Checked again here, because something else may stand at the name since it was listed.
        struct stat status { };
        if (isPurgeableName(name) && ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(status.st_mode)) {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
    if (lockFile >= 0) {
        ::close(lockFile); // releases the lock
    }
    ::close(folder);
}

void SyncFolderContainer::coordinate(
    int lockKind, const std::string& path, const FolderAccess& access, const char* failure)
{
    // Both descriptors close when the scope ends, the lock file first as it is declared last, so
    // the lock lasts until the access callback has returned or thrown.
    FolderDescriptor folder { openDocuments() };
    if (folder.fd < 0) {
        throw std::runtime_error(std::string(failure) + path);
    }
    FolderDescriptor lockFile { openLockFile(folder.fd, documentsPath()) };
    if (lockFile.fd < 0 || ::flock(lockFile.fd, lockKind) != 0) {
        throw std::runtime_error(std::string(failure) + path);
    }
    // Just the last part of the path is used; the callback gets it with the open folder, so
    // replacing Documents meanwhile does not lead it elsewhere.
    const std::string name = baseName(path);
    if (m_beforeAccess) {
        m_beforeAccess(name);
    }
    access(folder.fd, name);
}

void SyncFolderContainer::coordinateReading(const std::string& path, const FolderAccess& access)
{
    // Readers share the lock with each other but wait while a writer or a purge holds it.
    coordinate(LOCK_SH, path, access, "iCloudFileManager::pull failed to coordinate reading ");
}

void SyncFolderContainer::coordinateWriting(const std::string& path, const FolderAccess& access)
{
    // Waits until all other holders, readers included, have let go.
    coordinate(LOCK_EX, path, access, "iCloudFileManager::push failed to coordinate writing ");
}

} // namespace zo::platform::cloud
