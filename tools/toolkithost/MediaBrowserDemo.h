#pragma once

#include <map>
#include <memory>
#include <vector>

#include "app/ui/browser/AssetDataSource.h"

namespace zo::kesk {
class UIMediaBrowser;
} // namespace zo::kesk

namespace zo::vekit {
class UIItem;
} // namespace zo::vekit

// Shows the whole track browser (the tablet or phone variant, by the
// screen's idiom) filling the frame, in one mode, over a library held in
// memory: generated songs, playlists with folders, recordings, history and
// streamed categories.
class MediaBrowserDemo : public zo::kesk::AssetDataSource {
public:
    MediaBrowserDemo();
    ~MediaBrowserDemo() override;

    // False (with one line on stderr) for a mode the browser has no panes for.
    bool attach(zo::vekit::UIItem& frame, int mode);
    // Per display frame: picks the mode once the browser has its first
    // layout (which builds the collection), then steps the browser.
    void update();

    int numberOfRows(zo::vekit::UITable* table) override;
    zo::vekit::UITableRowInfo* rowInfo(zo::vekit::UITable* table, int position) override;
    void fillRow(zo::vekit::UITable* table, int position, zo::vekit::UITableRowInfo* info) override;
    void getIndexRows(zo::vekit::UITable*, std::vector<int>*) override { }
    int createList(int type) override;
    int createChildList(int listId, int rowNumber) override;
    int createSearchList(int type, zo::vekit::String text) override;
    void releaseList(int) override { }
    void sortList(int, int, bool) override { }
    int createRecommendListForRow(int, int) override { return makeList(30); }
    bool getRowHeight(zo::vekit::UITable*, int, float*) override { return false; }
    int32_t createRecommendList(const AssetResID&) override { return makeList(30); }
    bool findRowsOfAsset(int32_t listId, const AssetResID& resID, std::vector<int32_t>& rows) override;
    bool getRowAsset(int32_t listId, int32_t rowNumber, AssetResID& out) override;
    void loadRowCoverArt(zo::vekit::UITable*, int, zo::kesk::UIMediaTableRowInfo&) override { }
    int32_t createListByText(const zo::vekit::String&, uint32_t type) override
    {
        return makeList(static_cast<int>(type));
    }
    void discardList(int32_t) override { }
    int32_t getSortMode(int32_t) override { return 0; }
    bool getListType(int32_t listId, uint32_t& type) override;
    bool rowPlaylistHasSoundCloudTracks(int32_t, int32_t) override { return false; }

private:
    int makeList(int type);

    zo::kesk::UIMediaBrowser* m_browser = nullptr; // a child of the frame
    int m_pendingMode = 0;
    std::map<int, int> m_listTypes; // list id -> dataset or list type
    int m_nextList = 1;
};
