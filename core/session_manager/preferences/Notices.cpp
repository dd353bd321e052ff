// What the user saw or used, the rate prompt and the battery rule for
// background analysis; the features whose first use is an analytics event.

#include "core/session_manager/preferences/Notices.h"

#include <array>
#include <cstring>
#include <utility>

#include "core/processing/SongLibProcess.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/preferences/NoticesLink.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

// Serves both as the settings key and as the text of the message in postChopGridFeatureFlag, so
// the stored name and the one the screens match on can't drift apart.
constexpr const char* kNoticesChopGridFlag = "newfeaturechopgridmode";

// Key and analytics title of the features whose first use is reported.
constexpr std::array<std::pair<const char*, const char*>, 3> kNoticesFeatureEvents { {
    { "stripenavigate", "Stripe Navigation" },
    { "loadrecommend", "Load Recommended Track" },
    { "freezecue", "Freeze Waveform to Set Cue" },
} };

} // namespace

Notices::Notices(SessionServices& session, NoticesLink& link)
    : m_session(session)
    , m_link(link)
{
}

// Compares the whole key, case included, against the table above. The returned pointer is to a
// string literal, so callers may keep it and must not free it.
const char* Notices::featureEventTitle(const String& key)
{
    for (const auto& [name, title] : kNoticesFeatureEvents) {
        if (std::strcmp(key.c_str(), name) == 0)
            return title;
    }
    return nullptr;
}

void Notices::postChopGridFeatureFlag()
{
    SettingsMgr* settings = m_session.settings();
    UIMessage message(kUIMsgWarningState);
    message.set(UIKey::kText, String(kNoticesChopGridFlag));
    // -1 stands for "nothing stored": a missing key or a missing settings store gives false, while
    // any other stored value, 0 included, gives true.
    message.set(UIKey::kEnable, settings && settings->getInt(kNoticesChopGridFlag, -1) != -1);
    m_session.postUIMessage(message);
}

// The stored flag limits the announcement to one, but the analytics call sits outside that check.
// Using "stripenavigate" twice posts and stores 1 on the first call and only logs on the second; a
// key outside the table is never logged.
void Notices::onFeatureUsed(const String& feature)
{
    SettingsMgr* settings = m_session.settings();
    if (settings && settings->getInt(feature, 0) == 0) {
        UIMessage discovered(kUIMsgFeatureDiscovered);
        discovered.set(UIKey::kName, feature);
        m_session.postUIMessage(discovered);
        settings->setInt(feature, 1);
        settings->save();
    }
    if (const char* title = featureEventTitle(feature))
        Analytics::logEvent(String(title), false);
}

// Without a settings store or with an empty key nothing is written and nothing is reported back.
// The mark... methods below still post their messages in that case.
void Notices::storeFeatureSeen(const String& key)
{
    SettingsMgr* settings = m_session.settings();
    if (!settings || key.isEmpty())
        return;
    settings->setInt(key, 1);
    settings->save();
}

void Notices::markFeatureSeen(const String& key)
{
    storeFeatureSeen(key);
    UIMessage message(kUIMsgNotifyWarning);
    message.set(UIKey::kText, key);
    message.set(UIKey::kEnable, false);
    m_session.postUIMessage(message);
}

void Notices::markFeatureDismissed(const String& key)
{
    storeFeatureSeen(key);
    UIMessage message(kUIMsgWhatsNewFlag);
    message.set(UIKey::kText, key);
    message.set(UIKey::kEnable, false);
    m_session.postUIMessage(message);
}

void Notices::markNewFeatureSeen(const String& key)
{
    // Store first: postChopGridFeatureFlag reads the settings again, so for its own key it finds
    // the 1 just written and posts true.
    storeFeatureSeen(key);
    postDriftModeNotice();
    postDriftModeAvailable();
    postChopGridFeatureFlag();
    postMixcloudNotice();
    UIMessage message(kUIMsgOpenFeaturePrefs);
    message.set(UIKey::kText, key);
    m_session.postUIMessage(message);
}

// "Later" changes only the flag in memory. A final answer also stores 0, which readSettings turns
// into a disallowed prompt at the next start.
void Notices::handleRatePopup(bool later)
{
    if (later) {
        // Asked again after the next recording.
        m_ratePopup = true;
        return;
    }
    if (SettingsMgr* settings = m_session.settings()) {
        settings->setInt("Valid to show rate this popup", 0);
        settings->save();
    }
    m_ratePopup = false;
}

// On other than slow devices the battery state goes straight to the track processor. On slow ones
// it is remembered for batteryAllowsAnalysis(), and only a "no" acts at once.
void Notices::onBatteryState(bool analysisAllowed)
{
    SongLibProcess* processor = m_link.songProcessor();
    if (!isSlowDevice()) {
        if (processor)
            processor->setProcessingEnabled(analysisAllowed);
        return;
    }
    // Slow devices enable analysis only by the background-entry rule.
    m_batteryAllowsAnalysis = analysisAllowed;
    if (!analysisAllowed && processor)
        processor->setProcessingEnabled(false);
}

void Notices::postUIMessage250()
{
    m_session.postUIMessageId(kUIMsgReachabilityChanged);
}

} // namespace zo::kesk
