/*
 * Holds the local track library in memory and saves it together with its playlists. m_assets holds
 * the items, m_assetsByIndex finds them by resource index, and m_indexByPersistentID and m_lookup
 * lead from ids, uuids and titles to that index; enterAsset and removeAsset keep them in step. The
 * catalog is read on another thread and entered in steps, or read at once by loadAssetList. Saves
 * finish a pending read first, then build the catalog text in one go or in slices and write it on
 * a worker thread. An abandoned read bars later catalog writes.
 */
#include "core/library/database/AssetDatabaseLocal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "core/library/database/StepBudget.h"
#include "core/library/files/AssetListFile.h"
#include "core/library/files/UnfinishedSaves.h"
#include "core/library/records/LibraryTime.h"
#include "core/library/records/RandomID64.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

using zo::vekit::String;

AssetDatabaseLocal::AssetDatabaseLocal()
{
    // A placeholder takes position 0 of both arrays, so real tracks start at index 1 and 0 can
    // mean "no track". The loops that start at 1 rely on this.
    m_assetsByIndex.push_back(zo::vekit::addOwned(m_assets, std::make_unique<AssetItem>(true)));
    createRootFolder();
}

AssetDatabaseLocal::~AssetDatabaseLocal()
{
    // A catalog write still going ends first: its file is renamed whole or
    // not at all.
    if (m_catalogWrite.valid()) {
        m_catalogWrite.wait();
    }
    // A read never entered whole: its thread is stopped and joined, and the
    // tracks not entered go with it.
    abandonLoadingAssetList();
    // Playlist entries point at tracks, so they are released while m_assets, which is destroyed
    // after this body, still holds them.
    m_playlists.clear();
    m_historyPlaylists.clear();
    m_currentSession.reset();
    m_nowPlaying.reset();
    m_rootItem.reset();
    m_assetsByIndex.clear();
}

namespace {

// Temporaries left by saves killed mid-write: this database's (the catalog,
// the deleted-playlists list, the playlist and history files) and the
// tracks' analysis files, whose writer starts after this.
void removeUnfinishedSavesOfTheLibrary(const DirectoryMap& folders)
{
    const std::string catalog = zo::vekit::getFileName(folders.getCatalogPath()).toStdString();
    const std::string deleted = zo::vekit::getFileName(folders.getDeletedPlaylistsPath()).toStdString();
    removeUnfinishedSaves(
        folders.getPrivatePath(), [&](const std::string& name) { return name == catalog || name == deleted; },
        "AssetDatabaseLocal");
    // Asks for at least one character before the ending: "a.xml" passes, ".xml" alone does not.
    const auto isXmlFile
        = [](const std::string& name) { return name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0; };
    removeUnfinishedSaves(folders.getPlaylistsPath(), isXmlFile, "AssetDatabaseLocal");
    removeUnfinishedSaves(folders.getHistoryPath(), isXmlFile, "AssetDatabaseLocal");
    removeUnfinishedSaves(folders.getProfilesPath(), isXmlFile, "AssetDatabaseLocal");
}

} // namespace

// With a null folder map only the two session lists are set up; loading and saving then answer
// false.
void AssetDatabaseLocal::initialize(std::shared_ptr<DirectoryMap> folders)
{
    m_directoryMap = std::move(folders);
    if (m_directoryMap) {
        // The folder map makes the media folder but not the playlists folder.
        zo::vekit::makeSubdirectory(m_directoryMap->getMediaPath(), String("MyPlaylists"));
        m_deletedPlaylistsPath = m_directoryMap->getDeletedPlaylistsPath();
        removeUnfinishedSavesOfTheLibrary(*m_directoryMap);
        m_deletionTracker.read(m_deletedPlaylistsPath.c_str());
    }
    m_currentSession = std::make_shared<PlaylistData>();
    m_currentSession->setName(String("Current session"), false);
    // Both fixed lists get a new random id at every call, so these ids do not identify them across
    // restarts.
    m_currentSession->m_id = generateRandomID64();
    m_nowPlaying = std::make_shared<PlaylistData>();
    m_nowPlaying->setName(String("Now Playing"), false);
    m_nowPlaying->m_id = generateRandomID64();
    m_nowPlaying->m_runningID = kNowPlayingRunningID;
}

