/*
 * Joins two sources of track data: the client's records, asked by resource index, and the lite
 * database's stored tracks, mostly matched by guid. Most store methods first ask
 * getClientProperties() for the track and then read or write the database with the guid it gives,
 * so a track the client does not know often ends the call early. The constructor loads the
 * database before it passes the stored indices and the next free one to the client. The list
 * methods queue requests tagged with the id of the browser list, which is how appendResults()
 * finds the list to fill.
 */
#include "core/library_manager/SoundCloudAssetManager.h"

#include <memory>
#include <utility>

#include "core/library/database/AssetList.h"
#include "core/library/files/AssetAnalysisFile.h"
#include "core/library/records/PlaylistItem.h"
#include "core/library/records/TrackKeyText.h"
#include "core/library_manager/BrowserListRows.h"
#include "core/online/SoundCloudRequestKinds.h"
#include "core/online/SoundCloudWeb.h"
#include "core/online/SoundCloudWebWorker.h"
#include "core/online/StreamObject.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

const char* const kFirstPage = "0";

// A guid joined to the profiles folder must stay a plain file name there: a
// service id (decimal digits) or the key text of a history entry.
bool isSafeGuidFileName(const String& guid)
{
    return isDecimalId(guid) || isTrackKeyText(guid);
}

} // namespace

SoundCloudAssetManager::SoundCloudAssetManager(std::shared_ptr<DirectoryMap> folders, SoundCloudWeb* client)
    : m_database(std::make_unique<AssetDatabaseLite>())
    , m_client(client)
    , m_folders(std::move(folders))
{
    // Runs in the body because it uses all three members: the database to load, the folder map for
    // the path and the client for the indices.
    loadDatabase();
}

SoundCloudAssetManager::~SoundCloudAssetManager() = default;

void SoundCloudAssetManager::loadDatabase()
{
    if (!m_folders) {
        zo::logger::Logger::instance().logf("SoundCloudAssetManager: no folder map, no stored tracks\n");
        return;
    }
    // The load has to come first: both the known ids and the next free index are read from the
    // loaded tracks. Handed over earlier, they would not cover the stored tracks, and a new track
    // could get an index already in use.
    m_database->load(m_folders->getSoundCloudCatalogPath(), kResTypeSoundCloudTrack);
    handKnownIdsToClient();
    if (m_client != nullptr) {
        m_client->setNextResourceId(m_database->nextResID());
    }
}

void SoundCloudAssetManager::handKnownIdsToClient()
{
    if (m_client == nullptr) {
        return;
    }
    std::vector<AssetProperties*> stored;
    m_database->collectProperties(stored);
    zo::vekit::SimplePtrArray<AssetProperties*> ids;
    ids.reserve(stored.size());
    for (const AssetProperties* properties : stored) {
        // A track stored from a history entry has no index before the next
        // start; handing it over would give a received track index 0.
        if (properties->m_resID.isNull()) {
            continue;
        }
        // The client gets small records without the extended block, holding just the guid and the
        // index, not the stored records themselves.
        auto* id = zo::vekit::addOwned(ids, std::make_unique<AssetProperties>(false));
        id->m_guid = properties->m_guid;
        id->m_resID = properties->m_resID;
    }
    m_client->setKnownTrackIds(ids);
}

bool SoundCloudAssetManager::getClientProperties(const AssetResID& resID, AssetProperties& out) const
{
    if (m_client == nullptr) {
        return false;
    }
    // A fresh record with the extended block, so the duration and paths stick.
    AssetProperties record(true);
    // The type is replaced by the SoundCloud track type and only the index is kept, so an id of
    // type 22 finds the same record as one of type 11.
    if (!m_client->getTrackProperties(AssetResID(resID.resid, kResTypeSoundCloudTrack), record)) {
        return false;
    }
    // Written only on success; after a false answer out is as the caller left it.
    out = record;
    return true;
}

void SoundCloudAssetManager::setAnalysisInfo(TrackAnalysisInfo& info)
{
    AssetProperties properties(true);
    if (!getClientProperties(info.getResID(), properties)) {
        return;
    }
    // Done before the store, so that the record written back starts from the client's data
    // completed by the database, with the new analysis set last.
    m_database->fillMissingFields(properties);
    properties.setAnalysisInfo(info, false);
    m_database->storeByGuid(properties);
}

