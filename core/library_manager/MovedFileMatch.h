#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/library/records/AssetProperties.h"
#include "core/library/records/FileContentKey.h"
#include "vekit/base/SimplePtrArray.h"

namespace zo::kesk {

// Which kept-aside track each of a scan's new files is, found again at its
// path (by its id) or moved or renamed meanwhile (the same file by its
// content key or, retagged too, by its audio digest; confirmed by its digest
// or tags); and which each file at a known path whose audio changed holds
// (a file cut short, then put back whole). Asked by RemovedTracks' thread
// while it reads the kept files; the merge reads the answers once that
// thread's answer is in. It keeps the scan it points into alive.
class MovedFileMatch {
public:
    using Scan = zo::vekit::SimplePtrArray<AssetProperties*>;

    // tracks: the scan's new files; changed: its files at known paths that
    // hold audio their track did not; both among scan's tracks.
    MovedFileMatch(std::shared_ptr<const Scan> scan, const std::vector<const AssetProperties*>& tracks,
        const std::vector<const AssetProperties*>& changed = {});

    // The new files' ids.
    const std::set<uint64_t>& ids() const { return m_ids; }
    // Whether the kept track is one of the new files found elsewhere; each
    // file is that of one kept track (the first asked).
    bool isMovedFile(const AssetProperties& kept);
    // The id of the kept track the new file was found to be, if any.
    std::optional<uint64_t> movedFrom(const AssetProperties* found) const;

private:
    // Whether found may take kept: it took no other kept track.
    bool take(const AssetProperties& kept, const AssetProperties* found);

    std::shared_ptr<const Scan> m_scan;
    std::set<uint64_t> m_ids;
    std::multimap<FileContentKey, const AssetProperties*> m_byContent;
    std::multimap<std::array<uint8_t, 32>, const AssetProperties*> m_byDigest;
    std::map<uint64_t, const AssetProperties*> m_changed;
    std::map<const AssetProperties*, uint64_t> m_movedFrom;
};

} // namespace zo::kesk