// Returns the reading job without running it. The job works on its own copies and does not touch
// this object, so the caller's thread can go on using the database. m_directoryMap and m_readStop
// must be set beforehand: the first is used here, the second is dereferenced by the job.
std::function<AssetDatabaseLocal::CatalogRead()> AssetDatabaseLocal::readCatalog() const
{
    // Only the catalog's own files are touched: this may run off the main thread.
    const String path = m_directoryMap->getCatalogPath();
    // Recordings live under the home folder, the other files under the data root.
    const String recordings = m_directoryMap->getHomePath();
    const String media = m_directoryMap->getDataRoot() + String("/");
    // A reader set from outside takes the place of the default one; both get the stop flag, so
    // either can end early.
    const CatalogReader reader = m_catalogReader
        ? m_catalogReader
        : [](const String& file, const String& recordingsFolder, const String& mediaFolder,
              std::vector<AssetItem*>& items, const std::atomic<bool>& stop) {
              return readAssetListFile(file, recordingsFolder, mediaFolder, items, &stop);
          };
    const std::shared_ptr<std::atomic<bool>> stop = m_readStop;
    return [path, recordings, media, reader, stop] {
        CatalogRead result;
        restoreAssetListKeptAsideForUtf8(path, "AssetDatabaseLocal");
        result.read = reader(path, recordings, media, result.items, *stop);
        if (stop->load()) {
            // Abandoned: what was read goes, and a read cut short is no damage.
            for (AssetItem* item : result.items) {
                delete item;
            }
            return CatalogRead {};
        }
        if (result.read) {
            return result;
        }
        // A damaged catalog kept aside gives the tracks read before the
        // damage, with their cues, grids and analysis; the scan of the music
        // folder adds the others back. Kept in place, it must not be
        // replaced by what little was read.
        if (keepUnreadableAssetListAside(path, "AssetDatabaseLocal") && !result.items.empty()) {
            zo::logger::Logger::instance().logf(
                "AssetDatabaseLocal: %zu tracks read from %s before its damage\n", result.items.size(), path.c_str());
            result.read = true;
        }
        return result;
    };
}

// Does nothing while an earlier read still waits to be collected, so at most one runs at a time.
void AssetDatabaseLocal::beginLoadingAssetList()
{
    if (!m_directoryMap || m_pendingRead.valid()) {
        return;
    }
    // Every read gets a flag of its own, so a stop meant for an earlier one does not reach it. It
    // is made before readCatalog, which copies the pointer.
    m_readStop = std::make_shared<std::atomic<bool>>(false);
    m_pendingRead = std::async(std::launch::async, readCatalog());
}

// Polls the reading thread without waiting, then enters tracks until the budget is spent. False
// means call again; true means that nothing is left to enter, which includes a failed read.
bool AssetDatabaseLocal::stepLoadingAssetList(StepBudget& budget)
{
    if (!m_readToEnter) {
        if (!m_pendingRead.valid()) {
            return true; // entered already, or nothing begun
        }
        if (m_pendingRead.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            return false;
        }
        // get() empties the future, so from here on m_readToEnter is what marks the read as still
        // in progress.
        m_readToEnter = std::make_unique<CatalogRead>(m_pendingRead.get());
        m_readEnteredCount = 0;
    }
    std::vector<AssetItem*>& items = m_readToEnter->items;
    if (m_readToEnter->read) {
        while (m_readEnteredCount < items.size() && !budget.isSpent()) {
            // The slot is set to null as its track changes owner. If the budget ends after 300 of
            // 1000 tracks, the next call goes on at position 300.
            enterAsset(std::exchange(items[m_readEnteredCount++], nullptr));
            budget.spend();
        }
        if (m_readEnteredCount < items.size()) {
            return false;
        }
    } else {
        for (AssetItem* item : items) {
            delete item;
        }
    }
    // Keeps the outcome for the loadAssetList call that follows, which answers with it instead of
    // reading the file again.
    m_readEnteredBySave = m_readToEnter->read;
    m_readToEnter.reset();
    return true;
}

// Ends a read at whatever stage it has reached and frees the tracks not yet entered. Those already
// entered stay in the database, which then knows less than the file; m_readAbandoned stops the
// catalog saves for that reason.
void AssetDatabaseLocal::abandonLoadingAssetList()
{
    if (!isLoadingAssetList()) {
        return;
    }
    m_readAbandoned = true;
    if (m_pendingRead.valid()) {
        // The flag must be set before get(), which would otherwise wait for the complete read.
        m_readStop->store(true);
        // A stopped job returns no items, but one that finished just before the flag was set still
        // hands over its tracks.
        for (AssetItem* item : m_pendingRead.get().items) {
            delete item;
        }
    }
    if (m_readToEnter) {
        // Starts behind the tracks already entered, as those now belong to m_assets.
        for (std::size_t i = m_readEnteredCount; i < m_readToEnter->items.size(); ++i) {
            delete m_readToEnter->items[i];
        }
        m_readToEnter.reset();
    }
}

