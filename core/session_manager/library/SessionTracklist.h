#pragma once

#include <cstdint>

#include "core/library/history/MixRecordTracker.h"
#include "vekit/base/Guid.h"
#include "vekit/base/String.h"

namespace zo::kesk {

class AssetMgr;
class SessionServices;
class SessionStatistics;
class SessionTracklistLink;

// The session track list: the tracks heard in the current usage session,
// shown live as the "Current session" playlist and kept in the history
// folder when the usage session ends or the program goes to the background.
class SessionTracklist {
public:
    SessionTracklist(
        SessionServices& session, AssetMgr& assets, const SessionStatistics& statistics, SessionTracklistLink& link);

    // Each frame: follows the decks and starts or ends the list with the
    // usage session.
    void updateSessionTracklist();
    void writeSessionTracklist();
    // Each frame and at the periodic save: the running list as it stands,
    // with its id and start, in the private folder (kRunningListName), so
    // that a killed program's set still gets its history. Written once it
    // changed (a track came to count as played); a write that failed is
    // tried again when retryFailed or at the next change.
    void saveRunningTracklist(bool retryFailed);
    // At the restore: the list a killed program left is written to the
    // history folder (when it holds the two entries any history needs);
    // answers its id, which that set's recordings carry, or an empty text.
    zo::vekit::String recoverKilledTracklist();
    // The running list's id (the recordings made meanwhile carry it).
    zo::vekit::String usageSessionId() const { return m_sessionId.toString(); }

    static constexpr const char* kRunningListName = "RunningSession.xml";

private:
    SessionServices& m_session;
    AssetMgr& m_assets;
    const SessionStatistics& m_statistics;
    SessionTracklistLink& m_link;
    MixRecordTracker m_sessionTracklist;
    // The usage session (statistics period) the list follows; 0 while no list runs.
    int32_t m_tracklistPeriod = 0;
    zo::vekit::Guid m_sessionId;
    // The running list changed since the periodic save last wrote it.
    bool m_runningListUnsaved = false;
    // Its last write failed.
    bool m_runningListFailed = false;

    zo::vekit::String runningListPath() const;
    // Titles, artists and ids of the played entries from the library.
    void fillTrackInfo();
};

} // namespace zo::kesk
