/*
 * Checks how the deck screen turns requests about the browser's lists into calls and commands on
 * its session: adding, moving, queueing and reordering tracks, creating lists, and passing on
 * track info and cover art. A fake library fills the browser panes, a test opens a playlist folder
 * and ticks or selects rows, and then a message goes to the frame as if from the engine or from a
 * child view. The fake session records what the frame asked for in listCalls and commands. Both
 * keep growing, so a test with several rounds clears the one it reads between them.
 */
#include "DeckFrameTest.h"

#include "app/ui/browser/UIMediaBrowserPopup.h"
#include "app/ui/browser/UIMediaPane.h"
#include "app/ui/browser/UIMediaPaneFocusPanel.h"
#include "app/ui/frames/UIDeckFrameTablet.h"
#include "core/library/records/CoverArt.h"
#include "tests/support/library/FakeAssetDataSource.h"
#include "vekit/ui/UITable.h"
#include "vekit/ui/UITableCell.h"

namespace {

using ListCall = deck_frame_test::FakeDeckFrameSession::ListCall;
using zo::vekit::UIMessage;

// The phone screen over a library: songs (dataset 1: 12 tracks, ids 100...),
// playlists (dataset 8: ids 200...) and child lists of 6 tracks (ids 300...).
class DeckFrameBrowserListsTest : public deck_frame_test::PhoneFrameTest {
protected:
    void SetUp() override
    {
        // The library is filled and given to the session before the base set-up, after which the
        // frame and its browser already exist. The id ranges do not overlap, so an id in a
        // recorded call tells which kind of list it came from.
        source.setDataset(1, 1, 12, 100);
        source.setDataset(8, 4, 4, 200);
        source.setDataset(-1, 1, 6, 300);
        session.dataSource = &source;
        PhoneFrameTest::SetUp();
        browser = frame->browser();
        frames(1);
    }
    zo::kesk::UIMediaPane* pane(int index) const { return browser->pane(index); }
    int listOf(int index) const
    {
        // Gives 0 for a pane that is missing or has no table, so a test can ask for any index.
        return pane(index) != nullptr && pane(index)->table() != nullptr ? pane(index)->table()->getListId() : 0;
    }
    // Row 200 of the playlist folders selected, its child list after it.
    void openPlaylistFolder()
    {
        // Afterwards pane 1 holds the playlist folders with row 200 selected, and pane 2 holds
        // that row's child list. The tests rely on these two indexes.
        browser->navigateToPath({ 200 });
        frames(1);
        ASSERT_GE(browser->paneCount(), 3);
        ASSERT_EQ(4, pane(1)->kind());
    }
    // Goes in through handleEngineMessage() and carries integers only. Messages from child views
    // go to handleMessage() instead, whose result says whether the frame kept the message.
    void engine(uint32_t type, std::initializer_list<std::pair<const char*, int>> ints)
    {
        UIMessage message(type);
        for (const auto& [name, value] : ints) {
            message.setInt(name, value);
        }
        frame->handleEngineMessage(message);
    }

    browser_test::FakeAssetDataSource source;
    zo::kesk::UIMediaBrowser* browser = nullptr;
};

// Puts the pane in edit mode with exactly these rows ticked.
void tickRows(zo::kesk::UIMediaPane* editing, std::initializer_list<int> rows)
{
    // Old ticks are cleared first, so that rows left over from an earlier round do not join the
    // new ones.
    editing->table()->clearCheckStates();
    editing->setEditMode(true);
    ASSERT_TRUE(editing->isEditing());
    for (int row : rows) {
        editing->table()->setRowCheckState(1, row);
    }
}

TEST_F(DeckFrameBrowserListsTest, BothScreensGiveTheirBrowserTheSessionsLibrary)
{
    EXPECT_EQ(browser->dataSource(), &source);

    deck_frame_test::FakeDeckFrameSession tabletSession;
    tabletSession.dataSource = &source;
    // The device and the root's size are set before the tablet screen is made, so it is built for
    // a tablet from the start. It has a session of its own, which shares the library.
    useDevice(true, 1);
    m_root->setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(1024, 768));
    auto* tablet = new zo::kesk::UIDeckFrameTablet(tabletSession);
    m_root->addChild(tablet);
    ASSERT_NE(tablet->browser(), nullptr);
    EXPECT_EQ(tablet->browser()->dataSource(), &source);
    // The screen was built on tabletSession, which ends with this test body, while the root lives
    // on in the fixture. It is therefore taken off the root while its session still exists.
    m_root->removeChild(tablet);
}

