// The recommendation list of a track and the track list of a recording.
#include <cmath>
#include <memory>

#include "core/library/history/MixRecordItem.h"
#include "core/library/history/TrackSimilarity.h"
#include "core/library/history/TracklistFile.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library_manager/AssetMgr.h"
#include "core/library_manager/SoundCloudAssetManager.h"
#include "core/net/NetworkStatus.h"
#include "core/online/SoundCloudRequestKinds.h"
#include "core/online/SoundCloudWeb.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/UnreadableFile.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

// Playlists that say nothing about which tracks go together.
bool isNeighbourSource(const PlaylistData& node)
{
    // Both conditions must hold: a folder with another id goes on to the name test below like a
    // normal playlist.
    if (node.isFolder() && node.m_id == kRootPlaylistID) {
        return false;
    }
    // Names are compared whole, so a playlist whose name merely contains one of these still counts
    // as a source.
    static const char* const kSkipped[] = { "My Top Rated", "Recently Added", "Recently Played", "Top 25 Most Played" };
    for (const char* name : kSkipped) {
        if (node.m_name == String(name)) {
            return false;
        }
    }
    return true;
}

// Looks up the first place of the seed in the playlist and collects the ids one step away as near,
// two steps away as far. For the items A B S C D with seed S, k is 2: B and C become near, A and D
// far. With S in front only the following items are added.
void addNeighbours(
    const PlaylistData& node, uint64_t seedID, std::vector<uint64_t>& nearIDs, std::vector<uint64_t>& farIDs)
{
    const auto& items = node.m_items;
    const std::size_t count = items.size();
    std::size_t k = 0;
    while (k < count && items[k]->getPersistentID() != seedID) {
        ++k;
    }
    // The seed is not in this playlist, or the playlist is empty, so it contributes nothing.
    if (k == count) {
        return;
    }
    if (k > 0) {
        nearIDs.push_back(items[k - 1]->getPersistentID());
    }
    if (k + 1 < count) {
        nearIDs.push_back(items[k + 1]->getPersistentID());
    }
    // k is unsigned, so it must be tested before subtracting: k - 2 with k at 1 would wrap to a
    // huge index.
    if (k > 1) {
        farIDs.push_back(items[k - 2]->getPersistentID());
    }
    if (k + 2 < count) {
        farIDs.push_back(items[k + 2]->getPersistentID());
    }
}

} // namespace

// Returns 0 when the seed's properties can't be found, and otherwise the id of a newly appended
// list, even if that list stays without rows. The work runs in a fixed order: read the seed,
// gather candidates, collect playlist neighbours, rank into the list, then retag the rows as
// recommendations.
int32_t AssetMgr::createSimilarList(const AssetResID& seedID, std::vector<RankedAsset>* scored)
{
    AssetProperties seed(false);
    bool found = false;
    // A recommended local row carries the same database index as the plain local one, so both are
    // looked up by resid alone.
    if (seedID.restype == kResTypeLocal || seedID.restype == kResTypeRecommendedLocal) {
        found = getLocalProperties(seedID.resid, seed);
    } else if (seedID.restype == kResTypeSoundCloudTrack && m_soundCloudStore) {
        found = m_soundCloudStore->getAssetPropertiesByIndex(seedID.resid, seed);
    }
    if (!found) {
        return 0;
    }

    AssetList source;
    m_database->buildList(0, source, 0, String(), false, nullptr);
    if (NetworkStatus::isReachable() && m_soundCloudLists != nullptr) {
        m_soundCloudLists->appendLikedTracks(source);
    }

    std::vector<std::unique_ptr<RankedAsset>> owned;
    // A tempo of 0 means there is nothing to compare with: no candidates are gathered, but the
    // list is still made.
    if (seed.getBPM() != 0.0f) {
        gatherCandidates(seed, source, owned);
    }
    // The ranking reorders the candidates it is lent; they stay owned here.
    std::vector<RankedAsset*> candidates;
    candidates.reserve(owned.size());
    for (const std::unique_ptr<RankedAsset>& candidate : owned) {
        candidates.push_back(candidate.get());
    }
    std::vector<uint64_t> nearIDs;
    std::vector<uint64_t> farIDs;
    collectNeighbours(seed, nearIDs, farIDs);

    AssetList& list = appendNewList(static_cast<uint32_t>(seedID.resid));
    if (m_folders) {
        // The ranking knows the seed by the id its own row has in the
        // source: a recommended local track (type 9) is the local track.
        const AssetResID sourceID(
            seedID.resid, seedID.restype == kResTypeRecommendedLocal ? kResTypeLocal : seedID.restype);
        TrackSimilarity::buildRecommendations(RankedAsset(seed, sourceID), candidates, list, m_history,
            static_cast<int32_t>(now()), nearIDs, farIDs, *m_folders);
    }
    // Copied by value after the ranking, in the order it left, because the candidates themselves
    // are freed when this method returns.
    if (scored != nullptr) {
        for (const RankedAsset* candidate : candidates) {
            scored->push_back(*candidate);
        }
    }

    zo::vekit::SimplePtrArray<String*> soundCloudIDs;
    // The rows keep their source types until the ranking is done, as it matches them against the
    // seed's source id. Only then do they become recommended rows.
    for (int i = 0; i < static_cast<int>(list.count()); ++i) {
        AssetListEntry* row = nullptr;
        list.getEntry(i, row);
        if (row->m_resID.restype == kResTypeLocal) {
            row->m_resID.restype = kResTypeRecommendedLocal;
        } else if (row->m_resID.restype == kResTypeSoundCloudTrack) {
            AssetProperties track(false);
            // The lookup uses the row's id with its original type, so it has to come before the
            // type is changed below.
            if (m_soundCloudStore && m_soundCloudStore->getAssetProperties(row->m_resID, track)) {
                zo::vekit::addOwned(soundCloudIDs, std::make_unique<String>(track.m_guid));
            }
            row->m_resID.restype = kResTypeRecommendedSoundCloud;
        }
    }
    // The list's id travels with the request, tying it to the list just built. Without collected
    // ids nothing is sent.
    if (isSoundCloudEnabled() && !soundCloudIDs.empty() && m_soundCloud != nullptr) {
        m_soundCloud->queueRequestWithIds(kRequestTracksByIds, soundCloudIDs, true, static_cast<int>(list.m_id));
    }
    return static_cast<int32_t>(list.m_id);
}

