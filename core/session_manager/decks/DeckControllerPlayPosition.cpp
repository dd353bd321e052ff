// The deck's play position as the deck screen reads it: the player's
// position with the controller's view position, which a freshly built
// cold-cue range re-centres, and in grid editing the grid's phase relative
// to the dragged view.

#include "core/audio/engine/BeatClock.h"
#include "core/playback/DeckPlayPosition.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/decks/DeckController.h"

namespace zo::kesk {

namespace {
constexpr int64_t kHalfBarTicks = 8192;
} // namespace

void DeckController::getPlayPosition(const BeatClock& master, DeckPlayPosition& out)
{
    m_player->GetPlayPosition(master, out);
    out.m_callerPosition1 = m_gestures.viewPosition;
    if (m_gestures.rangeCentre >= 0) {
        m_gestures.viewPosition = m_gestures.rangeCentre;
        clampToTrack(m_gestures.viewPosition, 0.0f);
        m_gestures.rangeCentre = DeckGestureState::kNoRangeCentre;
    }
    if (m_touchMode == kDeckModeGridEdit && m_player->IsPlaying())
        out.m_gridPhaseTime = m_player->TicksToDuration(out.m_barPhase - kHalfBarTicks) + m_gestures.viewPosition;
}

} // namespace zo::kesk
