#pragma once

#include <cstdint>

#include "core/session_manager/decks/DeckJogSources.h"
#include "core/session_manager/decks/DeckPart.h"
#include "vekit/base/Command.h"
#include "vekit/base/MovingAverage.h"

namespace zo::kesk {

struct DeckSettings;

// Scratching: finger moves on the scrolling waveform scratch the deck, a
// touched jog wheel scratches, a turned one bends the pitch of a playing
// deck or scratches a stopped one.
class DeckJog : public DeckScratching, private DeckPart {
public:
    DeckJog(DeckHost& deck, DeckJogSources sources);

    // Waveform scratching and the jog wheel; true when the command was taken.
    bool handleScratchCommand(Command& command, DeckSettings& settings, Command& reply);
    bool handleJogCommand(Command& command, DeckSettings& settings, Command& reply);
    void reanchorScratch(const DeckSettings& settings, bool endVoices) override;

    // The clock and engine positions the jog reads (tests fake them).
    void setJogSources(DeckJogSources sources);
    // Where the last scratch asked the deck to be (track time).
    int64_t getLastScratchTarget() const { return m_lastScratchTarget; }
    bool isPitchBendActive() const { return m_pitchBendActive; }

private:
    void scratch(const DeckSettings& settings, int64_t target, bool release, int32_t jump, bool snap, bool startDrift,
        bool voice);
    void startJogScratch(const DeckSettings& settings);
    void jogTouch(const Command& command, DeckSettings& settings);
    void jogTurn(const Command& command, DeckSettings& settings);
    void jogPitchBend(int steps, const DeckSettings& settings);
    void jogRelease(const Command& command, DeckSettings& settings, Command& reply);

    DeckJogSources m_jogSources;
    int64_t m_lastScratchTarget = 0; // track time
    int32_t m_scratchTouchId = 0;
    bool m_movedWhileHeld = false;
    bool m_pitchBendActive = false;
    double m_jogScratchEnd = 0.0; // seconds of the monotonic clock
    MovingAverage m_jogAverage { 10 }; // jog steps
    int64_t m_stoppedJogTime = 0; // track time where a jog scratch on a stopped deck ended
    int64_t m_stoppedJogSample = 0; // engine samples at that moment
};

} // namespace zo::kesk
