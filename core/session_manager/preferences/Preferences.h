#pragma once

#include <cstdint>

#include "vekit/base/Command.h"
#include "vekit/base/String.h"

namespace zo::kesk {

class DeckPlayer;
class Notices;
class PreferencesLink;
class SessionServices;

// The session's preferences: read once from the settings store by
// initialize, with their defaults, kept in step by the setters and the
// preference commands; the settings the root screen reads directly; and the
// reminder that shows where the hot-cue drawer is until the user found it.
class Preferences {
public:
    Preferences(SessionServices& session, PreferencesLink& link, Notices& notices);

    // --- Settings -----------------------------------------------------------------
    void readSettings();
    void setDefaultBeatQuantize(const int64_t& ticks);
    void setLoadBlock(bool on);
    // temporary: only the library's filter changes, not the setting.
    void setShowMissingTracks(bool show, bool temporary);
    bool isLoadBlockEnabled() const { return m_loadBlock; }
    unsigned defaultHotCueCount() const { return m_defaultHotCueCount; }
    int64_t defaultBeatQuantize() const { return m_defaultBeatQuantize; } // ticks
    unsigned defaultLoopSize() const { return m_defaultLoopSize; } // beats

    // --- The preference command family ------------------------------------------------
    // False for an id it does not execute.
    bool handlePreferenceCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);

    // --- Drawer reminder -------------------------------------------------------------
    // Each frame: `kUIMsgCloseDrawer` every kDrawerReminderSeconds until the user found
    // the drawer.
    void serviceDrawerReminder();
    double drawerReminderDeadline() const { return m_drawerReminderDeadline; }
    static constexpr double kDrawerReminderSeconds = 10.0;

    // --- Settings the root screen reads and writes ---------------------------------------
    // The setting "Dropbox Dialog Dismissed" (false when absent); set saves.
    bool isDropboxDialogDismissed() const;
    void setDropboxDialogDismissed(bool dismissed);
    // The help article's address: the setting "Help URL", empty when absent.
    zo::vekit::String getHelpUrl() const;
    // The setting "Show Intro Video" (true when absent).
    bool shouldShowIntroVideo() const;

private:
    void setDefaultLoopSize(const Command& command);
    void setFreezeOnLoad(const Command& command);
    void setSlicerQuantized(const Command& command);
    void setNumberOfHotCues(const Command& command);
    void setShowNotifications(bool show);
    void setDriftModeNewFlag(bool on);
    void toggleShowTransients();
    void setHotCueDrawerState(const Command& command);
    void userFoundDrawer();
    void readTempoDetectionRange();
    void postMixcloudSignIn();

    SessionServices& m_session;
    PreferencesLink& m_link;
    Notices& m_notices;
    unsigned m_defaultLoopSize = 4; // beats
    int64_t m_defaultBeatQuantize = 0; // ticks
    unsigned m_defaultHotCueCount = 4;
    bool m_freezeOnLoad = false;
    bool m_slicerQuantized = true;
    bool m_loadBlock = false;
    double m_drawerReminderDeadline = 0.0; // wall-clock seconds, 0: off
};

} // namespace zo::kesk
