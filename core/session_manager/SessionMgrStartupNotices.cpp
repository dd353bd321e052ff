// Notices and hints: the Drift and Mixcloud what's-new flags, the effects
// discovery hint, the SoundCloud introduction and the library's warnings.

#include "core/net/NetworkStatus.h"
#include "core/online/SoundCloudWeb.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/processing/SongLibMgr.h"
#include "core/session_manager/SessionMgr.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

// Both keys serve twice: as the name in the settings store and as the text sent with the notice.
const char* const kDriftKey = "newfeaturedriftmode";
const char* const kMixcloudKey = "newfeaturemixcloud";
// The effect types of slots 0, 1 and 2 a deck starts with.
constexpr int kDefaultEffectTypes[3] = { 22, 23, 5 };

// A null key leaves "textstring" out of the message, for notices that need only the flag.
UIMessage noticeMessage(uint32_t type, const char* key, bool enable)
{
    UIMessage message(type);
    if (key)
        message.setString("textstring", String(key));
    message.setBool("enable", enable);
    return message;
}

} // namespace

void SessionMgr::postStartupHints()
{
    postDriftModeNotice();
    postDriftModeAvailable();
    postEffectsDiscoveryHint();
    UIMessage zoom(kUIMsgDefaultZoom);
    zoom.setInt("beats", m_settings ? m_settings->getInt("Default Zoom", 10) : 10);
    postUIMessage(zoom);
}

// The default of -1 stands for a missing key, so any other stored value raises the notice. The
// message is posted in both cases, with enable false when it is not raised.
void SessionMgr::postDriftModeNotice()
{
    // A stored 0 still counts as raised.
    const bool raised = m_settings && m_settings->getInt(kDriftKey, -1) != -1;
    postUIMessage(noticeMessage(kUIMsgWarningState, kDriftKey, raised));
}

// Stricter than the notice: without a controller that has the drift control, the stored value must
// be exactly 1. A stored 0 therefore raises the notice but does not make the mode available.
void SessionMgr::postDriftModeAvailable()
{
    const bool available
        = m_controllerFeatures.hasDriftControl() || (m_settings && m_settings->getInt(kDriftKey, 0) == 1);
    postUIMessage(noticeMessage(kUIMsgDriftModeAvailable, nullptr, available));
}

// Only the presence of the key counts, not its value.
void SessionMgr::postMixcloudNotice()
{
    postUIMessage(noticeMessage(kUIMsgWarningState, kMixcloudKey, m_settings && m_settings->exists(kMixcloudKey)));
}

// The hint stays up only while nothing shows that the effects are known: the stored mark is not 1,
// the controller has no effect controls, and every track found still has its starting effects.
void SessionMgr::postEffectsDiscoveryHint()
{
    bool hint = !(m_settings && m_settings->getInt("Effects Discovered By User", 0) == 1);
    if (m_controllerFeatures.hasFxControls()) {
        hint = false;
    } else {
        for (size_t i = 0; hint && i < m_decks.count(); ++i) {
            Track* track = nullptr;
            // A deck without a track says nothing about the effects, so it is skipped and does not
            // end the hint.
            if (!m_mixSet.findTrack(m_decks.get(i)->getPlayer()->GetDeckIndex(), track))
                continue;
            for (int slot = 0; slot < 3; ++slot) {
                EffectSlot effect;
                // A slot whose effect can't be read counts as changed, just like one of another
                // type.
                if (!track->getEffect(static_cast<unsigned>(slot), effect)
                    || effect.GetType() != kDefaultEffectTypes[slot])
                    hint = false;
            }
        }
    }
    postUIMessage(noticeMessage(kUIMsgEffectsDiscoveryHint, nullptr, hint));
}

void SessionMgr::checkSoundCloudIntro()
{
    // "Graceful Shutdown" is tested for presence, not value; restoreWhenLibraryReady writes it.
    // This method does not store the popup key, so the introduction is posted at each passing
    // check until a nonzero value is stored.
    if (!isSoundCloudEnabled() || !m_settings || !m_settings->exists("Graceful Shutdown")
        || m_settings->getInt("SoundCloud Intro Popup", 0) != 0 || !NetworkStatus::isReachable())
        return;
    postUIMessageId(kUIMsgSoundCloudIntro);
}

void SessionMgr::postLibraryNotices()
{
    // A nonzero "drmprotection" keeps this notice back; the authorisation notice below does not
    // depend on it.
    if (m_songLibMgr && m_songLibMgr->hasManyUnplayableItems() && m_settings
        && m_settings->getInt("drmprotection", 0) == 0)
        postUIMessage(noticeMessage(kUIMsgStorageNotice, "drmprotection", true));
    if (m_songLibMgr && !m_songLibMgr->isAuthorized())
        postUIMessageId(kUIMsgLibraryNotAuthorised);
    if (m_settings)
        m_settings->commit();
}

void SessionMgr::postWhatsNew()
{
    if (!m_settings)
        return;
    // Posts enable false for a flag stored as 1. A missing key reads as 0 and sends nothing.
    for (const char* key : { "introducingTheTamsin", "whatsnew15" })
        if (m_settings->getInt(key, 0) == 1)
            postUIMessage(noticeMessage(kUIMsgWhatsNewFlag, key, false));
}

} // namespace zo::kesk
