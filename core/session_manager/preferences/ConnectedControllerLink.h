#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "vekit/base/Command.h"

class ControlState;

namespace zo::kesk {

// What the controller commands use of the session's other concerns: the
// controllers' state mirror, the dispatch, the decks' loop and effect-slot
// messages, the keylock control, the panels and the accessory connection.
class ConnectedControllerLink {
public:
    virtual ~ConnectedControllerLink() = default;

    virtual ControlState& controlState() = 0;
    // Runs a command through the session's dispatch.
    virtual void runCommand(Command& command) = 0;
    virtual void postLoopLength(uint32_t deckId) = 0;
    virtual void postFxSlotState(uint32_t deckId, int slot, bool on) = 0;
    virtual void postKeylockControl(bool off) = 0;
    // The effect or deck panel record ("enable_panel", "hw_initiated",
    // "force_action", "panel_is_fx").
    virtual void showPanel(uint32_t deckId, const std::map<std::string, bool>& record) = 0;
    virtual void setHardwareConnected(bool connected) = 0;
};

} // namespace zo::kesk
