// The deck volume (channel fader) shared by the screen and a controller's
// physical fader: a screen touch holds the screen's value, hardware moves
// meanwhile are held aside, and when the finger lifts a controller that
// asks for it gets its physical position back.

#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"

namespace zo::kesk {

namespace {
constexpr int kEqualiserSlot = 3;
}

void SessionMgr::setDeckVolume(uint32_t deckId, float value, bool hardware, bool final)
{
    const DeckController* deck = findDeck(deckId);
    if (!deck)
        return;
    const int32_t track = deck->getPlayer()->GetDeckIndex();
    m_mixSet.setTrackGain(track, value, hardware, final);
    if (!hardware && final && m_controller->features().hasFeatureBit15())
        m_mixSet.restoreTrackGain(track);
    applyMixSetToEngine();
    Track* mixTrack = nullptr;
    EffectSlot equaliser;
    const bool on
        = m_mixSet.findTrack(track, mixTrack) && mixTrack->getEffect(kEqualiserSlot, equaliser) && equaliser.IsOn();
    postFxSlotState(deckId, kEqualiserSlot, on);
}

} // namespace zo::kesk
