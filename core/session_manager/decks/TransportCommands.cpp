// The transport commands: pausing both decks, setting and pre-streaming a
// deck's time, play, and re-synchronising a deck.

#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/decks/DeckTransport.h"
#include "core/session_manager/decks/DecksSessionLink.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "vekit/base/CommandId.h"

namespace zo::kesk {

bool DeckTransport::handleTransportCommand(Command& command, uint32_t deckId, DeckPlayer*)
{
    switch (command.getType()) {
    case kCmdPauseDecks:
        for (int position : { 0, 1 }) {
            const DeckController* deck = m_services.findDeckAtPosition(position);
            if (deck && deck->getPlayer()->IsPlaying())
                pauseDeck(deck->getPlayer()->GetDeckId());
        }
        break;
    case kCmdSetDeckTime: {
        int64_t time = 0;
        DeckController* deck = m_services.findDeck(deckId);
        if (deck && command.getParam(CommandKey::kTrackTime, time))
            deck->getPlayer()->SetPosition(time);
        break;
    }
    case kCmdPrefetchDeckRange: {
        int64_t from = 0;
        int64_t to = 0;
        int64_t centre = 0;
        command.getParam(CommandKey::kRangeFrom, from);
        command.getParam(CommandKey::kRangeTo, to);
        command.getParam(CommandKey::kRangeCentre, centre);
        if (DeckController* deck = m_services.findDeck(deckId))
            deck->getPlayer()->PrefetchRange(m_link.masterClock(), from, to, centre);
        break;
    }
    case kCmdPlay:
        playDeck(deckId);
        break;
    case kCmdResyncDeck:
        if (m_link.isSyncReference(deckId))
            m_link.resyncDeck(deckId, false, true, false);
        break;
    default:
        return false;
    }
    return true;
}

} // namespace zo::kesk
