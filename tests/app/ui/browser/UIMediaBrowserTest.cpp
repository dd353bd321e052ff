/*
 * Checks which panes the browser builds for a mode and how the header, the mode buttons and the
 * queued taps follow. chain() gives the panes from left to right as pairs of kind and level: 2 for
 * the leftmost list, 4 for an open pane beside it, 5 for a parked one. makeBrowser() runs the
 * first layout, which builds the collection; after that release() of a mode button or setMode()
 * changes the panes. Tests that switch with setMode() call setBarMode() after it, so that the bar
 * and the header agree with the panes. Loops that build a browser per round first take the old one
 * out of m_root.
 */
#include <gtest/gtest.h>

#include "MediaBrowserTest.h"
#include "app/ui/browser_cell/UIMediaTableRowInfo.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UITextLabel.h"

using browser_test::MediaBrowserTest;
using zo::kesk::UIMediaModeBar;
using zo::kesk::UIMediaTableRowInfo;
using Chain = std::vector<std::pair<int, int>>;

namespace {

TEST_F(MediaBrowserTest, ConstructionHidesTheOptionalModesAndWaitsForAWidth)
{
    // With a width of 0 there is nothing to lay out: the browser stays in mode 256 without panes,
    // and the first layout remains pending.
    makeBrowser(true, 0);
    EXPECT_EQ(256, mode());
    EXPECT_EQ(0, m_browser->modeBar()->mode()); // no button for 256
    EXPECT_FALSE(modeButtonShown(UIMediaModeBar::kModePlaylists));
    EXPECT_TRUE(modeButtonShown(UIMediaModeBar::kModeLibrary));
    EXPECT_FALSE(modeButtonShown(UIMediaModeBar::kModeStreaming));
    // The tablet's header is 44 points high, the phone's 40.
    EXPECT_FLOAT_EQ(44.0f, m_browser->headerHeight());
    EXPECT_TRUE(m_browser->isFirstLayoutPending());
    EXPECT_TRUE(m_browser->panes().empty());
    EXPECT_TRUE(m_browser->streamingUnavailableImage()->isHidden());
}

TEST_F(MediaBrowserTest, FirstLayoutBuildsTheCollectionWithTheStreamingModeOnlyWhenEnabled)
{
    for (bool streaming : { false, true }) {
        SCOPED_TRACE(streaming);
        // Set before the browser is built, because the first layout decides whether the streaming
        // button shows.
        setStreamingFeature(streaming);
        if (m_browser != nullptr) {
            m_root->removeChild(m_browser);
        }
        makeBrowser();
        EXPECT_FALSE(m_browser->isFirstLayoutPending());
        EXPECT_EQ(UIMediaModeBar::kModeLibrary, mode());
        EXPECT_EQ(streaming, modeButtonShown(UIMediaModeBar::kModeStreaming));
        ASSERT_GE(m_browser->paneCount(), 2);
        EXPECT_EQ((Chain { { 12, 2 }, { 1, 4 } }), chain());
        // The tablet opens the first category ("Songs") at once.
        EXPECT_EQ(1, pane(0)->firstSelectedRowId());
        // Row 1 is selected already, but the tap that fills the songs waits for the next frame.
        EXPECT_EQ(1, m_browser->queuedTapCount());
        messages();
    }
}

TEST_F(MediaBrowserTest, ThePhoneParksTheSecondPaneUntilARowIsChosen)
{
    makeBrowser(false);
    EXPECT_FLOAT_EQ(40.0f, m_browser->headerHeight());
    // The kinds are the same as on the tablet, but the second pane is at level 5 instead of 4, and
    // no tap is queued to open it.
    EXPECT_EQ((Chain { { 12, 2 }, { 1, 5 } }), chain());
    EXPECT_EQ(0, m_browser->queuedTapCount());
}

TEST_F(MediaBrowserTest, OwnTablesListTheCategoriesAndSearchHistory)
{
    makeBrowser();
    struct Case {
        int table;
        bool signedIn;
        std::vector<std::string> titles;
        std::vector<int> ids;
        const char* cellType;
    };
    // The table's id picks the content: 12 the categories, 16 the streaming menu, which shrinks to
    // "Explore" when signed out, and 15 the search history in the order it was added. Table 3 is
    // not one the browser fills itself, so it has no rows here.
    const Case cases[] = {
        { 12, true, { "Songs", "Playlists", "Artists", "Albums", "Genre" }, { 1, 8, 3, 6, 11 }, "MediaTCGroup" },
        { 16, true, { "Stream", "Likes", "Playlists", "Tracks", "Explore" }, { 28, 24, 22, 25, 26 },
            "MediaTCRecording" },
        { 16, false, { "Explore" }, { 26 }, "MediaTCRecording" },
        { 15, true, { "first", "second", "third" }, { 0, 1, 2 }, "MediaTCGroup" },
        { 3, true, {}, {}, "" },
    };
    m_browser->addSearchHistory("first");
    m_browser->addSearchHistory("second");
    m_browser->addSearchHistory("third");
    // A bare table is enough, since the browser tells its own tables apart by id.
    zo::vekit::UITable table;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        m_client.loggedIn = c.signedIn;
        table.setId(c.table);
        ASSERT_EQ(static_cast<int>(c.titles.size()), m_browser->numberOfRows(&table));
        for (int row = 0; row < static_cast<int>(c.titles.size()); ++row) {
            // The caller owns the row info it gets, hence the unique_ptr.
            std::unique_ptr<zo::vekit::UITableRowInfo> info(m_browser->rowInfo(&table, row));
            m_browser->fillRow(&table, row, info.get());
            auto* media = dynamic_cast<UIMediaTableRowInfo*>(info.get());
            ASSERT_NE(nullptr, media);
            EXPECT_EQ(c.titles[static_cast<std::size_t>(row)], media->title.c_str());
            EXPECT_EQ(c.ids[static_cast<std::size_t>(row)], media->rowId);
            // Rows alternate between shade 0 and 1, starting with 0.
            EXPECT_EQ(row % 2, media->shade);
            EXPECT_STREQ(c.cellType, media->cellType.c_str());
            if (c.table == 16) {
                EXPECT_EQ(0, media->iconPath.find(zo::vekit::String("browser/soundcloud/sc_icon_")))
                    << media->iconPath.c_str();
            }
        }
        std::unique_ptr<zo::vekit::UITableRowInfo> bare(m_browser->rowInfo(&table, 0));
        // Table 3 gets a plain row info, the browser's own tables get the media kind that
        // fillRow() writes to.
        EXPECT_EQ(c.table == 3, dynamic_cast<UIMediaTableRowInfo*>(bare.get()) == nullptr);
        // A row past the end is left alone, never read out of range.
        UIMediaTableRowInfo past;
        // For table 12 this is row 5 of rows 0 to 4.
        m_browser->fillRow(&table, static_cast<int>(c.titles.size()), &past);
        EXPECT_TRUE(past.title.isEmpty());
    }
    table.setId(16);
    // The row info is made while signed in, when row 0 is "Stream", and filled after signing out,
    // when row 0 is "Explore". The icon shows that fillRow() goes by the state at the time it
    // runs.
    std::unique_ptr<zo::vekit::UITableRowInfo> explore(m_browser->rowInfo(&table, 0));
    m_client.loggedIn = false;
    m_browser->fillRow(&table, 0, explore.get());
    EXPECT_STREQ(
        "browser/soundcloud/sc_icon_explore.png", static_cast<UIMediaTableRowInfo*>(explore.get())->iconPath.c_str());
}

