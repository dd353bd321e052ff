#pragma once

#include <cstdint>

#include "vekit/base/AssetResID.h"

namespace zo::kesk {

// What the session track list asks of the session's other concerns: whether
// a deck is heard and the recording's own track list, which follows the
// same decks. The session forwards each to whoever owns it.
class SessionTracklistLink {
public:
    virtual ~SessionTracklistLink() = default;

    virtual bool isDeckAudible(int position) = 0;
    // position: the engine's sample.
    virtual void followDeckInRecording(int64_t position, const AssetResID& track, int32_t deckId, bool audible) = 0;
};

} // namespace zo::kesk
