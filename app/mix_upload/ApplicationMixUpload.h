/*
 * Declares the two adapters that let MixUploadBridge work with the application: one stands for the
 * core, the other for the upload client. The bridge takes the client in its constructor while the
 * client needs the bridge for its callbacks, so the client is created first, then the bridge, and
 * connect() closes the circle.
 */
#pragma once

#include <map>
#include <memory>
#include <string>

#include "app/mix_upload/MixUploadPorts.h"
#include "core/online/LOMA_MixCloudHTTPManager.h"

namespace zo::kesk {

// Forward declarations are enough here, as the header holds only a reference to the one and a
// pointer to the other.
class SessionMgr;
class MixUploadBridge;

// The session manager as the core side of the mix upload (not owned).
class SessionMgrMixUploadCore : public MixUploadCore {
public:
    explicit SessionMgrMixUploadCore(SessionMgr& session)
        : m_session(session)
    {
    }
    void setMixUploadWaiting(bool waiting) override;
    void setMixUploadProgress(float progress) override;
    void onMixUploadFinished() override;
    void finishMixUpload(bool reset) override;
    void deleteMixUploadFiles() override;
    void setMixcloudAccessToken(const std::string& token) override;
    void setMixcloudUserMetadata(
        const std::string& name, const std::string& username, int mixes, int followers) override;
    void postMixcloudUserInfo() override;
    bool isMixUploadRunning() const override;
    bool isMixUploadPending() const override;
    zo::vekit::UIMessage buildMixUploadRequest() override;
    void postUIMessage(const zo::vekit::UIMessage& message) override;
    void logEvent(const std::string& name) override;

private:
    // Must outlive this adapter, since each call goes straight through the reference.
    SessionMgr& m_session;
};

// The mix service's HTTP client as the bridge's upload client; its delegate
// callbacks (main thread) go to the bridge set with connect().
class MixCloudUploadClient : public MixUploadClient,
                             public LOMA_MixCloudUploadCompletionDelegate,
                             public LOMA_NetworkTaskProgressDelegate,
                             public LOMA_NetworkErrorDelegate {
public:
    explicit MixCloudUploadClient(LOMA_MixCloudHTTPManager& manager);
    // Passing null detaches the bridge again; later callbacks are then ignored. The bridge is not
    // owned, so it has to be detached before it is destroyed if callbacks can still come.
    void connect(MixUploadBridge* bridge) { m_bridge = bridge; }

    void uploadSong(const std::string& mixFile, const std::string& metadataFile, const std::string& name,
        const std::string& token) override;
    void startLogin() override { m_manager.startMixcloudLoginWorkflow(); }
    void logout() override { m_manager.logoutOfMixcloud(); }
    void cancelRequest() override { m_manager.cancelRequest(); }
    // Goes through c_str() to build a separate std::string from the library's own string type.
    std::string accessToken() const override { return m_manager.accessToken().c_str(); }
    void startUserMetadata(const std::string& token) override;
    std::map<std::string, std::string> profileInfo() const override { return m_manager.uProfileInfo(); }

    // These overrides are called by the HTTP manager, not by the bridge, and each one hands its
    // result to m_bridge.
    void loginFinishedWithStatus(int64_t status, const zo::vekit::String& text) override;
    void userMetadataFinishedWithStatus(int64_t status, const zo::vekit::String& text) override;
    void uploadFinishedWithStatus(int64_t status, const zo::vekit::String& text) override;
    void updateUploadProgressTo(double progress, uint32_t secondsRemaining) override;
    void uploadFailed() override;

private:
    LOMA_MixCloudHTTPManager& m_manager;
    MixUploadBridge* m_bridge = nullptr;
};

} // namespace zo::kesk
