#pragma once

#include <cstdint>

#include "core/session_manager/decks/DeckPart.h"
#include "vekit/base/Command.h"

namespace zo::kesk {

class DeckColdCues;
struct DeckSettings;

// Freeze: the waveform stops and the region around the play position
// becomes the cold cues, played by fingers and the controller's buttons.
class DeckFreeze : private DeckPart {
public:
    DeckFreeze(DeckHost& deck, DeckColdCues& coldCues);

    // Freeze and the cold cues; true when the command was one of theirs
    // in the current mode.
    bool handleFreezeCommand(Command& command, DeckSettings& settings, Command& reply);

private:
    void enterFreeze(int id, DeckSettings& settings);
    void leaveFreeze(int mode, DeckSettings& settings);
    // Lifting the last finger or button: a stopped deck stops again, a
    // playing one returns to its Drift position.
    void endFrozenPlay(DeckSettings& settings);
    void playColdCue(int64_t time, DeckSettings& settings, Command& reply);
    void pageColdCues(const Command& command, DeckSettings& settings);
    void rebuildAroundView(const DeckSettings& settings);
    // A zoom rebuilds the grids around the middle button's slice.
    void zoomColdCues(const Command& command, const DeckSettings& settings);
    // A controller button on a cold cue plays it; the last one lifted ends the play.
    void pressColdCueButton(const Command& command, DeckSettings& settings, Command& reply);
    void releaseColdCueButton(const Command& command, DeckSettings& settings);
    // A shifted jog turn moves the frozen view; whether the turn was for it.
    bool jogFrozenView(const Command& command, const DeckSettings& settings);

    DeckColdCues& m_coldCues;
};

} // namespace zo::kesk
