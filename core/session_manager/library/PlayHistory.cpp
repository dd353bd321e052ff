// The play history's per-frame ticks and the decks' activity times.

#include "core/session_manager/library/PlayHistory.h"

#include "core/library_manager/AssetMgr.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"

namespace zo::kesk {

// Both references are only stored, so the session and the library must outlive this object.
PlayHistory::PlayHistory(SessionServices& session, AssetMgr& assets)
    : m_session(session)
    , m_assets(assets)
{
}

void PlayHistory::updatePlayHistory()
{
    // The clock is read once and cut to whole seconds, so every deck playing in this frame is
    // ticked with the same time.
    const auto seconds = static_cast<uint32_t>(m_session.now());
    // One deck that isn't playing clears this for the frame; with no decks at all it stays true.
    bool allPlaying = true;
    for (DeckController* deck : m_session.deckControllers()) {
        DeckPlayer* player = deck->getPlayer();
        const bool playing = player->IsPlaying();
        if (playing) {
            m_assets.history().tick(player->GetDeckIndex(), static_cast<int32_t>(seconds));
            m_lastActivityTime = seconds;
            // Zero stands for "not set yet", so the first playing deck fixes this time and later
            // frames move only the last activity time.
            if (m_firstActivityTime == 0)
                m_firstActivityTime = seconds;
        }
        allPlaying = allPlaying && playing;
    }
    m_assets.history().setAllDecksPlaying(allPlaying);
}

} // namespace zo::kesk
