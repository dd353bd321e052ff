#include "core/processing/SongLibMgr.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <sched.h>
#include <set>
#include <thread>
#include <unordered_map>

#include "core/analysis/SongLoaderMediaLib.h"
#include "core/library/files/FileContentKeyReader.h"
#include "core/library/files/FileDigestReader.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/Logger.h"
#include "vekit/base/RealtimeLog.h"
#include "zolibs/gp/Thread.h"

namespace zo::kesk {

namespace {

constexpr int32_t kVideoTypes = 0xff00;
constexpr uint32_t kFewSongs = 20;

bool isVideo(const MusicLibraryItem& item)
{
    return (item.mediaType & kVideoTypes) != 0;
}

// The lengths of the audio no file holds at its path any more (moved,
// removed, cut short): a new file whose size and ends no known file has may
// still be one of them under new tags, and its digest is read before the
// merge only when its length is near one of theirs. New tags and cover art
// change a stated length by a frame or so; a file of another length is
// never that audio.
class LostLengths {
public:
    void add(uint32_t durationMs)
    {
        if (durationMs != 0) {
            m_lengths.insert(durationMs);
        }
    }
    bool near(uint32_t durationMs) const
    {
        if (durationMs == 0) {
            return false;
        }
        const uint32_t slack = std::max<uint32_t>(1000, durationMs / 50);
        const auto first = m_lengths.lower_bound(durationMs > slack ? durationMs - slack : 0);
        return first != m_lengths.end() && *first <= durationMs + slack;
    }

private:
    std::multiset<uint32_t> m_lengths;
};

} // namespace

class SongLibMgr::ScanThread : public ZO::GP::Thread {
public:
    explicit ScanThread(SongLibMgr& owner)
        : m_owner(owner)
    {
    }
    void run() override { m_owner.threadMain(); }

private:
    SongLibMgr& m_owner;
};

SongLibMgr::SongLibMgr(std::string musicFolder)
    : m_library(std::move(musicFolder))
{
}

SongLibMgr::~SongLibMgr()
{
    stop();
}

void SongLibMgr::awaitKnownFiles()
{
    m_knownFilesAwaited = true;
}

void SongLibMgr::setKnownFiles(KnownSongFiles files, KnownSongFilesReader keptAside)
{
    {
        std::lock_guard<std::mutex> lock(m_knownLock);
        // What this run's scans read stays: it is newer.
        files.merge(m_knownFiles);
        m_knownFiles = std::move(files);
        m_keptAside = std::move(keptAside);
    }
    m_knownFilesGiven = true;
    m_wakeCondition.signal();
}

KnownSongFiles SongLibMgr::takeLateDigests()
{
    KnownSongFiles taken;
    if (!m_hasLateDigests.exchange(false)) {
        return taken;
    }
    std::lock_guard<std::mutex> lock(m_knownLock);
    taken.swap(m_lateDigests);
    return taken;
}

void SongLibMgr::requestAuthorization()
{
    m_authorised = m_library.isAuthorised();
    m_authorisationAnswered = true;
    if (!m_authorised) {
        zo::logger::Logger::instance().log("Music folder not readable: the music library is not scanned\n");
        return;
    }
    startScan();
}

void SongLibMgr::startScan()
{
    if (!m_authorised || m_thread) {
        return;
    }
    post(m_commands, kScan);
    m_wakeCondition.signal();
    m_thread = std::make_unique<ScanThread>(*this);
    // Batch scheduling needs no privilege; the scan yields to interactive work.
    if (!m_thread->start("SongLibMgr", SCHED_BATCH, 0)) {
        zo::logger::Logger::instance().log("SongLibMgr: the scan thread could not be started\n");
        m_thread.reset();
    }
}

bool SongLibMgr::isLibraryReady() const
{
    if (m_authorisationAnswered && !m_authorised) {
        return true;
    }
    return m_scanDone.load();
}

void SongLibMgr::requestRescan()
{
    if (!m_authorised) {
        return;
    }
    post(m_commands, kCheckForChanges);
    m_wakeCondition.signal();
}

bool SongLibMgr::hasLibraryChanged()
{
    int32_t notification = 0;
    return m_notifications.pop(notification) && notification == kLibraryChanged;
}

void SongLibMgr::getSongItems(zo::vekit::SimplePtrArray<SongProcessEntry*>& out)
{
    std::lock_guard<MutexToken> lock(m_itemLock);
    for (const SongLibItem* item : m_items) {
        zo::vekit::addOwned(out, std::make_unique<SongProcessEntry>(*item->m_entry));
    }
}

void SongLibMgr::getTrackProperties(zo::vekit::SimplePtrArray<AssetProperties*>& out)
{
    std::lock_guard<MutexToken> lock(m_itemLock);
    if (out.count() == 0 && m_handOver.count() != 0) {
        out.swap(m_handOver);
        return;
    }
    for (const SongLibItem* item : m_items) {
        zo::vekit::addOwned(out, std::make_unique<AssetProperties>(*item->m_properties));
    }
}

std::vector<std::shared_ptr<PlaylistData>> SongLibMgr::getPlaylists()
{
    std::lock_guard<MutexToken> lock(m_playlistLock);
    return m_playlists;
}

bool SongLibMgr::hasManyUnplayableItems() const
{
    return isManyUnplayable(m_skippedCount, m_keptCount);
}

bool SongLibMgr::isManyUnplayable(uint32_t skipped, uint32_t kept)
{
    // With nothing kept the ratio is infinite (or undefined without skips).
    const float ratio = static_cast<float>(skipped) / static_cast<float>(kept);
    return kept < kFewSongs ? ratio > 0.5f : ratio > 0.1f;
}

void SongLibMgr::stop()
{
    m_running = false;
    while (m_alive.load()) {
        m_wakeCondition.signal();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (m_thread) {
        m_thread->join();
        m_thread.reset();
    }
}

void SongLibMgr::convertPlaylists(
    const std::vector<MusicLibraryPlaylist>& lists, std::vector<std::shared_ptr<PlaylistData>>& out, uint32_t& total)
{
    total = 0;
    for (const MusicLibraryPlaylist& list : lists) {
        if (list.isFolder) {
            continue;
        }
        auto playlist = std::make_shared<PlaylistData>();
        playlist->setName(zo::vekit::String(list.name), false);
        playlist->m_id = list.persistentID;
        for (const MusicLibraryItem& item : list.items) {
            playlist->addTrackByPersistentID(item.persistentID, false, kResTypeLocal);
        }
        out.push_back(std::move(playlist));
        total += static_cast<uint32_t>(list.items.size());
    }
}

void SongLibMgr::post(AtomicQueue<int32_t>& ring, int32_t value)
{
    if (!ring.push(value)) {
        zo::logger::RealtimeLog::report(zo::logger::RealtimeEvent::kAtomicQueueOverflow);
    }
}

// Scan thread from here on.

void SongLibMgr::threadMain()
{
    m_alive = true;
    while (m_running.load()) {
        bool changed = false;
        int32_t command = 0;
        while (m_commands.pop(command)) {
            if (command == kCheckForChanges) {
                changed = checkLibraryChanged() || changed;
            } else if (command == kScan) {
                scanLibrary();
                if (m_scanDone) {
                    post(m_notifications, kLibraryChanged);
                }
                changed = false;
                m_scanDone = true;
            }
        }
        if (changed) {
            scanLibrary();
            if (m_scanDone) {
                post(m_notifications, kLibraryChanged);
            }
            m_scanDone = true;
        }
        readLateDigests();
        m_wakeCondition.waitUnless([&] { return !m_commands.empty() || !m_running.load(); });
    }
    m_alive = false;
}

void SongLibMgr::scanLibrary()
{
    m_hadSkippedItems = false;
    // Before the listing: a change made while it is read shows at the next check.
    m_listingStamp = m_library.listingStamp();
    const std::vector<MusicLibraryItem> songs = m_library.songs();
    // Built unlocked: the main thread reads the last scan's items meanwhile.
    std::vector<std::unique_ptr<SongLibItem>> items;
    for (const MusicLibraryItem& song : songs) {
        if (!m_running.load()) {
            return;
        }
        if (isVideo(song)) {
            continue;
        }
        if (song.assetAddress.empty()) {
            ++m_skippedCount;
            m_hadSkippedItems = true;
            continue;
        }
        auto item = std::make_unique<SongLibItem>();
        item->m_properties = std::make_unique<AssetProperties>(true);
        item->m_entry = std::make_unique<SongProcessEntry>();
        AssetProperties& properties = *item->m_properties;
        properties.setAuthorType(kAuthorImporter);
        properties.m_title = zo::vekit::String(song.title);
        properties.m_artist = zo::vekit::String(song.artist);
        properties.m_album = zo::vekit::String(song.albumTitle);
        properties.setAlbumArtist(zo::vekit::String(song.albumArtist));
        properties.setGenre(zo::vekit::String(song.genre));
        properties.setTrackNumber(static_cast<uint32_t>(song.albumTrackNumber));
        properties.setTrackCount(static_cast<uint32_t>(song.albumTrackCount));
        properties.setYear(static_cast<uint32_t>(song.year));
        properties.m_persistentID = song.persistentID;
        properties.setAlbumPersistentID(song.albumPersistentID);
        properties.setDurationMs(static_cast<uint32_t>(song.playbackDuration * 1000.0));
        properties.setRating(static_cast<uint32_t>(song.rating));
        properties.setFilePath(zo::vekit::String(song.assetAddress));
        // Finds the track's cues again should its file move: two reads of
        // 64 KiB a file.
        const std::string path = MusicFolderLibrary::pathFromFileUrl(song.assetAddress);
        properties.setContentKey(readFileContentKey(path));
        properties.setFileModified(readFileModified(path));
        SongProcessEntry& entry = *item->m_entry;
        entry.m_filePath = zo::vekit::String(song.assetAddress);
        entry.m_playCount = song.playCount;
        entry.m_persistentID = song.persistentID;
        entry.m_rating = song.rating;
        entry.m_duration = properties.getDurationSeconds();
        if (m_warmUpPending) {
            warmUpMediaLibraryLoader(entry.m_filePath.toStdString());
        }
        items.push_back(std::move(item));
        ++m_keptCount;
    }
    readDigests(items);
    if (!m_running.load()) {
        return;
    }
    std::vector<std::shared_ptr<PlaylistData>> playlists;
    uint32_t total = 0;
    convertPlaylists(m_library.playlists(), playlists, total);
    zo::vekit::SimplePtrArray<AssetProperties*> handOver;
    for (const std::unique_ptr<SongLibItem>& item : items) {
        zo::vekit::addOwned(handOver, std::make_unique<AssetProperties>(*item->m_properties));
    }
    std::lock_guard<MutexToken> lock(m_itemLock);
    m_items.clear();
    for (std::unique_ptr<SongLibItem>& item : items) {
        m_items.add(item.release());
    }
    // The last scan's copies, if not taken, leave with handOver.
    m_handOver.swap(handOver);
    std::lock_guard<MutexToken> playlistLock(m_playlistLock);
    m_playlists = std::move(playlists);
}

void SongLibMgr::readDigests(std::vector<std::unique_ptr<SongLibItem>>& items)
{
    m_unreadDigests.clear();
    if (m_knownFilesAwaited.load()) {
        m_wakeCondition.waitUnless([this] { return m_knownFilesGiven.load() || !m_running.load(); });
    }
    KnownSongFiles known;
    KnownSongFilesReader keptAside;
    {
        std::lock_guard<std::mutex> lock(m_knownLock);
        known = m_knownFiles;
        keptAside = m_keptAside;
    }
    KnownSongFiles kept = keptAside ? keptAside() : KnownSongFiles {};
    std::unordered_map<uint64_t, FileContentKey> scanned;
    for (const std::unique_ptr<SongLibItem>& item : items) {
        scanned.emplace(item->m_properties->m_persistentID, item->m_properties->getContentKey());
    }
    std::set<FileContentKey> knownContent;
    LostLengths lost;
    // Kept tracks too whose path holds a file of the library's (a file cut
    // short keeps its old audio's record aside).
    const auto note = [&](uint64_t persistentID, const KnownSongFile& file) {
        if (!file.key.isKnown()) {
            return;
        }
        knownContent.insert(file.key);
        const auto here = scanned.find(persistentID);
        if (file.digest.isKnown() && (here == scanned.end() || here->second != file.key)) {
            lost.add(file.durationMs);
        }
    };
    for (const auto& [persistentID, file] : known) {
        note(persistentID, file);
    }
    for (const auto& [persistentID, file] : kept) {
        note(persistentID, file);
    }
    // A kept track found at its path again takes its own record only when
    // the library holds none.
    known.merge(kept);
    const auto keepGoing = [this] { return m_running.load(); };
    KnownSongFiles read;
    for (const std::unique_ptr<SongLibItem>& item : items) {
        AssetProperties& properties = *item->m_properties;
        const FileContentKey key = properties.getContentKey();
        if (!key.isKnown()) {
            continue;
        }
        const auto found = known.find(properties.m_persistentID);
        const bool knownHere = found != known.end();
        const bool sameKeyHere = knownHere && found->second.key == key;
        const int64_t modified = properties.getFileModified();
        // Changed since (same size and ends, perhaps another middle).
        const bool rewritten
            = sameKeyHere && found->second.modified != 0 && modified != 0 && found->second.modified != modified;
        const std::string path = MusicFolderLibrary::pathFromFileUrl(properties.getFilePath().toStdString());
        const uint32_t durationMs = properties.getDurationMs();
        if (sameKeyHere && !rewritten && found->second.digest.isKnown()) {
            properties.setFileDigest(found->second.digest);
            // An older version's digest has no format: it is read again.
            if (found->second.digest.format == 0) {
                m_unreadDigests.push_back(UnreadDigest { properties.m_persistentID, key, modified, path, durationMs });
            }
            continue;
        }
        // The merge needs the audio digest of a file changed at a known path
        // (retagged, or with other audio: the digest tells which), of one
        // whose content key a known file has (moved, or two swapped), and of
        // a new one that may hold lost audio under new tags (moved and
        // retagged at once).
        const bool changedHere = knownHere && (!sameKeyHere || rewritten) && found->second.digest.isKnown();
        const bool neededNow
            = changedHere || (!sameKeyHere && knownContent.count(key) != 0) || (!knownHere && lost.near(durationMs));
        if (neededNow) {
            properties.setFileDigest(readFileDigest(path, keepGoing));
            if (!m_running.load()) {
                return;
            }
            if (properties.getFileDigest().isKnown()) {
                read[properties.m_persistentID]
                    = KnownSongFile { key, properties.getFileDigest(), modified, durationMs };
                continue;
            }
        }
        m_unreadDigests.push_back(UnreadDigest { properties.m_persistentID, key, modified, path, durationMs });
    }
    std::lock_guard<std::mutex> lock(m_knownLock);
    for (auto& [persistentID, file] : read) {
        m_knownFiles[persistentID] = file;
    }
}

void SongLibMgr::readLateDigests()
{
    const auto keepGoing = [this] { return m_running.load(); };
    std::unordered_map<uint64_t, FileDigest> read;
    while (!m_unreadDigests.empty() && m_running.load() && m_commands.empty()) {
        const UnreadDigest song = std::move(m_unreadDigests.back());
        m_unreadDigests.pop_back();
        const FileDigest digest = readFileDigest(song.path, keepGoing);
        // The digest holds for the content the scan keyed only.
        if (!digest.isKnown() || readFileContentKey(song.path) != song.key) {
            continue;
        }
        read[song.persistentID] = digest;
        std::lock_guard<std::mutex> lock(m_knownLock);
        m_knownFiles[song.persistentID] = KnownSongFile { song.key, digest, song.modified, song.durationMs };
        m_lateDigests[song.persistentID] = KnownSongFile { song.key, digest, song.modified, song.durationMs };
        m_hasLateDigests = true;
    }
    if (read.empty()) {
        return;
    }
    // The next reader of the items (a merge not run yet) has them too.
    const auto takeDigest = [&read](AssetProperties& properties) {
        const auto found = read.find(properties.m_persistentID);
        if (found != read.end()) {
            properties.setFileDigest(found->second);
        }
    };
    std::lock_guard<MutexToken> lock(m_itemLock);
    for (SongLibItem* item : m_items) {
        takeDigest(*item->m_properties);
    }
    for (AssetProperties* properties : m_handOver) {
        takeDigest(*properties);
    }
}

bool SongLibMgr::checkLibraryChanged()
{
    // A file renamed, moved, written or retagged changes no count.
    return m_library.listingStamp() != m_listingStamp;
}

void SongLibMgr::warmUpMediaLibraryLoader(const std::string& filePath)
{
    SongLoaderMediaLib loader;
    loader.Open(filePath);
    m_warmUpPending = false;
}

} // namespace zo::kesk
