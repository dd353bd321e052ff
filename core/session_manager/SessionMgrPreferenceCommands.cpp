// The preference commands: settings the screens change and the resets.

#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/automatic/CruiseModePlayer.h"
#include "core/session_manager/library/CollectionSyncControl.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

// Applies the preference commands, most of which follow one pattern: read the parameter over a
// fallback, store it in the settings, then post the value so that the screens agree. The two
// helpers above the handler cover the on/off case at both ends. The settings may be absent, in
// which case the new value still applies and is posted but isn't kept. Values the decks need are
// also copied into m_deckSettings, which is passed to them with their commands.
bool commandFlag(const Command& command, bool fallback)
{
    bool value = fallback;
    command.getParam(CommandKey::kEnable, value);
    return value;
}

UIMessage commandFlagMessage(uint32_t type, const char* name, bool value)
{
    UIMessage message(type);
    message.setBool(name, value);
    return message;
}

} // namespace

// Returns false only for a command type it doesn't know. A known one returns true even if its
// parameters were missing and nothing changed.
bool SessionMgr::handlePreferenceCommand(Command& command, uint32_t deckId, DeckPlayer*)
{
    SettingsMgr* settings = m_settings.get();
    switch (command.getType()) {
    case kCmdSetDefaultLoopSize: {
        int beats = static_cast<int>(m_defaultLoopSize);
        // Zero and negative sizes are dropped. The message below still goes out with the size in
        // force, so a screen that sent 0 while 4 was set gets 4 back.
        if (command.getParam(CommandKey::kIntValue, beats) && beats > 0)
            m_defaultLoopSize = static_cast<unsigned>(beats);
        UIMessage loop(kUIMsgDefaultLoopSize);
        loop.setInt("beats", static_cast<int>(m_defaultLoopSize));
        postUIMessage(loop);
        if (settings) {
            settings->setInt("Default loop size", static_cast<int>(m_defaultLoopSize));
            settings->save();
        }
        break;
    }
    case kCmdSetDefaultZoom: {
        // Used when the command has no value. The zoom isn't held in a member here; it is only
        // posted and stored.
        int beats = 10;
        command.getParam(CommandKey::kIntValue, beats);
        UIMessage zoom(kUIMsgDefaultZoom);
        zoom.setInt("beats", beats);
        postUIMessage(zoom);
        if (settings)
            settings->setInt("Default Zoom", beats);
        break;
    }
    case kCmdResetToDefaults:
        resetToDefaults();
        break;
    case kCmdSetControlFlagB:
        setBrowserOpen(commandFlag(command, false));
        break;
    case kCmdSetControllerFeatures:
        applyControllerFeatures(command);
        break;
    case kCmdControllerConnection:
        applyControllerConnection(command);
        break;
    case kCmdSetHardwareConnected:
        setHardwareConnected(commandFlag(command, false));
        break;
    case kCmdShowFxPanel:
    case kCmdShowDeckPanel:
        openPanelFromCommand(command, deckId, command.getType() == kCmdShowFxPanel);
        break;
    case kCmdSetCruiseMode: {
        // The preferences page's slider sends the mix length alone; it
        // leaves the switch as it is.
        int seconds = 0;
        // Only a command without the switch counts as a length change. If the switch is present,
        // the seconds are not read.
        if (!command.hasParam(CommandKey::kEnable) && command.getParam(CommandKey::kSeconds, seconds)) {
            m_cruisePlayer->setMixSeconds(seconds);
            break;
        }
        // A command with neither parameter ends up here as off. The now-playing entry is cleared
        // before the player is switched off.
        const bool on = commandFlag(command, false);
        if (!on)
            m_assetMgr.database()->clearNowPlaying();
        m_cruisePlayer->setEnabled(on);
        break;
    }
    case kCmdSetFreezeOnLoad:
        command.getParam(CommandKey::kEnable, m_freezeOnLoad);
        if (settings) {
            settings->setInt("Freeze on load", m_freezeOnLoad ? 1 : 0);
            settings->save();
        }
        postUIMessage(commandFlagMessage(kUIMsgFreezeOnLoad, "enable", m_freezeOnLoad));
        break;
    case kCmdSetShowNotifications: {
        // The fallback is true, unlike in the other switches here: a command without the flag
        // turns notifications on.
        const bool show = commandFlag(command, true);
        if (settings) {
            settings->setInt("Show notifications", show ? 1 : 0);
            settings->save();
        }
        postUIMessage(commandFlagMessage(kUIMsgShowNotifications, "enable", show));
        break;
    }
    case kCmdResetNotifications:
        resetDiscoveredFeatures();
        break;
    case kCmdSetSlicerQuantized:
        command.getParam(CommandKey::kEnable, m_slicerQuantized);
        if (settings) {
            settings->setInt("Slicer quantized", m_slicerQuantized ? 1 : 0);
            settings->save();
        }
        // Decks read the shared settings rather than the member, so both must change together.
        m_deckSettings.slicerQuantized = m_slicerQuantized;
        postUIMessage(commandFlagMessage(kUIMsgSlicerQuantized, "enable", m_slicerQuantized));
        break;
    case kCmdSetNumberOfHotCues: {
        // Without a value the count is 8. The same number goes to the settings, the decks' shared
        // settings and the message.
        int count = 8;
        command.getParam(CommandKey::kIntValue, count);
        if (settings) {
            settings->setInt("Number of hot cues", count);
            settings->save();
        }
        m_deckSettings.hotCueCount = count;
        UIMessage hotCues(kUIMsgHotCueCount);
        hotCues.setInt("ivalue", count);
        postUIMessage(hotCues);
        break;
    }
    case kCmdEnableCollectionSync:
        // Only switching on has an effect; a command with false is accepted and does nothing.
        if (commandFlag(command, false))
            m_syncControl->restartCollectionSync();
        break;
    case kCmdUserFoundDrawer:
        if (settings) {
            settings->setInt("User Found Drawer", 1);
            settings->save();
        }
        // Cleared even when there are no settings to remember the discovery.
        m_drawerReminderDeadline = 0.0;
        break;
    case kCmdToggleShowTransients: {
        // The command has no value; the new state is the opposite of the stored one. An unset key
        // reads 0, so the first toggle shows the transients and stores 1, and the next hides them
        // and stores 0. Without settings the answer is show each time.
        const bool show = !settings || settings->getInt("Show Transients", 0) != 1;
        if (settings)
            settings->setInt("Show Transients", show ? 1 : 0);
        postUIMessage(commandFlagMessage(kUIMsgShowTransients, "enable", show));
        break;
    }
    case kCmdSetHotCueDrawerState: {
        bool open = false;
        unsigned position = 0;
        // Nothing is stored unless both the state and the deck position are given, since the
        // position is part of the key: position 2 writes "HotCueDrawerState2".
        if (settings && command.getParam(CommandKey::Controller::kDrawerOpen, open)
            && command.getParam(Command::kKeyDeckPosition, position))
            settings->setInt(String::format("%s%d", "HotCueDrawerState", position), open ? 1 : 0);
        break;
    }
    default:
        return false;
    }
    return true;
}

} // namespace zo::kesk