bool SoundCloudAssetManager::needsCaching(const AssetResID& resID)
{
    AssetProperties properties(true);
    if (!getClientProperties(resID, properties)) {
        // A track the client does not know has no cache path to look at, so it counts as not
        // cached.
        return true;
    }
    return !zo::vekit::fileExists(properties.getCacheFilePath());
}

bool SoundCloudAssetManager::getAnalysisInfo(const AssetResID& resID, TrackAnalysisInfo& out)
{
    AssetProperties properties(true);
    if (!getClientProperties(resID, properties)) {
        return false;
    }
    AssetProperties stored(true);
    // The stored analysis wins over the analysis file, which is read only for a track the database
    // lacks.
    if (m_database->findByGuid(properties.m_guid, stored)) {
        out = stored.getAnalysisInfo();
        // The stored record may carry another id, so the answer gets the one the caller asked
        // with, its type included.
        out.setResID(resID);
        return true;
    }
    // Analysed before it was ever stored: the analysis file of the profiles folder.
    if (!m_folders || !isSafeGuidFileName(properties.m_guid)) {
        zo::logger::Logger::instance().logf("SoundCloudAssetManager: no analysis file for track \"%s\"\n",
            zo::vekit::loggableText(properties.m_guid.c_str()).c_str());
        return false;
    }
    const String path = zo::vekit::joinPath(m_folders->getProfilesPath(), assetMetadataFileName(properties.m_guid));
    readAssetAnalysisFile(path, out);
    out.setResID(resID);
    // An automatic BPM is the sign that the file gave a usable analysis. Without one nothing is
    // stored, though out may already have been changed and carries resID.
    if (!out.hasAutoBPM()) {
        return false;
    }
    // Stored now, so that the next call finds the track by its guid and does not read the file
    // again.
    properties.setAnalysisInfo(out, false);
    m_database->storeByGuid(properties);
    return true;
}

void SoundCloudAssetManager::updateAssetProperties(AssetProperties& record)
{
    m_database->storeByGuid(record);
    // The store may have added a track, so the whole list of known ids is handed over again.
    handKnownIdsToClient();
}

bool SoundCloudAssetManager::getAssetProperties(const AssetResID& resID, AssetProperties& out)
{
    bool found = getClientProperties(resID, out);
    if (found) {
        m_database->fillMissingFields(out);
    } else if (m_database->getByResID(resID.resid, out)) {
        out.enableExtendedProperties(false);
    }
    // Set in each case, even when neither source knows the track: the caller gets its index back
    // with type 11, also when it asked with type 22.
    out.m_resID = AssetResID(resID.resid, kResTypeSoundCloudTrack);
    return found;
}

bool SoundCloudAssetManager::findAssetByGuid(const String& guid, AssetProperties& out)
{
    return m_database->findByGuid(guid, out);
}

bool SoundCloudAssetManager::getAssetPropertiesByIndex(int32_t index, AssetProperties& out)
{
    return m_database->getByResID(index, out);
}

bool SoundCloudAssetManager::save()
{
    return m_database->save();
}

void SoundCloudAssetManager::startListRequest(int32_t listType, const AssetList& list)
{
    int kind = 0;
    // These are list types, a numbering apart from the resource types: 22 here is the user's
    // playlists, not a recommended track.
    switch (listType) {
    case 22:
        kind = kRequestUserPlaylists;
        break;
    case 24:
        kind = kRequestLikedTracks;
        break;
    case 25:
        kind = kRequestOwnTracks;
        break;
    case 26:
        kind = kRequestExploreCategories;
        break;
    case 28:
        kind = kRequestStream;
        break;
    default:
        return;
    }
    if (m_client != nullptr) {
        m_client->queueRequestWithId(kind, String(), true, static_cast<int>(list.m_id));
    }
}

bool SoundCloudAssetManager::findRowRecord(const AssetListEntry& row, StreamObject& out) const
{
    // True implies that there is a client, so the callers below use m_client without testing it
    // again.
    if (m_client != nullptr && m_client->findTrack(row.m_resID, out)) {
        return true;
    }
    zo::logger::Logger::instance().logf(
        "SoundCloudAssetManager: no SoundCloud record for row %d of type %d\n", row.m_resID.resid, row.m_resID.restype);
    return false;
}

