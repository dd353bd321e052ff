#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/library/records/AssetItem.h"
#include "core/library/records/AssetProperties.h"
#include "core/library/records/FileContentKey.h"
#include "core/library_manager/MovedFileMatch.h"
#include "vekit/base/SimplePtrArray.h"

namespace zo::kesk {

// A merge of a scan of the music folder into the library under way. It goes
// on across frames: it waits for the disk (the last scan's removed tracks
// written aside, the kept-aside tracks the scan found again read on
// RemovedTracks' thread), and each pass over the tracks goes a frame's
// share at a time, from where the last step left it. What it learnt of the
// library meanwhile. The library may change between steps: a track is
// always looked up again by its persistent id, never kept by its index.
struct LibraryScanMerge {
    enum class Step {
        // The last scan's removals are still being written or leaving the
        // library.
        AwaitingRemovals,
        // The scan's tracks at paths the library knows.
        MatchingAtPath,
        // The tracks whose path holds other audio now, matched with the
        // files at known paths that hold their old audio.
        SettlingDisplaced,
        // The library's tracks the scan no longer saw at their path, by
        // content.
        IndexingLost,
        // The scan's other files: tracks moved or retagged, or new files.
        MatchingElsewhere,
        // The kept-aside tracks among the new files, and among the files
        // that hold other audio at a known path, are being read.
        AwaitingKeptAside,
        // The tracks whose path holds other audio now take the cues and
        // analysis of the audio their file holds (another track's, or a
        // kept one's), or keep theirs aside.
        ApplyingDisplaced,
        // The new files join the library.
        AddingNew,
        // The library's tracks the scan no longer saw.
        FindingGone,
        // Their copies, made to be kept aside.
        KeepingGone,
        // Merged: added tells whether a track was added.
        Merged,
    };
    // The library's tracks by persistent id: whether the scan saw each.
    using SeenTracks = std::map<uint64_t, bool>;

    explicit LibraryScanMerge(zo::vekit::SimplePtrArray<AssetProperties*> tracks)
        : scan(std::make_shared<const zo::vekit::SimplePtrArray<AssetProperties*>>(std::move(tracks)))
    {
    }

    // Moves on to the step to, its pass from the start.
    void enter(Step to)
    {
        step = to;
        next = 0;
        nextSeen = seen.begin();
    }

    // Read only from here on: RemovedTracks' thread reads it too.
    std::shared_ptr<const zo::vekit::SimplePtrArray<AssetProperties*>> scan;
    Step step = Step::AwaitingRemovals;
    // Where the pass of the current step goes on: an index into the scan or
    // a list, or a track of seen.
    std::size_t next = 0;
    SeenTracks::const_iterator nextSeen;
    // The library's tracks when the matching began (a moved one under its
    // new id).
    SeenTracks seen;
    // The library's tracks by their content key, indexed once a file at a
    // known path holds its track's audio under another key (a retag, or a
    // twin's file).
    std::multimap<FileContentKey, uint64_t> byContent;
    bool byContentIndexed = false;
    // The scan's files not at a path the library knows.
    std::vector<const AssetProperties*> elsewhere;
    // The library's tracks not seen at their path, by their content key
    // and by their audio digest.
    std::multimap<FileContentKey, uint64_t> lostByContent;
    std::multimap<std::array<uint8_t, 32>, uint64_t> lostByDigest;
    // The scan's files the library does not know.
    std::vector<const AssetProperties*> unknown;
    // A track whose file at its path now holds other audio (written over,
    // or another file renamed onto its path), as it was before: its cues
    // and analysis belong to that old audio, which another file of the scan
    // may hold now (two files that swapped names, an old version renamed
    // aside as a new one took its name).
    struct Displaced {
        AssetProperties before { true };
        // The scan's file at its path now.
        const AssetProperties* now = nullptr;
        // The persistent id of the file that holds the old audio now, which
        // takes the cues and analysis; 0 when none does.
        uint64_t takenBy = 0;
        // The file holds the same audio, but it is another track's file (a
        // twin's: the same audio under other tags), as two twins that
        // swapped names leave it. It keeps its own unless it takes another's.
        bool twinsFile = false;
    };
    std::vector<Displaced> displaced;
    // The displaced tracks by their old content key and audio digest.
    std::multimap<FileContentKey, std::size_t> displacedByKey;
    std::multimap<std::array<uint8_t, 32>, std::size_t> displacedByDigest;
    // The displaced track whose old audio each file holds now, by the
    // file's persistent id.
    std::map<uint64_t, std::size_t> displacedByTaker;
    // The displaced tracks whose records change together (a swap, a chain
    // of files each holding another's old audio): a catalog saved between
    // two of them would lose a track's cues. Those that end in a new file
    // change as it joins the library (by its persistent id), the others
    // one group at a time.
    std::vector<std::vector<std::size_t>> displacedGroups;
    std::map<uint64_t, std::vector<std::size_t>> displacedGroupOfNewFile;
    std::size_t nextDisplacedGroup = 0;
    // The displaced tracks' old audio no file holds now (cut short, written
    // over): copies kept aside as removed tracks are, till it returns.
    std::vector<std::unique_ptr<AssetItem>> displacedCopies;
    // Which kept-aside track each new file, or each displaced track's file,
    // is; asked by RemovedTracks' thread until found is ready.
    std::shared_ptr<MovedFileMatch> match;
    std::future<std::vector<std::unique_ptr<AssetItem>>> found;
    // The kept-aside tracks read, by persistent id, until given back.
    std::map<uint64_t, std::unique_ptr<AssetItem>> kept;
    // The kept ids of those given back so far.
    std::set<uint64_t> givenBack;
    // The tracks the scan no longer saw, by persistent id, and the copies
    // of them made so far.
    std::vector<uint64_t> gone;
    std::vector<std::unique_ptr<AssetItem>> goneCopies;
    std::vector<uint64_t> goneCopied;
    bool added = false;
};

} // namespace zo::kesk
