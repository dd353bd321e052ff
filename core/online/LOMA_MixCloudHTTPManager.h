#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/online/LOMA_HTTPContentPull.h"
#include "core/online/LOMA_NetworkDelegates.h"
#include "core/online/MixcloudConfig.h"
#include "vekit/base/DirectoryMap.h"

namespace zo::vekit {
class UrlOpener;
}

namespace zo::kesk {

// What the Mixcloud client reports at the end of a workflow (status 1 success, 0 failure).
class LOMA_MixCloudUploadCompletionDelegate {
public:
    virtual ~LOMA_MixCloudUploadCompletionDelegate() = default;
    virtual void loginFinishedWithStatus(int64_t status, const zo::vekit::String& text) = 0;
    virtual void userMetadataFinishedWithStatus(int64_t status, const zo::vekit::String& text) = 0;
    virtual void uploadFinishedWithStatus(int64_t status, const zo::vekit::String& text) = 0;
};

// The Mixcloud client: signs in through the system browser, fetches the
// user's profile, metadata and picture, and uploads a recorded mix with its
// track list. Works as a queue of actions: a workflow appends actions and
// runs the first; each reply runs the next or ends the workflow with a
// delegate call. Main thread only; poll once per frame.
class LOMA_MixCloudHTTPManager : public LOMA_HTTPContentPullDelegate, private LOMA_NetworkErrorDelegate {
public:
    enum Action : int {
        kOpenAuthorizationPage = 0,
        kGetUserProfileInfo = 1,
        kAccessToken = 2,
        kUploadSong = 3,
        kGetUserMetadata = 4,
        kGetUserPicture = 5,
    };

    LOMA_MixCloudHTTPManager(const MixcloudConfig& config, std::shared_ptr<DirectoryMap> map);
    ~LOMA_MixCloudHTTPManager() override;

    void setDelegate(LOMA_MixCloudUploadCompletionDelegate* delegate) { m_delegate = delegate; }
    void setProgressDelegate(LOMA_NetworkTaskProgressDelegate* delegate) { m_progressDelegate = delegate; }
    void setErrorDelegate(LOMA_NetworkErrorDelegate* delegate) { m_errorDelegate = delegate; }
    // Where the sign-in page opens; borrowed. Null: the installed opener.
    void setUrlOpener(zo::vekit::UrlOpener* opener) { m_urlOpener = opener; }

    void reset();
    void logoutOfMixcloud() { reset(); }
    void cancelRequest();
    void startMixcloudLoginWorkflow();
    void startMixcloudAccessTokenGenerationWithURL(const zo::vekit::String& url);
    void startMixcloudUserMetadataWorkflow(const zo::vekit::String& token);
    void startMixcloudProfilePictureWorkflow(const zo::vekit::String& token);
    void startMixcloudUploadWorkflow();
    void uploadSong(const zo::vekit::String& recordingPath, const zo::vekit::String& metadataPath,
        const zo::vekit::String& cloudcastName, const zo::vekit::String& token);
    void executeNextAction();
    // Delivers the current request's reports.
    void poll();

    void contentIsReady(const std::string& data, const std::vector<std::string>& cookies,
        const std::map<std::string, std::string>& headers, const zo::vekit::String& key) override;

    const zo::vekit::String& accessToken() const { return m_accessToken; }
    const zo::vekit::String& oAuthCode() const { return m_oAuthCode; }
    const zo::vekit::String& profileName() const { return m_profileName; }
    // The user-metadata reply: top-level members by name, nested ones as "outer/inner".
    const std::map<std::string, std::string>& uProfileInfo() const { return m_uProfileInfo; }
    const std::string& uProfilePictureData() const { return m_uProfilePictureData; }
    const std::deque<int>& pendingActions() const { return m_actions; }
    LOMA_HTTPContentPull* currentRequest() const { return m_httpContentPull.get(); }
    bool isBusy() const { return m_httpContentPull && m_httpContentPull->isBusy(); }

private:
    void uploadFailed() override;
    // pictureServiceBase: the address is a picture's that an answer of the
    // service at that base named.
    void startRequest(
        const std::string& url, const char* key, const std::optional<std::string>& pictureServiceBase = std::nullopt);
    void buildUpload();
    void setupHTTPPullerDelegates();
    void endWorkflow();
    std::string escape(const zo::vekit::String& text) const;
    bool openURL(const std::string& address);

    MixcloudConfig m_config;
    std::shared_ptr<DirectoryMap> m_map;
    std::deque<int> m_actions;
    std::unique_ptr<LOMA_HTTPContentPull> m_httpContentPull;
    zo::vekit::String m_oAuthCode;
    zo::vekit::String m_accessToken;
    zo::vekit::String m_profileName;
    zo::vekit::String m_filePath;
    zo::vekit::String m_metadataFilePath;
    zo::vekit::String m_cloudcastName;
    zo::vekit::String m_signInState; // the state the last sign-in page carried
    std::string m_uProfilePictureData;
    std::map<std::string, std::string> m_uProfileInfo;
    LOMA_MixCloudUploadCompletionDelegate* m_delegate = nullptr;
    LOMA_NetworkTaskProgressDelegate* m_progressDelegate = nullptr;
    LOMA_NetworkErrorDelegate* m_errorDelegate = nullptr;
    zo::vekit::UrlOpener* m_urlOpener = nullptr;
};

} // namespace zo::kesk