TEST_F(DeckFrameBrowserListsTest, PickerAddsTheTickedRowsToTheChosenListAndLeavesEditMode)
{
    openPlaylistFolder();
    tickRows(pane(2), { 301, 303 });
    engine(kUIMsgPopupCreatePlaylist, { { "tableSelectedID", 7 }, { "datasetid", 8 } });
    ASSERT_EQ(1u, session.listCalls.size());
    // The call carries the picker's dataset and chosen row as the target, then the list the ticked
    // rows come from and their ids in row order.
    EXPECT_EQ((ListCall { "insertAssets", 8, 7, listOf(2), { 301, 303 }, "" }), session.listCalls[0]);
    EXPECT_FALSE(pane(2)->isEditing());

    // `kUIMsgPopupItemChosen` moves them instead.
    session.listCalls.clear();
    tickRows(pane(2), { 302 });
    engine(kUIMsgPopupItemChosen, { { "tableSelectedID", 3 }, { "datasetid", 9 } });
    ASSERT_EQ(1u, session.listCalls.size());
    EXPECT_EQ((ListCall { "move", 9, 3, listOf(2), { 302 }, "" }), session.listCalls[0]);
    EXPECT_FALSE(pane(2)->isEditing());
}

TEST_F(DeckFrameBrowserListsTest, PickerAddsTheTrackOfADetailPaneByItsAsset)
{
    openPlaylistFolder();
    pane(2)->selectRow(302);
    // ensurePane() returns the index the detail pane really got, and the test uses that index from
    // here on. Row 302 and asset 1003 have different ids, so the recorded call shows which of the
    // two was used.
    const int detail = browser->ensurePane(2, zo::kesk::UIMediaBrowser::kKindTrackDetail);
    pane(detail)->setHasContent(true);
    pane(detail)->setFocusAsset(AssetResID(1003, 1)); // the track the detail pane shows

    engine(kUIMsgPopupCreatePlaylist, { { "tableSelectedID", 7 }, { "datasetid", 8 } });
    ASSERT_EQ(1u, session.listCalls.size());
    EXPECT_EQ((ListCall { "insertAsset", 8, 7, -9, { 1003 }, "" }), session.listCalls[0]);

    // A move takes the row behind the detail pane.
    session.listCalls.clear();
    // Moving needs a row in a source list, which an asset alone does not give, so the frame falls
    // back to the selected row 302 of pane 2.
    engine(kUIMsgPopupItemChosen, { { "tableSelectedID", 3 }, { "datasetid", 9 } });
    ASSERT_EQ(1u, session.listCalls.size());
    EXPECT_EQ((ListCall { "move", 9, 3, listOf(2), { 302 }, "" }), session.listCalls[0]);
}

// The picker's "Now Playing" row queues the rows, or a detail pane's track,
// for the automatic mode instead of adding them to a playlist.
TEST_F(DeckFrameBrowserListsTest, PickersNowPlayingRowQueuesForTheAutomaticMode)
{
    openPlaylistFolder();
    tickRows(pane(2), { 301, 303 });
    // The message is the same as for adding to a playlist; only the row id differs. The dataset 8
    // it carries does not reach the call, which has 0 in both target fields.
    engine(kUIMsgPopupCreatePlaylist,
        { { "tableSelectedID", zo::kesk::UIMediaBrowserPopup::kNowPlayingRowId }, { "datasetid", 8 } });
    ASSERT_EQ(1u, session.listCalls.size());
    EXPECT_EQ((ListCall { "queue", 0, 0, listOf(2), { 301, 303 }, "" }), session.listCalls[0]);
    EXPECT_FALSE(pane(2)->isEditing());

    session.listCalls.clear();
    pane(2)->selectRow(302);
    const int detail = browser->ensurePane(2, zo::kesk::UIMediaBrowser::kKindTrackDetail);
    pane(detail)->setHasContent(true);
    pane(detail)->setFocusAsset(AssetResID(1003, 1)); // the track the detail pane shows
    engine(kUIMsgPopupCreatePlaylist,
        { { "tableSelectedID", zo::kesk::UIMediaBrowserPopup::kNowPlayingRowId }, { "datasetid", 8 } });
    ASSERT_EQ(1u, session.listCalls.size());
    // For a detail pane, the source list is 0 and the id is the asset's own, 1003, although row
    // 302 is selected behind it.
    EXPECT_EQ((ListCall { "queue", 0, 0, 0, { 1003 }, "" }), session.listCalls[0]);
}

