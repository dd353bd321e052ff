/*
 * Pairs kept-aside tracks with files of a scan. The constructor indexes the files by id, content
 * key and audio digest; isMovedFile tries those indexes in turn, and take records the first file
 * that is still free and passes isSameFile. movedFrom only reads that record, so its answers
 * depend on which kept tracks were asked about before, and in what order.
 */
#include "core/library_manager/MovedFileMatch.h"

#include "core/library/records/FileIdentity.h"

namespace zo::kesk {

MovedFileMatch::MovedFileMatch(std::shared_ptr<const Scan> scan, const std::vector<const AssetProperties*>& tracks,
    const std::vector<const AssetProperties*>& changed)
    : m_scan(std::move(scan))
{
    for (const AssetProperties* track : tracks) {
        m_ids.insert(track->m_persistentID);
        if (track->getContentKey().isKnown()) {
            m_byContent.emplace(track->getContentKey(), track);
        }
        if (track->getFileDigest().isKnown()) {
            m_byDigest.emplace(track->getFileDigest().bytes, track);
        }
    }
    // Changed files join the content indexes but not m_ids, so their ids do not end isMovedFile
    // early.
    for (const AssetProperties* track : changed) {
        m_changed.emplace(track->m_persistentID, track);
        if (track->getContentKey().isKnown()) {
            m_byContent.emplace(track->getContentKey(), track);
        }
        if (track->getFileDigest().isKnown()) {
            m_byDigest.emplace(track->getFileDigest().bytes, track);
        }
    }
}

bool MovedFileMatch::take(const AssetProperties& kept, const AssetProperties* found)
{
    // Ask about each kept track once: a file already taken is refused even to the track that took
    // it.
    if (m_movedFrom.count(found) != 0 || !isSameFile(kept, *found)) {
        return false;
    }
    m_movedFrom[found] = kept.m_persistentID;
    return true;
}

bool MovedFileMatch::isMovedFile(const AssetProperties& kept)
{
    // At its own path again, whole (its track there took other audio).
    if (const auto here = m_changed.find(kept.m_persistentID); here != m_changed.end() && take(kept, here->second)) {
        return true;
    }
    // A new file's own kept track is found by its id.
    if (m_ids.count(kept.m_persistentID) != 0) {
        return false;
    }
    const auto [first, last] = m_byContent.equal_range(kept.getContentKey());
    // Two files may share a key: a second kept track finds the first file taken and goes on to the
    // next.
    for (auto found = first; found != last; ++found) {
        if (take(kept, found->second)) {
            return true;
        }
    }
    // Retagged too: the audio digest alone tells.
    if (kept.getFileDigest().isKnown()) {
        const auto [from, to] = m_byDigest.equal_range(kept.getFileDigest().bytes);
        for (auto found = from; found != to; ++found) {
            if (take(kept, found->second)) {
                return true;
            }
        }
    }
    return false;
}

std::optional<uint64_t> MovedFileMatch::movedFrom(const AssetProperties* found) const
{
    // Looked up by address, so found must be the pointer given to the constructor, not a copy's.
    const auto moved = m_movedFrom.find(found);
    if (moved == m_movedFrom.end()) {
        return std::nullopt;
    }
    return moved->second;
}

} // namespace zo::kesk
