// The manager's life cycle and the track operations it routes to the store
// that holds each track.
#include "core/library_manager/AssetMgr.h"

#include <limits>

#include "core/library/records/LibraryUuid.h"
#include "core/library_manager/LibraryScanMerge.h"
#include "core/library_manager/SoundCloudAssetManager.h"
#include "core/online/SoundCloudWeb.h"
#include "vekit/base/FileUtils.h"

namespace zo::kesk {

using zo::vekit::String;

// The editor gets a lookup by id, so it can find a list anew on each call and needs no list
// pointer of its own. The lambda holds this, which stays valid because the manager can be neither
// copied nor moved. m_database is declared before m_editor, so it already exists when handed over.
AssetMgr::AssetMgr(SoundCloudWeb* soundCloud)
    : m_database(std::make_shared<AssetDatabaseLocal>())
    , m_editor([this](int32_t listID) { return listByID(listID); }, m_database)
    , m_cache(std::make_unique<AssetCache>())
    , m_dirReader(std::make_shared<AssetDirReader>())
    , m_soundCloud(soundCloud)
{
}

AssetMgr::~AssetMgr()
{
    // Lists and the store go before the database whose tracks they name.
    m_lists.clear();
    m_soundCloudStore.reset();
}

std::unique_ptr<AssetManager> AssetMgr::createSoundCloudStore()
{
    return std::make_unique<SoundCloudAssetManager>(m_folders, m_soundCloud);
}

void AssetMgr::initialize(std::shared_ptr<DirectoryMap> folders)
{
    m_folders = std::move(folders);
    m_database->initialize(m_folders);
    m_loadPending = true;
    finishLoading();
}

void AssetMgr::beginLoading(std::shared_ptr<DirectoryMap> folders)
{
    m_folders = std::move(folders);
    m_database->initialize(m_folders);
    m_database->beginLoadingAssetList();
    // The history folder too is read on a thread of its own meanwhile.
    m_dirReader->initialize(m_folders, m_database);
    m_historyRead = m_dirReader->readHistoryListInBackground();
    // And the play history for the recommendations, taken by the frames.
    if (m_folders) {
        m_history.beginLoading(*m_folders);
    }
    m_loadPending = true;
}

// Runs once per load: the flag is cleared at the start, so a save, a frame's step and a direct
// call can all ask for it without loading twice.
void AssetMgr::finishLoading()
{
    if (!m_loadPending) {
        return; // a save finished it already
    }
    m_loadPending = false;
    m_dirReader->initialize(m_folders, m_database);
    m_lists.clear();
    m_nextListID = 1;
    m_database->loadAssetList();
    m_dirReader->scanFolders(); // the documents folder only with toggle 1
    // The raw pointer names the same object the unique_ptr owns, so it is cleared before that
    // object is destroyed and set again from the new store.
    m_soundCloudLists = nullptr;
    m_soundCloudStore.reset();
    m_soundCloudStore = createSoundCloudStore();
    m_soundCloudLists = dynamic_cast<SoundCloudAssetManager*>(m_soundCloudStore.get());
    m_cache->initialize(m_folders, m_database, m_dirReader);
    // The member starts as 1. It is cleared because the history is taken just below; otherwise
    // stepHistoryRead would start another read on a later frame.
    m_historyReloadPending = 0;
    m_fixedAlbumsID = m_fixedArtistsID = m_fixedTracksID = m_fixedPlaylistsID = 0;
    // get waits for the read to end and leaves the future invalid, so the result is taken once.
    // After a plain initialize on a fresh manager there is no future, and the reader builds the
    // tree.
    if (m_historyRead.valid()) {
        m_database->getHistoryPlaylists() = m_historyRead.get();
    } else {
        m_dirReader->buildHistoryTree();
    }
}

bool AssetMgr::stepLoading()
{
    if (!m_loadPending) {
        return true;
    }
    StepBudget budget = frameStepBudget();
    // A spent budget ends the turn even when the last track has just gone in, so the work of
    // finishLoading falls to a later turn.
    if (!m_database->stepLoadingAssetList(budget) || budget.isSpent()) {
        return false;
    }
    // A wait of zero seconds only asks for the state. Without this test the get in finishLoading
    // would block the main thread until the read ended.
    if (m_historyRead.valid() && m_historyRead.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return false;
    }
    finishLoading();
    return true;
}

// With the flag cleared, a later finishLoading or stepLoading does no work, so the stopped read is
// not taken up again.
void AssetMgr::abandonLoading()
{
    if (!m_loadPending) {
        return;
    }
    m_loadPending = false;
    m_database->abandonLoadingAssetList();
}

bool AssetMgr::saveDatabases()
{
    finishLoading(); // a save before the first frame enters the read first
    if (m_scanMerge) {
        // A merge waiting for the disk ends first: the catalog written holds
        // the scan's result (its answer is given at the next ask).
        stepLibraryScanMerge(true);
    }
    // Removed tracks whose copies are written leave before the catalog is saved, so the file no
    // longer lists them.
    finishRemovingUnseenTracks();
    bool saved = m_database->saveFiles();
    // The streamed tracks' analysis and cues, in a file of their own.
    if (m_soundCloudStore && !m_soundCloudStore->save()) {
        saved = false;
    }
    // Comes after the save because a copy given back may only be dropped once the catalog holding
    // its track is on disk.
    dropGivenBackCopies();
    finishRemovingUnseenTracks();
    discardExpiredTracks(std::numeric_limits<std::size_t>::max());
    return saved;
}

bool AssetMgr::saveCatalogBeforeFirstScan()
{
    if (!m_folders) {
        return true; // never given a home: nothing to keep
    }
    finishLoading(); // a save before the first frame enters the read first
    return m_database->saveCatalogFile();
}

bool AssetMgr::saveChangedDatabases()
{
    finishLoading(); // a save before the first frame enters the read first
    return m_database->saveChangedFiles();
}

bool AssetMgr::stepChangedDatabasesSave()
{
    stepHistoryRead();
    m_history.takeLoaded();
    const bool saving = m_database->stepCatalogSave();
    dropGivenBackCopies();
    discardExpiredTracks(kExpiredTracksPerStep);
    StepBudget budget = frameStepBudget();
    const bool keeping = enterKeptAside(false, budget);
    // Both steps have run by now; joining the calls themselves with || would skip the removals
    // while a save is under way.
    return saving || keeping;
}

// Keeps one read going at a time: while an earlier one runs the request flag stays set, so a later
// frame starts the new read. During loading the future belongs to finishLoading and is left alone.
void AssetMgr::stepHistoryRead()
{
    if (m_loadPending || !m_historyReloadPending) {
        return;
    }
    if (m_historyRead.valid() && m_historyRead.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return; // the next read starts once this one has ended
    }
    m_historyReloadPending = 0;
    // A read ended and not yet taken is older: it is dropped.
    m_historyRead = m_dirReader->readHistoryListInBackground();
}

void AssetMgr::finishRemovingUnseenTracks()
{
    StepBudget unlimited;
    enterKeptAside(true, unlimited);
}

void AssetMgr::purgeUnusedCache()
{
    m_cache->purge();
}

AssetStore AssetMgr::storeOf(int32_t type) const
{
    const AssetStore store = routeResourceType(type);
    // The streaming-service store exists only after initialize.
    return store == AssetStore::SoundCloud && !m_soundCloudStore ? AssetStore::None : store;
}

bool AssetMgr::getLocalProperties(int32_t index, AssetProperties& out) const
{
    return m_database->getAssetProperties(index, out);
}

bool AssetMgr::getAssetProperties(const AssetResID& resID, AssetProperties& out)
{
    switch (storeOf(resID.restype)) {
    case AssetStore::Local:
        if (!getLocalProperties(resID.resid, out)) {
            return false;
        }
        // The lookup goes by index alone, so the id asked for is put back: a track asked for as
        // type 9 or 10 is returned under that type, not as type 1.
        out.m_resID = resID;
        return true;
    case AssetStore::SoundCloud:
        return m_soundCloudStore->getAssetProperties(resID, out);
    case AssetStore::None:
        break;
    }
    return false;
}

// Compares types exactly instead of going through storeOf, so a record under another type, such as
// 9 or 10, is ignored. Only the local branch marks the collection as changed for the next export.
void AssetMgr::updateAssetProperties(AssetProperties& record)
{
    if (record.m_resID.restype == kResTypeSoundCloudTrack && m_soundCloudStore) {
        m_soundCloudStore->updateAssetProperties(record);
    } else if (record.m_resID.restype == kResTypeLocal) {
        m_database->updateAssetProperties(record, false);
        m_editor.setChanged(1);
    }
}

bool AssetMgr::getAnalysisInfo(const AssetResID& resID, TrackAnalysisInfo& out)
{
    // Set before the lookup, so out carries this id even when the answer is false.
    out.setResID(resID);
    if (resID.restype == kResTypeSoundCloudTrack && m_soundCloudStore) {
        return m_soundCloudStore->getAnalysisInfo(resID, out);
    }
    if (resID.restype == kResTypeLocal) {
        return m_database->getAnalysisInfo(resID.resid, out);
    }
    return false;
}

void AssetMgr::setAnalysisInfo(TrackAnalysisInfo& info, int32_t flag)
{
    if (info.getResID().restype == kResTypeSoundCloudTrack && m_soundCloudStore) {
        m_soundCloudStore->setAnalysisInfo(info);
    } else if (info.getResID().restype == kResTypeLocal) {
        m_database->setAnalysisInfo(info, flag != 0);
    }
    // Every analysis result is news for the next collection export.
    m_editor.setChanged(1);
}

bool AssetMgr::needsCaching(const AssetResID& resID)
{
    if (resID.isNull()) {
        return false;
    }
    switch (resID.restype) {
    case kResTypeLocal:
    case kResTypeRecording:
        return m_cache->needsCaching(resID.resid);
    case kResTypeSoundCloudTrack:
        return m_soundCloudStore && m_soundCloudStore->needsCaching(resID);
    default:
        return false;
    }
}

// Cache entries go by name: a streamed track's is its guid, a local track's the text of its
// persistent id, the same text getAssetCachePath builds. Other types are looked up but touch
// nothing.
void AssetMgr::touchCachedAsset(const AssetResID& resID)
{
    AssetProperties properties(false);
    if (!getAssetProperties(resID, properties)) {
        return;
    }
    if (resID.restype == kResTypeSoundCloudTrack) {
        m_cache->touch(properties.m_guid);
    } else if (resID.restype == kResTypeLocal) {
        m_cache->touch(String(idToText(properties.m_persistentID)));
    }
}

String AssetMgr::getAssetCachePath(uint64_t id) const
{
    return m_cache->getWavPath(String(idToText(id)));
}

void AssetMgr::removeCacheEntry(const String& name)
{
    m_cache->removeEntry(name);
}

void AssetMgr::shiftGridCuePoints(const AssetResID& resID, int64_t oldPosition, int64_t newPosition)
{
    if (resID.restype == kResTypeLocal) {
        m_database->shiftGridCuePoints(resID.resid, oldPosition, newPosition);
    }
}

bool AssetMgr::findAsset(uint64_t id, AssetProperties& out, int32_t type)
{
    if (type == kResTypeLocal) {
        return m_database->findAssetByPersistentID(id, out);
    }
    if ((type == kResTypeSoundCloudTrack || type == kResTypeRecommendedSoundCloud) && m_soundCloudStore) {
        // The streaming store is searched by text, so the number is turned into text first;
        // findAssetByText does the reverse for local tracks.
        return m_soundCloudStore->findAssetByGuid(String(idToText(id)), out);
    }
    return false;
}

bool AssetMgr::findAssetByText(const String& idText, AssetProperties& out, int32_t type)
{
    if (type == kResTypeLocal) {
        return m_database->findAssetByPersistentID(idFromText(idText.c_str()), out);
    }
    if ((type == kResTypeSoundCloudTrack || type == kResTypeRecommendedSoundCloud) && m_soundCloudStore) {
        return m_soundCloudStore->findAssetByGuid(idText, out);
    }
    return false;
}

bool AssetMgr::getAssetResIDByGuid(const String& idText, AssetResID& out) const
{
    int32_t index = 0;
    if (m_database->getIndexByGuid(idText, index)) {
        out = AssetResID(index, kResTypeLocal);
        return true;
    }
    return m_soundCloud != nullptr && m_soundCloud->findResIDByTrackId(idText, out);
}

bool AssetMgr::findSoundCloudTrack(const AssetResID& resID, StreamObject& out) const
{
    return m_soundCloud != nullptr && m_soundCloud->findTrack(resID, out);
}

bool AssetMgr::getArtworkURL(const AssetResID& resID, String& out, bool large)
{
    return m_soundCloud != nullptr && m_soundCloud->getArtworkURL(resID, out, large);
}

void AssetMgr::forwardSoundCloudResID(const AssetResID& resID)
{
    if (resID.restype == kResTypeSoundCloudTrack && m_soundCloud != nullptr) {
        m_soundCloud->clearRequestNumber(resID);
    }
}

// Before finishLoading has made the store, or with a store of another class, the pointer is null
// and the call does nothing.
bool AssetMgr::notifySoundCloudAsset(const AssetResID& resID)
{
    if (resID.restype == kResTypeSoundCloudTrack && m_soundCloudLists != nullptr) {
        m_soundCloudLists->refreshTrack(resID);
    }
    return false;
}

} // namespace zo::kesk
