/*
 * Stores tracks that left the library in one asset list file per day, finds them again by
 * persistent id or content, and deletes days that are too old. Work on these files goes one piece
 * at a time: background calls queue through inTurn, where each waits for the one before, and keep,
 * take and find first wait for that queue to end. Only knownFiles reads outside this order.
 * m_lastTurn has no lock of its own, so the calls that queue or wait must not run at the same
 * time; expired ids cross threads under m_expiredLock.
 */
#include "core/library/files/RemovedTracks.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "core/library/files/AssetListFile.h"
#include "core/library/files/UnfinishedSaves.h"
#include "core/library/records/AssetItem.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

constexpr std::time_t kRemovedTrackDaySeconds = 86400;

// YYYY-MM-DD.xml: a day file's name; anything else in the folder (a copy
// kept aside, a temporary) is not one.
bool isDayFileName(const std::string& name)
{
    // Ten characters of date and four of ".xml" make 14. Checking the length first keeps the
    // indexes below within the name.
    if (name.size() != 14 || name.compare(10, 4, ".xml") != 0) {
        return false;
    }
    for (std::size_t i = 0; i < 10; ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? name[i] != '-' : (name[i] < '0' || name[i] > '9')) {
            return false;
        }
    }
    return true;
}

// What the file at path holds: nothing when it is missing, the tracks
// before the damage when it is damaged (then kept aside). Null when it is
// damaged and could not be kept aside: it must not be written over.
std::optional<std::vector<std::unique_ptr<AssetItem>>> readDayFile(const std::string& path)
{
    std::vector<AssetItem*> read;
    const bool whole = readAssetListFile(String(path), String(), String(), read);
    std::vector<std::unique_ptr<AssetItem>> items;
    // readAssetListFile hands out raw pointers that the caller must free; from here the
    // unique_ptrs do it.
    for (AssetItem* item : read) {
        items.emplace_back(item);
    }
    // A missing file is not whole either, so the probe tells it from a damaged one. Once the
    // damaged file is kept aside, its name is free and the tracks that could be read may be
    // written there again.
    if (!whole && probeAssetListFile(String(path)) == AssetListFileState::Unreadable
        && !keepUnreadableAssetListAside(String(path), "RemovedTracks")) {
        return std::nullopt;
    }
    return items;
}

} // namespace

// Without a clock the system time is used. A clock passed in is also called on the background
// threads, so it must bear that.
RemovedTracks::RemovedTracks(String folder, std::function<std::time_t()> clock)
    : m_folder(std::move(folder))
    , m_clock(clock ? std::move(clock) : [] { return std::time(nullptr); })
{
}

// The day is taken in UTC, so a change of time zone does not shift it: time 0 gives
// 1970-01-01.xml.
std::string RemovedTracks::dayName(std::time_t time) const
{
    struct tm fields { };
    gmtime_r(&time, &fields);
    char name[32];
    std::strftime(name, sizeof name, "%Y-%m-%d", &fields);
    return std::string(name) + ".xml";
}

std::vector<std::string> RemovedTracks::dayFiles()
{
    // Names sort as their days do: the first kept is the oldest still due.
    const std::string oldestKept = dayName(m_clock() - kKeepDays * kRemovedTrackDaySeconds);
    // This has to run while no write of this object is under way, which holds because dayFiles is
    // called only in its turn or after finishWrites.
    removeUnfinishedSaves(m_folder, isDayFileName, "RemovedTracks");
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entries(m_folder.c_str(), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (!isDayFileName(name) || !entries->is_regular_file(error)) {
            continue;
        }
        // With the clock on 2026-12-15, 90 days back is 2026-09-16: that day's file stays and
        // 2026-09-15.xml goes.
        if (name < oldestKept) {
            // The ids must be read before the file is removed, as nothing else here remembers
            // them. The lock covers only the insertion, so takeExpiredTracks does not wait for the
            // disk.
            std::vector<AssetItem*> read;
            readAssetListFile(String(entries->path().c_str()), String(), String(), read);
            {
                const std::lock_guard<std::mutex> lock(m_expiredLock);
                for (AssetItem* item : read) {
                    m_expired.insert(item->m_properties.m_persistentID);
                    delete item;
                }
            }
            std::filesystem::remove(entries->path(), error);
            zo::logger::Logger::instance().logf(
                "RemovedTracks: %s is past its %d days; removed\n", entries->path().c_str(), kKeepDays);
            continue;
        }
        names.push_back(entries->path().string());
    }
    // Reverse iterators sort in descending order. takeOrFind relies on it to meet the newest copy
    // of a track first.
    std::sort(names.rbegin(), names.rend());
    return names;
}

void RemovedTracks::finishWrites()
{
    // Waiting for the last turn is enough, because it has itself waited for the ones before. The
    // future is not valid until something has been queued.
    if (m_lastTurn.valid()) {
        m_lastTurn.wait();
    }
}

