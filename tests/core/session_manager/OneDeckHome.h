#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/decks/DeckController.h"

namespace session_test {

// A session with one empty deck at position 0 and its mixer channel.
struct OneDeckHome : SessionHome {
    OneDeckHome()
    {
        make();
        initialize();
        update();
        auto made = std::make_unique<zo::kesk::DeckPlayer>(session->engine());
        made->SetDeckIndex(0);
        player = made.get();
        session->adoptDeckController(std::make_unique<zo::kesk::DeckController>(std::move(made)));
        deckId = session->getDeckIdAtPosition(0);
        update(); // the new deck's own messages
    }

    zo::kesk::Track& track()
    {
        zo::kesk::Track* found = nullptr;
        EXPECT_TRUE(session->mixSet().findTrack(0, found));
        return *found;
    }

    zo::kesk::DeckPlayer* player = nullptr;
    uint32_t deckId = 0;
};

} // namespace session_test
