#pragma once

#include "core/session_manager/decks/DeckHost.h"

namespace zo::kesk {

// The base of a deck's gesture components: the deck they belong to, its
// player and the gesture state they share.
class DeckPart {
public:
    static constexpr int kPadCount = DeckHost::kPadCount;

    DeckPart(const DeckPart&) = delete;
    DeckPart& operator=(const DeckPart&) = delete;

protected:
    explicit DeckPart(DeckHost& deck)
        : m_deck(deck)
        , m_player(deck.getPlayer())
        , m_gestures(deck.gestures())
    {
    }
    ~DeckPart() = default;

    DeckHost& m_deck;
    DeckPlayer* m_player;
    DeckGestureState& m_gestures;
};

} // namespace zo::kesk
