#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zo::kesk {

// One cloud collection file as the container's file query reports it.
struct CloudFileInfo {
    // 0 no file, 1 present but not downloaded, 2 downloaded and current.
    int status = 0;
    std::optional<std::chrono::system_clock::time_point> timestamp;
    std::string path;
};

// The platform's cloud container: a file query over its collection files,
// the account's identity token, downloads and file coordination. The
// notification callbacks run on the main thread; info, download,
// purgeExtraCopies and the coordination calls may run on a job thread.
class CloudContainer {
public:
    using InfoCallback = std::function<void(std::shared_ptr<const CloudFileInfo>)>;

    virtual ~CloudContainer() = default;

    virtual bool hasUbiquityIdentityToken() const = 0;
    // The container folder; empty when there is none.
    virtual std::optional<std::string> containerPath() const = 0;
    // The newest collection file; null until the query first answered.
    virtual std::shared_ptr<const CloudFileInfo> info() const = 0;
    // Called with each new info while started, and with null on stop.
    virtual void setInfoReady(InfoCallback callback) = 0;
    // Called when the current file is downloaded, and with null on stop.
    virtual void setDownloadComplete(InfoCallback callback) = 0;
    // Called with whether an account is present when it changes; setting
    // it compares the account with the one last seen at once.
    virtual void setTokenChanged(std::function<void(bool)> callback) = 0;
    // Throws std::runtime_error when the download cannot start.
    virtual void download() = 0;
    // Deletes the copies of the collection file other than the current one
    // that an import took in (not newer than the last copy merged).
    // Only names the sync itself writes go: "collection.wkx.gz" and its
    // numbered conflict copies ("collection 2.wkx.gz"); any other file
    // matching the pattern (a user's backup) stays.
    virtual void purgeExtraCopies() = 0;
    // Deletes every such copy in the container other than keepPath that an
    // import took in (after an upload, the copies the query has not seen yet).
    virtual void purgeCopiesOtherThan(const std::string& keepPath) = 0;
    // After an import of kept: deletes the other such copies that are not
    // newer than kept (a newer one that arrived meanwhile waits for its import).
    virtual void purgeCopiesImportedWith(const CloudFileInfo& kept) = 0;
    // Ends observing: both info callbacks get null, so every wait fails.
    virtual void stop() = 0;

    // Runs access with the file at path coordinated against other writers
    // (shared for reading, exclusive for writing); access gets a descriptor
    // of the file's folder, opened without following links, and the file's
    // name in it. Throws std::runtime_error when the coordination fails.
    using FolderAccess = std::function<void(int folder, const std::string& name)>;
    virtual void coordinateReading(const std::string& path, const FolderAccess& access) = 0;
    virtual void coordinateWriting(const std::string& path, const FolderAccess& access) = 0;
};

} // namespace zo::kesk
