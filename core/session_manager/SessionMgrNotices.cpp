// Notices and what's-new flags: the slicer switch, notices seen or
// dismissed, the rate prompt, the battery rule for background analysis and
// the features whose first use is an analytics event.

#include <array>
#include <cstring>
#include <utility>

#include "core/processing/SongLibProcess.h"
#include "core/session_manager/SessionMgr.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

// Keeps what the user has seen, switched or postponed, and tells the screens through messages.
// Seen flags share one path: storeFeatureSeen writes 1 under the feature's key, and its three
// callers differ in the message they post afterwards. The slicer switch reaches the decks twice,
// as player settings and as a command. The battery rule works apart from these and acts on the
// song processor.
constexpr uint32_t kUIMsgPlainNotice = 250; // no parameters; the shell's own
constexpr const char* kChopGridFlag = "newfeaturechopgridmode";

// Key and analytics title of the features whose first use is reported.
constexpr std::array<std::pair<const char*, const char*>, 3> kFeatureEvents { {
    { "stripenavigate", "Stripe Navigation" },
    { "loadrecommend", "Load Recommended Track" },
    { "freezecue", "Freeze Waveform to Set Cue" },
} };

} // namespace

// Matches the whole key, case included, and returns nullptr for a feature that isn't reported. The
// titles are string literals, so the pointer stays valid.
const char* SessionMgr::featureEventTitle(const String& key)
{
    for (const auto& [name, title] : kFeatureEvents) {
        if (std::strcmp(key.c_str(), name) == 0)
            return title;
    }
    return nullptr;
}

void SessionMgr::setSlicerEnabled(bool on)
{
    m_slicerEnabled = on;
    for (DeckController* deck : m_decks)
        applySlicerSettings(deck->getPlayer());
    if (m_settings)
        m_settings->setInt("ChopGrid Enabled", on ? 1 : 0);
    Command command(kCmdSetSlicerEnabled);
    command.setParam(CommandKey::kEnable, on);
    // The decks receive m_deckSettings along with the command, so the master tick in it has to be
    // refreshed before the loop.
    m_deckSettings.masterTick = getMasterTick();
    for (DeckController* deck : m_decks) {
        // Each deck gets a fresh reply, and nothing reads it afterwards.
        Command reply;
        deck->handleCommand(command, m_deckSettings, reply);
    }
    postChopGridFeatureFlag();
}

void SessionMgr::postChopGridFeatureFlag()
{
    UIMessage message(kUIMsgWarningState);
    message.setString("textstring", String(kChopGridFlag));
    // -1 stands for a key that was never stored. Once storeFeatureSeen has written 1, or if a 0 is
    // found there, enable is true; without settings it is false.
    message.setBool("enable", m_settings && m_settings->getInt(kChopGridFlag, -1) != -1);
    postUIMessage(message);
}

// Saves at once, so the flag doesn't depend on a later save. An empty key is ignored here, but the
// callers still post their messages.
void SessionMgr::storeFeatureSeen(const String& key)
{
    if (!m_settings || key.isEmpty())
        return;
    m_settings->setInt(key, 1);
    m_settings->save();
}

// Switches off a notice such as the "lowmemory" one from openAssetOnDeck, which tests the value
// stored here before posting again.
void SessionMgr::markFeatureSeen(const String& key)
{
    storeFeatureSeen(key);
    UIMessage message(kUIMsgStorageNotice);
    message.setString("textstring", key);
    message.setBool("enable", false);
    postUIMessage(message);
}

void SessionMgr::markFeatureDismissed(const String& key)
{
    storeFeatureSeen(key);
    UIMessage message(kUIMsgWhatsNewFlag);
    message.setString("textstring", key);
    message.setBool("enable", false);
    postUIMessage(message);
}

// The flag is stored first because the notices are worked out anew afterwards;
// postChopGridFeatureFlag, for one, reads it from the settings.
void SessionMgr::markNewFeatureSeen(const String& key)
{
    storeFeatureSeen(key);
    postDriftModeNotice();
    postDriftModeAvailable();
    postChopGridFeatureFlag();
    postMixcloudNotice();
    UIMessage message(kUIMsgFeatureOpened);
    message.setString("textstring", key);
    postUIMessage(message);
}

// Postponing leaves the stored setting alone, while any other answer writes 0 to it for good.
void SessionMgr::handleRatePopup(bool later)
{
    if (later) {
        // Asked again after the next recording.
        m_ratePopup = true;
        return;
    }
    if (m_settings) {
        m_settings->setInt("Valid to show rate this popup", 0);
        m_settings->save();
    }
    m_ratePopup = false;
}

// On other devices analysis follows the battery state both ways. On a slow one this can only
// switch it off; a permission is merely remembered in m_batteryAllowsAnalysis.
void SessionMgr::onBatteryState(bool analysisAllowed)
{
    if (!isSlowDevice()) {
        if (m_songProcessor)
            m_songProcessor->setProcessingEnabled(analysisAllowed);
        return;
    }
    // Slow devices enable analysis only by the background-entry rule.
    m_batteryAllowsAnalysis = analysisAllowed;
    if (!analysisAllowed && m_songProcessor)
        m_songProcessor->setProcessingEnabled(false);
}

void SessionMgr::postUIMessage250()
{
    postUIMessageId(kUIMsgPlainNotice);
}

} // namespace zo::kesk
