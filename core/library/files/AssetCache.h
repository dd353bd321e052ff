#pragma once

#include <cstdint>
#include <memory>

#include "core/library/files/AssetCacheItem.h"
#include "core/library/records/AssetProperties.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"

namespace zo::kesk {

class AssetDatabaseLocal;
class AssetDirReader;

// The song-data cache: every played track's decoded WAV copy ("<key>.wav")
// and its waveform plot ("<key>.plot") in "Library/Caches/SongData", where
// the key is a 64-bit id as 16 hex digits. Keeps a list of what the folder
// holds, hands out the paths, marks entries as used and, at start-up and in
// the background, keeps only the two most recently used tracks. Files with
// other extensions are never touched. Main thread only.
class AssetCache {
public:
    AssetCache() = default;
    virtual ~AssetCache() = default;
    AssetCache(const AssetCache&) = delete;
    AssetCache& operator=(const AssetCache&) = delete;

    void initialize(std::shared_ptr<zo::kesk::DirectoryMap> directoryMap, std::weak_ptr<AssetDatabaseLocal> database,
        std::weak_ptr<AssetDirReader> dirReader);
    // Scan, trim, then drop every entry that lacks its wav or its plot.
    void purge();
    // Brings the entries in line with the folder; deletes plots without a wav entry.
    void scan();
    // Keeps the two most recently used entries, deleting the others' files.
    void trim();
    // Scans, then stamps the entry of that key as the latest used.
    void touch(const zo::vekit::String& name);
    // Deletes the files of the entry of that key and the entry.
    void removeEntry(const zo::vekit::String& name);
    // Deletes the decoded copy and plot of that persistent id, listed or
    // not: its song file changed, and they hold the old audio.
    void discardCopyOf(uint64_t persistentID);
    // The cache file paths of a key; empty (logged) for a name that is not a key.
    zo::vekit::String getWavPath(const zo::vekit::String& name) const;
    zo::vekit::String getPlotPath(const zo::vekit::String& name) const;
    // Whether the asset at that database index still has to be decoded.
    bool needsCaching(int32_t index);
    bool addCachedAsset(const AssetProperties& record, int32_t& index);
    void rekeyCachedAsset(uint64_t oldID, uint64_t newID);
    static bool compareByLastUse(const AssetCacheItem* a, const AssetCacheItem* b);

    const zo::vekit::SimplePtrArray<AssetCacheItem*>& entries() const { return m_entries; }

private:
    zo::vekit::String folder() const;
    zo::vekit::String cachePath(const zo::vekit::String& name, const char* extension) const;
    void deleteFiles(const AssetCacheItem& item) const;
    AssetCacheItem* findEntry(const zo::vekit::String& name) const;

    std::weak_ptr<AssetDatabaseLocal> m_database;
    std::weak_ptr<AssetDirReader> m_dirReader;
    std::shared_ptr<zo::kesk::DirectoryMap> m_directoryMap;
    uint32_t m_useCounter = 1;
    zo::vekit::SimplePtrArray<AssetCacheItem*> m_entries;
};

} // namespace zo::kesk
