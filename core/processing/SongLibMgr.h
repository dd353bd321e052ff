#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/library/records/AssetProperties.h"
#include "core/library/records/KnownSongFile.h"
#include "core/library/records/PlaylistData.h"
#include "core/media/MusicFolderLibrary.h"
#include "core/processing/SongLibItem.h"
#include "core/processing/SongProcessEntry.h"
#include "vekit/base/AtomicQueue.h"
#include "vekit/base/Event.h"
#include "vekit/base/MutexToken.h"
#include "vekit/base/SimplePtrArray.h"

namespace zo::kesk {

// Reads the device music library (the music folder): every playable song
// with its metadata, and every playlist with its songs, on a scan thread of
// its own. The first scan raises no notification; every later one raises
// "library changed" (3). Access is granted when the folder exists and can
// be read; a missing folder is refused access, and nothing is scanned.
//
// Each song's content key is read at every scan. Its audio digest is read
// once: a file whose content the library knows at that path with a digest,
// not changed since, takes that one; one changed since at a path the library
// knows with a digest (retagged, written over) is read before the scan's
// tracks are handed over (the merge tells new tags from new audio by it); a
// file at a new path, or with other content, whose content key a known file
// has is read before the scan's tracks are handed over (the merge confirms a
// moved or swapped track by it), and so is that of a new file whose length
// is near that of audio no file holds at its path any more (moved and
// retagged at once); every other unread one is read after, and handed over
// by takeLateDigests(), as is a digest read by an older version, for its
// format.
//
// Threads: public operations on the main thread; the scan on its thread.
// The items and the playlists are replaced and read under their locks, the
// known files under theirs.
class SongLibMgr {
public:
    static constexpr int32_t kCheckForChanges = 1;
    static constexpr int32_t kScan = 2;
    static constexpr int32_t kLibraryChanged = 3;

    explicit SongLibMgr(std::string musicFolder);
    virtual ~SongLibMgr();
    // The folder scanned, absolute.
    const std::string& musicFolder() const { return m_library.folder(); }
    SongLibMgr(const SongLibMgr&) = delete;
    SongLibMgr& operator=(const SongLibMgr&) = delete;

    // The scans' digests wait for setKnownFiles (the library is read while
    // the first scan lists the folder). Before requestAuthorization.
    void awaitKnownFiles();
    // The files the library knows, and a reader of those it keeps aside
    // (called on the scan thread at each scan).
    void setKnownFiles(KnownSongFiles files, KnownSongFilesReader keptAside);
    // The digests read since the last call, of files a scan had listed.
    KnownSongFiles takeLateDigests();

    // Answers the access question at once and starts the first scan when granted.
    void requestAuthorization();
    void startScan();
    bool isAuthorized() const { return m_authorised.load(); }
    // True once a scan completed, or at once when access was refused.
    bool isLibraryReady() const;
    // Scans again only when the folder's song or playlist files changed
    // since the last scan (added, removed, renamed, moved, written, retagged).
    void requestRescan();
    // Takes one notification; true when the library changed.
    bool hasLibraryChanged();
    void getSongItems(zo::vekit::SimplePtrArray<SongProcessEntry*>& out);
    // The scan's track records. The first caller after a scan, into an
    // empty out, takes the copies the scan thread made for it whole (a
    // copy of 20,000 records would hold the main thread's frame); any other
    // call copies them.
    void getTrackProperties(zo::vekit::SimplePtrArray<AssetProperties*>& out);
    std::vector<std::shared_ptr<PlaylistData>> getPlaylists();
    // The share of songs left out for want of an asset address is high:
    // above 0.5 of those kept while fewer than 20 were kept, else above 0.1.
    bool hasManyUnplayableItems() const;
    static bool isManyUnplayable(uint32_t skipped, uint32_t kept);
    void stop();

    // The non-folder playlists as playlist records; total = their item count.
    static void convertPlaylists(const std::vector<MusicLibraryPlaylist>& lists,
        std::vector<std::shared_ptr<PlaylistData>>& out, uint32_t& total);

private:
    class ScanThread;

    void threadMain();
    void scanLibrary();
    // Reads the digests the merge needs now; notes the others.
    void readDigests(std::vector<std::unique_ptr<SongLibItem>>& items);
    // Reads the digests noted by the last scan, while no command waits.
    void readLateDigests();
    bool checkLibraryChanged();
    void warmUpMediaLibraryLoader(const std::string& filePath);
    void post(AtomicQueue<int32_t>& ring, int32_t value);

    MusicFolderLibrary m_library;
    std::atomic<bool> m_alive { false };
    std::atomic<bool> m_running { true };
    Event m_wakeCondition;
    std::atomic<bool> m_scanDone { false };
    bool m_warmUpPending = true;
    zo::vekit::SimplePtrArray<SongLibItem*> m_items;
    // Copies of the items' track records for the next getTrackProperties,
    // made on the scan thread; empty once taken. Under m_itemLock.
    zo::vekit::SimplePtrArray<AssetProperties*> m_handOver;
    std::vector<std::shared_ptr<PlaylistData>> m_playlists;
    uint64_t m_listingStamp = 0; // the folder's listing at the last scan (scan thread only)
    MutexToken m_itemLock;
    MutexToken m_playlistLock;
    std::atomic<uint32_t> m_skippedCount { 0 };
    std::atomic<uint32_t> m_keptCount { 0 };
    std::atomic<bool> m_hadSkippedItems { false };
    std::atomic<bool> m_authorised { false };
    std::atomic<bool> m_authorisationAnswered { false };
    // A song whose digest is read after its scan.
    struct UnreadDigest {
        uint64_t persistentID = 0;
        FileContentKey key;
        int64_t modified = 0;
        std::string path;
        uint32_t durationMs = 0;
    };
    std::vector<UnreadDigest> m_unreadDigests; // scan thread only
    std::mutex m_knownLock;
    KnownSongFiles m_knownFiles;
    KnownSongFilesReader m_keptAside;
    KnownSongFiles m_lateDigests;
    std::atomic<bool> m_hasLateDigests { false }; // the main thread asks each frame, mostly unlocked
    std::atomic<bool> m_knownFilesAwaited { false };
    std::atomic<bool> m_knownFilesGiven { false };
    AtomicQueue<int32_t> m_commands;
    AtomicQueue<int32_t> m_notifications;
    std::unique_ptr<ScanThread> m_thread;
};

} // namespace zo::kesk