template <typename Work> std::shared_future<bool> RemovedTracks::inTurn(Work work)
{
    // The copy inside the lambda orders the work and also keeps the earlier std::async state
    // alive. Were m_lastTurn its last holder, replacing it would block the caller until that work
    // ended.
    std::shared_future<bool> before = m_lastTurn;
    m_lastTurn = std::async(std::launch::async, [before, work = std::move(work)]() mutable {
        if (before.valid()) {
            // wait, unlike get, does not rethrow: an exception in the earlier work stays in its
            // own future and this work still runs.
            before.wait();
        }
        return work();
    }).share();
    return m_lastTurn;
}

std::shared_future<bool> RemovedTracks::keepInBackground(std::vector<std::unique_ptr<AssetItem>> tracks)
{
    // The lambda owns the tracks until the write is over, while writeKept only borrows them.
    // Holding unique_ptrs it cannot be copied, so a std::function could not carry it.
    return inTurn([this, tracks = std::move(tracks)] {
        std::vector<AssetItem*> items;
        for (const std::unique_ptr<AssetItem>& track : tracks) {
            items.push_back(track.get());
        }
        return writeKept(items);
    });
}

bool RemovedTracks::keep(const std::vector<AssetItem*>& tracks)
{
    finishWrites();
    return writeKept(tracks);
}

bool RemovedTracks::writeKept(const std::vector<AssetItem*>& tracks)
{
    // With no tracks nothing is touched: no folder is made and no old day is removed.
    if (tracks.empty()) {
        return true;
    }
    std::error_code error;
    std::filesystem::create_directories(m_folder.c_str(), error);
    dayFiles(); // the ones past their time go
    const std::string path = std::string(m_folder.c_str()) + "/" + dayName(m_clock());
    std::optional<std::vector<std::unique_ptr<AssetItem>>> earlier = readDayFile(path);
    // Going on would write over a damaged file that could not be kept aside.
    if (!earlier) {
        return false;
    }
    std::set<uint64_t> added;
    // The new tracks go first, then the earlier ones they do not replace: a file with 1 and 2,
    // given 2 and 3, becomes 2, 3, 1 with the new 2. The pointers in all borrow from earlier,
    // which must live until the write is done.
    std::vector<AssetItem*> all = tracks;
    for (const AssetItem* track : tracks) {
        added.insert(track->m_properties.m_persistentID);
    }
    // A track removed again the same day keeps its latest state only.
    for (const std::unique_ptr<AssetItem>& item : *earlier) {
        if (added.count(item->m_properties.m_persistentID) == 0) {
            all.push_back(item.get());
        }
    }
    return writeAssetListFile(String(path), all);
}

std::vector<std::unique_ptr<AssetItem>> RemovedTracks::take(
    const std::set<uint64_t>& persistentIDs, const std::set<FileContentKey>& contentKeys)
{
    std::set<FileContentKey> wantedContent = contentKeys;
    std::function<bool(const AssetProperties&)> isMovedFile;
    if (!contentKeys.empty()) {
        // erase answers 1 the first time a key matches and 0 after that, so two kept tracks with
        // the same key give back only the first one met. Without keys isMovedFile stays empty and
        // only ids are compared.
        isMovedFile = [&wantedContent](
                          const AssetProperties& track) { return wantedContent.erase(track.getContentKey()) != 0; };
    }
    return take(persistentIDs, isMovedFile);
}

std::set<uint64_t> RemovedTracks::takeExpiredTracks()
{
    const std::lock_guard<std::mutex> lock(m_expiredLock);
    return std::exchange(m_expired, {});
}

// Does not wait for its turn and goes through the files in listing order. A day past its time
// still counts here until dayFiles removes it.
KnownSongFiles RemovedTracks::knownFiles() const
{
    KnownSongFiles known;
    std::error_code error;
    std::filesystem::directory_iterator entries(m_folder.c_str(), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (!isDayFileName(entries->path().filename().string())) {
            continue;
        }
        std::vector<AssetItem*> read;
        readAssetListFile(String(entries->path().c_str()), String(), String(), read);
        for (AssetItem* item : read) {
            const AssetProperties& track = item->m_properties;
            if (track.getContentKey().isKnown()) {
                known.emplace(track.m_persistentID,
                    KnownSongFile {
                        track.getContentKey(), track.getFileDigest(), track.getFileModified(), track.getDurationMs() });
            }
            delete item;
        }
    }
    return known;
}

std::vector<std::unique_ptr<AssetItem>> RemovedTracks::take(
    const std::set<uint64_t>& persistentIDs, const std::function<bool(const AssetProperties&)>& isMovedFile)
{
    finishWrites();
    return takeOrFind(persistentIDs, isMovedFile, true);
}

