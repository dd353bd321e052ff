#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/sync/CloudContainer.h"
#include "vekit/base/UserDefaults.h"

namespace zo::platform::cloud {

// The collection sync's cloud container on a local folder that the user may
// keep under any file-sync tool. The folder is the container and
// "<folder>/Documents" holds the collection files. Its identity (canonical
// path, device and inode) stands for the account's identity token and is
// kept in the user defaults under "LastUbiquityToken".
//
// File query: an inotify watch on Documents, read without blocking by
// pump(), which the owner calls once per frame on the main thread (tests
// call it by hand). The first scan after start answers the query; later
// changes of files matching the pattern trigger a new scan. Conflict copies
// that a sync tool leaves beside the file match the pattern and become
// extra copies. Coordination is flock on ".collection.lock" in Documents:
// shared for reading, exclusive for writing and deleting. Documents and
// every file in it are opened without following links: other programs and
// machines write there.
class SyncFolderContainer : public zo::kesk::CloudContainer {
public:
    static constexpr const char* kTokenKey = "LastUbiquityToken";

    SyncFolderContainer(std::string folder, zo::vekit::UserDefaults& defaults, std::string pattern);
    ~SyncFolderContainer() override;

    SyncFolderContainer(const SyncFolderContainer&) = delete;
    SyncFolderContainer& operator=(const SyncFolderContainer&) = delete;

    // The folder setting changed (empty: none).
    void setFolder(std::string folder);
    // Main thread, never blocks: follows the folder's presence and the
    // watched files.
    void pump();
    bool isStarted() const { return m_started; }

    bool hasUbiquityIdentityToken() const override;
    std::optional<std::string> containerPath() const override;
    std::shared_ptr<const zo::kesk::CloudFileInfo> info() const override;
    void setInfoReady(InfoCallback callback) override { m_infoReady = std::move(callback); }
    void setDownloadComplete(InfoCallback callback) override { m_downloadComplete = std::move(callback); }
    void setTokenChanged(std::function<void(bool)> callback) override;
    void download() override;
    void purgeExtraCopies() override;
    void purgeCopiesOtherThan(const std::string& keepPath) override;
    void purgeCopiesImportedWith(const zo::kesk::CloudFileInfo& kept) override;
    void stop() override;
    void coordinateReading(const std::string& path, const FolderAccess& access) override;
    void coordinateWriting(const std::string& path, const FolderAccess& access) override;

    // Tests: runs with the file's name after the lock is taken and before
    // the file is opened, the window in which another program may swap it.
    void setBeforeAccessHook(std::function<void(const std::string& name)> hook) { m_beforeAccess = std::move(hook); }

private:
    std::optional<std::string> currentToken() const;
    std::string documentsPath() const;
    // Documents, opened without following a link (one log line when it is
    // one); -1 when it cannot be opened.
    int openDocuments() const;
    void start();
    void checkToken();
    void followIdentity();
    // Regular files directly inside Documents matching the pattern, with their times.
    std::vector<std::pair<std::string, std::chrono::system_clock::time_point>> listCopies() const;
    void deleteCopies(const std::vector<std::string>& names);
    // Whether an import took in the copy of that time.
    bool takenIn(std::chrono::system_clock::time_point time) const;
    void scan();
    void coordinate(int lockKind, const std::string& path, const FolderAccess& access, const char* failure);

    std::string m_folder;
    zo::vekit::UserDefaults& m_defaults;
    std::string m_pattern;
    bool m_started = false;
    bool m_scanPending = false;
    int m_inotify = -1;
    int m_watch = -1;
    std::optional<std::string> m_lastToken;
    std::optional<std::string> m_startedToken;
    InfoCallback m_infoReady;
    InfoCallback m_downloadComplete;
    std::function<void(bool)> m_tokenChanged;
    std::function<void(const std::string&)> m_beforeAccess;
    mutable std::atomic<bool> m_documentsRefused { false };
    mutable std::mutex m_mutex; // guards m_info and m_otherItems (read by the job thread)
    std::shared_ptr<const zo::kesk::CloudFileInfo> m_info;
    std::vector<std::string> m_otherItems; // file names in Documents
    // Guarded by m_mutex: the time of the newest copy an import merged since
    // the folder was chosen. An upload deletes only copies not newer than
    // it: a copy no import took in (a newer one that failed to import, or
    // one that arrived meanwhile) may hold the only good collection.
    std::optional<std::chrono::system_clock::time_point> m_takenInUpTo;
};

} // namespace zo::platform::cloud
