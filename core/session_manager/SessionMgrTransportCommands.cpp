// The transport commands: pausing both decks, setting and pre-streaming a
// deck's time, the cue action, play, and re-synchronising a deck.

#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "vekit/base/CommandId.h"

namespace zo::kesk {

namespace {
// Track times (100 ns): command 39's target, command 40's range.
} // namespace

// Returns false only for a type outside this switch. A listed type counts as handled even when it
// has no effect, for example when findDeck() gives null, so true does not mean that a deck
// changed. The player argument is left unnamed because the cases work from deckId, a deck position
// or the command itself.
bool SessionMgr::handleTransportCommand(Command& command, uint32_t deckId, DeckPlayer*)
{
    switch (command.getType()) {
    case kCmdPauseDecks:
        for (int position : { 0, 1 }) {
            const DeckController* deck = findDeckAtPosition(position);
            if (deck && deck->getPlayer()->IsPlaying())
                pauseDeck(deck->getPlayer()->GetDeckId());
        }
        break;
    case kCmdSetDeckTime: {
        int64_t time = 0;
        DeckController* deck = findDeck(deckId);
        // When getParam() reports no time the deck stays where it is, so the initial 0 is not
        // mistaken for a jump to time 0.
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
        if (DeckController* deck = findDeck(deckId))
            deck->getPlayer()->PrefetchRange(masterClock(), from, to, centre);
        break;
    }
    case kCmdCueAction:
        cueAction(command);
        break;
    case kCmdPlay:
        playDeck(deckId);
        break;
    case kCmdResyncDeck:
        // For a deck that is not the sync reference the command does nothing, yet still counts as
        // handled.
        if (m_master->isSyncReference(deckId))
            m_master->resyncDeck(deckId, false, true, false);
        break;
    default:
        return false;
    }
    return true;
}

} // namespace zo::kesk