std::vector<std::unique_ptr<AssetItem>> RemovedTracks::find(
    const std::set<uint64_t>& persistentIDs, const std::function<bool(const AssetProperties&)>& isMovedFile)
{
    finishWrites();
    return takeOrFind(persistentIDs, isMovedFile, false);
}

std::future<std::vector<std::unique_ptr<AssetItem>>> RemovedTracks::findInBackground(
    std::set<uint64_t> persistentIDs, std::function<bool(const AssetProperties&)> isMovedFile)
{
    // The answer's own promise: the chain of work waits on a future of its
    // own, and the tracks found can be moved out of this one.
    auto found = std::make_shared<std::promise<std::vector<std::unique_ptr<AssetItem>>>>();
    std::future<std::vector<std::unique_ptr<AssetItem>>> answer = found->get_future();
    inTurn([this, found, persistentIDs = std::move(persistentIDs), isMovedFile = std::move(isMovedFile)] {
        try {
            found->set_value(takeOrFind(persistentIDs, isMovedFile, false));
        } catch (...) {
            // The exception has to reach the promise: left to inTurn, it would end in the queue's
            // future and not in the answer the caller waits on.
            found->set_exception(std::current_exception());
        }
        return true;
    });
    return answer;
}

std::shared_future<bool> RemovedTracks::dropInBackground(std::set<uint64_t> persistentIDs)
{
    return inTurn([this, persistentIDs = std::move(persistentIDs)] { return writeDropped(persistentIDs); });
}

std::shared_future<bool> RemovedTracks::expireInBackground()
{
    return inTurn([this] {
        dayFiles();
        return true;
    });
}

bool RemovedTracks::writeDropped(const std::set<uint64_t>& persistentIDs)
{
    bool written = true;
    // Goes through every day, since takeOrFind gives back one copy per id and older days may hold
    // more of the same track.
    for (const std::string& path : dayFiles()) {
        std::optional<std::vector<std::unique_ptr<AssetItem>>> read = readDayFile(path);
        if (!read) {
            continue;
        }
        std::vector<AssetItem*> left;
        for (const std::unique_ptr<AssetItem>& item : *read) {
            if (persistentIDs.count(item->m_properties.m_persistentID) == 0) {
                left.push_back(item.get());
            }
        }
        // Nothing in this file was asked for, so it is not rewritten.
        if (left.size() == read->size()) {
            continue;
        }
        bool dropped = true;
        if (left.empty()) {
            std::error_code error;
            std::filesystem::remove(path, error);
            dropped = !error;
        } else {
            dropped = writeAssetListFile(String(path), left);
        }
        if (!dropped) {
            // Their copies stay kept until their day is past its time.
            zo::logger::Logger::instance().logf(
                "RemovedTracks: %zu tracks given back keep their earlier copies: could not write %s\n",
                read->size() - left.size(), path.c_str());
            written = false;
        }
    }
    return written;
}

std::vector<std::unique_ptr<AssetItem>> RemovedTracks::takeOrFind(const std::set<uint64_t>& persistentIDs,
    const std::function<bool(const AssetProperties&)>& isMovedFile, bool takeOut)
{
    std::vector<std::unique_ptr<AssetItem>> taken;
    // With nothing to look for, the day files are not even listed.
    if (persistentIDs.empty() && !isMovedFile) {
        return taken;
    }
    std::set<uint64_t> wanted = persistentIDs;
    // Each file is given back once, the newest copy.
    const auto isWanted = [&](const AssetProperties& track) {
        // The id is struck off at its first match: with id 7 in the files of the 14th and the
        // 15th, the 15th's copy is given back and the older one no longer matches by id. Asking
        // the id first also means that such a track does not use up a match of isMovedFile.
        if (wanted.erase(track.m_persistentID) != 0) {
            return true;
        }
        return isMovedFile && track.getContentKey().isKnown() && isMovedFile(track);
    };
    for (const std::string& path : dayFiles()) {
        std::optional<std::vector<std::unique_ptr<AssetItem>>> read = readDayFile(path);
        if (!read) {
            continue;
        }
        std::vector<std::unique_ptr<AssetItem>>& items = *read;
        std::vector<AssetItem*> left;
        bool changed = false;
        for (std::unique_ptr<AssetItem>& item : items) {
            if (isWanted(item->m_properties)) {
                taken.push_back(std::move(item));
                changed = true;
            } else {
                left.push_back(item.get());
            }
        }
        // find stops here: the items moved to taken were read into memory, and the file still
        // holds them.
        if (!changed || !takeOut) {
            continue;
        }
        // left borrows from items, so the file must be written before read goes at the end of this
        // round.
        if (left.empty()) {
            std::error_code error;
            std::filesystem::remove(path, error);
        } else {
            writeAssetListFile(String(path), left);
        }
    }
    return taken;
}

} // namespace zo::kesk
