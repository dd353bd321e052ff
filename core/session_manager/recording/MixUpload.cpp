// The mix upload's events from the shell's upload client, the status panel
// and the Mixcloud user the screens show.

#include "core/session_manager/recording/MixUpload.h"

#include <cstring>
#include <ctime>
#include <string>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/online/MixcloudConfig.h"
#include "core/online/PercentEncoding.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/recording/MixUploadState.h"
#include "vekit/base/DateTime.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
// Frames between the status panel's reposts and the waiting request's.
constexpr int kUploadStatusRepostFrames = 120;
// Counted in calls of serviceMixUpload: after a repost, 300 calls only refresh the panel and the
// 301st posts the request again.
constexpr int kUploadRequestRepostFrames = 300;
} // namespace

MixUpload::MixUpload(SessionServices& session, AssetMgr& assets, MixUploadLink& link)
    : m_session(session)
    , m_assets(assets)
    , m_link(link)
{
}

bool MixUpload::isMixUploadRunning() const
{
    return m_uploadState == kUploadRunning;
}

// Waiting is left out on purpose of the test: only encoding and sending count as work in progress.
bool MixUpload::isMixUploadBusy() const
{
    return m_uploadState == kUploadEncoding || m_uploadState == kUploadRunning;
}

// A false ok ends in the failed state, whose panel stays up and is reposted by serviceMixUpload
// until another call changes the state.
void MixUpload::setMixUploadWaiting(bool ok)
{
    m_uploadState = ok ? kUploadWaiting : kUploadFailed;
    setUploadStatus(true, m_uploadState, 0.0f);
}

void MixUpload::setMixUploadProgress(float percent)
{
    // The first progress above 0 is the proof that the client took the request. It moves the state
    // to running, which stops serviceMixUpload from posting the request again; a 0 taken as
    // progress would stop the reposts too early.
    if (m_uploadState == kUploadWaiting) {
        // The client reports 0 until the first bytes have gone out.
        if (!(percent > 0.0f))
            return;
        m_uploadState = kUploadRunning;
    }
    setUploadStatus(true, kUploadRunning, percent);
}

// With reset the panel is hidden and the state is idle, so a new recording can be prepared.
// Without it the panel stays at 100 percent in the finished state. Both ways end with
// kUIMsgMixUploadEnded.
void MixUpload::finishMixUpload(bool reset)
{
    if (reset) {
        m_uploadState = kUploadIdle;
        setUploadStatus(false, 0, 0.0f);
    } else {
        setUploadStatus(true, kUploadFinished, 100.0f);
        m_uploadState = kUploadFinished;
    }
    m_session.postUIMessageId(kUIMsgMixUploadEnded);
}

String MixUpload::uploadDateText(std::time_t time)
{
    std::tm local {};
    if (localtime_r(&time, &local) == nullptr)
        return String();
    char text[128];
    // The doubled percent sign leaves a literal "%s" after the day, since strftime has no ordinal
    // suffix. It is replaced below: for day 22, "22%s" becomes "22nd".
    if (std::strftime(text, sizeof text, "%A %e%%s %B %Y, %k:%M", &local) == 0)
        return String();
    std::string out(text);
    const size_t mark = out.find("%s");
    if (mark != std::string::npos)
        out.replace(mark, 2, DateTime::ordinalSuffix(local.tm_mday));
    return String(out.c_str());
}

// Uses the UID that prepareMixUpload stored as the key for the upload's date. Clearing the UID
// afterwards means that a later deletion of the recording no longer matches in recordingDeleted,
// and that a second call dates nothing.
void MixUpload::onMixUploadFinished()
{
    if (SettingsMgr* settings = m_session.settings()) {
        const String key = settings->getString("Latest Mixfile UID", String(), 0);
        if (!key.isEmpty())
            settings->setString(key, uploadDateText(static_cast<std::time_t>(m_session.now())), 0);
        settings->setString("Latest Mixfile UID", String(), 0);
        settings->save();
    }
    m_session.postUIMessageId(kUIMsgReloadRecommendations);
}

// Remembers and posts what the panel shows, but leaves m_uploadState alone: callers set that
// themselves. Each call restarts the repost countdown, so the panel is repeated only after a quiet
// spell.
void MixUpload::setUploadStatus(bool enable, int state, float progress)
{
    m_uploadStatus = { enable, state, progress };
    UIMessage status(kUIMsgUploadStatus);
    status.set(UIKey::kEnable, enable);
    status.set(UIKey::kIntValue, state);
    status.set(UIKey::kFloatValue, progress);
    m_session.postUIMessage(status);
    m_uploadRepostCountdown = kUploadStatusRepostFrames;
}

