/*
 * Finds a deck by id, or by list index in getDeckInfo, and lets its player or controller fill the
 * caller's variables. When an id finds no deck or player, the queries with a bool result return
 * false, while those for play position and loop times leave the caller's values untouched, so the
 * caller must set them beforehand.
 */
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"

// The deck screens' per-frame questions about one deck, by deck id.

namespace zo::kesk {

namespace {

// Accepts null, so a findDeck result can be passed in unchecked.
const DeckPlayer* playerOf(const DeckController* deck)
{
    return deck != nullptr ? deck->getPlayer() : nullptr;
}

} // namespace

bool SessionMgr::getDeckInfo(int index, DeckInfo& out) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_decks.count()) {
        return false;
    }
    const DeckController* deck = m_decks.get(static_cast<std::size_t>(index));
    // The caller's old values are wiped first: a deck without a player still returns true, with
    // default contents.
    out = DeckInfo();
    if (const DeckPlayer* player = playerOf(deck)) {
        out.deckId = player->GetDeckId();
        out.position = player->GetDeckIndex();
        out.asset = deck->getLoadedTrack();
    }
    return true;
}

bool SessionMgr::getDeckClipData(uint32_t deckId, std::vector<ClipData>& out) const
{
    const DeckPlayer* player = playerOf(findDeck(deckId));
    if (player == nullptr) {
        return false;
    }
    player->GetClipData(out);
    return true;
}

void SessionMgr::getDeckPlayPosition(uint32_t deckId, DeckPlayPosition& out)
{
    DeckController* deck = findDeck(deckId);
    if (deck != nullptr && deck->getPlayer() != nullptr) {
        deck->getPlayPosition(masterClock(), out);
    }
}

bool SessionMgr::isDeckLoopActive(uint32_t deckId) const
{
    const DeckPlayer* player = playerOf(findDeck(deckId));
    return player != nullptr && player->IsLoopActive();
}

void SessionMgr::getDeckLoopTimes(uint32_t deckId, int64_t& loopIn, int64_t& loopOut) const
{
    if (const DeckPlayer* player = playerOf(findDeck(deckId))) {
        player->GetLoopTimes(masterClock(), loopIn, loopOut);
    }
}

} // namespace zo::kesk
