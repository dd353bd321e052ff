#pragma once

#include <cstdint>

namespace zo::kesk {

class BeatClock;

// What the inter-app audio port asks of the decks' concern: the master
// clock the play positions are read against, and pausing a deck whose track
// may not leave through another application. The session implements it.
class InterAppDeckLink {
public:
    virtual ~InterAppDeckLink() = default;

    virtual const BeatClock& masterClock() const = 0;
    virtual void pauseDeck(uint32_t deckId) = 0;
};

} // namespace zo::kesk
