#pragma once

#include "core/library/records/AssetProperties.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// What the cover-art loader asks of the music library, on the main thread:
// a track's properties (its persistent id keys the music-library picture),
// the track behind an album or playlist-entry row, and the artwork address of
// a streamed track. The asset manager answers it.
class CoverArtAssetSource {
public:
    virtual ~CoverArtAssetSource() = default;

    virtual bool getAssetProperties(const AssetResID& resID, AssetProperties& out) = 0;
    // The local track ({index, 1}) of a playlist-entry row (type 5); false for other rows.
    virtual bool resolvePlaylistEntryResID(const AssetResID& row, AssetResID& out) = 0;
    // The first local track of an album row (type 2); false for other rows.
    virtual bool resolveAlbumResID(const AssetResID& row, AssetResID& out) = 0;
    // The artwork address of a streamed track: with large, its large artwork
    // when it has one, else its other artwork. False for an unknown track.
    virtual bool getArtworkURL(const AssetResID& resID, zo::vekit::String& out, bool large) = 0;
};

} // namespace zo::kesk
