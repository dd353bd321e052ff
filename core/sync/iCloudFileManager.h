#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/sync/CloudContainer.h"
#include "core/sync/CollectionFileStore.h"
#include "core/sync/StatefulResult.h"
#include "vekit/base/DirectoryMap.h"

namespace zo::kesk {

// Moves the gzip-compressed collection file in and out of the cloud
// container's "Documents" folder. The container's notifications arrive on
// the main thread and fulfil two results that the job thread waits on.
class iCloudFileManager : public CollectionFileStore {
public:
    static constexpr const char* kFilePattern = "collection*.wkx.gz";

    iCloudFileManager(std::shared_ptr<DirectoryMap> folders, std::unique_ptr<CloudContainer> container);
    ~iCloudFileManager() override;

    bool hasUbiquityIdentityToken() const override;
    void setAvailabilityChangedHandler(std::function<void(bool)> handler) override;
    std::optional<std::chrono::system_clock::time_point> getFileTimestamp() const override;
    void push(const std::string& localPath) override;
    std::vector<std::unique_ptr<IncomingCollection>> pull() override;
    void pullMerged() override;
    bool hasCloudCollection() override;
    void shutdown() override;

    // "<container>/Documents/collection.wkx.gz"; throws "iCloud unavailable".
    std::string collectionPath() const;
    CloudContainer& container() { return *m_container; }

private:
    void onInfoReady(const std::shared_ptr<const CloudFileInfo>& file);
    void onDownloadComplete(const std::shared_ptr<const CloudFileInfo>& file);
    std::shared_ptr<const CloudFileInfo> waitForInfo(StatefulResult& result);
    std::shared_ptr<const CloudFileInfo> currentOrFirstInfo();
    std::shared_ptr<const CloudFileInfo> waitForDownload();
    std::unique_ptr<IncomingCollection> copyToIncoming(const CloudFileInfo& file);

    std::shared_ptr<DirectoryMap> m_folders;
    std::unique_ptr<CloudContainer> m_container;
    std::function<void(bool)> m_tokenChangedHandler;
    StatefulResult m_infoReadyResult;
    StatefulResult m_downloadResult;
    std::mutex m_pulledMutex;
    std::shared_ptr<const CloudFileInfo> m_pulled; // guarded by m_pulledMutex
};

} // namespace zo::kesk
