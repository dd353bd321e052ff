/*
 * Mirrors the song-data folder in a list of entries and uses that list to decide which decoded
 * copies stay on disk. A scan matches files to entries by name without extension, trim orders the
 * entries by use stamp and deletes the files of the older ones, and purge runs both before
 * dropping incomplete entries. The stamps live only in memory, so after a start all entries count
 * as unused until touched. The database and the folder reader are held weakly, and work that needs
 * them gives up when they are gone. Call initialize first, since the paths come from its directory
 * map.
 */
#include "core/library/files/AssetCache.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/audio/stream/WaveFile.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/files/AssetDirReader.h"
#include "core/library/records/TrackKeyText.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

constexpr std::size_t kKeptEntries = 2;

// The refusal is logged without the name, which came from a server.
bool acceptKey(const String& name)
{
    // Names passed in by callers are checked here before they become part of a path or select
    // files to delete. Names built by persistentIdText go straight to cachePath.
    if (isTrackKeyText(name)) {
        return true;
    }
    zo::logger::Logger::instance().log("Song-data cache: refused a name that is not a track key\n");
    return false;
}

} // namespace

void AssetCache::initialize(std::shared_ptr<zo::kesk::DirectoryMap> directoryMap,
    std::weak_ptr<AssetDatabaseLocal> database, std::weak_ptr<AssetDirReader> dirReader)
{
    m_directoryMap = std::move(directoryMap);
    m_database = std::move(database);
    m_dirReader = std::move(dirReader);
    const String library = zo::vekit::makeSubdirectory(m_directoryMap->getHomePath(), "Library");
    const String caches = zo::vekit::makeSubdirectory(library, "Caches");
    zo::vekit::makeSubdirectory(caches, "Media");
    zo::vekit::makeSubdirectory(caches, "SongData");
    // Stamps start at 1 because 0 marks an entry that has not been used since it was found.
    m_useCounter = 1;
    purge();
}

String AssetCache::folder() const
{
    return m_directoryMap->getSongDataPath();
}

String AssetCache::cachePath(const String& name, const char* extension) const
{
    return zo::vekit::joinPath(folder(), zo::vekit::replaceFileExtension(name, extension));
}

String AssetCache::getWavPath(const String& name) const
{
    return acceptKey(name) ? cachePath(name, "wav") : String();
}

String AssetCache::getPlotPath(const String& name) const
{
    return acceptKey(name) ? cachePath(name, "plot") : String();
}

AssetCacheItem* AssetCache::findEntry(const String& name) const
{
    for (AssetCacheItem* item : m_entries) {
        if (item->m_name == name) {
            return item;
        }
    }
    return nullptr;
}

void AssetCache::deleteFiles(const AssetCacheItem& item) const
{
    // The names recorded by the scan are used instead of cachePath, because an extension such as
    // ".WAV" may differ in case from the one built there.
    if (item.m_hasPlot) {
        zo::vekit::removeFile(zo::vekit::joinPath(folder(), item.m_plotFile));
    }
    zo::vekit::removeFile(zo::vekit::joinPath(folder(), item.m_wavFile));
}

void AssetCache::scan()
{
    // Clearing the marks first lets the last loop tell entries whose wav file has gone from those
    // just found.
    for (AssetCacheItem* item : m_entries) {
        item->m_seen = false;
    }
    zo::vekit::SimplePtrArray<String*> files;
    zo::vekit::listFiles(folder(), files);
    for (const String* file : files) {
        if (zo::vekit::getFileExtensionLower(*file) != String("wav")) {
            continue;
        }
        const String name = zo::vekit::removeFileExtension(*file);
        AssetCacheItem* item = findEntry(name);
        if (item == nullptr) {
            item = zo::vekit::addOwned(m_entries, std::make_unique<AssetCacheItem>());
            item->m_name = name;
        }
        item->m_hasWav = true;
        item->m_seen = true;
        item->m_wavFile = *file;
    }
    // Plots need a second pass: in a single one, a plot listed before its wav would find no entry
    // and be deleted.
    for (const String* file : files) {
        if (zo::vekit::getFileExtensionLower(*file) != String("plot")) {
            continue;
        }
        if (AssetCacheItem* item = findEntry(zo::vekit::removeFileExtension(*file))) {
            item->m_hasPlot = true;
            item->m_plotFile = *file;
        } else {
            zo::vekit::removeFile(zo::vekit::joinPath(folder(), *file));
        }
    }
    // The index is tested before it is decremented, so the loop runs from the last entry to 0
    // without wrapping, and a removal does not shift entries still to be visited.
    for (std::size_t i = m_entries.size(); i-- > 0;) {
        if (!m_entries[i]->m_seen) {
            m_entries.removeAt(i);
        }
    }
}

