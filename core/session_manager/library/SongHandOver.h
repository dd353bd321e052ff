#pragma once

#include <cstddef>
#include <functional>

#include "core/processing/SongProcessEntry.h"
#include "vekit/base/SimplePtrArray.h"

namespace zo::kesk {

// The music folder's songs handed on (to the library: each track's file
// path and whether it is analysed; to the analysis queue) a bounded share at
// a time: a large folder's 20,000 songs handed on in one frame held the main
// thread for a tenth of a second and more. Main thread.
class SongHandOver {
public:
    static constexpr std::size_t kSongsPerStep = 1000;
    // Hands on songs[first, first + count); the whole list is given so that
    // an order-dependent receiver sees each song's place in it.
    using Receiver = std::function<void(
        const zo::vekit::SimplePtrArray<SongProcessEntry*>& songs, std::size_t first, std::size_t count)>;

    // The songs to hand on; what was left of an earlier hand-over is dropped.
    void begin(zo::vekit::SimplePtrArray<SongProcessEntry*>& songs);
    // Hands on the next share of at most `limit` songs; true while songs are left.
    bool step(const Receiver& receiver, std::size_t limit = kSongsPerStep);
    bool isUnderWay() const { return m_next < m_songs.count(); }

private:
    zo::vekit::SimplePtrArray<SongProcessEntry*> m_songs;
    std::size_t m_next = 0;
};

} // namespace zo::kesk
