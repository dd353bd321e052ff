#pragma once

#include <cstdint>
#include <vector>

#include "vekit/base/Command.h"

namespace zo::kesk {

class DeckAudibility;
class DeckPlayer;
class DecksSessionLink;
class SessionServices;

// Play and pause in phase with the master clock, re-phasing the master clock
// to a deck that starts alone, and the transport commands (`kCmdPauseDecks`, `kCmdSetDeckTime`,
// `kCmdPrefetchDeckRange`, `kCmdPlay`, `kCmdResyncDeck`). A play pressed while the deck's track is still being decoded
// waits for its clip.
class DeckTransport {
public:
    DeckTransport(SessionServices& services, DecksSessionLink& link, DeckAudibility& audibility);

    // The transport family; false for an id it does not execute.
    bool handleTransportCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);

    void playDeck(uint32_t deckId);
    void pauseDeck(uint32_t deckId);
    // The first tick at or after now with target's phase on a grid of grid
    // ticks (the nearer phase when they are half a grid or more apart);
    // now itself for no grid.
    static int64_t alignToGrid(int64_t now, int64_t target, int64_t grid);

    // A deck whose play waits for its clip forgets it (a new track, a
    // pause); true when it was waiting.
    bool forgetAwaitedPlay(uint32_t deckId);

private:
    SessionServices& m_services;
    DecksSessionLink& m_link;
    DeckAudibility& m_audibility;
    // Decks whose play came while their track was still being decoded (no
    // clip yet): they start when the clip comes.
    std::vector<uint32_t> m_playsAwaitingClip;
};

} // namespace zo::kesk
