// The preference commands: settings the screens change, the session modes
// they switch, the streaming service's sign-in and the resets.

#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckSettings.h"
#include "core/session_manager/preferences/Notices.h"
#include "core/session_manager/preferences/Preferences.h"
#include "core/session_manager/preferences/PreferencesLink.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/CommandKeys.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

// Answered when the command carries no echo value; readSettings sends the same number in its own
// start-up command.
constexpr int kPrefsDefaultEchoValue = 2251;

// Relies on getParam leaving the variable alone when the key is absent, so the fallback decides
// what a command without "enable" means.
bool prefsCommandFlag(const Command& command, bool fallback)
{
    bool value = fallback;
    command.getParam(CommandKey::kEnable, value);
    return value;
}

// A preference's on or off state as the screens take it: "enable".
UIMessage prefsCommandMessage(uint32_t type, bool value)
{
    UIMessage message(type);
    message.set(UIKey::kEnable, value);
    return message;
}

} // namespace

// Returns true for each id listed here, even when the case had nothing to do, and false for the
// rest. The settings pointer may be null: a case either checks it or calls a method that copes
// without a store.
bool Preferences::handlePreferenceCommand(Command& command, uint32_t, DeckPlayer*)
{
    SettingsMgr* settings = m_session.settings();
    switch (command.getType()) {
    case kCmdPostFlag198Off:
        m_session.postUIMessage(prefsCommandMessage(kUIMsgBrowseEnd, false));
        break;
    case kCmdSetDefaultLoopSize:
        setDefaultLoopSize(command);
        break;
    case kCmdSetDefaultZoom: {
        // A command without a number selects 10 beats, and that value is both posted and stored.
        int beats = 10;
        command.getParam(CommandKey::kIntValue, beats);
        UIMessage zoom(kUIMsgDefaultZoom);
        zoom.set(UIKey::kBeats, beats);
        m_session.postUIMessage(zoom);
        if (settings)
            settings->setInt("Default Zoom", beats);
        break;
    }
    case kCmdSetDriftModeNewFlag:
        setDriftModeNewFlag(prefsCommandFlag(command, false));
        break;
    case kCmdResetToDefaults:
        m_link.resetToDefaults();
        break;
    case kCmdSetCruiseMode: {
        // The preferences page's slider sends the mix length alone; it
        // leaves the switch as it is.
        int seconds = 0;
        // The seconds count only when "enable" is absent. A command with just seconds = 8 sets the
        // mix length to 8; one with enable and seconds sets the switch and ignores the 8; one with
        // neither turns the mode off.
        if (!command.hasParam(CommandKey::kEnable) && command.getParam(CommandKey::kSeconds, seconds))
            m_link.setCruiseMixSeconds(seconds);
        else
            m_link.setCruiseMode(prefsCommandFlag(command, false));
        break;
    }
    case kCmdToggleLoadBlock:
        // The check belongs here because setLoadBlock uses the settings store without testing it;
        // the same holds for setShowMissingTracks in the next two cases.
        if (settings)
            setLoadBlock(!m_loadBlock);
        break;
    case kCmdToggleShowMissingTracks:
        // Toggles what the library shows now, not what is stored, and makes the result the stored
        // preference.
        if (settings)
            setShowMissingTracks(!m_link.areMissingTracksShown(), false);
        break;
    case kCmdSetShowMissingTracks:
        // Passes temporary = true, so the stored preference stays as the user left it.
        if (settings)
            setShowMissingTracks(prefsCommandFlag(command, false), true);
        break;
    case kCmdSetFreezeOnLoad:
        setFreezeOnLoad(command);
        break;
    case kCmdSetShowNotifications:
        // The fallback is true here: a command without "enable" turns notifications on.
        setShowNotifications(prefsCommandFlag(command, true));
        break;
    case kCmdResetNotifications:
        m_link.resetDiscoveredFeatures();
        break;
    case kCmdSetSlicerQuantized:
        setSlicerQuantized(command);
        break;
    case kCmdSetNumberOfHotCues:
        setNumberOfHotCues(command);
        break;
    case kCmdEnableCollectionSync:
        // Only "on" has an effect; "off" counts as handled but changes nothing.
        if (prefsCommandFlag(command, false))
            m_link.recreateIdleCollectionSync();
        break;
    case kCmdUserFoundDrawer:
        userFoundDrawer();
        break;
    case kCmdToggleShowTransients:
        toggleShowTransients();
        break;
    case kCmdSetHotCueDrawerState:
        setHotCueDrawerState(command);
        break;
    case kCmdSetSoundCloudIntroShown:
        if (settings)
            settings->setInt("SoundCloud Intro Popup", prefsCommandFlag(command, false) ? 1 : 0);
        break;
    case kCmdSoundCloudLogin:
        if (prefsCommandFlag(command, false))
            m_link.signInSoundCloud();
        else
            m_link.logoutSoundCloud();
        break;
    case kCmdEchoValue282: {
        int value = kPrefsDefaultEchoValue;
        command.getParam(CommandKey::Controller::kEchoValue, value);
        UIMessage echo(kUIMsgSoundCloudStreamQuality);
        echo.set(UIKey::kIntValue, value);
        m_session.postUIMessage(echo);
        break;
    }
    default:
        return false;
    }
    return true;
}