void MixUpload::repostMixUploadStatus()
{
    setUploadStatus(m_uploadStatus.enable, m_uploadStatus.state, m_uploadStatus.progress);
}

// Drives the states that need polling. Waiting repeats the request, and encoding follows the
// sampler until it ends in a request or a failure. Other states except idle only get their panel
// repeated.
void MixUpload::serviceMixUpload()
{
    if (m_uploadState == kUploadIdle)
        return;
    if (m_uploadState == kUploadWaiting) {
        // The old value is tested, so a countdown of 300 gives 300 calls that refresh the panel
        // before the request is posted.
        const int taken = m_uploadCountdown--;
        if (taken <= 0) {
            postMixUploadRequest();
            m_uploadCountdown = kUploadRequestRepostFrames;
        } else {
            setUploadStatus(true, kUploadWaiting, 0.0f);
        }
    } else if (m_uploadState == kUploadEncoding) {
        SynthEngine& sampler = m_session.engine().Sampler();
        // The order matters: only an export that is neither running nor failed counts as complete,
        // and only then is the request posted.
        if (sampler.IsMixExportRunning()) {
            setUploadStatus(true, kUploadEncoding, sampler.GetMixExportProgress());
        } else if (sampler.HasMixExportFailed()) {
            // Nothing goes out from a failed encode: the upload fails, and
            // what it left is removed.
            zo::logger::Logger::instance().logf("Upload: the recording could not be encoded (%s); nothing is sent\n",
                std::strerror(sampler.GetMixExportError()));
            // Removes the track list's copy as well as the upload file, as neither is of use
            // without a finished encode.
            deleteMixUploadFiles();
            m_uploadState = kUploadFailed;
            setUploadStatus(true, kUploadFailed, 0.0f);
        } else {
            postMixUploadRequest();
            m_uploadState = kUploadRunning;
            setUploadStatus(true, kUploadRunning, 0.0f);
        }
    }
    // Waiting and encoding refresh the panel in nearly every call and so keep this countdown high.
    // It mainly serves the running, failed and finished states, where the panel may otherwise go
    // long without a message.
    const int taken = m_uploadRepostCountdown--;
    if (taken <= 0)
        repostMixUploadStatus();
}

// Stores the values first, because postMixcloudUserInfo reads them back from the settings instead
// of taking them as arguments.
void MixUpload::setMixcloudUserMetadata(const String& name, const String& userId, int mixes, int followers)
{
    if (SettingsMgr* settings = m_session.settings()) {
        settings->setString("Mixcloud User ID", userId, 0);
        settings->setString("Mixcloud User Name", name, 0);
        settings->setInt("Mixcloud User Mixes", mixes);
        settings->setInt("Mixcloud User Followers", followers);
    }
    postMixcloudUserInfo();
}

// Works from the stored values alone, so it can be called at any time. With nothing stored it
// posts an empty name and zero counts.
void MixUpload::postMixcloudUserInfo()
{
    const SettingsMgr* settings = m_session.settings();
    UIMessage message(kUIMsgMixcloudUserInfo);
    message.set(UIKey::kText, settings ? settings->getString("Mixcloud User Name", String(), 0) : String());
    message.set(UIKey::kMixCount, settings ? settings->getInt("Mixcloud User Mixes", 0) : 0);
    message.set(UIKey::kFollowerCount, settings ? settings->getInt("Mixcloud User Followers", 0) : 0);
    m_session.postUIMessage(message);
}

// Joins the configured base and the user id with exactly one slash between them, whether or not
// the base ends in one, and closes with another slash.
String MixUpload::mixcloudProfileAddress() const
{
    const SettingsMgr* settings = m_session.settings();
    if (!settings)
        return String();
    const std::string userId = settings->getString("Mixcloud User ID", String(), 0).toStdString();
    if (userId.empty())
        return String();
    std::string base = MixcloudConfig::fromSettings(*settings).authBase.toStdString();
    if (base.empty() || base.back() != '/')
        base += '/';
    // The stored id is any text: one path segment, percent-encoded.
    return String((base + percentEncode(userId) + "/").c_str());
}

} // namespace zo::kesk
