#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/library/history/MixRecordItem.h"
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
// The history file is written on the session's file writer; the running
// list stays on disk until the history holds its set.
class SessionTracklist {
public:
    SessionTracklist(
        SessionServices& session, AssetMgr& assets, const SessionStatistics& statistics, SessionTracklistLink& link);

    // Each frame: follows the decks and starts or ends the list with the
    // usage session.
    void updateSessionTracklist();
    // Ends the list: its history file is queued on the file writer (a set
    // whose write failed before is queued again with it).
    void writeSessionTracklist();
    // The outcomes of the ended sets' history writes: once every one is
    // written the running list is removed (queued); a failed one is logged
    // and kept for the next try. True when a removal was queued.
    bool takeHistoryOutcomes();
    // Each frame and at the periodic save: the running list as it stands,
    // with its id and start, in the private folder (kRunningListName), so
    // that a killed program's set still gets its history. Written once it
    // changed (a track came to count as played); a write that failed is
    // tried again when retryFailed or at the next change. Held back while
    // an ended set's history is not yet written: until then the running
    // list on disk is that set's, for the next start to recover.
    void saveRunningTracklist(bool retryFailed);
    // At the restore: the list a killed program left is written to the
    // history folder (when it holds the two entries any history needs);
    // answers its id, which that set's recordings carry, or an empty text.
    zo::vekit::String recoverKilledTracklist();
    // The running list's id (the recordings made meanwhile carry it).
    zo::vekit::String usageSessionId() const { return m_sessionId.toString(); }

    static constexpr const char* kRunningListName = "RunningSession.xml";

private:
    // An ended set whose history file is not yet known to be written.
    struct EndedSet {
        zo::vekit::String path;
        zo::vekit::Guid id;
        double wallClockStart = 0.0;
        std::vector<MixRecordItem> items;
        // Its last write failed; it is queued again at the next try.
        bool failed = false;
        // The errno of a write made without a file writer (0: written),
        // until taken.
        std::optional<int> unqueuedError;
    };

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
    // Oldest first.
    std::vector<EndedSet> m_unwrittenSets;

    zo::vekit::String runningListPath() const;
    // Titles, artists and ids of the played entries from the library.
    void fillTrackInfo();
    // Queues the set's history file; without a writer writes it now, its
    // outcome kept for takeHistoryOutcomes.
    void submitHistory(EndedSet& set);
    void retryFailedSets();
    // The running list's set is in the history: it goes (after the writes
    // queued before it), and a running list meanwhile begun is written next.
    void removeRunningList();
};

} // namespace zo::kesk
