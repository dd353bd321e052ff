#pragma once

namespace zo::kesk {

class SongLibMgr;

// What the merge of a library scan asks of the session's other concerns:
// the scanner, the hand-over of its tracks to the song processor and the
// library notices. The session forwards each to whoever owns it.
class LibraryChangeLink {
public:
    virtual ~LibraryChangeLink() = default;

    // Null before the session is initialised.
    virtual SongLibMgr* songLibMgr() const = 0;
    // Begins handing the scanner's songs on, a share a frame; whether every
    // song begun is handed on.
    virtual void transferSongItems() = 0;
    virtual bool songItemsHandedOver() const = 0;
    virtual void postLibraryNotices() = 0;
};

} // namespace zo::kesk