// A row dragged by its handle in a playlist's own order is moved in that
// playlist: the command names the row of the playlist in its parent list.
TEST_F(DeckFrameBrowserListsTest, ARowDraggedByItsHandleMovesInThePlaylistShown)
{
    openPlaylistFolder();
    // The playlist of row 201, opened by a tap on its row.
    pane(1)->rowTapped(pane(1)->table(), zo::vekit::UIPoint(), 201, 0);
    frames(30);
    zo::kesk::UIMediaPane* playlist = pane(2);
    ASSERT_NE(playlist, nullptr);
    ASSERT_EQ(2, playlist->kind());
    // The reorder bit is added to the flags the list already has, and before edit mode is switched
    // on, so that the rows can show their handles when editing begins.
    constexpr int kReorder = 0x2;
    playlist->setListEditFlags(playlist->listEditFlags() | kReorder);
    playlist->setEditMode(true);
    frames(30);
    struct Case {
        const char* what;
        int from;
        int rows; // up is negative
    };
    const Case cases[] = {
        { "down two rows", 0, 2 },
        { "up one row", 3, -1 },
    };
    for (const Case& c : cases) {
        zo::vekit::UITableCell* cell = nullptr;
        // The cell is looked up by its row index and not by its place among the visible cells. It
        // is looked up again for every case, so the drag before does not matter.
        for (zo::vekit::UITableCell* each : playlist->table()->visibleCells()) {
            cell = each->rowIndex() == c.from ? each : cell;
        }
        ASSERT_NE(cell, nullptr) << c.what;
        zo::vekit::UIItem* handle = nullptr;
        ASSERT_TRUE(cell->findChildByName(zo::vekit::String("reorder"), handle) && handle != nullptr) << c.what;
        ASSERT_FALSE(handle->isHidden()) << c.what;
        session.commands.clear();
        const zo::vekit::UIPoint start = handle->getCenter();
        zo::vekit::UIItem* handler = nullptr;
        playlist->touchBegan(start, 5, &handler);
        // The toolkit's y grows upwards: a row down is a row's height less.
        const float step = -cell->getHeight() * static_cast<float>(c.rows) / 8.0f;
        zo::vekit::UIPoint at = start;
        for (int i = 0; i < 8; ++i) {
            at.y += step;
            playlist->touchMoved(at, 5);
            // Frames run between the moves, so the table can follow the drag step by step as it
            // would on screen.
            frames(2);
        }
        playlist->touchEnded(at, 5);
        frames(2);
        const Command* move = session.last(kCmdMoveListItems);
        ASSERT_NE(move, nullptr) << c.what;
        // The parent list and row 201 together name the playlist, and the indexes count rows
        // inside it: 0 to 2 in the first case, 3 to 2 in the second.
        EXPECT_EQ(listOf(1), deck_frame_test::param<int>(*move, CommandKey::kListId)) << c.what;
        EXPECT_EQ(201, deck_frame_test::param<int>(*move, CommandKey::kRowId)) << c.what;
        EXPECT_EQ(c.from, deck_frame_test::param<int>(*move, CommandKey::Library::kFromIndex)) << c.what;
        EXPECT_EQ(c.from + c.rows, deck_frame_test::param<int>(*move, CommandKey::Library::kToIndex)) << c.what;
    }
}

TEST_F(DeckFrameBrowserListsTest, OpeningTheFolderPickerCollectsTheSelectionAndPassesTheMessageOn)
{
    openPlaylistFolder();
    tickRows(pane(2), { 304 });
    // Without the "folder" flag, the frame leaves the ticked rows alone and merely lets the
    // message pass.
    UIMessage plain(kUIMsgOpenPicker);
    EXPECT_FALSE(frame->handleMessage(plain));
    EXPECT_TRUE(session.listCalls.empty());

    UIMessage folder(kUIMsgOpenPicker);
    folder.setBool("folder", true);
    EXPECT_FALSE(frame->handleMessage(folder)); // the host frame opens the picker
    ASSERT_EQ(1u, session.listCalls.size());
    EXPECT_EQ((ListCall { "collect", -9, -9, -9, { 304 }, "" }), session.listCalls[0]);
}

