/*
 * Takes ownership of the deck's player; the destructor is defined here, where the player's full
 * type is included, because the owning pointer needs that type to delete it.
 */
#include "core/session_manager/DeckController.h"

#include "core/playback/players/DeckPlayer.h"
#include "core/session_manager/DeckSettings.h"

namespace zo::kesk {

DeckController::DeckController(std::unique_ptr<DeckPlayer> player)
    : m_player(std::move(player))
{
}

DeckController::~DeckController() = default;

void DeckController::handleCommand(Command&, DeckSettings&, Command&) { }

void DeckController::service(DeckSettings&, Command&) { }

bool DeckController::collectUIMessages(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>&)
{
    return false;
}

} // namespace zo::kesk
