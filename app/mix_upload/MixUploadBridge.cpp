/*
 * Carries a mix upload between the core and the upload client. A request goes out through
 * beginUpload, either directly or from the transition timer, and its outcome returns through
 * uploadFinished or uploadFailed. Login and profile requests follow the same pattern: a call
 * starts the work and a later callback with a status reports it, where 1 means success. Upload
 * files are deleted only after a success or a cancel, so they survive a failed attempt.
 */
#include "app/mix_upload/MixUploadBridge.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

namespace {

std::string textOf(const zo::vekit::UIMessage& message, zo::vekit::UIParamKey<zo::vekit::String> key)
{
    return std::string(zo::vekit::stringParam(message, key).c_str());
}

// A count of the profile answer: a whole decimal number in int range.
bool parseCount(const std::string& text, int& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    // The end pointer must have reached the end of the text: "1204" gives 1204, while "12k" stops
    // at the k and is refused. The range test matters where long is wider than int. On refusal out
    // stays as it was.
    if (*end != '\0' || errno != 0 || value < INT_MIN || value > INT_MAX)
        return false;
    out = static_cast<int>(value);
    return true;
}
} // namespace

MixUploadBridge::MixUploadBridge(MixUploadCore& core, MixUploadClient* client, UploadTimers& timers,
    std::function<bool()> networkReachable, std::function<bool()> inBackground)
    : m_core(core)
    , m_client(client)
    , m_timers(timers)
    , m_networkReachable(std::move(networkReachable))
    , m_inBackground(std::move(inBackground))
{
}

bool MixUploadBridge::isAsciiToken(const std::string& token)
{
    // Accepts the printable range from space to tilde, so a tab or a byte such as 0xC3 is refused.
    // An empty token passes, which is why callers that need one test for that themselves. The log
    // line leaves the token out.
    for (unsigned char c : token)
        if (c < 0x20 || c > 0x7e) {
            zo::logger::Logger::instance().log("Mix upload: an access token that is not ASCII was ignored\n");
            return false;
        }
    return true;
}

void MixUploadBridge::beginUpload(const zo::vekit::UIMessage& request)
{
    std::string token = textOf(request, UIKey::kMixcloudAccessToken);
    // A refused token does not stop the upload; it goes ahead with an empty one.
    if (!isAsciiToken(token))
        token.clear();
    if (m_client)
        m_client->uploadSong(textOf(request, UIKey::kMixFileName), textOf(request, UIKey::kMetadataFileName),
            textOf(request, UIKey::kText), token);
    // The upload has already been handed to the client here; being offline only marks it as
    // waiting.
    if (!m_networkReachable())
        m_core.setMixUploadWaiting(true);
}

void MixUploadBridge::uploadProgress(double progress)
{
    m_core.setMixUploadProgress(static_cast<float>(progress));
}

void MixUploadBridge::uploadFinished(int64_t status)
{
    // The code only: the status text may carry the token.
    zo::logger::Logger::instance().logf("Upload completed with status: %lld\n", static_cast<long long>(status));
    if (status != 1) {
        // Without a network the upload is shown as waiting; with one the failure had another cause
        // and the waiting state is cleared.
        m_core.setMixUploadWaiting(!m_networkReachable());
        return;
    }
    m_core.onMixUploadFinished();
    m_core.finishMixUpload(false);
    m_core.logEvent("Mixcloud: Successful Mix Upload");
    if (m_client)
        m_client->startUserMetadata(m_client->accessToken());
    m_core.deleteMixUploadFiles();
}

void MixUploadBridge::uploadFailed()
{
    zo::logger::Logger::instance().log("An error ocurred while processing the network request");
    m_core.setMixUploadWaiting(!m_networkReachable());
}

void MixUploadBridge::login(const zo::vekit::UIMessage& message)
{
    if (!m_client)
        return;
    // Starts as false, so the logout branch runs unless the message asks for a login.
    bool enable = false;
    readParam(message, UIKey::kEnable, enable);
    if (enable) {
        m_client->startLogin();
        return;
    }
    m_client->logout();
    m_core.setMixcloudAccessToken("");
    zo::vekit::UIMessage state(kUIMsgMixcloudLoginState);
    state.set(UIKey::kEnable, 0);
    m_core.postUIMessage(state);
}

