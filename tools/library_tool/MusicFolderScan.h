#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/analysis/TempoDetectionRange.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/records/AssetProperties.h"
#include "core/library/records/PlaylistData.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/SimplePtrArray.h"

namespace library_tool {

// What a scan of this run found, for the asset manager to merge as the
// application merges its library scan.
struct ScannedLibrary {
    zo::vekit::SimplePtrArray<zo::kesk::AssetProperties*> tracks;
    std::vector<std::shared_ptr<zo::kesk::PlaylistData>> playlists;
};

// Scans a music folder into the library database as the application does:
// the scan thread reads the songs and playlists, new songs become tracks of
// the database, and with process set the background processing analyses
// every unanalysed track to the end (profile files in the profiles folder),
// folding tempos into tempoRange.
// Prints the tracks (persistent id, title, artist, duration, tempo, key,
// analysed or not) and the playlists, and keeps both in scanned. False when
// the folder was refused.
bool scanMusicFolder(const std::string& musicFolder, const std::shared_ptr<zo::kesk::DirectoryMap>& folders,
    const std::shared_ptr<zo::kesk::AssetDatabaseLocal>& database, bool process, daz::dsp::TempoRange tempoRange,
    ScannedLibrary& scanned);

} // namespace library_tool