bool AssetCache::compareByLastUse(const AssetCacheItem* a, const AssetCacheItem* b)
{
    return a->m_lastUse > b->m_lastUse;
}

void AssetCache::trim()
{
    if (m_entries.size() < kKeptEntries) {
        return;
    }
    // With stamps 0, 3, 0, 5 the order becomes 5, 3, 0, 0, and the loop below removes indices 3
    // and 2. The sort is stable, so entries with equal stamps keep their list order.
    std::stable_sort(m_entries.begin(), m_entries.end(), &AssetCache::compareByLastUse);
    for (std::size_t i = m_entries.size(); i-- > kKeptEntries;) {
        deleteFiles(*m_entries[i]);
        m_entries.removeAt(i);
    }
}

void AssetCache::purge()
{
    scan();
    trim();
    for (std::size_t i = m_entries.size(); i-- > 0;) {
        const AssetCacheItem& item = *m_entries[i];
        // This runs after trim, so fewer than two entries may be left.
        if (!item.m_hasWav || !item.m_hasPlot) {
            deleteFiles(item);
            m_entries.removeAt(i);
        }
    }
}

void AssetCache::touch(const String& name)
{
    if (!acceptKey(name)) {
        return;
    }
    // Scanning first lists a copy that was written since the last scan, so that it can be stamped
    // too.
    scan();
    if (AssetCacheItem* item = findEntry(name)) {
        item->m_lastUse = m_useCounter++;
    }
}

void AssetCache::removeEntry(const String& name)
{
    if (!acceptKey(name)) {
        return;
    }
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i]->m_name == name) {
            deleteFiles(*m_entries[i]);
            m_entries.removeAt(i);
            return;
        }
    }
}

void AssetCache::discardCopyOf(uint64_t persistentID)
{
    const String name = persistentIdText(persistentID);
    // This covers a listed entry under its on-disk names; the two removals after it cover files
    // that no scan has listed yet.
    removeEntry(name);
    zo::vekit::removeFile(cachePath(name, "wav"));
    zo::vekit::removeFile(cachePath(name, "plot"));
}

bool AssetCache::needsCaching(int32_t index)
{
    const auto database = m_database.lock();
    if (!database) {
        return false;
    }
    AssetProperties properties(true);
    // An id of 0 counts as no id, so there is no key to name a copy by.
    if (!database->getAssetProperties(index, properties) || properties.m_persistentID == 0) {
        return false;
    }
    const String path = cachePath(persistentIdText(properties.m_persistentID), "wav");
    // Asking also brings the record's cache path up to date, but the database is written only when
    // the path differs.
    if (properties.getCacheFilePath() != path) {
        properties.setCacheFilePath(path);
        database->updateAssetProperties(properties, false);
    }
    // Decoding is needed if the file does not open, has no frames, or holds, say, 800 of the 1000
    // frames it claims.
    WaveFile file;
    // A copy cut short (its header claims frames the file does not hold)
    // would play silence where they are missing: it is decoded again.
    return !file.Open(path) || file.Frames() <= 0 || file.FramesInFile() < file.Frames();
}

bool AssetCache::addCachedAsset(const AssetProperties& record, int32_t& index)
{
    const auto dirReader = m_dirReader.lock();
    if (!dirReader) {
        return false;
    }
    // The asset is added with the path of its decoded copy as its file path, whether or not that
    // copy exists yet.
    return dirReader->addAsset(record, cachePath(persistentIdText(record.m_persistentID), "wav"), index);
}

void AssetCache::rekeyCachedAsset(uint64_t oldID, uint64_t newID)
{
    const auto database = m_database.lock();
    if (!database) {
        return;
    }
    AssetProperties properties(true);
    // The record is looked up before the files are moved, so an unknown old id leaves the folder
    // as it is.
    if (!database->findAssetByPersistentID(oldID, properties)) {
        return;
    }
    const String oldName = persistentIdText(oldID);
    const String newName = persistentIdText(newID);
    // The decoded copy and its plot move with the track, so it is not
    // decoded again under its new id.
    for (const char* extension : { "wav", "plot" }) {
        const String from = cachePath(oldName, extension);
        if (zo::vekit::fileExists(from)) {
            std::rename(from.c_str(), cachePath(newName, extension).c_str());
        }
    }
    // The entry is renamed along with its files. Otherwise the next scan would drop it and list
    // the new name with stamp 0, making a track in use the first to be trimmed.
    if (AssetCacheItem* entry = findEntry(oldName)) {
        entry->m_name = newName;
        entry->m_wavFile = entry->m_hasWav ? newName + String(".wav") : String();
        entry->m_plotFile = entry->m_hasPlot ? newName + String(".plot") : String();
    }
    properties.setFilePath(cachePath(newName, "wav"));
    properties.m_persistentID = newID;
    database->updateAssetProperties(properties, true);
}

} // namespace zo::kesk
