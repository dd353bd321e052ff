#pragma once

#include <cstdint>

#include "core/session_manager/decks/DeckPart.h"
#include "vekit/base/Command.h"

namespace zo::kesk {

class BeatClock;
struct DeckSettings;

// The deck's transport buttons, the cue button, the hot-cue pads and
// buttons, and the set-cue mode in which a held empty pad waits for a touch
// on the waveform.
class DeckCues : private DeckPart {
public:
    explicit DeckCues(DeckHost& deck);

    // Transport, cue button and hot cues; true when the command was one of
    // theirs in the current mode.
    bool handleCueCommand(Command& command, DeckSettings& settings, Command& reply);
    // A momentary cue play becomes normal play (the session's play).
    void playFromCueHold(const BeatClock& master, int64_t tick);
    int32_t getActiveHotCue() const { return m_activeHotCue; }
    int32_t getPendingHotCue() const { return m_pendingHotCue; }

private:
    void pressCueButton(Command& command, DeckSettings& settings, Command& reply);
    void releaseCueButton(DeckSettings& settings, Command& reply);
    void handleHotCuePad(Command& command, DeckSettings& settings, Command& reply);
    // The set-cue mode's own commands; false for the rest, which it ignores.
    bool handleFrozenSetCueMode(Command& command, DeckSettings& settings, Command& reply);
    void jumpToHotCue(int32_t pad, DeckSettings& settings, Command& reply);
    void releaseHotCue(int32_t pad, DeckSettings& settings);
    void setHotCueAtPosition(int32_t pad, const Command& command, DeckSettings& settings, Command& reply);

    int32_t m_pendingHotCue = -1; // the pad that opened set-cue mode
    int32_t m_activeHotCue = -1; // the pad whose cue is previewed
    int64_t m_emptyPadTime = 0; // track time
    bool m_restartDone = false; // the cue button's press acted; its release does nothing
    bool m_cueSetOnPress = false;
};

} // namespace zo::kesk
