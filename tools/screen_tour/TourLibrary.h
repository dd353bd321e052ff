#pragma once

#include <map>
#include <vector>

#include "app/ui/browser/AssetDataSource.h"
#include "vekit/base/UIMessage.h"

namespace screen_tour {

// A library held in memory for the screen tour's browser: every list has
// the same generated rows, with titles, artists and recording names longer
// than any row has room for, and a search finds them all unless its text
// is kNoMatch, which finds nothing. A track list's first row is the walk's
// deck B track, the one track of the library the walk's pictures are
// compared against in the application.
class TourLibrary : public zo::kesk::AssetDataSource {
public:
    static constexpr const char* kNoMatch = "qqqq";

    TourLibrary();

    // What the engine tells the browser of a row's track when it is
    // focused (kUIMsgTrackInfo); false for a row the list does not have.
    bool trackInfo(int32_t listId, int32_t rowId, zo::vekit::UIMessage& out);

    int numberOfRows(zo::vekit::UITable* table) override;
    zo::vekit::UITableRowInfo* rowInfo(zo::vekit::UITable* table, int position) override;
    void fillRow(zo::vekit::UITable* table, int position, zo::vekit::UITableRowInfo* info) override;
    void getIndexRows(zo::vekit::UITable*, std::vector<int>*) override { }
    int createList(int type) override { return makeList(type, kRows); }
    int createChildList(int listId, int rowNumber) override;
    int createSearchList(int type, zo::vekit::String text) override;
    void releaseList(int) override { }
    void sortList(int, int, bool) override { }
    int createRecommendListForRow(int, int) override { return makeList(30, kRows); }
    bool getRowHeight(zo::vekit::UITable*, int, float*) override { return false; }
    int32_t createRecommendList(const AssetResID&) override { return makeList(30, kRows); }
    bool findRowsOfAsset(int32_t, const AssetResID&, std::vector<int32_t>&) override { return false; }
    bool getRowAsset(int32_t listId, int32_t rowNumber, AssetResID& out) override;
    void loadRowCoverArt(zo::vekit::UITable*, int, zo::kesk::UIMediaTableRowInfo&) override { }
    int32_t createListByText(const zo::vekit::String&, uint32_t type) override
    {
        return makeList(static_cast<int>(type), kRows);
    }
    void discardList(int32_t) override { }
    int32_t getSortMode(int32_t) override { return 0; }
    bool getListType(int32_t listId, uint32_t& type) override;
    bool rowPlaylistHasSoundCloudTracks(int32_t, int32_t) override { return false; }

private:
    static constexpr int kRows = 12;
    struct List {
        int type;
        int rows;
    };
    int makeList(int type, int rows);
    const List* listOf(zo::vekit::UITable* table) const;

    std::map<int, List> m_lists; // by list id
    int m_nextList = 1;
};

} // namespace screen_tour
