/*
 * Adapts the session manager to the interface the robot keywords use, so that they depend on
 * RobotSession alone.
 */
#pragma once

#include "core/robot/RobotSession.h"

namespace zo::kesk {

// A forward declaration is enough for the reference held below, and spares includers the manager's
// header.
class SessionMgr;

// The keywords' view of the application's session manager (not owned).
class SessionMgrRobotSession : public RobotSession {
public:
    explicit SessionMgrRobotSession(SessionMgr& session)
        : m_session(session)
    {
    }

    int deckCount() const override;
    std::optional<uint32_t> deckIdAtPosition(int position) const override;
    uint64_t deckSongId(int position) const override;
    bool hasDeckFinishedLoading(int position) const override;
    bool isDeckPlaying(int position) const override;
    // Takes an index into the list of deck controllers, unlike the neighbours that take a
    // position.
    int32_t deckEffectType(int deckIndex, int slot) const override;
    std::vector<RobotHotCue> deckHotCues(int position) const override;
    float crossfader() const override;
    std::optional<std::string> refusalOfLoad(int song, int position) const override;
    void postUIMessage(const zo::vekit::UIMessage& message) override;
    void postDeferredUIMessage(const zo::vekit::UIMessage& message, int frames, bool keepDuplicates) override;

private:
    // Must outlive this object.
    SessionMgr& m_session;
};

} // namespace zo::kesk
