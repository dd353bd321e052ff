#pragma once

#include <cstdint>

#include "vekit/base/AssetResID.h"

namespace zo::kesk {

// One deck of the session's deck list, as the deck screens ask for it.
struct DeckInfo {
    uint32_t deckId = 0;
    int position = -1; // screen position; -1 for a deck without player
    AssetResID asset; // the loaded track
};

} // namespace zo::kesk
