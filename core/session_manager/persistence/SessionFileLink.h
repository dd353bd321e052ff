#pragma once

namespace zo::kesk {

class BeatClock;

// What the session file needs of the session's other concerns: whether the
// library is ready to be saved, the master clock the play positions are
// read against, whether a deck keeps an effect snapshot, and the tracklist
// the background save writes with it.
class SessionFileLink {
public:
    virtual ~SessionFileLink() = default;

    virtual bool isMusicLibraryReady() const = 0;
    virtual const BeatClock& masterClock() const = 0;
    // The controller keeps effect snapshots and the deck at position holds one.
    virtual bool keepsFxSnapshot(int position) const = 0;
    virtual void writeSessionTracklist() = 0;
    // Once the file writer has written the ended sets' histories: their
    // running list goes (queued); true when a removal was queued.
    virtual bool takeSessionTracklistOutcomes() = 0;
};

} // namespace zo::kesk
