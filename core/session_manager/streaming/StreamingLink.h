#pragma once

#include "vekit/base/AssetResID.h"
#include "vekit/base/SimplePtrArray.h"

namespace zo::kesk {

struct SongProcessEntry;

// What the streaming service's delegate needs of the rest of the session:
// the track information the screens show, reloading and emptying decks that
// waited for a streamed track, and the analysis queue imported tracks join.
class StreamingLink {
public:
    virtual ~StreamingLink() = default;

    virtual void postTrackInfo(const AssetResID& track, bool withCoverArt) = 0;
    // Loads the track again on the deck at that position.
    virtual void loadStreamedTrack(int position, const AssetResID& track) = 0;
    // The deck at that position gives up its track and stands empty.
    virtual void emptyDeckAt(int position) = 0;
    virtual void addSongsToProcess(const zo::vekit::SimplePtrArray<SongProcessEntry*>& songs) = 0;
};

} // namespace zo::kesk
