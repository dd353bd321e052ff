#pragma once

#include <cstdint>

#include "core/session/ControllerFeatures.h"
#include "vekit/base/Command.h"

namespace zo::kesk {

class ConnectedControllerLink;
class DeckPlayer;
class Notices;
class Preferences;
class SessionServices;

// The connected controller as the session sees it: what it can do (its
// feature word), its connection and firmware, its effect-control flags, the
// effect and deck panels it opens, the browser it opens, and the screens'
// hold on the panels' state.
class ConnectedController {
public:
    ConnectedController(
        SessionServices& session, ConnectedControllerLink& link, const Preferences& preferences, Notices& notices);

    // The controller command family; false for an id it does not execute.
    bool handleControllerCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);

    const ControllerFeatures& features() const { return m_features; }
    // The keylock override and the decks' settings write through this one.
    ControllerFeatures& features() { return m_features; }
    void setFeatures(const ControllerFeatures& features) { m_features = features; }
    // `kCmdControllerConnection`'s effect-control flags: keys 50 (slots 0-2) and 51 (slots 3-4).
    bool fxControlFlag(int slot) const { return m_fxControlFlags[slot <= 2 ? 0 : 1]; }
    // `kCmdSetPanelFlag`: while set, the panels' state in ControlState stays.
    void setPanelLock(bool on) { m_panelLock = on; }
    bool isPanelLocked() const { return m_panelLock; }
    // An analysis arrived: the next opening of the browser refreshes its panes.
    void markAnalysisFinished() { m_analysisFinished = true; }

private:
    // `kCmdSetControllerFeatures`, `kCmdControllerConnection`, `kCmdShowFxPanel`/`kCmdShowDeckPanel` and
    // `kCmdSetControlFlagB`.
    void applyControllerFeatures(const Command& command);
    void applyControllerConnection(const Command& command);
    void forgetDisconnectedController();
    void openPanelFromCommand(const Command& command, uint32_t deckId, bool fxPanel);
    void setBrowserOpen(bool open);
    void postDriftControl();

    SessionServices& m_session;
    ConnectedControllerLink& m_link;
    const Preferences& m_preferences;
    Notices& m_notices;
    ControllerFeatures m_features;
    bool m_fxControlFlags[2] = { false, false };
    bool m_panelLock = false;
    bool m_analysisFinished = false;
};

} // namespace zo::kesk
