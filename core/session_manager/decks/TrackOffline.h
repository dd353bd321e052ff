#pragma once

#include "vekit/base/AssetResID.h"

namespace zo::kesk {

class AssetMgr;
class DeckLoader;
class SessionServices;

// Tracks whose audio cannot be read any more (deleted, cut short or
// unreadable files): the decks holding them are stopped and emptied and the
// user is told which track.
class TrackOffline {
public:
    TrackOffline(SessionServices& services, AssetMgr& assets, DeckLoader& loader);

    // The decks holding the track stop and are emptied; `kUIMsgShowDialog`
    // "trackoffline" names the track.
    void takeTrackOffline(const AssetResID& track);
    // Each frame: a track whose decoded copy turned out shorter than its
    // header while a deck played it loses the copy (it is decoded again at
    // its next load) and is taken offline.
    void takeUnreadableTracksOffline();
    // Deletes the track's decoded copy in the song-data cache.
    void dropCachedCopy(const AssetResID& track);

private:
    SessionServices& m_services;
    AssetMgr& m_assets;
    DeckLoader& m_loader;
};

} // namespace zo::kesk
