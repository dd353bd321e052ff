/*
 * Gives the effect component a narrow interface to the session and passes each call on to the
 * owner of that concern. It holds only a reference to the session, so it can be built before the
 * owners it forwards to, but must not be called until they exist.
 */
#pragma once

#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/decks/TrackMessages.h"
#include "core/session_manager/effects/EffectsSessionLink.h"
#include "core/session_manager/preferences/Notices.h"
#include "core/session_manager/tempo/TempoControl.h"

namespace zo::kesk {

// What the effect component uses of the session's other concerns,
// forwarded to whoever owns each operation.
class SessionMgr::EffectsLinks final : public EffectsSessionLink {
public:
    explicit EffectsLinks(SessionMgr& session)
        : m_session(session)
    {
    }

    // This is the session's live state and not a copy: writes made here are also seen by the deck
    // components, whose links return the same object.
    ControlState& controlState() override { return m_session.m_controlState; }
    const ControllerFeatures& controllerFeatures() const override { return m_session.m_controller->features(); }
    bool isHardwareConnected() const override { return m_session.isHardwareConnected(); }
    bool isPanelLocked() const override { return m_session.m_controller->isPanelLocked(); }
    void applyMixSetToEngine() override { m_session.applyMixSetToEngine(); }
    void postFxSlotState(uint32_t deckId, int slot, bool on) override
    {
        m_session.m_trackMessages->postFxSlotState(deckId, slot, on);
    }
    void storeFeatureSeen(const zo::vekit::String& key) override { m_session.m_notices->storeFeatureSeen(key); }
    void onFeatureUsed(const zo::vekit::String& feature) override { m_session.m_notices->onFeatureUsed(feature); }
    void clearTaps() override { m_session.m_tempo->clearTaps(); }

private:
    SessionMgr& m_session;
};

} // namespace zo::kesk