// Also true when no read was begun or its result has been collected; it tells only that collecting
// would not block.
bool AssetDatabaseLocal::isAssetListReadDone() const
{
    return !m_pendingRead.valid() || m_pendingRead.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Takes one of three ways: it answers with the outcome of a read already entered, finishes a read
// in progress, or reads the file here. A read's outcome is handed out once, so a further call
// reads the file again.
bool AssetDatabaseLocal::loadAssetList()
{
    if (!m_directoryMap) {
        return false;
    }
    if (m_readEnteredBySave) {
        // A save or the steps entered the read begun: the caller's load is that one.
        const bool read = *m_readEnteredBySave;
        m_readEnteredBySave.reset();
        return read;
    }
    if (isLoadingAssetList()) {
        if (m_pendingRead.valid()) {
            m_pendingRead.wait();
        }
        StepBudget unlimited;
        stepLoadingAssetList(unlimited);
        // Recurses once at most: the step above entered the whole read and stored its outcome,
        // which the first branch now returns.
        return loadAssetList();
    }
    // Without a read begun, the catalog is read here, on the caller's thread.
    if (!m_readStop) {
        // The job dereferences the flag, so one has to exist even for a read on this thread.
        m_readStop = std::make_shared<std::atomic<bool>>(false);
    }
    CatalogRead result = readCatalog()();
    if (!result.read) {
        // A failed read can still carry items, namely from a damaged catalog that could not be
        // moved aside. They are not entered and have to be freed here.
        for (AssetItem* item : result.items) {
            delete item;
        }
        return false;
    }
    addAssets(result.items);
    return true;
}

// Refuses the placeholder at 0, numbers outside the table and slots emptied by removeAsset. The
// sign is tested before the cast, which would turn a negative index into a huge one.
bool AssetDatabaseLocal::isValidIndex(int32_t index) const
{
    return index > 0 && static_cast<std::size_t>(index) < m_assetsByIndex.size() && m_assetsByIndex[index] != nullptr;
}

AssetItem* AssetDatabaseLocal::assetAt(int32_t index) const
{
    return isValidIndex(index) ? m_assetsByIndex[index] : nullptr;
}

// Takes over the item and enters it in every table under one index. The caller must not delete it
// afterwards.
void AssetDatabaseLocal::enterAsset(AssetItem* item)
{
    int32_t index = 0;
    if (m_freeIndices.empty()) {
        index = static_cast<int32_t>(m_assetsByIndex.size());
        m_assetsByIndex.push_back(item);
    } else {
        // Freed indices are used again, the latest first: after removing 4 and then 9, the next
        // track gets 9 and the one after it 4.
        index = m_freeIndices.back();
        m_freeIndices.pop_back();
        m_assetsByIndex[index] = item;
    }
    item->m_properties.m_resID = AssetResID(index, kResTypeLocal);
    // emplace keeps an existing entry, so of two tracks with the same persistent id the one
    // entered first is found.
    m_indexByPersistentID.emplace(item->m_properties.m_persistentID, index);
    m_lookup.add(item->m_properties, index);
    m_assets.add(item);
    // Tells a catalog text being built in slices that its position in the list no longer holds;
    // stepCatalogSave then starts over.
    ++m_assetListChanges;
}

void AssetDatabaseLocal::addAssets(const std::vector<AssetItem*>& items)
{
    for (AssetItem* item : items) {
        enterAsset(item);
    }
}

int32_t AssetDatabaseLocal::addAsset(AssetItem* item)
{
    enterAsset(item);
    return item->m_properties.m_resID.resid;
}

// Enters the scanned tracks whose file name is not known yet. Afterwards scanned holds only the
// ones left out, which still belong to the caller; the others are the database's.
void AssetDatabaseLocal::mergeScannedAssets(std::vector<AssetItem*>& scanned)
{
    if (scanned.empty()) {
        return; // the library's own sort is not wanted then
    }
    auto byName = [](const AssetItem* a, const AssetItem* b) {
        return std::strcmp(a->m_filename.c_str(), b->m_filename.c_str()) < 0;
    };
    // Sorts a copy, so the order of m_assets, which is also the order in the catalog, stays as it
    // is.
    std::vector<AssetItem*> known(m_assets.begin(), m_assets.end());
    std::stable_sort(known.begin(), known.end(), byName);
    std::stable_sort(scanned.begin(), scanned.end(), byName);
    std::vector<AssetItem*> skipped;
    std::size_t cursor = 0;
    for (AssetItem* item : scanned) {
        // Both lists are sorted by name, so the cursor never has to go back. With a and c known
        // and b and c scanned, b is entered and c is left out.
        while (cursor < known.size() && byName(known[cursor], item)) {
            ++cursor;
        }
        if (cursor < known.size() && known[cursor]->m_filename == item->m_filename) {
            skipped.push_back(item);
        } else {
            enterAsset(item);
        }
    }
    scanned.swap(skipped);
}

bool AssetDatabaseLocal::getAssetProperties(int32_t index, AssetProperties& out) const
{
    if (!isValidIndex(index)) {
        return false;
    }
    out = m_assetsByIndex[index]->m_properties;
    return true;
}

// An id whose slot has been emptied counts as not found; index is then left unchanged.
bool AssetDatabaseLocal::getIndexByPersistentID(uint64_t persistentID, int32_t& index) const
{
    const auto found = m_indexByPersistentID.find(persistentID);
    if (found == m_indexByPersistentID.end() || !isValidIndex(found->second)) {
        return false;
    }
    index = m_assetsByIndex[found->second]->m_properties.m_resID.resid;
    return true;
}

bool AssetDatabaseLocal::findAssetByPersistentID(uint64_t persistentID, AssetProperties& out) const
{
    int32_t index = 0;
    return getIndexByPersistentID(persistentID, index) && getAssetProperties(index, out);
}

bool AssetDatabaseLocal::findAssetByUUID(const boost::uuids::uuid& uuid, AssetProperties& out) const
{
    // The nil uuid names no particular track, so it is refused instead of matching one that has
    // none.
    if (uuid.is_nil()) {
        return false;
    }
    for (const int32_t index : m_lookup.withUUID(uuid)) {
        const AssetItem* item = assetAt(index);
        // The lookup only offers candidates; the track's own uuid decides.
        if (item != nullptr && item->m_properties.m_zoUID == uuid) {
            out = item->m_properties;
            return true;
        }
    }
    return false;
}

bool AssetDatabaseLocal::getIndexByGuid(const String& guid, int32_t& index) const
{
    for (const AssetItem* item : m_assets) {
        if (item->m_properties.m_guid == guid) {
            index = item->m_properties.m_resID.resid;
            return true;
        }
    }
    return false;
}

uint64_t AssetDatabaseLocal::getPersistentID(int32_t index) const
{
    return isValidIndex(index) ? m_assetsByIndex[index]->m_properties.m_persistentID : 0;
}

int32_t AssetDatabaseLocal::findIndexByAlbumPersistentID(uint64_t albumID) const
{
    for (std::size_t i = 1; i < m_assets.count(); ++i) {
        if (m_assets[i]->m_properties.getAlbumPersistentID() == albumID) {
            return m_assets[i]->m_properties.m_resID.resid;
        }
    }
    // Zero is the placeholder's index and so serves as "not found".
    return 0;
}

bool AssetDatabaseLocal::findMatchingAsset(const AssetProperties& probe, AssetProperties& out) const
{
    return findMatchingAsset(probe, out, nullptr);
}

// The title narrows the search through m_lookup; then artist and track number must be equal and
// the durations no more than 2 ms apart. Recordings and tracks without extended properties do not
// take part. accept is asked last, so it sees full matches only and can turn one down in favour of
// a later one.
bool AssetDatabaseLocal::findMatchingAsset(
    const AssetProperties& probe, AssetProperties& out, const std::function<bool(const AssetProperties&)>& accept) const
{
    for (const int32_t index : m_lookup.withTitle(probe.m_title.toStdString())) {
        const AssetItem* item = assetAt(index);
        if (item == nullptr || index == 0) {
            continue;
        }
        const AssetProperties& p = item->m_properties;
        if (item->isRecording() || p.lacksExtendedProperties()) {
            continue;
        }
        // Widened before subtracting, so a shorter track gives a small negative number. 215480
        // against 215482 ms matches, against 215483 it does not.
        const int64_t difference = static_cast<int64_t>(p.getDurationMs()) - probe.getDurationMs();
        if (std::llabs(difference) <= 2 && p.m_title == probe.m_title && p.m_artist == probe.m_artist
            && p.getTrackNumber() == probe.getTrackNumber() && (!accept || accept(p))) {
            out = p;
            return true;
        }
    }
    return false;
}

// The record names its track by its own m_resID; an index without a track changes nothing and
// answers false. The stored properties are replaced as a whole.
bool AssetDatabaseLocal::updateAssetProperties(const AssetProperties& record, bool rekey)
{
    const int32_t index = record.m_resID.resid;
    if (!isValidIndex(index)) {
        return false;
    }
    AssetItem* item = m_assetsByIndex[index];
    // Without rekey the id table is left alone, so a caller whose record carries a different
    // persistent id must ask for it, or the track is still found under the old one.
    if (rekey) {
        m_indexByPersistentID.erase(item->m_properties.m_persistentID);
        m_indexByPersistentID.emplace(record.m_persistentID, index);
    }
    // The old properties have to be taken out of the lookup before they are overwritten, since
    // they are passed in to say what to remove.
    m_lookup.remove(item->m_properties, index);
    item->m_properties = record;
    m_lookup.add(record, index);
    return true;
}

void AssetDatabaseLocal::copyMediaLibraryTags(int32_t index, const AssetProperties& source)
{
    if (isValidIndex(index)) {
        AssetProperties& properties = m_assetsByIndex[index]->m_properties;
        // Same order as in updateAssetProperties: out of the lookup, change, back in, because the
        // tags may change what the track is looked up by.
        m_lookup.remove(properties, index);
        properties.copyMediaLibraryTags(source);
        m_lookup.add(properties, index);
    }
}

// Without a stored automatic tempo the answer is false and info keeps its contents, apart from the
// index.
bool AssetDatabaseLocal::getAnalysisInfo(int32_t index, TrackAnalysisInfo& info) const
{
    bool found = false;
    if (isValidIndex(index)) {
        const TrackAnalysisInfo stored = m_assetsByIndex[index]->m_properties.getAnalysisInfo();
        if (stored.hasAutoBPM()) {
            info = stored;
            found = true;
        }
    }
    // Set in either case, so that a caller can fill in the info and pass it to setAnalysisInfo,
    // which finds the track by this index.
    info.setLocalIndex(index);
    return found;
}

void AssetDatabaseLocal::setAnalysisInfo(const TrackAnalysisInfo& info, bool stamp)
{
    const int32_t index = info.getLocalIndex();
    if (isValidIndex(index)) {
        m_assetsByIndex[index]->m_properties.setAnalysisInfo(info, stamp);
    }
}

// Clears the pointers to a track about to go. Used for histories and the two fixed lists, whose
// entries outlive the track.
void AssetDatabaseLocal::detachEntriesOf(const AssetItem* asset, PlaylistData& node)
{
    for (const auto& entry : node.m_items) {
        if (entry->getAsset() != asset) {
            continue;
        }
        // The entry keeps answering with the track's ids, as an unattached one.
        entry->m_persistentID = asset->m_properties.m_persistentID;
        entry->m_uuid = asset->m_properties.m_zoUID;
        entry->m_title = asset->m_properties.m_title;
        entry->m_artist = asset->m_properties.m_artist;
        entry->setAssetPointer(nullptr);
    }
}

// Lets go of every reference to the track before m_assets gives it up. Playlists lose their
// entries for it, while histories and the fixed lists keep theirs, detached. An index without a
// track is ignored.
void AssetDatabaseLocal::removeAsset(int32_t index)
{
    if (!isValidIndex(index)) {
        return;
    }
    AssetItem* asset = m_assetsByIndex[index];
    m_indexByPersistentID.erase(asset->m_properties.m_persistentID);
    m_lookup.remove(asset->m_properties, index);
    for (const auto& playlist : m_playlists) {
        playlist->removeItemsOfAsset(asset);
    }
    for (const auto& history : m_historyPlaylists) {
        detachEntriesOf(asset, *history);
    }
    for (const auto& fixed : { m_currentSession, m_nowPlaying }) {
        if (fixed) {
            detachEntriesOf(asset, *fixed);
        }
    }
    m_assetsByIndex[index] = nullptr;
    // The next enterAsset may hand out this index again, so an index remembered elsewhere can come
    // to name another track.
    m_freeIndices.push_back(index);
    // The position in m_assets differs from the index once tracks have been removed, so the item
    // is searched by its resid, which it still carries.
    for (std::size_t i = 1; i < m_assets.count(); ++i) {
        if (m_assets[i]->m_properties.m_resID.resid == index) {
            m_assets.removeAt(i);
            ++m_assetListChanges;
            break;
        }
    }
}

// Walks the index table and not m_assets: removeAsset only empties a slot there, whereas m_assets
// closes up and would make the loop skip a track.
void AssetDatabaseLocal::removeMissingAssets()
{
    for (std::size_t index = 1; index < m_assetsByIndex.size(); ++index) {
        const AssetItem* item = m_assetsByIndex[index];
        if (item != nullptr && item->m_properties.lacksExtendedProperties()) {
            removeAsset(static_cast<int32_t>(index));
        }
    }
}

std::set<boost::uuids::uuid> AssetDatabaseLocal::collectMissingAssetUUIDs() const
{
    std::set<boost::uuids::uuid> uuids;
    for (const AssetItem* item : m_assets) {
        if (item->m_properties.lacksExtendedProperties()) {
            uuids.insert(item->m_properties.m_zoUID);
        }
    }
    return uuids;
}

bool AssetDatabaseLocal::isMissing(int32_t index) const
{
    return isValidIndex(index) && m_assetsByIndex[index]->m_properties.lacksExtendedProperties();
}

bool AssetDatabaseLocal::isRecording(int32_t index) const
{
    return isValidIndex(index) && m_assetsByIndex[index]->isRecording();
}

bool AssetDatabaseLocal::hasExistingRecording() const
{
    for (std::size_t i = m_assets.count(); i-- > 0;) {
        const AssetItem* item = m_assets[i];
        // The disk is asked last and only for recordings, and the first file found ends the
        // search.
        if (item->isRecording() && zo::vekit::fileExists(item->m_properties.getFilePath())) {
            return true;
        }
    }
    return false;
}

// Changes recordings only. fileName is what the catalog stores, and the next read rebuilds the
// path from it, so it has to name the same file as filePath.
void AssetDatabaseLocal::setRecordingInfo(
    int32_t index, const String& title, const String& filePath, const String& fileName)
{
    if (!isRecording(index)) {
        return;
    }
    AssetItem* item = m_assetsByIndex[index];
    // The lookup also goes by title, so the track is taken out under the old title and put back
    // under the new one.
    m_lookup.remove(item->m_properties, index);
    item->m_properties.m_title = title;
    m_lookup.add(item->m_properties, index);
    item->m_properties.setFilePath(filePath);
    item->m_filename = fileName;
}

bool AssetDatabaseLocal::findRecordingBySessionUID(const zo::vekit::Guid& sessionUID, int32_t& index) const
{
    if (sessionUID.isEmpty()) {
        return false;
    }
    // Both sides are compared in lower case, so the spelling of the hexadecimal digits does not
    // matter.
    const String wanted = sessionUID.toString().toLower();
    const AssetItem* candidate = nullptr;
    for (std::size_t i = 1; i < m_assets.count(); ++i) {
        const AssetItem* item = m_assets[i];
        // isRecording is tested first, because the session id behind it is dereferenced.
        if (!item->isRecording() || item->m_properties.lacksExtendedProperties()
            || item->m_historySessionUID->toString().toLower() != wanted) {
            continue;
        }
        // Of several recordings of one session the one modified last wins; on equal times the
        // earlier one in the list stays.
        if (candidate == nullptr
            || item->m_properties.getModificationTime() > candidate->m_properties.getModificationTime()) {
            candidate = item;
        }
    }
    if (candidate == nullptr) {
        return false;
    }
    index = candidate->m_properties.m_resID.resid;
    return true;
}

// Moves the grid cues along when the grid's reference point goes from one position to another.
// Whole bars make no difference to a grid, so the shift is reduced to less than a bar and then to
// the shorter direction. Without an automatic tempo the cues stay as they are.
void AssetDatabaseLocal::shiftGridCuePoints(int32_t index, int64_t from, int64_t to)
{
    TrackAnalysisInfo info;
    if (from == to || !isValidIndex(index) || !getAnalysisInfo(index, info)) {
        return;
    }
    AssetProperties& p = m_assetsByIndex[index]->m_properties;
    const double bpm = info.getBPM();
    int64_t bar = 0; // 100-ns units
    int64_t shift = 0;
    if (bpm != 0.0) {
        // One bar of four beats; a tempo too small for the range counts as none.
        const double length = 240.0 / bpm * 10000000.0;
        bar = (std::isfinite(length) && std::fabs(length) < 9.0e18) ? static_cast<int64_t>(length) : 0;
        if (bar != 0) {
            // The difference of two 64-bit positions may not fit into 64 bits, hence the wider
            // type; the remainder is smaller than a bar and fits again.
            shift = static_cast<int64_t>((static_cast<__int128>(to) - from) % bar);
        }
    }
    // At 120 bpm a bar is 20000000 units. A move of 25000000 leaves 5000000; one of 15000000 is
    // more than half a bar and becomes -5000000. With no usable tempo both numbers are 0 and
    // neither branch applies.
    if (shift > bar / 2) {
        shift -= bar;
    } else if (shift < -(bar / 2)) {
        shift += bar;
    }
    const int64_t end = static_cast<int64_t>(p.getDurationSeconds()) * 10000000;
    std::vector<CuePoint> moved;
    // Runs from the back, since removing a cue moves up the ones behind it, which have been
    // visited already.
    for (std::size_t i = p.getCuePointCount(); i-- > 0;) {
        const CuePoint old = p.getCuePoint(i);
        if (old.m_type != kCuePointGrid) {
            continue;
        }
        CuePoint copy; // draws a number from the cue-point id counter
        copy.m_name = old.m_name;
        copy.m_id = old.m_id;
        copy.m_hotCueIndex = old.m_hotCueIndex;
        copy.m_type = old.m_type;
        copy.m_loopLengthTicks = old.m_loopLengthTicks;
        copy.m_loopLength = old.m_loopLength;
        copy.m_position = old.m_position + shift;
        // A cue pushed over either end of the track comes back by one bar: at 120 bpm, 2000000
        // shifted by -5000000 is -3000000 and ends at 17000000.
        if (copy.m_position < 0) {
            copy.m_position += bar;
        } else if (copy.m_position > end) {
            copy.m_position -= bar;
        }
        p.removeCuePoint(i, true);
        moved.push_back(copy);
    }
    // Added after the loop, so that the removals above work on indices no insertion has changed.
    for (const CuePoint& cue : moved) {
        p.addCuePoint(cue, false);
    }
}

bool AssetDatabaseLocal::save()
{
    return saveFiles();
}

// Writes everything and returns after the queued files are finished too. A failure does not end
// the run: each later file is still tried, and the answer is false if any of them failed.
bool AssetDatabaseLocal::saveFiles()
{
    if (!m_directoryMap) {
        return false;
    }
    // Saving now would replace the catalog with a part of itself, so the read is finished first.
    // loadAssetList clears the stored outcome as it answers; it is stored again for the caller's
    // own load.
    if (isLoadingAssetList()) {
        m_readEnteredBySave = loadAssetList();
    }
    bool written = saveCatalog(true);
    for (const auto& playlist : m_playlists) {
        if (playlist->m_kind != 0 && !isRootFolder(*playlist)) {
            // The write stands left of &&, so an earlier failure does not keep this playlist from
            // being written.
            written = writePlaylistFile(playlist) && written;
        }
    }
    if (m_fileWriter != nullptr) {
        // Everything queued, the session's other files included, is on disk
        // when a save returns (a quit follows it).
        m_fileWriter->flush();
        // Asked after the flush, when the results of the queued writes are known; 0 means that
        // none failed.
        written = takePlaylistWriteOutcomes() == 0 && written;
    }
    return m_deletionTracker.write(m_deletedPlaylistsPath.c_str()) && written;
}

// Like saveFiles, but for the catalog alone; a read in progress is finished first here as well.
bool AssetDatabaseLocal::saveCatalogFile()
{
    if (!m_directoryMap) {
        return false;
    }
    if (isLoadingAssetList()) {
        m_readEnteredBySave = loadAssetList();
    }
    return saveCatalog(true);
}

// Writes the catalog before returning. With always false, a text whose fingerprint equals the last
// saved one is not written again and counts as saved.
bool AssetDatabaseLocal::saveCatalog(bool always)
{
    if (m_readAbandoned) {
        return true; // the catalog on disk holds more than this database
    }
    // A periodic save under way would otherwise land after this one.
    m_catalogText.reset();
    finishCatalogWrite();
    // A large library's text takes a tenth of a second and more to build (a
    // quit's save): it is built and written on a thread of its own while
    // this one waits, so the records, which only this thread changes, stay
    // as they are meanwhile.
    const bool unchangedSkips = !always && m_catalogSaved;
    // Taken after finishCatalogWrite, which may just have stored the result of a newer write.
    const std::size_t last = m_savedCatalogFingerprint;
    const zo::vekit::String path = m_directoryMap->getCatalogPath();
    std::future<CatalogWrite> built = std::async(std::launch::async, [this, unchangedSkips, last, path] {
        // Leaves out the placeholder at position 0, which is no track.
        std::vector<AssetItem*> items(m_assets.begin() + 1, m_assets.end());
        const std::string text = assetListText(items);
        CatalogWrite done;
        done.fingerprint = std::hash<std::string> {}(text);
        if (unchangedSkips && done.fingerprint == last) {
            done.written = true; // on disk as it is
            return done;
        }
        errno = 0;
        // Inside this job the number is just a mark: 1 for a write that was tried, 0 for one
        // skipped as unchanged. The running number is drawn below.
        done.number = 1; // written (or tried)
        done.written = writeAssetListText(path, text);
        done.error = errno != 0 ? errno : EIO;
        return done;
    });
    const CatalogWrite done = built.get();
    const uint64_t number = ++m_catalogWritesStarted;
    if (done.number == 0) {
        // A skipped write counts as done, because the file already holds this content.
        m_catalogWrittenUpTo = number;
        return true;
    }
    m_catalogSaved = done.written;
    m_savedCatalogFingerprint = done.fingerprint;
    if (m_catalogSaved) {
        m_catalogWrittenUpTo = number;
    } else {
        // errno belongs to each thread, so the worker's cause is carried over in the result and
        // set again here for the caller.
        errno = done.error;
    }
    return m_catalogSaved;
}

// Carries a background save to its end: slices are built until the write starts, then each round
// waits for it and lets stepCatalogSave collect the result.
void AssetDatabaseLocal::finishCatalogWrite()
{
    while (stepCatalogSave()) {
        if (m_catalogWrite.valid()) {
            m_catalogWrite.wait();
        }
    }
}

// Moves a background save on by one step: build a slice of the text, start the write, or collect
// its result. True means that the save is still under way. False means that none is, either
// because a write has just been collected or because there was nothing to do.
bool AssetDatabaseLocal::stepCatalogSave()
{
    if (m_catalogText) {
        // Tracks were added or removed since the text was begun, so the position may skip or
        // repeat one. The text is started over from the first real track.
        if (m_catalogTextChanges != m_assetListChanges) {
            m_catalogText = std::make_unique<AssetListTextSteps>();
            m_catalogNext = 1;
            m_catalogTextChanges = m_assetListChanges;
        }
        // About a tenth of a frame at a time.
        static const StepBudget::Clock steadyClock = [] { return std::chrono::steady_clock::now(); };
        StepBudget budget(steadyClock, std::chrono::milliseconds(2));
        while (m_catalogNext < m_assets.count()) {
            m_catalogText->append(*m_assets[m_catalogNext++]);
            // The budget is looked at after a track has been appended, so every call gets at least
            // one track further.
            if (budget.spend()) {
                return true;
            }
        }
        startCatalogWrite(m_catalogText->finish());
        m_catalogText.reset();
        return true;
    }
    if (!m_catalogWrite.valid()) {
        return false;
    }
    if (m_catalogWrite.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return true;
    }
    // get() empties the future, which leaves room for the next write.
    const CatalogWrite done = m_catalogWrite.get();
    m_catalogSaved = done.written;
    m_savedCatalogFingerprint = done.fingerprint;
    if (!done.written) {
        // Kept until the next saveCatalogInBackground, as nobody may be waiting for the answer at
        // this moment.
        m_catalogWriteError = done.error;
    } else {
        m_catalogWrittenUpTo = done.number;
    }
    return false;
}

// Hands the finished text to a worker. The job has copies of all it needs and does not touch this
// object, so tracks may change meanwhile; stepCatalogSave stores the outcome. An earlier write
// must have been collected, because replacing the future of a running std::async blocks until that
// one ends.
void AssetDatabaseLocal::startCatalogWrite(std::string text)
{
    const bool saved = m_catalogSaved;
    const std::size_t last = m_savedCatalogFingerprint;
    const zo::vekit::String path = m_directoryMap->getCatalogPath();
    const uint64_t number = ++m_catalogWritesStarted;
    m_catalogWrite = std::async(std::launch::async, [text = std::move(text), saved, last, path, number] {
        CatalogWrite done;
        done.number = number;
        done.fingerprint = std::hash<std::string> {}(text);
        // The same text as at the last successful save is reported as written without touching the
        // file.
        if (saved && done.fingerprint == last) {
            done.written = true;
            return done;
        }
        errno = 0;
        done.written = writeAssetListText(path, text);
        done.error = errno != 0 ? errno : EIO;
        return done;
    });
}

// Starts a new save and answers for the previous one. If the write begun in one period fails on a
// full disk, the next period's call returns false with that errno and begins a new text at the
// same time.
bool AssetDatabaseLocal::saveCatalogInBackground()
{
    if (m_readAbandoned) {
        return true; // the catalog on disk holds more than this database
    }
    if (stepCatalogSave()) {
        return true; // the last period's save is still under way
    }
    // Taken and cleared together, so that one failure is reported once.
    const int error = m_catalogWriteError;
    m_catalogWriteError = 0;
    m_catalogText = std::make_unique<AssetListTextSteps>();
    m_catalogNext = 1;
    m_catalogTextChanges = m_assetListChanges;
    // Builds the first slice at once; later calls of stepCatalogSave do the rest.
    stepCatalogSave();
    // A failed write is told at the next period, with its errno; this
    // period's save tries again.
    if (error != 0) {
        // Set last, as the step above may change errno.
        errno = error;
        return false;
    }
    return true;
}

// The periodic save: starts the catalog in the background and retries only the playlists whose
// last write failed. The answer can therefore concern a catalog write of the period before.
bool AssetDatabaseLocal::saveChangedFiles()
{
    if (!m_directoryMap) {
        return false;
    }
    if (isLoadingAssetList()) {
        m_readEnteredBySave = loadAssetList();
    }
    bool written = saveCatalogInBackground();
    // Read at once, because the calls below may overwrite errno.
    const int catalogError = written ? 0 : errno;
    // Queued at every edit; a failed one is told now and tried again below.
    const int playlistError = takePlaylistWriteOutcomes();
    // Playlists are written at every edit; only the ones whose write failed
    // are tried again (a deleted one is no longer written).
    const std::vector<std::shared_ptr<PlaylistData>> unsaved = m_unsavedPlaylists;
    // Goes over a copy, since m_unsavedPlaylists itself is changed inside the loop.
    for (const auto& playlist : unsaved) {
        if (std::find(m_playlists.begin(), m_playlists.end(), playlist) == m_playlists.end()) {
            std::erase(m_unsavedPlaylists, playlist);
            continue;
        }
        written = writePlaylistFile(playlist) && written;
    }
    if (playlistError != 0) {
        written = false;
        // When both failed, the catalog's cause is the one reported.
        errno = catalogError != 0 ? catalogError : playlistError;
    }
    return written;
}

} // namespace zo::kesk