// Appends a candidate for each source row with known properties and a usable tempo. The seed's own
// row is not left out here; its tempo difference is 0, so it passes the filter too.
void AssetMgr::gatherCandidates(
    const AssetProperties& seed, const AssetList& source, std::vector<std::unique_ptr<RankedAsset>>& out)
{
    // From a thousand rows on, only tracks near the seed's tempo are ranked:
    // each ranked track may cost an archive read.
    const bool narrow = source.count() >= kTempoFilterRows;
    const float seedTempo = seed.getBPM();
    for (int i = 0; i < static_cast<int>(source.count()); ++i) {
        AssetListEntry* row = nullptr;
        source.getEntry(i, row);
        AssetProperties properties(false);
        bool found = getAssetProperties(row->m_resID, properties);
        // A streamed row that its id doesn't resolve gets a second lookup by its key, but only in
        // a source below the row limit.
        if (!found && row->m_resID.restype == kResTypeSoundCloudTrack && !narrow && m_soundCloudStore) {
            found = m_soundCloudStore->findAssetByGuid(row->m_key, properties);
        }
        if (!found) {
            continue;
        }
        const float tempo = properties.getBPM();
        // The window is open at its edge: a track exactly kTempoWindowBpm away is skipped. Below
        // the row limit only tracks without a tempo are.
        if (tempo == 0.0f || (narrow && std::fabs(tempo - seedTempo) >= kTempoWindowBpm)) {
            continue;
        }
        out.push_back(std::make_unique<RankedAsset>(properties, row->m_resID));
    }
}

void AssetMgr::collectNeighbours(
    const AssetProperties& seed, std::vector<uint64_t>& nearIDs, std::vector<uint64_t>& farIDs)
{
    // Playlist items are matched by a 64-bit id. A seed without a persistent id gets one from its
    // guid text instead.
    const uint64_t seedID = seed.m_persistentID != 0 ? seed.m_persistentID : idFromText(seed.m_guid.c_str());
    // Searching for 0 would take an item without an id for the seed and collect its neighbours.
    if (seedID == 0) {
        return;
    }
    // Ids are not made unique across playlists: a track beside the seed in two of them is listed
    // twice.
    for (const auto* nodes : { &m_database->getPlaylists(), &m_database->getHistoryPlaylists() }) {
        for (const auto& node : *nodes) {
            if (isNeighbourSource(*node)) {
                addNeighbours(*node, seedID, nearIDs, farIDs);
            }
        }
    }
}

int32_t AssetMgr::createRecordingTracklistList(const AssetResID& recording)
{
    AssetProperties properties(false);
    if (!getAssetProperties(recording, properties)) {
        return 0;
    }
    // The track list lies beside the recording under the same name, so "Mix.wav" leads to
    // "Mix.xml".
    const String path = zo::vekit::replaceFileExtension(properties.getFilePath(), String("xml"));
    if (!zo::vekit::fileExists(path)) {
        return 0;
    }
    // Appended only after both early returns, so a recording without properties or without a track
    // list leaves no empty list behind.
    AssetList& list = appendNewList(15);
    zo::vekit::SimplePtrArray<MixRecordItem*> entries;
    if (!readTracklistFile(path, entries)) {
        // Kept aside, so that a track list written again for the recording
        // does not take the damaged one's place unseen.
        zo::vekit::keepUnreadableFile(path.toStdString(), "AssetMgr", "not a track list");
    }
    // Also runs after a failed read, over the entries that were filled in by then, so the caller
    // still gets a list id.
    for (const MixRecordItem* entry : entries) {
        int32_t index = 0;
        // A guid of 0 skips the lookup. If it is set and found, index receives the track's place
        // in the database; otherwise the placeholder's index is used, and either way the row is a
        // local one.
        if (entry->m_guid == 0 || !m_database->getIndexByPersistentID(entry->m_guid, index)) {
            // A track no longer in the library still shows its texts.
            auto placeholder = std::make_unique<AssetItem>(false);
            placeholder->m_properties.m_title = entry->m_name;
            placeholder->m_properties.m_artist = entry->m_artist;
            index = m_database->addAsset(placeholder.release()); // the database owns its assets
        }
        list.addEntry(AssetListRowData(index, kResTypeLocal));
    }
    return static_cast<int32_t>(list.m_id);
}

} // namespace zo::kesk
