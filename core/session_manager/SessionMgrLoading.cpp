// The library family: the load and duplicate commands go to the deck loader.

#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/decks/DeckLoader.h"

namespace zo::kesk {

bool SessionMgr::handleLibraryCommand(Command& command, uint32_t, DeckPlayer*)
{
    return m_loader->handleLoadCommand(command);
}

} // namespace zo::kesk
