#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <vector>

#include "core/library/records/AssetItem.h"
#include "core/library/records/AssetProperties.h"
#include "core/library_manager/MovedFileMatch.h"
#include "vekit/base/SimplePtrArray.h"

namespace zo::kesk {

// A merge of a scan of the music folder into the library under way, which
// waits across frames for the disk: first for the last scan's removed tracks
// to be written aside, then for the kept-aside tracks the scan found again
// (read on RemovedTracks' thread). What it learnt of the library meanwhile.
struct LibraryScanMerge {
    enum class Step {
        // The last scan's removals are still being written.
        AwaitingRemovals,
        // The scan's tracks are matched with the library's; the kept-aside
        // tracks among its new files are being read.
        AwaitingKeptAside,
        // Merged: added tells whether a track was added.
        Merged,
    };
    // A known track of the local database.
    struct Node {
        int32_t index = 0;
        bool seen = false;
    };

    explicit LibraryScanMerge(zo::vekit::SimplePtrArray<AssetProperties*> tracks)
        : scan(std::make_shared<const zo::vekit::SimplePtrArray<AssetProperties*>>(std::move(tracks)))
    {
    }

    // Read only from here on: RemovedTracks' thread reads it too.
    std::shared_ptr<const zo::vekit::SimplePtrArray<AssetProperties*>> scan;
    Step step = Step::AwaitingRemovals;
    // The library's tracks by persistent id, and whether the scan saw them.
    std::map<uint64_t, Node> byPersistentID;
    // The scan's files the library does not know.
    std::vector<const AssetProperties*> unknown;
    // Which kept-aside track each new file is; asked by RemovedTracks'
    // thread until found is ready.
    std::shared_ptr<MovedFileMatch> match;
    std::future<std::vector<std::unique_ptr<AssetItem>>> found;
    bool added = false;
};

} // namespace zo::kesk
