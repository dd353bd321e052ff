#pragma once

#include <cstdint>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "core/library/records/CuePoint.h"
#include "core/library/records/FileContentKey.h"
#include "core/library/records/FileDigest.h"
#include "core/library/records/LibraryTime.h"
#include "vekit/base/String.h"
#include "vekit/base/TrackAnalysisInfo.h"

namespace zo::kesk {

// Who made the last change of a track's metadata.
enum AssetAuthorType : uint32_t {
    kAuthorUnknown = 0,
    kAuthorImporter = 1,
    kAuthorApplication = 2,
    kAuthorUser = 3,
};

// The part of a track's record that only a present (playable) track has:
// tags, duration, paths, times, lock, analysis result and cue points.
struct AssetExtendedProperties {
    zo::vekit::String m_albumArtist;
    zo::vekit::String m_genre;
    uint32_t m_trackNumber = 0;
    uint32_t m_trackCount = 0;
    uint32_t m_durationMs = 0;
    uint32_t m_year = 0;
    uint64_t m_albumPersistentID = 0;
    uint32_t m_rating = 0;
    zo::vekit::String m_filePath;
    zo::vekit::String m_cacheFilePath; // decoded ".wav" copy in the song-data cache
    FileContentKey m_contentKey; // of the song file, as the last scan that saw it read it
    FileDigest m_fileDigest; // of the same content
    int64_t m_fileModified = 0; // the file's modification time then, ns since 1970; 0: not known
    boost::posix_time::ptime m_modificationTime = minDateTime(); // UTC
    uint32_t m_authorType = kAuthorUnknown;
    bool m_locked = false;
    boost::posix_time::ptime m_lockModificationTime = minDateTime(); // UTC
    TrackAnalysisInfo m_analysisInfo;
    std::vector<CuePoint> m_cuePoints; // in the order they were added
    bool m_available = true; // false: known but not playable now
};

} // namespace zo::kesk