TEST_F(DeckFrameBrowserListsTest, NewListsGoIntoTheGivenParentOrTheGroupInFrontOfTheAskingPane)
{
    openPlaylistFolder();
    const int group = listOf(1);
    const int child = listOf(2);
    struct Case {
        const char* what;
        bool folder;
        int parent; // "parentplistid", -2 for absent
        int tag;
        bool tick;
        ListCall expected;
    };
    // A given parent wins over the panes. Otherwise "tag" is the index of the asking pane: 2 looks
    // to pane 1, whose list and selected row 200 become the parent, while 1 looks to pane 0, which
    // is no group and gives -1 and 0, as does a missing tag.
    const Case cases[] = {
        { "folder under a given parent", true, 40, 2, false, { "folder", 40, 0, -9, {}, "Mix" } },
        { "folder in the selected group", true, -2, 2, false, { "folder", group, 200, -9, {}, "Mix" } },
        { "folder without a group in front", true, -2, 1, false, { "folder", -1, 0, -9, {}, "Mix" } },
        { "folder without a tag", true, -2, -2, false, { "folder", -1, 0, -9, {}, "Mix" } },
        { "playlist of the ticked rows", false, -2, 2, true,
            { "createWithAssets", group, 200, child, { 301, 305 }, "Mix" } },
        { "empty playlist under a given parent", false, 40, 2, false, { "createWithAssets", 40, 0, 0, {}, "Mix" } },
    };
    for (const Case& c : cases) {
        session.listCalls.clear();
        // Ends the editing of the case before. The last case expects no rows, although the one
        // before it ticked two.
        browser->leaveEditMode();
        if (c.tick) {
            tickRows(pane(2), { 301, 305 });
        }
        UIMessage create(kUIMsgCreateList);
        create.setString("textstring", zo::vekit::String("Mix"));
        create.setBool("enable", c.folder);
        // A missing field is left out of the message and not sent as -2, because the frame treats
        // an absent parent differently from a given one.
        if (c.parent != -2) {
            create.setInt("parentplistid", c.parent);
        }
        if (c.tag != -2) {
            create.setInt("tag", c.tag);
        }
        // The frame deals with this request itself and returns true, unlike the picker message
        // above, which has to travel on.
        EXPECT_TRUE(frame->handleMessage(create)) << c.what;
        ASSERT_EQ(1u, session.listCalls.size()) << c.what;
        EXPECT_EQ(c.expected, session.listCalls[0]) << c.what;
    }
}

TEST_F(DeckFrameBrowserListsTest, APlaylistFromATrackDetailIsMadeFromItsAssetWithTheNameUnchanged)
{
    openPlaylistFolder();
    pane(2)->selectRow(302);
    const int detail = browser->ensurePane(2, zo::kesk::UIMediaBrowser::kKindTrackDetail);
    pane(detail)->setHasContent(true);
    pane(detail)->setFocusAsset(AssetResID(1003, 1)); // the track the detail pane shows

    // "enable" is not set, which asks for a playlist and not a folder. Edit mode is off, so the
    // content is the detail pane's asset 1003 and not the selected row 302.
    UIMessage create(kUIMsgCreateList);
    create.setString("textstring", zo::vekit::String(""));
    create.setInt("parentplistid", 40);
    EXPECT_TRUE(frame->handleMessage(create));
    ASSERT_EQ(1u, session.listCalls.size());
    // The session names an unnamed list.
    EXPECT_EQ((ListCall { "create", 40, 0, -9, { 1003 }, "" }), session.listCalls[0]);
}

TEST_F(DeckFrameBrowserListsTest, TheEngineReloadsRecommendationsOfTheRecordingDetailPane)
{
    // The same message is sent twice: with no recording detail pane it must do nothing, and once
    // there is one it must lead to exactly one command, carrying that pane's list.
    engine(17, {});
    EXPECT_EQ(0, session.count(kCmdShowTrackInfo)); // no recording detail shown

    openPlaylistFolder();
    const int detail = browser->ensurePane(2, zo::kesk::UIMediaBrowser::kKindRecordingDetail);
    ASSERT_EQ(zo::kesk::UIMediaBrowser::kKindRecordingDetail, pane(detail)->kind());
    engine(17, {});
    // The browser's request for the track info goes up as the command.
    ASSERT_EQ(1, session.count(kCmdShowTrackInfo));
    EXPECT_EQ(deck_frame_test::param<int>(*session.last(kCmdShowTrackInfo), 89), listOf(detail));
}

TEST_F(DeckFrameBrowserListsTest, LoadedCoverArtReachesTheBrowserPaneShowingThatTrack)
{
    openPlaylistFolder();
    const int detail = browser->ensurePane(2, zo::kesk::UIMediaBrowser::kKindTrackDetail);
    pane(detail)->setFocusAsset(AssetResID(1003, 1));
    ASSERT_NE(nullptr, pane(detail)->focusPanel());
    // The pending mark is set by hand, so that the test can see whether a message clears it.
    pane(detail)->focusPanel()->setCoverArtPending(true);

    // The session has no art for it yet: nothing changes.
    engine(kUIMsgCoverArtLoaded, { { "resid", 1003 }, { "restype", 1 } });
    EXPECT_TRUE(pane(detail)->focusPanel()->isCoverArtPending());

    // Now that the session has the art under the same id, the same message finds it, and the pane
    // whose asset matches stops waiting.
    session.coverArt[1003] = zo::kesk::CoverArt();
    engine(kUIMsgCoverArtLoaded, { { "resid", 1003 }, { "restype", 1 } });
    EXPECT_FALSE(pane(detail)->focusPanel()->isCoverArtPending());
}

} // namespace
