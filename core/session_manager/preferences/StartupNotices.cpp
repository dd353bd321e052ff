// Notices and hints: the Drift and Mixcloud what's-new flags, the effects
// discovery hint, the SoundCloud introduction and the library's warnings.

#include "core/effects/EffectSlot.h"
#include "core/library/sets/MixSet.h"
#include "core/library/sets/Track.h"
#include "core/net/NetworkStatus.h"
#include "core/online/SoundCloudWeb.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/processing/SongLibMgr.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/preferences/Notices.h"
#include "core/session_manager/preferences/NoticesLink.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

// Each of these two keys serves twice: it names the value in the settings and is sent as kText, so
// that the receiver knows which flag a kUIMsgWarningState is about.
const char* const kNoticesDriftKey = "newfeaturedriftmode";
const char* const kNoticesMixcloudKey = "newfeaturemixcloud";
// The effect types of slots 0, 1 and 2 a deck starts with.
constexpr int kNoticesDefaultEffectTypes[3] = { 22, 23, 5 };

// Builds the message shape the notices here share. A null key leaves kText out altogether, for
// message types that stand for one flag only.
UIMessage noticesFlagMessage(uint32_t type, const char* key, bool enable)
{
    UIMessage message(type);
    if (key)
        message.set(UIKey::kText, String(key));
    message.set(UIKey::kEnable, enable);
    return message;
}

} // namespace

// Posts the hints in a fixed row and then the stored zoom. Without a settings store the zoom is
// still posted, with the same 10 that an absent key gives.
void Notices::postStartupHints()
{
    postDriftModeNotice();
    postDriftModeAvailable();
    postEffectsDiscoveryHint();
    SettingsMgr* settings = m_session.settings();
    UIMessage zoom(kUIMsgDefaultZoom);
    zoom.set(UIKey::kBeats, settings ? settings->getInt("Default Zoom", 10) : 10);
    m_session.postUIMessage(zoom);
}

void Notices::postDriftModeNotice()
{
    // A stored 0 still counts as raised.
    SettingsMgr* settings = m_session.settings();
    // The default of -1 marks an absent key, so stored values of 0 and 1 both give raised = true,
    // and only an absent key or a missing store gives false.
    const bool raised = settings && settings->getInt(kNoticesDriftKey, -1) != -1;
    m_session.postUIMessage(noticesFlagMessage(kUIMsgWarningState, kNoticesDriftKey, raised));
}

void Notices::postDriftModeAvailable()
{
    SettingsMgr* settings = m_session.settings();
    // Stricter than the notice above: a stored 0 counts as raised there but not as available here.
    // Only a stored 1, or a controller with a drift control, makes the mode available.
    const bool available
        = m_link.controllerFeatures().hasDriftControl() || (settings && settings->getInt(kNoticesDriftKey, 0) == 1);
    m_session.postUIMessage(noticesFlagMessage(kUIMsgDriftModeAvailable, nullptr, available));
}

// Only the key's presence counts, whatever its value. The message is posted either way, with
// kEnable false when the key is absent.
void Notices::postMixcloudNotice()
{
    SettingsMgr* settings = m_session.settings();
    m_session.postUIMessage(
        noticesFlagMessage(kUIMsgWarningState, kNoticesMixcloudKey, settings && settings->exists(kNoticesMixcloudKey)));
}

// The hint starts on unless the user has found the effects, and is then dropped at the first sign
// that they are in use: a controller with effect controls, or a loaded track whose effects differ
// from the starting set. The result is posted even when false, so a hint shown earlier can be
// taken back.
void Notices::postEffectsDiscoveryHint()
{
    SettingsMgr* settings = m_session.settings();
    bool hint = !(settings && settings->getInt("Effects Discovered By User", 0) == 1);
    if (m_link.controllerFeatures().hasFxControls()) {
        hint = false;
    } else {
        const auto& decks = m_session.deckControllers();
        // Testing hint in the loop condition ends the search at the first deck that differs.
        for (size_t i = 0; hint && i < decks.count(); ++i) {
            Track* track = nullptr;
            // A deck without a track says nothing about the effects, so it leaves the hint as it
            // is.
            if (!m_session.mixSet().findTrack(decks.get(i)->getPlayer()->GetDeckIndex(), track))
                continue;
            for (int slot = 0; slot < 3; ++slot) {
                EffectSlot effect;
                // A slot that yields no effect counts as changed, just like another type. Types
                // 22, 23, 5 keep the hint; 22, 23, 7 drop it at slot 2.
                if (!track->getEffect(static_cast<unsigned>(slot), effect)
                    || effect.GetType() != kNoticesDefaultEffectTypes[slot])
                    hint = false;
            }
        }
    }
    m_session.postUIMessage(noticesFlagMessage(kUIMsgEffectsDiscoveryHint, nullptr, hint));
}

void Notices::checkSoundCloudIntro()
{
    SettingsMgr* settings = m_session.settings();
    // All the conditions must hold: the service is enabled, "Graceful Shutdown" has been stored
    // with any value, the popup setting is still 0 and the network is reachable. Without a
    // settings store nothing is shown.
    if (!isSoundCloudEnabled() || !settings || !settings->exists("Graceful Shutdown")
        || settings->getInt("SoundCloud Intro Popup", 0) != 0 || !NetworkStatus::isReachable())
        return;
    m_session.postUIMessageId(kUIMsgShowSoundCloudIntro);
}

void Notices::postLibraryNotices()
{
    SettingsMgr* settings = m_session.settings();
    SongLibMgr* library = m_link.songLibrary();
    // The warning needs a settings store, since without one there is no telling whether it was
    // turned off. A nonzero "drmprotection" silences it.
    if (library && library->hasManyUnplayableItems() && settings && settings->getInt("drmprotection", 0) == 0)
        m_session.postUIMessage(noticesFlagMessage(kUIMsgNotifyWarning, "drmprotection", true));
    // A folder of files has no cloud-matched songs, so no cloud-match notice.
    if (library && !library->isAuthorized())
        m_session.postUIMessageId(kUIMsgMusicLibraryAccessNeeded);
    if (settings)
        settings->commit();
}

void Notices::postWhatsNew()
{
    SettingsMgr* settings = m_session.settings();
    if (!settings)
        return;
    // Only a stored 1 leads to a message, and that message carries kEnable false. An absent key or
    // any other value posts nothing.
    for (const char* key : { "introducingTheTamsin", "whatsnew15" })
        if (settings->getInt(key, 0) == 1)
            m_session.postUIMessage(noticesFlagMessage(kUIMsgWhatsNewFlag, key, false));
}

} // namespace zo::kesk
