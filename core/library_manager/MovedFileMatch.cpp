#include "core/library_manager/MovedFileMatch.h"

#include "core/library/records/FileIdentity.h"

namespace zo::kesk {

MovedFileMatch::MovedFileMatch(std::shared_ptr<const Scan> scan, const std::vector<const AssetProperties*>& tracks)
    : m_scan(std::move(scan))
{
    for (const AssetProperties* track : tracks) {
        m_ids.insert(track->m_persistentID);
        if (track->getContentKey().isKnown()) {
            m_byContent.emplace(track->getContentKey(), track);
        }
    }
}

bool MovedFileMatch::isMovedFile(const AssetProperties& kept)
{
    const auto [first, last] = m_byContent.equal_range(kept.getContentKey());
    for (auto found = first; found != last; ++found) {
        if (m_ids.count(kept.m_persistentID) == 0 && m_movedFrom.count(found->second) == 0
            && isSameFile(kept, *found->second)) {
            m_movedFrom[found->second] = kept.m_persistentID;
            return true;
        }
    }
    return false;
}

std::optional<uint64_t> MovedFileMatch::movedFrom(const AssetProperties* found) const
{
    const auto moved = m_movedFrom.find(found);
    if (moved == m_movedFrom.end()) {
        return std::nullopt;
    }
    return moved->second;
}

} // namespace zo::kesk
