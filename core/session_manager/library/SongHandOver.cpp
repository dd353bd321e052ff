/*
 * Takes a caller's song list by swapping it in, then passes it to a receiver in consecutive
 * shares, one per step, and empties its own list after the last.
 */
#include "core/session_manager/library/SongHandOver.h"

#include <algorithm>

namespace zo::kesk {

void SongHandOver::begin(zo::vekit::SimplePtrArray<SongProcessEntry*>& songs)
{
    m_songs.clear();
    m_songs.swap(songs);
    m_next = 0;
}

bool SongHandOver::step(const Receiver& receiver, std::size_t limit)
{
    if (!isUnderWay()) {
        return false;
    }
    // A limit of 0 counts as 1, so each step advances; 2500 songs at 1000 a step go as 1000, 1000
    // and 500.
    const std::size_t count = std::min(std::max<std::size_t>(limit, 1), m_songs.count() - m_next);
    receiver(m_songs, m_next, count);
    m_next += count;
    if (!isUnderWay()) {
        m_songs.clear();
        m_next = 0;
    }
    return isUnderWay();
}

} // namespace zo::kesk