void Preferences::setDefaultLoopSize(const Command& command)
{
    int beats = static_cast<int>(m_defaultLoopSize);
    // Zero and negative sizes are refused before the cast, since -1 would become a huge unsigned
    // number. With a current size of 4, a command carrying 0 keeps 4, and the message below tells
    // the screens 4 again.
    if (command.getParam(CommandKey::kIntValue, beats) && beats > 0)
        m_defaultLoopSize = static_cast<unsigned>(beats);
    UIMessage loop(kUIMsgDefaultLoopSize);
    loop.set(UIKey::kBeats, static_cast<int>(m_defaultLoopSize));
    m_session.postUIMessage(loop);
    if (SettingsMgr* settings = m_session.settings()) {
        settings->setInt("Default loop size", static_cast<int>(m_defaultLoopSize));
        settings->save();
    }
}

void Preferences::setFreezeOnLoad(const Command& command)
{
    // Reads straight into the member, so a command without "enable" keeps the present state, which
    // is then stored and posted once more.
    command.getParam(CommandKey::kEnable, m_freezeOnLoad);
    if (SettingsMgr* settings = m_session.settings()) {
        settings->setInt("Freeze on load", m_freezeOnLoad ? 1 : 0);
        settings->save();
    }
    m_session.postUIMessage(prefsCommandMessage(kUIMsgFreezeOnLoad, m_freezeOnLoad));
}

// No member holds this preference: the stored value is the only copy, and readSettings posts it
// again at the next start.
void Preferences::setShowNotifications(bool show)
{
    if (SettingsMgr* settings = m_session.settings()) {
        settings->setInt("Show notifications", show ? 1 : 0);
        settings->save();
    }
    m_session.postUIMessage(prefsCommandMessage(kUIMsgShowNotifications, show));
}

void Preferences::setSlicerQuantized(const Command& command)
{
    command.getParam(CommandKey::kEnable, m_slicerQuantized);
    if (SettingsMgr* settings = m_session.settings()) {
        settings->setInt("Slicer quantized", m_slicerQuantized ? 1 : 0);
        settings->save();
    }
    // The decks work from their own copy in the deck settings, so it has to change together with
    // the member and the stored value.
    m_link.deckSettings().slicerQuantized = m_slicerQuantized;
    m_session.postUIMessage(prefsCommandMessage(kUIMsgSlicerQuantized, m_slicerQuantized));
}

void Preferences::setNumberOfHotCues(const Command& command)
{
    // A command without a number means 8 on every device, whereas the start-up default in
    // readSettings depends on the device class.
    int count = 8;
    command.getParam(CommandKey::kIntValue, count);
    if (SettingsMgr* settings = m_session.settings()) {
        settings->setInt("Number of hot cues", count);
        settings->save();
    }
    m_link.deckSettings().hotCueCount = count;
    UIMessage hotCues(kUIMsgHotCueCount);
    hotCues.set(UIKey::kIntValue, count);
    m_session.postUIMessage(hotCues);
}

void Preferences::setDriftModeNewFlag(bool on)
{
    // Write before the two notices: they keep no copy of this flag and decide from the stored ones
    // when called.
    if (SettingsMgr* settings = m_session.settings())
        settings->setInt("newfeaturedriftmode", on ? 1 : 0);
    m_notices.postDriftModeNotice();
    m_notices.postDriftModeAvailable();
}

// Ends the drawer reminder twice over: the deadline 0.0 stops it for this session, and the stored
// 1 makes readSettings start later sessions with 0.0.
void Preferences::userFoundDrawer()
{
    if (SettingsMgr* settings = m_session.settings()) {
        settings->setInt("User Found Drawer", 1);
        settings->save();
    }
    m_drawerReminderDeadline = 0.0;
}

void Preferences::toggleShowTransients()
{
    SettingsMgr* settings = m_session.settings();
    // Only a stored 1 counts as shown. A missing value or 0 therefore turns the transients on, 1
    // turns them off, and without a settings store the result is always on.
    const bool show = !settings || settings->getInt("Show Transients", 0) != 1;
    if (settings)
        settings->setInt("Show Transients", show ? 1 : 0);
    m_session.postUIMessage(prefsCommandMessage(kUIMsgShowTransients, show));
}

// Both the open flag and the deck position must be present, or nothing is stored. Opening the
// drawer of deck 1 writes 1 under "HotCueDrawerState1". No message is posted, and readSettings
// puts the keys of decks 0 and 1 back to 0 at start-up.
void Preferences::setHotCueDrawerState(const Command& command)
{
    SettingsMgr* settings = m_session.settings();
    bool open = false;
    unsigned position = 0;
    if (settings && command.getParam(CommandKey::Controller::kDrawerOpen, open)
        && command.getParam(Command::kKeyDeckPosition, position))
        settings->setInt(String::format("%s%d", "HotCueDrawerState", position), open ? 1 : 0);
}

} // namespace zo::kesk
