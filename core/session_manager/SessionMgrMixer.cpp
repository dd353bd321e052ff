// The session's side of the mixer: its family's route in the dispatch and
// the mixer operations many of the session's callers use.

#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/mixer/AudioRouting.h"
#include "core/session_manager/mixer/MixerControl.h"

namespace zo::kesk {

bool SessionMgr::routeMixerCommand(Command& command, uint32_t deckId, DeckPlayer* preselected)
{
    return m_mixer->handleMixerCommand(command, deckId, preselected)
        || m_routing->handleRoutingCommand(command, deckId, preselected);
}

void SessionMgr::applyMixSetToEngine()
{
    m_mixer->applyMixSetToEngine();
}

void SessionMgr::refreshHardware(bool force)
{
    m_routing->refreshHardware(force);
}

bool SessionMgr::isHardwareConnected() const
{
    return m_mixer->isHardwareConnected();
}

} // namespace zo::kesk
