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

    void syncSongLibrary();
    // Each frame: a scan that changed the library since the last merge is merged.
    void handleLibraryChange();

private:
    SessionServices& m_session;
    AssetMgr& m_assets;
    CollectionSyncControl& m_sync;
    LibraryChangeLink& m_link;
};

} // namespace zo::kesk
