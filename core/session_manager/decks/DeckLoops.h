#pragma once

#include <cstdint>

#include "core/session_manager/decks/DeckPart.h"
#include "vekit/base/Command.h"

namespace zo::kesk {

struct DeckSettings;

// Loops on a deck: the beat-loop button, loop in and out, halving and
// doubling, beat jumps, and the loops held, moved, set and resized on the
// waveform.
class DeckLoops : public DeckLoopDisplay, private DeckPart {
public:
    explicit DeckLoops(DeckHost& deck);

    // Loops and beat jumps; true when the command was one of theirs in the
    // current mode.
    bool handleLoopCommand(Command& command, DeckSettings& settings, Command& reply);
    // Loops held, moved, set and resized on the waveform; true when the
    // command was taken.
    bool handleWaveformLoopCommand(Command& command, DeckSettings& settings, Command& reply);
    void postLoopSizeText(const DeckSettings& settings) override;
    int64_t getLoopInTime() const { return m_loopInTime; }

private:
    void pressBeatLoop(Command& command, DeckSettings& settings, Command& reply);
    void beatJump(Command& command, DeckSettings& settings);
    int64_t nearestBeatTime(const DeckSettings& settings) const;
    void noteHeldLoopChange(const DeckSettings& settings);
    void resyncIfPlaying(Command& reply) const;

    int64_t m_loopInTime = 0; // track time of the open loop's in point
    int64_t m_heldLoopStart = 0; // track time of the loop when the hold began
    int64_t m_heldLoopEnd = 0;
    bool m_heldLoopMoved = false;
    bool m_heldLoopResized = false;
};

} // namespace zo::kesk
