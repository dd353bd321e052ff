/*
 * Taps rows and sends UI messages to a browser built over fake data and streaming sources, then
 * checks the panes that open and the messages that come out. A tap does part of its work at once,
 * such as the selection and the track info message, and leaves the rest in a queue that the next
 * frame runs, so the tests call frames(1) before they look at filled panes. Reading messages with
 * messages() or ofType() also empties them, and each check sees just what came since the last
 * read. The last test turns to paging and compares the requests that reach the streaming client.
 */
#include <gtest/gtest.h>

#include "MediaBrowserTest.h"
#include "core/online/SoundCloudRequestKinds.h"

using browser_test::FakeAssetDataSource;
using browser_test::FakeStreamingClient;
using browser_test::MediaBrowserTest;
using zo::vekit::UIMessage;
using Chain = std::vector<std::pair<int, int>>;

namespace {

class MediaBrowserTapsTest : public MediaBrowserTest {
protected:
    // Tablet in the collection with "Songs" open in pane 1.
    void openSongs()
    {
        makeBrowser();
        // The first layout leaves a tap on the first category in the queue; this frame runs it,
        // and the songs fill pane 1.
        frames(1);
        ASSERT_EQ(1, pane(1)->kind());
        ASSERT_EQ(12, pane(1)->rowCount());
        // Drops what building the browser sent, so that the counts in the tests start from zero.
        messages();
    }
};

TEST_F(MediaBrowserTapsTest, ATrackTapOpensItsDetailAndTheNextFrameShowsRecommendations)
{
    openSongs();
    EXPECT_TRUE(tapRow(1, 103));
    EXPECT_EQ(103, pane(1)->firstSelectedRowId());
    // The detail pane is there as soon as the tap returns; only its rows wait for the next frame.
    ASSERT_EQ(3, m_browser->paneCount());
    EXPECT_EQ(8, pane(2)->kind());
    EXPECT_EQ(4, pane(2)->level());
    EXPECT_EQ(2, pane(0)->level());
    const auto info = ofType(kUIMsgShowTrackInfo);
    ASSERT_EQ(1u, info.size());
    EXPECT_EQ(listOf(1), intOf(info[0], "datasetid"));
    EXPECT_EQ(103, intOf(info[0], "tableSelectedID"));

    // A second tap in the same frame is dropped, still consumed.
    EXPECT_TRUE(tapRow(1, 105));
    EXPECT_EQ(103, pane(1)->firstSelectedRowId());
    EXPECT_TRUE(ofType(kUIMsgShowTrackInfo).empty());
    // The tap on 103 is still queued, so the pane it opened has no rows yet.
    EXPECT_EQ(0, pane(2)->rowCount());

    frames(1);
    EXPECT_EQ(5, pane(2)->rowCount()); // the recommendations
    EXPECT_EQ(0, m_browser->queuedTapCount());
}

TEST_F(MediaBrowserTapsTest, LoadingLeavesTheBrowserWithTheDetailPanesAsset)
{
    openSongs();
    // The pressed cell names its asset and the serial of the list it lies in. After the tap that
    // follows, this asset is the one the detail pane holds as its focus.
    UIMessage cell(kUIMsgCellButtonPressed);
    cell.setInt("resid", 1004);
    cell.setInt("restype", 1);
    cell.setInt("serial", pane(1)->getSerial());
    EXPECT_TRUE(m_browser->handleMessage(cell));
    tapRow(1, 103);
    frames(1);
    EXPECT_EQ(AssetResID(1004, 1), pane(2)->focusAsset());
    messages();

    // Buttons 100 and 101 stand for deck positions 0 and 1, so the message carries the id minus
    // 100. The asset comes from the focus of the pane whose serial the button gives, not from the
    // button itself.
    for (int id : { 100, 101 }) {
        UIMessage button(kUIMsgButtonReleased);
        button.setInt("id", id);
        button.setInt("mediapaneid", pane(2)->getSerial());
        EXPECT_TRUE(m_browser->handleMessage(button));
        const auto load = ofType(kUIMsgLoadSelectedTrack);
        ASSERT_EQ(1u, load.size());
        EXPECT_EQ(id - 100, intOf(load[0], "DeckUIPos"));
        EXPECT_EQ(1004, intOf(load[0], "resid"));
        EXPECT_EQ(1, intOf(load[0], "restype"));
    }
    // The slider's own 46 passes the browser by.
    UIMessage slider(kUIMsgLoadSelectedTrack);
    EXPECT_FALSE(m_browser->handleMessage(slider));
    // A load button of a pane that is gone sends nothing.
    UIMessage stray(kUIMsgButtonReleased);
    // No pane has the serial -5. The button is still consumed, but without a pane there is no
    // asset to load.
    stray.setInt("id", 100);
    stray.setInt("mediapaneid", -5);
    EXPECT_TRUE(m_browser->handleMessage(stray));
    EXPECT_TRUE(ofType(kUIMsgLoadSelectedTrack).empty());
}

TEST_F(MediaBrowserTapsTest, TheQueuesDetailPaneShowsItsFirstTrackNotTheTrackTheCollectionShowed)
{
    // "Now Playing" holds three tracks; the collection's detail pane shows
    // another one when the tablet switches to TRK, which taps its first row.
    m_source.setDatasetRows(
        20, { { 500, AssetResID(2001, 1) }, { 501, AssetResID(2002, 1) }, { 502, AssetResID(2003, 1) } });
    openSongs();
    UIMessage cell(kUIMsgCellButtonPressed);
    cell.setInt("resid", 1004);
    cell.setInt("restype", 1);
    cell.setInt("serial", pane(1)->getSerial());
    m_browser->handleMessage(cell);
    tapRow(1, 103);
    frames(1);
    ASSERT_EQ(AssetResID(1004, 1), pane(2)->focusAsset());
    messages();

    // The switch drops the category pane, so the detail pane moves from index 2 to index 1. The
    // tap on the queue's first row runs in the frame after it.
    release(zo::kesk::UIMediaModeBar::kModeTrackList);
    frames(1);
    ASSERT_EQ(13, pane(0)->kind());
    ASSERT_EQ(8, pane(1)->kind());
    EXPECT_EQ(500, pane(0)->firstSelectedRowId());
    // The track the engine is asked about is the one the pane waits for:
    // its answer fills the pane's texts.
    EXPECT_EQ(AssetResID(2001, 1), pane(1)->focusAsset());
    const auto info = ofType(kUIMsgShowTrackInfo);
    // Exactly one request may go out: a second one would mean that the collection's track was
    // asked about as well.
    ASSERT_EQ(1u, info.size());
    EXPECT_EQ(500, intOf(info[0], "tableSelectedID"));
}

TEST_F(MediaBrowserTapsTest, ARecommendationRowOpensNoPane)
{
    openSongs();
    tapRow(1, 103);
    frames(1);
    messages();
    const int before = m_browser->paneCount();
    // Row 402 is one of the recommendations in the detail pane. Its tap asks for the track's info
    // with the "recommended" flag set, but must not add a fourth pane.
    tapRow(2, 402);
    EXPECT_EQ(before, m_browser->paneCount());
    EXPECT_EQ(4, pane(2)->level());
    const auto info = ofType(kUIMsgShowTrackInfo);
    ASSERT_EQ(1u, info.size());
    bool recommended = false;
    EXPECT_TRUE(info[0].getBool("recommended", recommended));
    EXPECT_TRUE(recommended);
    EXPECT_EQ(402, intOf(info[0], "tableSelectedID"));
}

TEST_F(MediaBrowserTapsTest, APlaylistInEditModeOpensTheRenameBoxUnlessLocked)
{
    // The third value of a row marks it as locked, here just playlist 202.
    m_source.setDatasetRows(
        8, { { 200, AssetResID(8001, 4) }, { 201, AssetResID(8002, 4) }, { 202, AssetResID(8003, 4), true } });
    makeBrowser(false);
    release(258);
    frames(1);
    UIMessage edit(kUIMsgEditModeRequest);
    edit.setBool("enable", true);
    edit.setInt("serial", pane(0)->getSerial());
    EXPECT_TRUE(m_browser->handleMessage(edit));
    ASSERT_TRUE(pane(0)->isEditing());
    messages();

    // In edit mode the tap is answered at once: the text entry message is there without a frame,
    // and nothing is queued. It names the row as well as its asset, 8002 of type 4.
    tapRow(0, 201);
    const auto entry = ofType(kUIMsgOpenTextEntry);
    ASSERT_EQ(1u, entry.size());
    EXPECT_EQ(158, intOf(entry[0], "texttype"));
    EXPECT_EQ(listOf(0), intOf(entry[0], "datasetid"));
    EXPECT_EQ(201, intOf(entry[0], "tableSelectedID"));
    EXPECT_EQ(8002, intOf(entry[0], "resid"));
    EXPECT_EQ(4, intOf(entry[0], "restype"));
    EXPECT_EQ(0, m_browser->queuedTapCount());

    // The locked row sends no message at all, and pane 1 stays parked at level 5.
    tapRow(0, 202);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(5, pane(1)->level());
}

TEST_F(MediaBrowserTapsTest, ATapWhileSearchingEndsTheTextEntryAndSubmits)
{
    makeBrowser(false);
    m_browser->setSearchActive(true);
    m_browser->addSearchHistory("deep house");
    UIMessage typed(kUIMsgTextEntryResult);
    typed.setString("textstring", "techno");
    typed.setInt("texttype", 154);
    m_browser->handleEngineMessage(typed);
    messages();
    // The tapped row holds "deep house" from the history, yet the text submitted is the typed
    // "techno".
    tapRow(0, 0);
    const auto list = messages();
    // The order matters, not the number of messages: the text entry is hidden first and the submit
    // comes last, so both are read from the end.
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(kUIMsgHideTextEntry, list[list.size() - 2].getType());
    // Starts as true so that a message without the key fails the check below.
    bool enable = true;
    list[list.size() - 2].getBool("enable", enable);
    EXPECT_FALSE(enable);
    EXPECT_EQ(kUIMsgSearchSubmit, list.back().getType());
    zo::vekit::String text;
    list.back().getString("textstring", text);
    EXPECT_STREQ("techno", text.c_str());
}

// --- Paging of streamed lists ---

TEST_F(MediaBrowserTapsTest, RowsThatNeedContentAskTheStreamingClientForTheNextPage)
{
    makeBrowser();
    m_client.rowTracks[{ 0, 6 }] = AssetResID(77, 22); // list id filled in below
    m_client.tracks[77] = { "cursor=abc&x=1", "", "" };
    m_client.tracks[88] = { "", "4242", "Chill & Beats" };
    // The cases for pane 2 take their playlist id "4242" or category name from the focus asset of
    // pane 1, their left neighbour.
    pane(1)->setFocusAsset(AssetResID(88, 22));

    struct Case {
        uint32_t type;
        int rowNum;
        int rowId;
        int paneIndex;
        std::vector<FakeStreamingClient::Request> expected; // list id 0 = the case's list
    };
    // Row numbers 0 and 1000 ask for nothing, while 999 still does. Types 22 and 23 pass on the
    // row number (40), types 24, 25 and 27 the message's page (3). Type 28 continues from the row
    // before: row id 7 looks up row 6, finds track 77 and sends its "cursor=abc&x=1", while row id
    // 9 finds nothing at 8.
    const Case cases[] = {
        { 22, 40, 7, 1, { { zo::kesk::kRequestUserPlaylists, "40", "", 0 } } },
        { 24, 40, 7, 1, { { zo::kesk::kRequestLikedTracks, "3", "", 0 } } },
        { 25, 40, 7, 1, { { zo::kesk::kRequestOwnTracks, "3", "", 0 } } },
        { 28, 40, 7, 1, { { zo::kesk::kRequestStreamNextPage, "cursor=abc&x=1", "", 0 } } },
        { 28, 40, 9, 1, {} }, // no streamed track before row 9: nothing (logged)
        { 23, 40, 7, 2, { { zo::kesk::kRequestPlaylistTracks, "40", "4242", 0 } } },
        { 27, 40, 7, 2, { { zo::kesk::kRequestCategoryTracks, "3", "Chill & Beats", 0 } } },
        { 23, 40, 7, 0, {} }, // pane 0 has no left neighbour
        { 22, 0, 7, 1, {} },
        { 22, 1000, 7, 1, {} },
        { 22, 999, 7, 1, { { zo::kesk::kRequestUserPlaylists, "999", "", 0 } } },
        { 3, 40, 7, 1, {} },
    };
    frames(1);
    tapRow(1, 103); // a third pane for the cases that read a left neighbour
    frames(1);
    ASSERT_EQ(3, m_browser->paneCount());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " row " << c.rowNum << " pane " << c.paneIndex);
        // The list's id is known only once the source has added it, so the track before row 7 and
        // the expected requests get it here.
        const int list = m_source.addList(c.type);
        m_client.rowTracks.clear();
        m_client.rowTracks[{ list, 6 }] = AssetResID(77, 22);
        m_client.requests.clear();
        UIMessage needs(kUIMsgBrowserRowNeedsContent);
        needs.setInt("datasetid", list);
        needs.setInt("tableRowNum", c.rowNum);
        needs.setInt("browserPage", 3);
        needs.setInt("tableSelectedID", c.rowId);
        needs.setInt("serial", pane(c.paneIndex)->getSerial());
        EXPECT_TRUE(m_browser->handleMessage(needs));
        std::vector<FakeStreamingClient::Request> expected = c.expected;
        for (auto& request : expected) {
            request.listId = list;
        }
        EXPECT_EQ(expected, m_client.requests);
    }
    // A list the data source does not know asks for nothing.
    m_client.requests.clear();
    UIMessage unknown(kUIMsgBrowserRowNeedsContent);
    unknown.setInt("datasetid", 9999);
    unknown.setInt("tableRowNum", 5);
    m_browser->handleMessage(unknown);
    EXPECT_TRUE(m_client.requests.empty());
}

} // namespace
