#pragma once

#include "core/sync/CloudContainer.h"

namespace zo::kesk {

// A cloud container lent to an owner of containers: every call goes to the
// lender's own container, which stays when the stand-in goes. The shell
// lends its sync folder (kept for the whole run and pumped once per frame) to
// the session, and the session lends what it was given to each collection
// sync it makes, so a sync turned off and on again finds it still there.
class BorrowedCloudContainer : public CloudContainer {
public:
    explicit BorrowedCloudContainer(CloudContainer& container)
        : m_container(container)
    {
    }

    bool hasUbiquityIdentityToken() const override { return m_container.hasUbiquityIdentityToken(); }
    std::optional<std::string> containerPath() const override { return m_container.containerPath(); }
    std::shared_ptr<const CloudFileInfo> info() const override { return m_container.info(); }
    void setInfoReady(InfoCallback callback) override { m_container.setInfoReady(std::move(callback)); }
    void setDownloadComplete(InfoCallback callback) override { m_container.setDownloadComplete(std::move(callback)); }
    void setTokenChanged(std::function<void(bool)> callback) override
    {
        m_container.setTokenChanged(std::move(callback));
    }
    void download() override { m_container.download(); }
    void purgeExtraCopies() override { m_container.purgeExtraCopies(); }
    void purgeCopiesOtherThan(const std::string& keepPath) override { m_container.purgeCopiesOtherThan(keepPath); }
    void purgeCopiesImportedWith(const CloudFileInfo& kept) override { m_container.purgeCopiesImportedWith(kept); }
    // The session's sync is done with it: its callbacks must not outlive it.
    void stop() override { m_container.stop(); }
    void coordinateReading(const std::string& path, const FolderAccess& access) override
    {
        m_container.coordinateReading(path, access);
    }
    void coordinateWriting(const std::string& path, const FolderAccess& access) override
    {
        m_container.coordinateWriting(path, access);
    }

private:
    CloudContainer& m_container;
};

} // namespace zo::kesk
