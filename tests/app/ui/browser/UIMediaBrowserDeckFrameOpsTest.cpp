/*
 * Checks the browser calls that report or change state across panes: the selection, edit mode, the
 * parent group and the arrival of cover art. Two helpers bring a tablet browser into a known
 * three-pane state, one ending in a track detail and one in a playlist's child list. Both finish
 * by emptying the message queue. Results come back through out parameters, so the tests preload
 * those with odd values to see whether a call wrote to them.
 */
#include <gtest/gtest.h>

#include "MediaBrowserTest.h"
#include "app/ui/browser/UIMediaPaneFocusPanel.h"
#include "core/library/records/CoverArt.h"

using browser_test::MediaBrowserTest;
using zo::vekit::UIMessage;

namespace {

class MediaBrowserDeckFrameOpsTest : public MediaBrowserTest {
protected:
    // Tablet with "Songs" in pane 1 and the detail of row 103 in pane 2.
    void openTrackDetail()
    {
        makeBrowser();
        frames(1);
        ASSERT_EQ(1, pane(1)->kind());
        // Tapping row 103 opens the detail as a third pane, while pane 1 keeps the row selected.
        // The selection test depends on both.
        ASSERT_TRUE(tapRow(1, 103));
        frames(1);
        ASSERT_EQ(3, m_browser->paneCount());
        ASSERT_EQ(zo::kesk::UIMediaBrowser::kKindTrackDetail, pane(2)->kind());
        messages();
    }
    // The playlist folders with row 200 selected in the group pane and its
    // child list in the pane after it.
    void openPlaylistFolder()
    {
        makeBrowser();
        frames(1);
        // The path holds the row id to select in the group pane; its children open in the next
        // pane.
        m_browser->navigateToPath({ 200 });
        frames(1);
        ASSERT_GE(m_browser->paneCount(), 3);
        ASSERT_EQ(4, pane(1)->kind());
        ASSERT_EQ(200, pane(1)->firstSelectedRowId());
        messages();
    }
};

TEST_F(MediaBrowserDeckFrameOpsTest, TheSelectionBehindADetailPaneIsItsRowListAndTheTrackItShows)
{
    openTrackDetail();
    // Pane focus 1004 and browser detail asset 1003 differ on purpose. The result has to be 1004,
    // which shows that the asset is read from the pane and not from the last tap.
    pane(2)->setFocusAsset(AssetResID(1004, 1));
    // The track tapped last, in this mode or another, is not the one shown.
    m_browser->setDetailAsset(AssetResID(1003, 1));
    std::vector<int> ids;
    // The value -7 is no list of this browser, so a match with listOf(1) proves that the call
    // wrote it.
    int listId = -7;
    AssetResID asset;
    m_browser->getSelectedItems(ids, listId, &asset);
    EXPECT_EQ(std::vector<int>({ 103 }), ids);
    EXPECT_EQ(listOf(1), listId);
    EXPECT_EQ(AssetResID(1004, 1), asset);

    // Without the asset out the walk gives the same rows.
    ids.clear();
    m_browser->getSelectedItems(ids, listId, nullptr);
    EXPECT_EQ(std::vector<int>({ 103 }), ids);
}

TEST_F(MediaBrowserDeckFrameOpsTest, WithoutADetailOrEditingPaneTheSelectionIsEmpty)
{
    makeBrowser();
    frames(1);
    std::vector<int> ids;
    int listId = -7;
    AssetResID asset(5, 5);
    m_browser->getSelectedItems(ids, listId, &asset);
    // With nothing to report, the call leaves the list id and the asset as the caller set them. An
    // empty ids vector alone does not mean this, since an editing pane with nothing ticked also
    // gives one.
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(-7, listId);
    EXPECT_EQ(AssetResID(5, 5), asset);
}

TEST_F(MediaBrowserDeckFrameOpsTest, AnEditingPaneGivesItsListAndLeavingEditModeStopsEveryPane)
{
    openPlaylistFolder();
    pane(2)->setEditMode(true);
    ASSERT_TRUE(pane(2)->isEditing());
    std::vector<int> ids;
    int listId = 0;
    m_browser->getSelectedItems(ids, listId, nullptr);
    EXPECT_TRUE(ids.empty()); // nothing ticked yet
    // The list id is filled in even though no row is ticked, so a caller can tell which list is
    // being edited.
    EXPECT_EQ(listOf(2), listId);

    m_browser->leaveEditMode();
    for (const zo::kesk::UIMediaPane* each : m_browser->panes()) {
        EXPECT_FALSE(each->isEditing());
    }
}

TEST_F(MediaBrowserDeckFrameOpsTest, TheParentGroupIsTheSelectedRowOfTheGroupPaneInFront)
{
    openPlaylistFolder();
    struct Case {
        int paneIndex;
        bool found;
    };
    // Only index 2 has a group pane with a selected row directly in front of it. Index 1 has the
    // category pane in front, index 0 has none, and -1 and 99 lie outside the chain. Each failing
    // case must return false and leave both outputs at -5.
    for (const Case& c :
        { Case { 2, true }, Case { 1, false }, Case { 0, false }, Case { -1, false }, Case { 99, false } }) {
        int row = -5;
        int list = -5;
        EXPECT_EQ(c.found, m_browser->getParentGroup(c.paneIndex, row, list)) << c.paneIndex;
        EXPECT_EQ(c.found ? 200 : -5, row) << c.paneIndex;
        EXPECT_EQ(c.found ? listOf(1) : -5, list) << c.paneIndex;
    }
    // A group pane without a selection is no parent.
    pane(1)->clearSelection();
    int row = -5;
    int list = -5;
    EXPECT_FALSE(m_browser->getParentGroup(2, row, list));
    EXPECT_EQ(-5, row);
}

TEST_F(MediaBrowserDeckFrameOpsTest, CoverArtReachesThePaneFocusedOnItsAssetOnly)
{
    openTrackDetail();
    pane(2)->setFocusAsset(AssetResID(1003, 1));
    ASSERT_NE(nullptr, pane(2)->focusPanel());
    // The pending flag is set by hand and serves as the probe: it is cleared only when art reaches
    // this panel. That is why an empty CoverArt is enough below.
    pane(2)->focusPanel()->setCoverArtPending(true);

    zo::kesk::CoverArt art;
    m_browser->coverArtLoaded(AssetResID(1004, 1), art);
    EXPECT_TRUE(pane(2)->focusPanel()->isCoverArtPending());
    m_browser->coverArtLoaded(AssetResID(1003, 1), art);
    EXPECT_FALSE(pane(2)->focusPanel()->isCoverArtPending());

    // Without a data source nothing is touched.
    pane(2)->focusPanel()->setCoverArtPending(true);
    // The asset matches the pane's focus again, so the flag can stay set only because the data
    // source is gone.
    m_browser->setDataSource(nullptr);
    m_browser->coverArtLoaded(AssetResID(1003, 1), art);
    EXPECT_TRUE(pane(2)->focusPanel()->isCoverArtPending());
}

} // namespace
