// The mixer: the mix set's gains, crossfader and effect slots handed to the
// engine's tracks.

#include <vector>

#include "core/session_manager/SessionMgr.h"

namespace zo::kesk {

void SessionMgr::applyMixSetToEngine()
{
    std::vector<Track*> tracks;
    m_mixSet.getTracks(tracks);
    for (Track* track : tracks) {
        const int32_t id = track->m_deckID;
        std::vector<int> engineIds;
        m_engine.GetEffectIds(id, engineIds);
        for (size_t slot = 0; slot < engineIds.size() && slot < static_cast<size_t>(Track::kSlotCount); ++slot) {
            EffectSlot effect;
            if (!track->getEffect(static_cast<unsigned>(slot), effect))
                break;
            if (effect.IsAssigned()) {
                if (effect.GetId() != engineIds[slot])
                    m_engine.CreateEffect(id, effect);
                m_engine.SetEffectParameters(id, effect);
            } else if (engineIds[slot] != -1) {
                m_engine.RemoveEffect(id, engineIds[slot]);
            }
        }
        const float gain = m_mixSet.getTrackGain(id);
        float side = 1.0f;
        if (id == 0)
            side = m_mixSet.getCrossfaderGain(true);
        else if (id == 1)
            side = m_mixSet.getCrossfaderGain(false);
        if (m_sharpCrossfader)
            side = side < 0.02f ? 0.0f : 1.0f;
        m_engine.SetTrackVolume(id, true, gain, side);
    }
    resyncLoneSyncedDeck();
}

} // namespace zo::kesk
