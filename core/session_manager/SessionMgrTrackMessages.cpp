// The song processor's track messages as far as the decks are concerned: a
// deck loaded with a track whose audio was not decoded yet has no clip (there
// was nothing to open); it gets it once the decoding has begun.

#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"

namespace zo::kesk {

void SessionMgr::reopenAwaitedClips(const AssetResID& track)
{
    if (track.isNull())
        return;
    bool reopened = false;
    for (size_t i = 0; i < m_decks.count(); ++i) {
        DeckController* deck = m_decks.get(i);
        DeckPlayer* player = deck->getPlayer();
        if (deck->getLoadedTrack() != track || player->HasAsset(track))
            continue;
        addClipToDeck(track, player->GetDeckId());
        if (player->HasAsset(track)) {
            applyTrackCues(player);
            reopened = true;
        }
    }
    if (reopened)
        reopenSharedTrackStreams(track);
}

} // namespace zo::kesk