TEST_F(MediaBrowserTest, ModesBuildTheirPanesOrAnswerAsTheTableSays)
{
    makeBrowser(false);
    struct Case {
        int mode;
        bool result;
        Chain chain; // first two panes
        const char* header;
    };
    const Case cases[] = {
        { 258, true, { { 4, 2 }, { 2, 5 } }, "Playlists" },
        { 260, true, { { 11, 2 }, { 3, 5 } }, "History" },
        { 261, true, { { 10, 2 }, { 9, 5 } }, "Recordings" },
        { 263, true, { { 13, 2 }, { 8, 5 } }, "Now Playing" },
        { 265, true, { { 16, 2 }, { 4, 5 } }, "" },
        { 259, true, { { 12, 2 }, { 1, 5 } }, "Collection" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        messages();
        EXPECT_EQ(c.result, m_browser->setMode(c.mode, false, false));
        m_browser->setBarMode(c.mode);
        const Chain built = chain();
        // A mode may leave more panes in the chain, so just the first two are compared.
        EXPECT_EQ(c.chain, Chain(built.begin(), built.begin() + 2));
        m_browser->updatePaneHeader();
        // An empty header in the table means that the text is not checked for this mode.
        if (*c.header != '\0') {
            EXPECT_STREQ(c.header, m_browser->paneHeader()->getText().c_str());
        }
        // Only mode 265 reports the streaming page as shown, and once; the messages of the round
        // before were dropped at the top.
        EXPECT_EQ(c.mode == 265 ? 1u : 0u, ofType(kUIMsgSoundCloudPageShown).size());
    }
}

// The tablet's header names the mode it switches to where no pane in front
// names a list, never the list of the mode before ("Songs").
TEST_F(MediaBrowserTest, TheTabletHeaderNamesTheModeNotTheListOfTheModeBefore)
{
    makeBrowser(true);
    for (const auto& [mode, header] : { std::pair { 258, "Playlists" }, std::pair { 263, "Now Playing" } }) {
        SCOPED_TRACE(mode);
        // Each round starts from the collection with "Songs" in the header, so a header that is
        // not updated fails the check.
        m_browser->setMode(259, false, false);
        m_browser->setBarMode(259);
        m_browser->paneHeader()->setText("Songs"); // as after the songs were opened
        EXPECT_TRUE(m_browser->setMode(mode, false, false));
        m_browser->setBarMode(mode);
        m_browser->updatePaneHeader();
        EXPECT_STREQ(header, m_browser->paneHeader()->getText().c_str());
    }
}

// A playlist deleted while the tablet shows it: the lists are reloaded
// (their row ids are places in the list), and the header names the playlist
// the list then selects, or the mode when none, never the one deleted; with
// none, no list of tracks stays right of the playlists.
TEST_F(MediaBrowserTest, TheTabletHeaderLeavesADeletedPlaylist)
{
    using Row = browser_test::FakeAssetDataSource::Row;
    std::vector<Row> playlists = { Row { 0, AssetResID(1, 4), false, false, "Warm Up" },
        Row { 1, AssetResID(2, 4), false, false, "Peak Time" }, Row { 2, AssetResID(3, 4), false, false, "Closing" } };
    m_source.setDatasetRows(8, playlists);
    makeBrowser(true);
    release(258);
    settle();
    struct Case {
        int shown; // the row shown, then deleted
        const char* header;
        bool tracksShown; // a list right of the playlists
    };
    // The list keeps its deletions from one case to the next. First row 1, "Peak Time", goes:
    // "Closing" moves up to row id 1 and is selected in its place. Then "Closing" goes from row 1:
    // only "Warm Up" with id 0 is left, nothing has id 1, and the header falls back to the mode.
    for (const Case& c : { Case { 1, "Closing", true }, Case { 1, "Playlists", false } }) {
        SCOPED_TRACE(c.header);
        ASSERT_TRUE(tapRow(0, c.shown));
        settle();
        EXPECT_STREQ(
            playlists[static_cast<std::size_t>(c.shown)].title.c_str(), m_browser->paneHeader()->getText().c_str());
        playlists.erase(playlists.begin() + c.shown);
        // Ids are places in the list, so they must be renumbered before the source gets the rows.
        for (std::size_t i = 0; i < playlists.size(); ++i) {
            playlists[i].rowId = static_cast<int>(i);
        }
        m_source.setDatasetRows(8, playlists);
        m_browser->reloadTrackPanes();
        settle();
        EXPECT_STREQ(c.header, m_browser->paneHeader()->getText().c_str());
        EXPECT_EQ(c.tracksShown, pane(1)->hasContent());
    }
}

// The tablet's queue beside its detail pane: when the track the pane shows
// leaves the queue (its row deleted in EDIT), the pane shows the queue's
// first track, and with the queue empty it goes, never keeping a track the
// queue no longer holds.
TEST_F(MediaBrowserTest, TheTabletQueueDetailFollowsTheQueue)
{
    using Row = browser_test::FakeAssetDataSource::Row;
    const Row first { 500, AssetResID(2001, 1) };
    const Row second { 501, AssetResID(2002, 1) };
    m_source.setDatasetRows(20, { first, second });
    makeBrowser(true);
    settle();
    release(263);
    settle();
    ASSERT_EQ(first.asset, pane(1)->focusAsset());
    // Row id 500 now stands for the second track. A pane that compared row ids alone would take it
    // for the same track and keep asset 2001.
    m_source.setDatasetRows(20, { Row { 500, second.asset } });
    // Drops the request made when the queue opened, so that the one counted below comes from the
    // reload.
    messages();
    m_browser->reloadTrackPanes();
    settle();
    EXPECT_EQ(second.asset, pane(1)->focusAsset());
    EXPECT_LT(pane(1)->level(), zo::kesk::UIMediaBrowser::kParked);
    const auto asked = ofType(kUIMsgShowTrackInfo);
    ASSERT_EQ(1u, asked.size());
    int row = 0;
    EXPECT_TRUE(asked[0].getInt("tableSelectedID", row));
    EXPECT_EQ(500, row);
    // With no first track to fall back on, the detail pane is parked.
    m_source.setDatasetRows(20, {});
    m_browser->reloadTrackPanes();
    settle();
    EXPECT_EQ(zo::kesk::UIMediaBrowser::kParked, pane(1)->level());
}

TEST_F(MediaBrowserTest, SettingTheActiveModeAgainRebuildsOnlyTheCollectionOrWhenForced)
{
    makeBrowser(false);
    m_browser->setMode(258, false, false);
    m_browser->setBarMode(258);
    // Level 3 serves as a mark: a rebuild puts pane 0 back to level 2, so a 3 that survives proves
    // that the panes were left alone.
    pane(0)->setLevel(3);
    EXPECT_TRUE(m_browser->setMode(258, false, false));
    EXPECT_EQ(3, pane(0)->level()); // untouched
    // The third argument forces the rebuild even though the mode is already active.
    EXPECT_TRUE(m_browser->setMode(258, false, true));
    EXPECT_EQ(2, pane(0)->level());

    m_browser->setMode(259, false, false);
    m_browser->setBarMode(259);
    pane(0)->setLevel(3);
    // The collection is rebuilt without being forced, unlike the playlists above.
    EXPECT_TRUE(m_browser->setMode(259, false, false));
    EXPECT_EQ(2, pane(0)->level());

    const Chain before = chain();
    // Modes that the browser does not build are refused, and the panes on screen stay as they
    // were.
    for (int unknown : { 256, 262 }) {
        EXPECT_FALSE(m_browser->setMode(unknown, false, false));
        EXPECT_EQ(before, chain());
    }
}

TEST_F(MediaBrowserTest, PlacingNoPaneOnlyUpdatesTheBackButton)
{
    makeBrowser();
    ASSERT_NE(nullptr, m_browser->backButton());
    // Two panes on screen: the back button shows.
    m_browser->placePane(-1, 2, false);
    EXPECT_FALSE(m_browser->backButton()->isHidden());
    const Chain before = chain();
    // With pane 1 retired a single pane is left on screen, so there is nothing to go back to. The
    // retired pane stays in the chain, whose size does not change.
    m_browser->retirePanes(1, false);
    m_browser->placePane(-1, 2, false);
    EXPECT_TRUE(m_browser->backButton()->isHidden());
    EXPECT_EQ(2, pane(0)->level());
    EXPECT_EQ(before.size(), chain().size());
}

TEST_F(MediaBrowserTest, ResetReturnsToTheCollectionAndForgetsSavedChains)
{
    for (bool resetFirst : { false, true }) {
        SCOPED_TRACE(resetFirst);
        if (m_browser != nullptr) {
            m_root->removeChild(m_browser);
        }
        makeBrowser(false);
        EXPECT_TRUE(release(258));
        tapRow(0, 202);
        frames(2);
        ASSERT_EQ(2, pane(1)->kind());
        ASSERT_TRUE(pane(1)->hasContent());
        EXPECT_TRUE(release(259)); // saves the playlists chain
        // Without the reset, the next release of 258 restores the saved chain: row 202 selected
        // and its tracks at level 4. The reset forgets that chain, so the playlists are built
        // anew, with no row selected (-1) and pane 1 parked at level 5.
        if (resetFirst) {
            m_browser->reset();
            EXPECT_EQ(259, mode());
            EXPECT_EQ(0, m_browser->queuedTapCount());
        }
        EXPECT_TRUE(release(258));
        EXPECT_EQ(4, pane(0)->kind());
        // A restored chain shows the playlist again; a fresh one shows none.
        EXPECT_EQ(resetFirst ? 5 : 4, pane(1)->level());
        EXPECT_EQ(resetFirst ? -1 : 202, pane(0)->firstSelectedRowId());
    }
}

} // namespace
