#pragma once

namespace zo::kesk {

class AssetMgr;
class LifecycleLink;
class SessionServices;

// The platform's life-cycle events as the shell hands them on: background and
// foreground, resign and become active, the remote play/pause toggle and the
// audio-stall recovery. Main thread.
class LifecycleHooks {
public:
    LifecycleHooks(SessionServices& session, AssetMgr& assets, LifecycleLink& link);

    // Background entry, after the session is saved: the output hibernates
    // only when no deck plays, the processor is idle, no upload encodes or
    // sends and inter-app audio allows it.
    void enterBackground();
    void enterForeground();
    bool isOutputHibernated() const { return m_hibernating; }
    void onWillResignActive();
    void onDidBecomeActive();
    // Between resign and become active (the collection sync waits meanwhile).
    bool isInactive() const { return m_inactive; }
    void refreshAfterActivation();
    void refreshDeckTrackInfo();
    // Pauses or resumes the output device, only while a deck plays.
    void onRemoteControlToggle();
    // The heartbeat found the engine stalled.
    void restartAudioOutput();

private:
    // Deletes the regular files of the outbox folder.
    void clearOutbox();

    SessionServices& m_session;
    AssetMgr& m_assets;
    LifecycleLink& m_link;
    bool m_hibernating = false;
    bool m_inactive = false;
};

} // namespace zo::kesk
