// The rest of start-up: the merge of library scans (the master clock is the
// tempo's, the restore once the music library is ready the session restore's).

#include "core/library/records/PlaylistData.h"
#include "core/processing/SongLibMgr.h"
#include "core/session_manager/SessionMessageIds.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/automatic/CruiseModePlayer.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::UIMessage;

void SessionMgr::syncSongLibrary()
{
    zo::vekit::SimplePtrArray<AssetProperties*> scanned;
    m_songLibMgr->getTrackProperties(scanned);
    const bool changed = m_assetMgr.mergeLibraryScan(scanned);
    std::vector<std::shared_ptr<PlaylistData>> playlists = m_songLibMgr->getPlaylists();
    m_assetMgr.mergePlaylists(playlists, true);
    if (changed && m_collectionSync && m_collectionSync->getSyncProviderState() == 2)
        startFirstTimeSync(0);
}

void SessionMgr::handleLibraryChange()
{
    if (!m_songLibMgr || !m_songLibMgr->hasLibraryChanged())
        return;
    syncSongLibrary();
    transferSongItems();
    m_notices->postLibraryNotices();
    postUIMessageId(kUIMsgLibraryReady);
    m_assetMgr.removeMissingTracks();
    postUIMessageId(kUIMsgSessionPlaylistUpdated);
}

} // namespace zo::kesk
