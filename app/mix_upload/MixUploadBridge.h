#pragma once

#include <functional>

#include "app/mix_upload/MixUploadPorts.h"

namespace zo::kesk {

// Connects the core's mix upload to the upload client: the core's UI
// messages become client calls, the client's callbacks become core calls,
// and an upload asked for just before the application went to the
// background is handed over by a 5-s transition timer. Main thread.
class MixUploadBridge {
public:
    static constexpr double kTransitionSeconds = 5.0;

    // client may be null (every client call is then skipped).
    MixUploadBridge(MixUploadCore& core, MixUploadClient* client, UploadTimers& timers,
        std::function<bool()> networkReachable, std::function<bool()> inBackground);

    // UI messages.
    void beginUpload(const zo::vekit::UIMessage& request); // 245
    void login(const zo::vekit::UIMessage& message); // 247
    void preferencesShown(const zo::vekit::UIMessage& message); // 255
    void cancelUpload(); // 253
    void uploadEnded() { cancelTransitionTimer(); } // 258

    // Client callbacks.
    void uploadProgress(double progress);
    void uploadFinished(int64_t status);
    void uploadFailed();
    void loginFinished(int64_t status);
    void userMetadataFinished(int64_t status);

    // Entering the background with an upload pending but not running.
    void startTransitionTimer();
    void cancelTransitionTimer();
    bool transitionTimerRunning() const { return m_timer != 0; }

private:
    void transitionTick();
    // An access token is plain ASCII; anything else is refused (one log line).
    static bool isAsciiToken(const std::string& token);

    MixUploadCore& m_core;
    MixUploadClient* m_client;
    UploadTimers& m_timers;
    std::function<bool()> m_networkReachable;
    std::function<bool()> m_inBackground;
    int m_timer = 0;
    bool m_sessionManagerIsReadyToUpload = false;
};

} // namespace zo::kesk
