#pragma once

#include "vekit/base/SimplePtrArray.h"

namespace zo::kesk {

class AssetMgr;
class RestoreLink;
class SessionFile;
class SessionServices;
class Snapshot;

// The restore of the last session once the music library is ready: the
// library's first merge, then the decks, the tempo, the crossfader and the
// effect slots of "session.xml"; two empty decks without it. Main thread.
class SessionRestore {
public:
    SessionRestore(SessionServices& session, AssetMgr& assets, SessionFile& file, RestoreLink& link);

    // Start-up found the library not yet ready: the frame restores later.
    void setRestorePending(bool pending) { m_restorePending = pending; }
    bool isRestorePending() const { return m_restorePending; }
    // The library's first merge, its notices, then restoreSession unless the
    // decks came back already; clears the pending restore. A merge that
    // waits for the disk leaves the restore pending: the next frame's call
    // goes on with it.
    void restoreWhenLibraryReady();
    // Reads "session.xml" (once the music library is ready): the decks, the
    // tempo, the crossfader and the effect slots; two empty decks without it.
    void restoreSession();
    // Whether the library knows a track of every deck "session.xml" saved,
    // one that can play before the scan (or the file saves none, or is
    // refused): the decks need not wait for the music folder's first scan,
    // which may give back tracks the library does not know and finds the
    // files of its tracks. Reads the file without touching the session.
    bool savedDecksAreKnown() const;
    void restoreDeck(const Snapshot& snapshot);
    // False when the snapshot has no clip or names a local track the library
    // no longer has (restoreDeck would restore nothing).
    bool mayRestoreTrack(const Snapshot& snapshot) const;

private:
    // The snapshot's track is in the library and can play before the scan:
    // a streamed track, or a local one whose decoded copy is there.
    bool isPlayableNow(const Snapshot& snapshot) const;
    // Each deck position from the last of its snapshots that restores a track.
    void restoreSavedDecks(const zo::vekit::SimplePtrArray<Snapshot*>& snapshots);
    // The saved effect slots of the deck at position, switched off.
    void restoreDeckEffects(const Snapshot& snapshot, int position);
    void postRestoredState();

    SessionServices& m_session;
    AssetMgr& m_assets;
    SessionFile& m_file;
    RestoreLink& m_link;
    bool m_restorePending = false;
    // The library is merged and its songs are being handed on.
    bool m_handingSongsOver = false;
};

} // namespace zo::kesk
