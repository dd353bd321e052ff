// The merge of the music folder's scans into the library.

#include "core/session_manager/library/LibraryChanges.h"

#include <memory>
#include <optional>
#include <vector>

#include "core/library/records/PlaylistData.h"
#include "core/library_manager/AssetMgr.h"
#include "core/processing/SongLibMgr.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/library/CollectionSyncControl.h"
#include "core/session_manager/library/LibraryChangeLink.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageType.h"

namespace zo::kesk {

LibraryChanges::LibraryChanges(
    SessionServices& session, AssetMgr& assets, CollectionSyncControl& sync, LibraryChangeLink& link)
    : m_session(session)
    , m_assets(assets)
    , m_sync(sync)
    , m_link(link)
{
}

bool LibraryChanges::syncSongLibrary()
{
    if (!m_assets.isLibraryScanMergeUnderWay()) {
        SongLibMgr* scanner = m_link.songLibMgr();
        if (!scanner)
            return true;
        zo::vekit::SimplePtrArray<AssetProperties*> scanned;
        scanner->getTrackProperties(scanned);
        // A music folder that could not be read, or whose scan found no track at
        // all (a drive not mounted leaves its mount point empty), says nothing
        // about the library's tracks: they keep their cues, grids and analysis,
        // and the folder's playlists stay, until a scan finds the music again.
        if (!scanner->isAuthorized() || scanned.count() == 0) {
            zo::logger::Logger::instance().log(
                "Music folder not readable or empty: the library keeps its tracks and playlists\n");
            return true;
        }
        m_assets.beginLibraryScanMerge(std::move(scanned));
    }
    const std::optional<bool> changed = m_assets.continueLibraryScanMerge();
    if (!changed)
        return false; // a few milliseconds a frame, or the disk: a later frame goes on
    m_merged = true;
    if (SongLibMgr* scanner = m_link.songLibMgr()) {
        std::vector<std::shared_ptr<PlaylistData>> playlists = scanner->getPlaylists();
        m_assets.mergePlaylists(playlists, true);
    }
    if (*changed && m_sync.getCollectionSyncState() == 2)
        m_sync.startFirstTimeSync(0);
    return true;
}

void LibraryChanges::handleLibraryChange()
{
    SongLibMgr* scanner = m_link.songLibMgr();
    if (scanner && m_merged)
        m_assets.storeFileDigests(scanner->takeLateDigests());
    if (!m_changeMerging) {
        // A merge under way is the restore's: the change waits for it.
        if (m_assets.isLibraryScanMergeUnderWay() || !scanner || !scanner->hasLibraryChanged())
            return;
        m_changeMerging = true;
    }
    if (!m_handingSongsOver) {
        if (!syncSongLibrary())
            return;
        m_link.transferSongItems();
        m_handingSongsOver = true;
    }
    // A share of the songs a frame; the lists are made again once all are on.
    if (!m_link.songItemsHandedOver())
        return;
    m_handingSongsOver = false;
    m_changeMerging = false;
    m_link.postLibraryNotices();
    m_session.postUIMessageId(kUIMsgLibraryReady);
    m_assets.removeMissingTracks();
    m_session.postUIMessageId(kUIMsgSessionPlaylistUpdated);
}

} // namespace zo::kesk
