#pragma once

namespace zo::kesk {

class AssetMgr;
class CollectionSyncControl;
class LibraryChangeLink;
class SessionServices;

// The music folder's scans merged into the library: its tracks and
// playlists, the screens told, and a first-time collection sync started when
// the scan changed the library.
class LibraryChanges {
public:
    LibraryChanges(SessionServices& session, AssetMgr& assets, CollectionSyncControl& sync, LibraryChangeLink& link);

    // Merges the scan's tracks and playlists; a merge that waits for the
    // disk goes on at the next call. Whether it is over.
    bool syncSongLibrary();
    // Each frame: a scan that changed the library since the last merge is
    // merged (over as many frames as the merge waits for the disk), and the
    // digests of files read after their scan are stored.
    void handleLibraryChange();

private:
    SessionServices& m_session;
    AssetMgr& m_assets;
    CollectionSyncControl& m_sync;
    LibraryChangeLink& m_link;
    // A digest is stored in a track the merge made: none before the first.
    bool m_merged = false;
    // The merge under way is a changed scan's (not the restore's).
    bool m_changeMerging = false;
    // The changed scan is merged and its songs are being handed on.
    bool m_handingSongsOver = false;
};

} // namespace zo::kesk
