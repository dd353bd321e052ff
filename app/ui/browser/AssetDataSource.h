#pragma once

#include <cstdint>
#include <vector>

#include "app/ui/browser_cell/UIMediaTableRowInfo.h"
#include "core/library/records/AssetProperties.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"
#include "vekit/ui/IUITableDataSource.h"

namespace zo::kesk {

class AssetMgr;
class CoverArtLoader;

// Feeds the browser's tables from the asset manager's lists: row counts,
// row records (UIMediaTableRowInfo) with texts, tempo, key, duration, cover
// art and display flags, row heights of the header rows and the alphabet
// index; list creation, sorting and release go to the asset manager. Holds
// nothing but its two borrowed pointers. Main thread only.
class AssetDataSource : public zo::vekit::IUITableDataSource {
public:
    // Display flags of UIMediaTableRowInfo::rowState.
    static constexpr uint32_t kRowLocked = 0x4;
    static constexpr uint32_t kKeyMatchGood = 0x100; // same key (wheel distance 0)
    static constexpr uint32_t kKeyMatchFair = 0x200; // one wheel step
    static constexpr uint32_t kKeyMatchPoor = 0x400;
    static constexpr uint32_t kTempoMatchGood = 0x1000; // within 3 BPM of the master tempo
    static constexpr uint32_t kTempoMatchFair = 0x2000; // within 5.5 BPM
    static constexpr uint32_t kTempoMatchPoor = 0x4000;
    static constexpr uint32_t kRowIsFolder = 0x10000;

    // Heights (points) of the header rows.
    static constexpr float kSectionTitleHeight = 20.0f;
    static constexpr float kMessageRowHeight = 90.0f;
    static constexpr float kLoadingRowHeightPhone = 200.0f;
    static constexpr float kLoadingRowHeightTablet = 420.0f;

    // Header codes (the resource id of a type-23 row).
    static constexpr int32_t kHeaderSectionTitle = 9;
    static constexpr int32_t kHeaderLoading = 10;

    // Both are borrowed and outlive the data source; without a loader the
    // rows show no cover art.
    AssetDataSource(AssetMgr* assets, CoverArtLoader* coverArt);

    // ---- the table's interface ----
    int numberOfRows(zo::vekit::UITable* table) override;
    // A new UIMediaTableRowInfo carrying the row's cell style; the caller owns it.
    zo::vekit::UITableRowInfo* rowInfo(zo::vekit::UITable* table, int position) override;
    void fillRow(zo::vekit::UITable* table, int position, zo::vekit::UITableRowInfo* info) override;
    // 27 positions: 0, then the first row at or after each letter "a" to "z".
    void getIndexRows(zo::vekit::UITable* table, std::vector<int>* out) override;
    int createList(int type) override;
    int createChildList(int listId, int rowNumber) override;
    int createSearchList(int type, zo::vekit::String text) override;
    // Releases only search lists (type 21); every other list stays.
    void releaseList(int listId) override;
    void sortList(int listId, int mode, bool reverse) override;
    // The recommendation list of the row's track; 0 when the row is unknown.
    int createRecommendListForRow(int listId, int rowNumber) override;
    bool getRowHeight(zo::vekit::UITable* table, int position, float* height) override;

    // ---- the data source's own ----
    virtual int32_t createRecommendList(const AssetResID& resID);
    virtual bool findRowsOfAsset(int32_t listId, const AssetResID& resID, std::vector<int32_t>& rowNumbers);
    // The row's resource id; a playlist entry gives its track.
    virtual bool getRowAsset(int32_t listId, int32_t rowNumber, AssetResID& out);
    // Asks the cover-art loader once per record for a picture it lacks.
    virtual void loadRowCoverArt(zo::vekit::UITable* table, int position, UIMediaTableRowInfo& info);

    // ---- called by the browser directly (virtual so that its tests can stand in) ----
    virtual int32_t createListByText(const zo::vekit::String& text, uint32_t type);
    // Drops the list whatever its type; a SoundCloud list first cancels the
    // cover-art downloads queued so far.
    virtual void discardList(int32_t listId);
    virtual int32_t getSortMode(int32_t listId);
    virtual bool getListType(int32_t listId, uint32_t& type);
    virtual bool rowPlaylistHasSoundCloudTracks(int32_t listId, int32_t rowNumber);

    // The cell style of a resource type ("MediaTCTrack", ...); empty for a
    // type without one.
    static zo::vekit::String cellStyleOf(int32_t restype);
    // Whole seconds as "m:ss" (187 gives "3:07").
    static zo::vekit::String durationText(int32_t seconds);

    // Fills a row record from the row at a position of a list (what fillRow
    // does for the table's shown list).
    void fillListRow(int32_t listId, int position, UIMediaTableRowInfo& info);

private:
    // The track of a track row, with playlist entries resolved and
    // recommended streamed tracks asked as streamed tracks; false when none.
    bool rowTrack(
        int32_t listId, int32_t rowNumber, const AssetResID& resID, AssetResID& trackID, AssetProperties& out);
    void fillTrackRow(int32_t listId, int32_t rowNumber, const zo::vekit::String& detail, UIMediaTableRowInfo& info);
    void fillAlbumRow(const zo::vekit::String& key, UIMediaTableRowInfo& info);
    void fillPlaylistRow(const zo::vekit::String& key, UIMediaTableRowInfo& info);
    void fillHeaderRow(int32_t listId, UIMediaTableRowInfo& info);
    void setMatchFlags(int32_t listId, const AssetProperties& track, UIMediaTableRowInfo& info);
    void showCoverArt(UIMediaTableRowInfo& info);
    // The SoundCloud feature is on, the network is reachable and the
    // client's last request succeeded.
    bool soundCloudHealthy() const;
    static bool isSoundCloudList(uint32_t type);

    AssetMgr* m_assets; // borrowed
    CoverArtLoader* m_coverArt; // borrowed; may be null
};

} // namespace zo::kesk
