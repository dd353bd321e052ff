#pragma once

#include <cstdint>

#include "app/ui/frames/IDeckFrameSession.h"
#include "core/playback/DeckPlayPosition.h"

namespace zo::kesk {

// What a track deck shows of the session's play state: its play position
// and its active range. Read before each drawn frame, and again at each tick
// to tell whether a deck moved since (a seek, a jog, a cue while stopped).
struct ShownDeckPosition {
    DeckPlayPosition position {};
    bool ranged = false;
    int64_t start = 0;
    int64_t end = 0;
    bool momentary = false;

    bool operator==(const ShownDeckPosition&) const = default;

    static ShownDeckPosition read(IDeckFrameSession& session, int deckId)
    {
        ShownDeckPosition shown;
        session.getDeckPlayPosition(deckId, shown.position);
        shown.ranged = session.getDeckActiveRange(deckId, shown.start, shown.end, shown.momentary);
        return shown;
    }
};

} // namespace zo::kesk