void SoundCloudAssetManager::requestPlaylistTracks(const AssetListEntry& row, const AssetList& child, bool& handled)
{
    // Set before the lookup: the tap counts as handled even when the row has no record and no
    // request is made.
    handled = true;
    StreamObject record;
    if (findRowRecord(row, record)) {
        m_client->queueRequest(kRequestPlaylistTracks, String(kFirstPage), record.m_id, true, int(child.m_id));
    }
}

void SoundCloudAssetManager::requestCategoryTracks(const AssetListEntry& row, const AssetList& child, bool& handled)
{
    handled = true;
    StreamObject record;
    if (findRowRecord(row, record)) {
        // A category is asked for by its title, where a playlist or user is asked for by its id.
        m_client->queueRequest(kRequestCategoryTracks, String(kFirstPage), record.m_title, true, int(child.m_id));
    }
}

void SoundCloudAssetManager::requestUserTracks(const AssetListEntry& row, const AssetList& child, bool& handled)
{
    handled = true;
    StreamObject record;
    if (findRowRecord(row, record)) {
        m_client->queueRequestWithId(kRequestUser, record.m_id, true, int(child.m_id));
    }
}

void SoundCloudAssetManager::addHistoryTrack(const std::shared_ptr<PlaylistItem>& entry, const AssetList& list)
{
    if (!entry) {
        return;
    }
    // Must come before getAsset(), which is read to see whether the entry was matched to a stored
    // track.
    m_database->resolvePlaylistItem(entry);
    if (const AssetItem* track = entry->getAsset()) {
        if (m_client != nullptr) {
            m_client->queueRequest(
                kRequestTrackById, String(kFirstPage), track->m_properties.m_guid, true, int(list.m_id));
        }
        // Left without storing even when there is no client, since the track is in the database
        // already.
        return;
    }
    AssetProperties record(true);
    record.m_title = entry->m_title;
    record.m_artist = entry->m_artist;
    // The entry has no service id, so the text of its persistent id serves as the guid under which
    // it is stored.
    record.m_guid = persistentIdText(entry->getPersistentID());
    m_database->storeByGuid(record);
}

void SoundCloudAssetManager::addLocalResultsHeader(AssetList& list)
{
    if (isSoundCloudEnabled()) {
        addHeaderRow(list, kSectionTitleRow, "Local Results");
    }
}

void SoundCloudAssetManager::dropEmptyLocalResults(AssetList& list)
{
    // One row means that the title stands alone. This has to run before startSearch() adds its own
    // title and loading row: after that the count would be 3 and the empty title would stay.
    if (!isSoundCloudEnabled() || list.count() != 1) {
        return;
    }
    removeFirstRowOf(list, AssetResID(kSectionTitleRow, kResTypeHeaderRow));
}

void SoundCloudAssetManager::startSearch(AssetList& list, const String& text)
{
    if (!isSoundCloudEnabled()) {
        return;
    }
    addHeaderRow(list, kSectionTitleRow, "SoundCloud Results");
    // A placeholder that appendResults() removes when a page arrives, and adds again at the end
    // while more pages are pending.
    addHeaderRow(list, kLoadingRow, "");
    if (m_client != nullptr) {
        m_client->queueRequest(kRequestSearch, text, String(), true, static_cast<int>(list.m_id));
    }
}

void SoundCloudAssetManager::appendLikedTracks(AssetList& list)
{
    if (isSoundCloudEnabled() && m_client != nullptr) {
        m_client->fillLikedList(list);
    }
}

bool SoundCloudAssetManager::refreshTrack(const AssetResID& resID)
{
    AssetProperties current(true);
    if (!getClientProperties(resID, current)) {
        return false;
    }
    AssetProperties stored(true);
    // With 180000 ms stored and 182500 ms from the client the analysis is dropped; with equal
    // durations, or no stored track at this index, nothing changes.
    if (!m_database->getByResID(resID.resid, stored) || stored.getDurationMs() == current.getDurationMs()) {
        return false;
    }
    // An empty analysis replaces the old one, whose positions belong to audio of another length.
    current.setAnalysisInfo(TrackAnalysisInfo(), false);
    m_database->storeByResID(resID.resid, current);
    return true;
}

} // namespace zo::kesk
