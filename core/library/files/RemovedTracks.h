#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "core/library/records/FileContentKey.h"
#include "core/library/records/KnownSongFile.h"
#include "vekit/base/String.h"

namespace zo::kesk {

class AssetItem;
class AssetProperties;

// The tracks a scan of the music folder no longer saw (another drive at the
// mount point, a folder moved away for a while), kept with their cues,
// grids and analysis for at least kKeepDays days, so that they come back
// whole when a scan sees the same file again, at its path or, moved or
// renamed, by its content key. One asset list file per UTC
// day of removal (2026-12-15.xml) in a folder of their own; a day's file
// older than kKeepDays days is removed. A damaged file is kept aside as any
// other catalog.
class RemovedTracks {
public:
    static constexpr int kKeepDays = 90;

    explicit RemovedTracks(zo::vekit::String folder, std::function<std::time_t()> clock = nullptr);

    // Adds the tracks to today's file (the caller keeps them). False when
    // the file could not be written (one log line).
    bool keep(const std::vector<AssetItem*>& tracks);
    // The same on a thread of its own, for the main thread: the files are
    // read and written there, one write after another in the order asked.
    // Its answer is keep's.
    std::shared_future<bool> keepInBackground(std::vector<std::unique_ptr<AssetItem>> tracks);
    // The kept tracks with those persistent ids (a hash of their file's
    // path) or, for a file moved or renamed meanwhile, those content keys
    // (known ones only), newest first, taken out of their files.
    std::vector<std::unique_ptr<AssetItem>> take(
        const std::set<uint64_t>& persistentIDs, const std::set<FileContentKey>& contentKeys = {});
    // The same, where isMovedFile tells whether a kept track with a known
    // content key (asked newest first) is that of a file found elsewhere; it
    // accepts each found file once.
    std::vector<std::unique_ptr<AssetItem>> take(
        const std::set<uint64_t>& persistentIDs, const std::function<bool(const AssetProperties&)>& isMovedFile);
    // What take would give back, left in the files: the library that holds
    // the tracks again is written first, then drop takes them out, so that
    // a kill in between loses no track's cues.
    std::vector<std::unique_ptr<AssetItem>> find(
        const std::set<uint64_t>& persistentIDs, const std::function<bool(const AssetProperties&)>& isMovedFile);
    // The same on the thread of the background writes, for the main thread:
    // it reads the files once the writes asked before it are over, and a
    // write asked after it waits for it. isMovedFile is asked there.
    std::future<std::vector<std::unique_ptr<AssetItem>>> findInBackground(
        std::set<uint64_t> persistentIDs, std::function<bool(const AssetProperties&)> isMovedFile);
    // Takes every kept copy of the tracks with those persistent ids out of
    // the files; on a thread of its own as keepInBackground does.
    std::shared_future<bool> dropInBackground(std::set<uint64_t> persistentIDs);
    // Looks for the days past their keep (see takeExpiredTracks) on that
    // thread too: a library whose scans neither remove nor add a track
    // still loses what it kept too long.
    std::shared_future<bool> expireInBackground();
    // The persistent ids of the tracks whose day file went past its time
    // since the last call: their decoded copies and analysis results are
    // no longer anyone's. Any thread.
    std::set<uint64_t> takeExpiredTracks();
    // The content keys and digests of the kept tracks, by persistent id.
    // Reads only: no file is removed or kept aside, so any thread may ask.
    KnownSongFiles knownFiles() const;

private:
    // The day files, newest first, after removing those past their time.
    std::vector<std::string> dayFiles();
    std::string dayName(std::time_t time) const;

    // keep, once the writes asked before it are over.
    bool writeKept(const std::vector<AssetItem*>& tracks);
    // The tracks take or find gives back; with take, out of their files.
    std::vector<std::unique_ptr<AssetItem>> takeOrFind(const std::set<uint64_t>& persistentIDs,
        const std::function<bool(const AssetProperties&)>& isMovedFile, bool takeOut);
    bool writeDropped(const std::set<uint64_t>& persistentIDs);
    // The background work is over (take and keep change the same files).
    void finishWrites();
    // Runs work on a thread of its own once the work asked before it is
    // over; its answer is work's.
    template <typename Work> std::shared_future<bool> inTurn(Work work);

    zo::vekit::String m_folder;
    std::function<std::time_t()> m_clock;
    std::mutex m_expiredLock;
    std::set<uint64_t> m_expired; // under m_expiredLock
    // The last background work (a write or a find); it waits for the one
    // before. Last, so that it ends before the members it uses go.
    std::shared_future<bool> m_lastTurn;
};

} // namespace zo::kesk
