/*
 * Gives the mixer code one object that stands for the session behind two narrow interfaces, so
 * that it need not know SessionMgr itself. Each call runs straight through to the session or one
 * of its members on the caller's thread, and nothing is queued or cached here. As a nested class
 * it may use the session's private members.
 */
#pragma once

#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/decks/TrackMessages.h"
#include "core/session_manager/mixer/InterAppDeckLink.h"
#include "core/session_manager/mixer/MixerSessionLink.h"
#include "core/session_manager/preferences/ConnectedController.h"
#include "core/session_manager/preferences/Notices.h"
#include "core/session_manager/preferences/Preferences.h"
#include "core/session_manager/tempo/MasterClock.h"

namespace zo::kesk {

// What the mixer components use of the session's other concerns,
// forwarded to whoever owns each operation.
class SessionMgr::MixerLinks final : public MixerSessionLink, public InterAppDeckLink {
public:
    // Only binds the reference. The session must outlive this object, and a component such as
    // m_master must exist by the time a call is forwarded to it.
    explicit MixerLinks(SessionMgr& session)
        : m_session(session)
    {
    }

    // --- MixerSessionLink ---------------------------------------------------------
    ControlState& controlState() override { return m_session.m_controlState; }
    const ControllerFeatures& controllerFeatures() const override { return m_session.m_controller->features(); }
    // This interface can only switch the override on; PersistenceLinks::setKeylockOverride() can
    // also clear it.
    void overrideKeylockControl() override { m_session.m_controller->features().setKeylockOverride(true); }
    void resyncLoneSyncedDeck() override { m_session.m_master->resyncLoneSyncedDeck(); }
    void postFxSlotState(uint32_t deckId, int slot, bool on) override
    {
        m_session.m_trackMessages->postFxSlotState(deckId, slot, on);
    }
    void recordCrossfader(float value) override { m_session.m_assetMgr.history().m_mixer.crossfader = value; }
    void addHardwareName(const zo::vekit::String& name) override { m_session.m_statistics.addHardwareName(name); }
    void runCommand(Command& command) override { m_session.handleCommand(command); }

    // --- InterAppDeckLink ---------------------------------------------------------
    const BeatClock& masterClock() const override { return m_session.masterClock(); }
    // More than a stop: the session also drops a play still waiting for its clip and resyncs
    // another playing deck that is the sync reference.
    void pauseDeck(uint32_t deckId) override { m_session.pauseDeck(deckId); }

private:
    SessionMgr& m_session;
};

} // namespace zo::kesk
