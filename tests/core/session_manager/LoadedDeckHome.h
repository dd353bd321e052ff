#pragma once

#include <cstdint>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"

namespace session_test {

// A session whose library holds one analysed 30-s track at 120 BPM, loaded
// on the deck at position 0.
struct LoadedDeckHome : DeckHome {
    explicit LoadedDeckHome(uint64_t persistentID)
        : DeckHome({ { persistentID, 120.0f, true, 30 } })
    {
        load(0, idOf(persistentID));
        update();
        deckId = session->getDeckIdAtPosition(0);
        EXPECT_NE(deckId, 0u);
        player = deckAt(0)->getPlayer();
    }

    uint32_t deckId = 0;
    zo::kesk::DeckPlayer* player = nullptr;
};

} // namespace session_test
