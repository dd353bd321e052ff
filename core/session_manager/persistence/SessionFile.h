#pragma once

#include <cstdint>
#include <string>

#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"

namespace zo::kesk {

class AssetMgr;
class SessionFileLink;
class SessionServices;
class Snapshot;

// The session file ("session.xml" in the private folder): what the user finds
// again after the program was suspended, quit or killed. Written when the
// program goes to the background, at its orderly end and by the periodic
// save; read once the music library is ready, deleted by the reset to
// defaults. Main thread.
class SessionFile {
public:
    static constexpr const char* kSessionFileName = "session.xml";
    // Two decks take a few kilobytes; a file of thousands of snapshots is
    // still read (in well under a second), one beyond this is not.
    static constexpr int64_t kMaxSessionFileBytes = 16 * 1024 * 1024;

    SessionFile(SessionServices& session, AssetMgr& assets, SessionFileLink& link);

    zo::vekit::String sessionFilePath() const;
    // Reads "session.xml" into the set and snapshots, after removing what
    // killed saves left beside it. A file that cannot be read or is larger
    // than kMaxSessionFileBytes is refused with a line and kept aside, so
    // the next save does not overwrite it. False without a usable file.
    bool readSessionFile(zo::vekit::SimplePtrArray<Snapshot*>& snapshots);
    // One snapshot per deck, as the session file keeps them.
    void collectSessionSnapshots(zo::vekit::SimplePtrArray<Snapshot*>& snapshots);
    // Writes "session.xml" only after the first restore (so an early save
    // cannot wipe the last session), then the history and the settings; all
    // three are queued on the session's file writer when it has one.
    void writeSessionFile();
    // Whether the decks and the set differ from what was last written.
    bool hasChangedSinceWritten();
    // The background transition: the session file, the tracklist, a service
    // pass of every deck and the databases; returns once the file writer has
    // written them all (bounded, or as a quit waits during one), since a quit
    // or a lost display follows. False when the library was not written.
    bool saveSession();
    // The reset to defaults: the next start finds no session.
    void removeSessionFile();

    // Set by the restore, cleared when the decks are released.
    bool isSessionRestored() const { return m_restored; }
    void setSessionRestored(bool restored) { m_restored = restored; }

private:
    SessionServices& m_session;
    AssetMgr& m_assets;
    SessionFileLink& m_link;
    bool m_restored = false;
    // What the session file held when last written.
    std::string m_savedSessionFingerprint;

    // A queued write of the session file that failed forgets the
    // fingerprint, so the periodic save writes it again.
    void takeWriteOutcome();
};

} // namespace zo::kesk
