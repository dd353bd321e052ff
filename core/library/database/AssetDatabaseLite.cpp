/*
 * Keeps a flat list of tracks in memory and moves it to and from one asset list file. load fills
 * the list and remembers the path, so a save writes something only after a load. Lookups scan from
 * the front; the store methods overwrite the first match or append a track. Records are copied in
 * and out, while collectProperties and resolvePlaylistItem hand out pointers to the stored tracks.
 */
#include "core/library/database/AssetDatabaseLite.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/library/files/AssetListFile.h"
#include "core/library/files/UnfinishedSaves.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library/records/PlaylistItem.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

using zo::vekit::String;

void AssetDatabaseLite::load(const String& path, int32_t restype)
{
    m_filePath = path;
    // Temporaries of this file's saves killed mid-write.
    const std::filesystem::path file(path.c_str());
    const std::string fileName = file.filename().string();
    removeUnfinishedSaves(
        String(file.parent_path().string()), [&](const std::string& name) { return name == fileName; },
        "AssetDatabaseLite");
    std::vector<AssetItem*> read;
    if (!readAssetListFile(path, String(), String(), read)) {
        // False also covers a missing file and a list without tracks; the callee tells these apart
        // and renames only a file that is no asset list.
        keepUnreadableAssetListAside(path, "AssetDatabaseLite");
    }
    // Runs after a failed read too, so the tracks of an earlier load do not stay under the new
    // path.
    m_items.clear();
    for (AssetItem* item : read) {
        // The counter is not reset: after a first load of 5 tracks, a second one starts at 6, and
        // old numbers do not name new tracks.
        item->m_properties.m_resID = AssetResID(m_nextResID++, restype);
        m_items.add(item);
    }
}

bool AssetDatabaseLite::save()
{
    if (m_filePath.isEmpty()) {
        zo::logger::Logger::instance().logf("AssetDatabaseLite: nothing loaded, nothing saved\n");
        return true;
    }
    // Cleared so that a value left by some earlier call is not reported as the cause; a failure
    // that sets none is reported as EIO.
    errno = 0;
    if (writeAssetListFile(m_filePath, std::vector<AssetItem*>(m_items.begin(), m_items.end()))) {
        return true;
    }
    const int error = errno != 0 ? errno : EIO;
    zo::logger::Logger::instance().logf(
        "AssetDatabaseLite: %s not written (%s); the file on disk is kept\n", m_filePath.c_str(), std::strerror(error));
    // Logging may change errno, and the caller reads the cause from it.
    errno = error;
    return false;
}

AssetItem* AssetDatabaseLite::findItemByResID(int32_t resid) const
{
    for (AssetItem* item : m_items) {
        if (item->m_properties.m_resID.resid == resid) {
            return item;
        }
    }
    return nullptr;
}

AssetItem* AssetDatabaseLite::findItemByGuid(const String& guid) const
{
    for (AssetItem* item : m_items) {
        if (item->m_properties.m_guid == guid) {
            return item;
        }
    }
    return nullptr;
}

// The track takes the record's m_resID as it is; no number is drawn from m_nextResID here.
void AssetDatabaseLite::append(const AssetProperties& record)
{
    auto* item = zo::vekit::addOwned(m_items, std::make_unique<AssetItem>(true));
    item->m_properties = record;
}

// The whole record is replaced, its own m_resID included, so a record with another number is no
// longer found under resid.
void AssetDatabaseLite::storeByResID(int32_t resid, const AssetProperties& record)
{
    if (AssetItem* item = findItemByResID(resid)) {
        item->m_properties = record;
    } else {
        append(record);
    }
}

void AssetDatabaseLite::storeByGuid(const AssetProperties& record)
{
    if (AssetItem* item = findItemByGuid(record.m_guid)) {
        item->m_properties = record;
    } else {
        append(record);
    }
}

bool AssetDatabaseLite::getByResID(int32_t resid, AssetProperties& out) const
{
    const AssetItem* item = findItemByResID(resid);
    if (item == nullptr) {
        return false;
    }
    out = item->m_properties;
    return true;
}

bool AssetDatabaseLite::findByGuid(const String& guid, AssetProperties& out) const
{
    const AssetItem* item = findItemByGuid(guid);
    if (item == nullptr) {
        return false;
    }
    out = item->m_properties;
    return true;
}

// Fills gaps in both directions. With a stored empty title and "A" in the record, both end as "A";
// with "B" stored, the record's "A" is replaced by "B".
void AssetDatabaseLite::fillMissingFields(AssetProperties& record)
{
    AssetItem* item = findItemByGuid(record.m_guid);
    if (item == nullptr) {
        return;
    }
    AssetProperties& stored = item->m_properties;
    if (stored.getCacheFilePath().isEmpty() && !record.getCacheFilePath().isEmpty()) {
        stored.setCacheFilePath(record.getCacheFilePath());
    }
    if (stored.getFilePath().isEmpty() && !record.getFilePath().isEmpty()) {
        stored.setFilePath(record.getFilePath());
    }
    if (stored.m_title.isEmpty() && !record.m_title.isEmpty()) {
        stored.m_title = record.m_title;
    }
    if (stored.m_artist.isEmpty() && !record.m_artist.isEmpty()) {
        stored.m_artist = record.m_artist;
    }
    // Comes last, so that the copy already holds the fields just filled in.
    record = stored;
}

void AssetDatabaseLite::collectProperties(std::vector<AssetProperties*>& out)
{
    for (AssetItem* item : m_items) {
        out.push_back(&item->m_properties);
    }
}

// Leaves alone a null entry, one that stands for a playlist and one that already has its track.
void AssetDatabaseLite::resolvePlaylistItem(const std::shared_ptr<PlaylistItem>& entry)
{
    if (!entry || entry->getPlaylist() || entry->getAsset() != nullptr) {
        return;
    }
    for (AssetItem* item : m_items) {
        if (idFromText(item->m_properties.m_guid.c_str()) == entry->m_persistentID) {
            entry->setAsset(item, nextPlaylistItemID());
            return;
        }
    }
}

} // namespace zo::kesk
