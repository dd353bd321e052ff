#pragma once

namespace zo::kesk {

class DecksSessionLink;
class SessionServices;

// Whether a deck is heard: playing, with its channel gain and its side of
// the crossfader open (an external mixer hears every side).
class DeckAudibility {
public:
    DeckAudibility(SessionServices& services, DecksSessionLink& link);

    bool isDeckAudible(const int& deckPosition);
    // True when no playing deck is audible.
    bool noAudibleDeckPlaying();

private:
    SessionServices& m_services;
    DecksSessionLink& m_link;
};

} // namespace zo::kesk