void MixUploadBridge::loginFinished(int64_t status)
{
    const bool ok = status == 1;
    zo::vekit::UIMessage state(kUIMsgMixcloudLoginState);
    // The two values are opposites: status 1 sends enable 1 and error 0, any other status enable 0
    // and error 1. The message is posted even without a client.
    state.set(UIKey::kEnable, ok ? 1 : 0);
    state.set(UIKey::kError, ok ? 0 : 1);
    m_core.postUIMessage(state);
    if (!ok || !m_client)
        return;
    const std::string token = m_client->accessToken();
    m_client->startUserMetadata(token);
    if (isAsciiToken(token))
        m_core.setMixcloudAccessToken(token);
    m_core.logEvent("Mixcloud: Logged in");
}

void MixUploadBridge::preferencesShown(const zo::vekit::UIMessage& message)
{
    // Offline no profile can be fetched, so the core is asked to post the user info at once.
    if (!m_networkReachable()) {
        m_core.postMixcloudUserInfo();
        return;
    }
    if (!m_client)
        return;
    std::string token = textOf(message, UIKey::kMixcloudAccessToken);
    // The token in the message comes first; the client's own is used if that one is missing or
    // refused. If both are empty, no request is made.
    if (token.empty() || !isAsciiToken(token))
        token = m_client->accessToken();
    if (!token.empty())
        m_client->startUserMetadata(token);
}

void MixUploadBridge::userMetadataFinished(int64_t status)
{
    if (status != 1 || !m_client) {
        m_core.postMixcloudUserInfo();
        return;
    }
    const std::map<std::string, std::string> profile = m_client->profileInfo();
    auto name = profile.find("name");
    auto username = profile.find("username");
    auto mixes = profile.find("cloudcast_count");
    auto followers = profile.find("follower_count");
    int mixCount = 0;
    int followerCount = 0;
    // All four fields must be present and both counts must parse before the core is called, so a
    // profile is never taken over in part. A follower count of "12k" leaves the name unchanged
    // too.
    if (name == profile.end() || username == profile.end() || mixes == profile.end() || followers == profile.end()
        || !parseCount(mixes->second, mixCount) || !parseCount(followers->second, followerCount)) {
        zo::logger::Logger::instance().log("Mix service profile incomplete; the stored values stay\n");
        return;
    }
    m_core.setMixcloudUserMetadata(name->second, username->second, mixCount, followerCount);
}

void MixUploadBridge::cancelUpload()
{
    if (m_client)
        m_client->cancelRequest();
    m_core.deleteMixUploadFiles();
}

void MixUploadBridge::startTransitionTimer()
{
    // 0 stands for no timer, so a second call while one is running does nothing.
    if (m_timer != 0)
        return;
    // The id is stored before the first tick, because that tick may already cancel the timer.
    m_timer = m_timers.startRepeating(kTransitionSeconds, [this] { transitionTick(); });
    transitionTick(); // fired at once
}

void MixUploadBridge::cancelTransitionTimer()
{
    if (m_timer == 0)
        return;
    m_timers.cancel(m_timer);
    m_timer = 0;
}

// Stops without uploading once the application is back in the foreground. In the background it
// waits until the upload is both pending and running, and otherwise tries again at the next tick.
void MixUploadBridge::transitionTick()
{
    m_sessionManagerIsReadyToUpload = m_core.isMixUploadRunning();
    if (!m_inBackground()) {
        cancelTransitionTimer();
        return;
    }
    if (m_core.isMixUploadPending() && m_sessionManagerIsReadyToUpload) {
        // Cancelled before the upload begins, so that a later tick cannot start the same upload
        // twice.
        cancelTransitionTimer();
        beginUpload(m_core.buildMixUploadRequest());
    }
}

} // namespace zo::kesk
