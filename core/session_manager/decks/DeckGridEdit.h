#pragma once

#include <cstdint>

#include "core/session_manager/decks/DeckPart.h"
#include "vekit/base/Command.h"

namespace zo::kesk {

struct DeckSettings;

// Beat-grid editing: the waveform is dragged under the fixed grid and the
// controller's buttons halve, double or reset the tempo, fix a beat or lock
// the grid. The drag is kept as a grid offset and handed to the session.
class DeckGridEdit : private DeckPart {
public:
    explicit DeckGridEdit(DeckHost& deck);

    // Beat-grid editing; true when the command was taken.
    bool handleGridEditCommand(Command& command, DeckSettings& settings, Command& reply);
    // The drag not yet handed to the session (track time).
    int64_t getGridOffset() const { return m_gridOffset; }
    // Entering grid editing starts a new drag.
    void resetGridOffset() { m_gridOffset = 0; }

private:
    void enterGridEdit(const Command& command, DeckSettings& settings);
    void leaveGridEdit(DeckSettings& settings, Command& reply);
    void postGridEditFlags(int position, int value);
    bool hasZeroTempo() const;
    bool viewCanMoveTo(int64_t time) const;
    // Shifted buttons halve, double or reset the tempo, or lock the grid;
    // plain ones fix a beat.
    void pressGridEditButton(const Command& command, Command& reply);
    // A jog turn drags the grid.
    void jogGridOffset(const Command& command);

    int64_t m_gridOffset = 0; // track time
    bool m_gridTouchActive = false;
    int64_t m_gridEditReturnView = 0; // track time
};

} // namespace zo::kesk
