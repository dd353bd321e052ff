/*
 * Moves the gzipped collection file between local disk and an iCloud container. push() compresses
 * a local file and swaps it in under a coordinated write. pull() makes sure the cloud file is
 * downloaded and copies it to the temp folder for merging, and pullMerged() is to be called after
 * that merge to purge the copies it covered. The container's callbacks settle two results, one for
 * file info and one for the download, which the waiting methods consult before reading the info
 * itself from the container.
 */
#include "core/sync/iCloudFileManager.h"

#include <sys/stat.h>

#include <stdexcept>

#include <boost/filesystem.hpp>

#include "core/sync/FolderFiles.h"
#include "core/sync/IncomingCollectionFile.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/GZip.h"

namespace zo::kesk {

namespace {

// Upload copies are made under a name the collection pattern does not
// match, then renamed over the collection file.
constexpr const char* kUploadName = ".upload-collection.tmp";

// Only builds the path. Callers create the temp folder themselves before writing to it.
std::string tempFile(const DirectoryMap& folders, const char* name)
{
    return std::string(folders.getTempPath().c_str()) + "/" + name;
}

} // namespace

iCloudFileManager::iCloudFileManager(std::shared_ptr<DirectoryMap> folders, std::unique_ptr<CloudContainer> container)
    : m_folders(std::move(folders))
    , m_container(std::move(container))
{
    // Both results become pending before the callbacks are set, so an outcome delivered straight
    // away cannot be reset by a later setPending.
    m_infoReadyResult.setPending();
    m_downloadResult.setPending();
    m_container->setInfoReady([this](std::shared_ptr<const CloudFileInfo> file) { onInfoReady(file); });
    m_container->setDownloadComplete([this](std::shared_ptr<const CloudFileInfo> file) { onDownloadComplete(file); });
}

iCloudFileManager::~iCloudFileManager()
{
    // The container is stopped before its handlers are cleared. The handlers capture this, so none
    // may stay registered once the object is gone.
    m_container->stop();
    m_container->setInfoReady(nullptr);
    m_container->setDownloadComplete(nullptr);
    m_container->setTokenChanged(nullptr);
}

bool iCloudFileManager::hasUbiquityIdentityToken() const
{
    return m_container->hasUbiquityIdentityToken();
}

void iCloudFileManager::setAvailabilityChangedHandler(std::function<void(bool)> handler)
{
    m_tokenChangedHandler = std::move(handler);
    // An empty handler unregisters from the container as well, so no callback is kept for nobody.
    if (!m_tokenChangedHandler) {
        m_container->setTokenChanged(nullptr);
        return;
    }
    m_container->setTokenChanged([this](bool available) {
        // The member is looked up at each call, so a handler replaced later is the one that runs.
        if (m_tokenChangedHandler) {
            m_tokenChangedHandler(available);
        }
    });
}

std::optional<std::chrono::system_clock::time_point> iCloudFileManager::getFileTimestamp() const
{
    const std::shared_ptr<const CloudFileInfo> info = m_container->info();
    if (!info || !info->timestamp) {
        return std::nullopt;
    }
    // Cut to whole seconds, as copyToIncoming does for the pulled file, so both times for the same
    // file compare equal.
    return std::chrono::time_point_cast<std::chrono::seconds>(*info->timestamp);
}

// Stops the container but leaves the handlers registered; the destructor stops it again and then
// clears them.
void iCloudFileManager::shutdown()
{
    m_container->stop();
}

// A null file is how the container reports failure; it is stored as an exception for whoever
// consults the result.
void iCloudFileManager::onInfoReady(const std::shared_ptr<const CloudFileInfo>& file)
{
    if (file) {
        m_infoReadyResult.setValue(true);
    } else {
        m_infoReadyResult.setException(std::make_exception_ptr(std::runtime_error("file info never arrived")));
    }
}

void iCloudFileManager::onDownloadComplete(const std::shared_ptr<const CloudFileInfo>& file)
{
    if (file) {
        m_downloadResult.setValue(true);
    } else {
        m_downloadResult.setException(std::make_exception_ptr(std::runtime_error("file download didn't succeed")));
    }
}

std::string iCloudFileManager::collectionPath() const
{
    const std::optional<std::string> container = m_container->containerPath();
    if (!container) {
        throw std::runtime_error("iCloud unavailable");
    }
    return *container + "/Documents/collection.wkx.gz";
}

// The result says only that the event happened; the info is read afresh from the container. No
// outcome, a false one and missing info all end in the same exception, so a returned pointer is
// never null.
std::shared_ptr<const CloudFileInfo> iCloudFileManager::waitForInfo(StatefulResult& result)
{
    if (result.hasOutcome() && result.get()) {
        if (std::shared_ptr<const CloudFileInfo> info = m_container->info()) {
            return info;
        }
    }
    throw std::runtime_error("failed to get file info");
}

// Consults the first-info result only when the container has nothing yet. Callers may dereference
// the answer unchecked, because the other path throws instead of returning null.
std::shared_ptr<const CloudFileInfo> iCloudFileManager::currentOrFirstInfo()
{
    std::shared_ptr<const CloudFileInfo> info = m_container->info();
    return info ? info : waitForInfo(m_infoReadyResult);
}

bool iCloudFileManager::hasCloudCollection()
{
    // Status 0 means no collection in the cloud. pull() treats 1 as present but still to be
    // downloaded and 2 as downloaded.
    return currentOrFirstInfo()->status != 0;
}

void iCloudFileManager::push(const std::string& localPath)
{
    // Resolved first, so an unavailable container throws before any copy is purged or any temp
    // file is made.
    const std::string target = collectionPath();
    // Called for its effect alone: it throws when no file info can be had, which ends the push
    // before anything changes.
    currentOrFirstInfo();
    m_container->purgeExtraCopies();
    const std::string compressed = tempFile(*m_folders, "collection.wkx.gz");
    // Removes the compressed file on each way out, including when zip or the write throws. It
    // holds a reference, so compressed must be declared before it and outlive it.
    struct RemoveCompressed {
        const std::string& path;
        ~RemoveCompressed() { zo::vekit::removeFile(path); }
    } removeCompressed { compressed };
    ::mkdir(m_folders->getTempPath().c_str(), 0700);
    GZip::zip(localPath, compressed);

    m_container->coordinateWriting(target, [&](int folder, const std::string& name) {
        // A copy beside the file, renamed over it: the old collection stays
        // whole until the new one is complete.
        try {
            replaceFileInFolder(folder, kUploadName, name, compressed);
        } catch (const std::exception& error) {
            // Rethrown with the target path, which the inner error may not name.
            throw std::runtime_error("iCloudFileManager::push write failed " + target + " (" + error.what() + ")");
        }
    });
    // Reached only when the coordinated write has returned normally, so a push that throws leaves
    // the other copies in place.
    m_container->purgeCopiesOtherThan(target);
}

std::vector<std::unique_ptr<IncomingCollection>> iCloudFileManager::pull()
{
    std::shared_ptr<const CloudFileInfo> info = currentOrFirstInfo();
    if (info->status == 0) {
        throw std::runtime_error("iCloudFileManager::pull No collection in iCloud");
    }
    if (info->status == 1) {
        m_container->download();
        // Replaces the info read earlier, which still carries status 1 and would fail the check
        // below.
        info = waitForDownload();
    }
    if (info->status != 2) {
        throw std::logic_error("iCloudFileManager::pull unexpected state");
    }
    // The other copies go only once this one has been read and merged.
    std::vector<std::unique_ptr<IncomingCollection>> files;
    files.push_back(copyToIncoming(*info));
    {
        // Recorded only after the copy succeeded, so pullMerged() never purges on behalf of a file
        // that could not be read. The mutex guards m_pulled against a concurrent pullMerged().
        std::lock_guard<std::mutex> lock(m_pulledMutex);
        m_pulled = info;
    }
    return files;
}

void iCloudFileManager::pullMerged()
{
    std::shared_ptr<const CloudFileInfo> pulled;
    {
        std::lock_guard<std::mutex> lock(m_pulledMutex);
        // Taking the pointer out empties m_pulled, so a second call without a new pull does
        // nothing. The purge itself runs after the lock is released.
        pulled.swap(m_pulled);
    }
    if (pulled) {
        m_container->purgeCopiesImportedWith(*pulled);
    }
}

std::shared_ptr<const CloudFileInfo> iCloudFileManager::waitForDownload()
{
    std::shared_ptr<const CloudFileInfo> info = waitForInfo(m_downloadResult);
    // The info is read separately from the download result, so its status is checked again before
    // the file is used.
    if (info->status != 2) {
        throw std::runtime_error("file state is not Downloaded!");
    }
    return info;
}

// Each pull copies to the same temp name, so a new pull replaces the file an earlier returned
// object was created for.
std::unique_ptr<IncomingCollection> iCloudFileManager::copyToIncoming(const CloudFileInfo& file)
{
    ::mkdir(m_folders->getTempPath().c_str(), 0700);
    // A copy left by a run that ended early is replaced.
    const std::string incoming = tempFile(*m_folders, "incoming.wkx.gz");
    m_container->coordinateReading(file.path, [&](int folder, const std::string& name) {
        try {
            copyFileOutOfFolder(folder, name, IncomingCollectionFile::kMaxUnpackedBytes, incoming);
        } catch (const std::exception& error) {
            throw std::runtime_error("iCloudFileManager::pull failed to read " + file.path + " (" + error.what() + ")");
        }
    });
    // A file without a timestamp gets the clock's epoch, the earliest time a real file would be
    // compared with.
    const auto time = file.timestamp ? std::chrono::time_point_cast<std::chrono::seconds>(*file.timestamp)
                                     : std::chrono::system_clock::time_point {};
    return std::make_unique<IncomingCollectionFile>(incoming, time);
}

} // namespace zo::kesk
