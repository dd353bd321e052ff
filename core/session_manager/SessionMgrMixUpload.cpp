// The mix upload's events from the shell's upload client, and the Mixcloud
// user the screens show.

#include <ctime>
#include <string>

#include "core/session_manager/SessionMessageIds.h"
#include "core/session_manager/SessionMgr.h"
#include "vekit/base/DateTime.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
// Follows an upload through m_uploadState and passes each change on with setUploadStatus. The
// normal path is waiting, uploading once bytes move, then finished or back to idle. The request
// code in SessionMgrMixUploadRequest.cpp reads and writes the same field, so these numbers must
// agree with the states used there. The recording's upload date and the Mixcloud user go through
// the settings.
constexpr int kStateIdle = 0;
constexpr int kStateUploading = 2;
constexpr int kStateFailed = 3;
constexpr int kStateWaiting = 4;
constexpr int kStateFinished = 5;
} // namespace

void SessionMgr::setMixUploadWaiting(bool ok)
{
    m_uploadState = ok ? kStateWaiting : kStateFailed;
    setUploadStatus(true, m_uploadState, 0.0f);
}

// A report of 0 leaves a waiting upload waiting, while 0.5 moves it to uploading. The negated test
// also holds back a NaN, which a plain comparison with <= 0 would let through.
void SessionMgr::setMixUploadProgress(float percent)
{
    if (m_uploadState == kStateWaiting) {
        // The client reports 0 until the first bytes have gone out.
        if (!(percent > 0.0f))
            return;
        m_uploadState = kStateUploading;
    }
    setUploadStatus(true, kStateUploading, percent);
}

// With reset the state returns to idle and the status is switched off, as cancelMixUpload needs
// it; otherwise the status stays on at 100. The ended message goes out either way.
void SessionMgr::finishMixUpload(bool reset)
{
    if (reset) {
        m_uploadState = kStateIdle;
        setUploadStatus(false, 0, 0.0f);
    } else {
        setUploadStatus(true, kStateFinished, 100.0f);
        m_uploadState = kStateFinished;
    }
    postUIMessageId(kUIMsgMixUploadEnded);
}

// Returns an empty string when the time can't be converted or the text doesn't fit the buffer.
String SessionMgr::uploadDateText(std::time_t time)
{
    std::tm local {};
    if (localtime_r(&time, &local) == nullptr)
        return String();
    char text[128];
    // The doubled percent sign makes strftime leave a literal "%s" behind the day, as in " 3%s
    // March", which marks the place for the ordinal suffix. On 0 the buffer's content is
    // unspecified and must not be used.
    if (std::strftime(text, sizeof text, "%A %e%%s %B %Y, %k:%M", &local) == 0)
        return String();
    std::string out(text);
    const size_t mark = out.find("%s");
    if (mark != std::string::npos)
        out.replace(mark, 2, DateTime::ordinalSuffix(local.tm_mday));
    return String(out.c_str());
}

void SessionMgr::onMixUploadFinished()
{
    if (m_settings) {
        // The stored value is itself a settings key: prepareMixUpload puts the recording's id
        // here, and the date is saved under that id. Emptying it afterwards keeps a second call
        // from dating the same recording again.
        const String key = m_settings->getString("Latest Mixfile UID", String(), 0);
        if (!key.isEmpty())
            m_settings->setString(key, uploadDateText(static_cast<std::time_t>(now())), 0);
        m_settings->setString("Latest Mixfile UID", String(), 0);
        m_settings->save();
    }
    postUIMessageId(kUIMsgMixUploadDated);
}

void SessionMgr::setMixcloudUserMetadata(const String& name, const String& userId, int mixes, int followers)
{
    if (m_settings) {
        m_settings->setString("Mixcloud User ID", userId, 0);
        m_settings->setString("Mixcloud User Name", name, 0);
        m_settings->setInt("Mixcloud User Mixes", mixes);
        m_settings->setInt("Mixcloud User Followers", followers);
    }
    postMixcloudUserInfo();
}

// Reads the values back from the settings, so setMixcloudUserMetadata has to store them first.
// Without settings the message carries an empty name and zeros.
void SessionMgr::postMixcloudUserInfo()
{
    UIMessage message(kUIMsgMixcloudUser);
    message.setString("textstring", m_settings ? m_settings->getString("Mixcloud User Name", String(), 0) : String());
    message.setInt("nummixes", m_settings ? m_settings->getInt("Mixcloud User Mixes", 0) : 0);
    message.setInt("numfollowers", m_settings ? m_settings->getInt("Mixcloud User Followers", 0) : 0);
    postUIMessage(message);
}

} // namespace zo::kesk
