#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/library/database/AssetDatabaseLite.h"
#include "core/library/database/AssetManager.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"

namespace zo::kesk {

class AssetList;
struct AssetListEntry;
class PlaylistItem;
class SoundCloudWeb;
class StreamObject;

// The store of SoundCloud tracks (resource types 11 and 22). The client
// knows the tracks received in this run; the lite database keeps, across
// runs and in "catalogSC.xml", every track the application has met with its
// analysis and cue points. Both share one resource index per track, so a
// track keeps its index over a restart and new tracks continue after the
// highest one loaded. Also starts the SoundCloud requests that fill the
// browser's SoundCloud lists and sections. Main thread only.
class SoundCloudAssetManager : public AssetManager {
public:
    // Loads "catalogSC.xml" of the private folder and hands the stored
    // tracks' indices to the client. Both arguments may be null: without a
    // folder map nothing is loaded or saved; without a client every track
    // is unknown and no request is made. The client is borrowed.
    SoundCloudAssetManager(std::shared_ptr<DirectoryMap> folders, SoundCloudWeb* client);
    ~SoundCloudAssetManager() override;

    SoundCloudAssetManager(const SoundCloudAssetManager&) = delete;
    SoundCloudAssetManager& operator=(const SoundCloudAssetManager&) = delete;

    // ---- the store ----
    // Type 22 (a recommended SoundCloud track) names the same track as 11.
    void setAnalysisInfo(TrackAnalysisInfo& info) override;
    bool needsCaching(const AssetResID& resID) override;
    bool getAnalysisInfo(const AssetResID& resID, TrackAnalysisInfo& out) override;
    void updateAssetProperties(AssetProperties& record) override;
    // A track the client does not know this run comes from the lite
    // database as a missing track (no extended block) and answers false.
    bool getAssetProperties(const AssetResID& resID, AssetProperties& out) override;
    bool findAssetByGuid(const zo::vekit::String& guid, AssetProperties& out) override;
    bool getAssetPropertiesByIndex(int32_t index, AssetProperties& out) override;
    bool save() override;
    bool isAvailable() const override { return true; }

    // ---- requests for the browser's lists ----
    // Starts the request that fills a SoundCloud list of type 22 (the
    // user's playlists), 24 (liked tracks), 25 (own tracks), 26 (explore
    // categories) or 28 (stream); other types start nothing.
    void startListRequest(int32_t listType, const AssetList& list);
    // The first page of the tracks of a tapped playlist, explore category or
    // user row, for the child list. handled becomes true.
    void requestPlaylistTracks(const AssetListEntry& row, const AssetList& child, bool& handled);
    void requestCategoryTracks(const AssetListEntry& row, const AssetList& child, bool& handled);
    void requestUserTracks(const AssetListEntry& row, const AssetList& child, bool& handled);
    // A history entry of a SoundCloud track: a stored track is asked from
    // the service again (its row arrives with the answer); an unknown one is
    // stored from the entry's texts and gets no row this time.
    void addHistoryTrack(const std::shared_ptr<PlaylistItem>& entry, const AssetList& list);
    // With SoundCloud enabled: the "Local Results" section title of a search.
    void addLocalResultsHeader(AssetList& list);
    // With SoundCloud enabled: drops that title again when it is the list's
    // only row.
    void dropEmptyLocalResults(AssetList& list);
    // With SoundCloud enabled: the "SoundCloud Results" title, a loading row
    // and the search itself.
    void startSearch(AssetList& list, const zo::vekit::String& text);
    // With SoundCloud enabled: a row per liked track the client knows.
    void appendLikedTracks(AssetList& list);
    // Puts a page of results into the list with that id; the id, or 0 for
    // an unknown list. Built with the asset manager's browser lists.
    int32_t appendResults(zo::vekit::SimplePtrArray<AssetList*>& lists, int32_t listId,
        const std::vector<AssetResID>& results, bool morePending);
    // For a loaded track: when the client's duration differs from the
    // stored track's, the stored analysis is dropped; true then.
    bool refreshTrack(const AssetResID& resID);

    const AssetDatabaseLite& database() const { return *m_database; }

private:
    void loadDatabase();
    // Every stored track's guid and index, so that the client gives a track
    // it receives again its stored index.
    void handKnownIdsToClient();
    // The client's record of the track as properties, asked as type 11.
    bool getClientProperties(const AssetResID& resID, AssetProperties& out) const;
    // The client's record of a tapped row; false (one log line) when unknown.
    bool findRowRecord(const AssetListEntry& row, StreamObject& out) const;

    std::unique_ptr<AssetDatabaseLite> m_database;
    SoundCloudWeb* m_client = nullptr;
    std::shared_ptr<DirectoryMap> m_folders;
};

} // namespace zo::kesk
