// The play history's per-frame ticks and the decks' activity times.

#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"

namespace zo::kesk {

// Ticks the play history for each playing deck, notes the first and latest time one was playing,
// and reports whether all decks play, which also holds when there are none.
void SessionMgr::updatePlayHistory()
{
    const auto seconds = static_cast<uint32_t>(now());
    bool allPlaying = true;
    for (size_t i = 0; i < m_decks.count(); ++i) {
        DeckPlayer* player = m_decks.get(i)->getPlayer();
        const bool playing = player->IsPlaying();
        if (playing) {
            m_assetMgr.history().tick(player->GetDeckIndex(), static_cast<int32_t>(seconds));
            m_lastActivityTime = seconds;
            // 0 means not set yet, so only the first playing deck fills it.
            if (m_firstActivityTime == 0)
                m_firstActivityTime = seconds;
        }
        allPlaying = allPlaying && playing;
    }
    m_assetMgr.history().setAllDecksPlaying(allPlaying);
}

} // namespace zo::kesk
