#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "vekit/base/UIMessage.h"

namespace zo::kesk {

// The upload client as the bridge uses it (the mix service's HTTP client in
// the application). Its callbacks reach the bridge on the main thread.
class MixUploadClient {
public:
    virtual ~MixUploadClient() = default;
    virtual void uploadSong(
        const std::string& mixFile, const std::string& metadataFile, const std::string& name, const std::string& token)
        = 0;
    virtual void startLogin() = 0;
    virtual void logout() = 0;
    virtual void cancelRequest() = 0;
    virtual std::string accessToken() const = 0;
    virtual void startUserMetadata(const std::string& token) = 0;
    virtual std::map<std::string, std::string> profileInfo() const = 0;
};

// The core's side of an upload (the session manager in the application).
class MixUploadCore {
public:
    virtual ~MixUploadCore() = default;
    virtual void setMixUploadWaiting(bool waiting) = 0;
    virtual void setMixUploadProgress(float progress) = 0;
    virtual void onMixUploadFinished() = 0;
    virtual void finishMixUpload(bool reset) = 0;
    virtual void deleteMixUploadFiles() = 0;
    virtual void setMixcloudAccessToken(const std::string& token) = 0;
    virtual void setMixcloudUserMetadata(const std::string& name, const std::string& username, int mixes, int followers)
        = 0;
    virtual void postMixcloudUserInfo() = 0;
    virtual bool isMixUploadRunning() const = 0;
    virtual bool isMixUploadPending() const = 0;
    virtual zo::vekit::UIMessage buildMixUploadRequest() = 0;
    virtual void postUIMessage(const zo::vekit::UIMessage& message) = 0;
    virtual void logEvent(const std::string& name) = 0;
};

// Repeating main-loop timers of the shell (the bridge's view of them).
class UploadTimers {
public:
    virtual ~UploadTimers() = default;
    // Returns an id for cancel.
    virtual int startRepeating(double seconds, std::function<void()> tick) = 0;
    virtual void cancel(int id) = 0;
};

} // namespace zo::kesk
