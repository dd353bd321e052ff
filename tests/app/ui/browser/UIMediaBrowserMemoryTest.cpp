#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "MediaBrowserTest.h"
#include "app/ui/browser/BrowserWidgetIds.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UITextLabel.h"

using browser_test::MediaBrowserTest;
using zo::vekit::UIMessage;

namespace {

using MediaBrowserSearchTest = MediaBrowserTest;
using MediaBrowserMemoryTest = MediaBrowserTest;

TEST_F(MediaBrowserSearchTest, EnteringSearchShowsTheHistoryOnceAndTextSwitchesToResults)
{
    for (bool tablet : { true, false }) {
        SCOPED_TRACE(tablet);
        if (m_browser != nullptr) {
            m_root->removeChild(m_browser);
        }
        makeBrowser(tablet);
        frames(1);
        messages();
        const zo::vekit::Size<float> barBefore = m_browser->modeBar()->getSize();
        const zo::vekit::UIPoint barOrigin = m_browser->modeBar()->getOrigin();
        m_browser->setSearchActive(true);
        EXPECT_EQ(264, mode());
        EXPECT_EQ(1u, ofType(kUIMsgQuerySearchHistory).size());
        EXPECT_EQ(15, pane(0)->kind());
        EXPECT_EQ(1, pane(0)->level());
        m_browser->setSearchActive(true);
        EXPECT_TRUE(ofType(kUIMsgQuerySearchHistory).empty());
        EXPECT_EQ(1, pane(0)->level());

        m_browser->setSearchText("  night drive ");
        EXPECT_EQ(14, pane(0)->kind());
        ASSERT_FALSE(m_source.searches.empty());
        EXPECT_EQ("  night drive ", m_source.searches.back());
        m_browser->setSearchText("");
        EXPECT_EQ(15, pane(0)->kind());

        // The phone's search layout slides in over a quarter second; the
        // tablet's layout stays.
        EXPECT_EQ(barBefore.width, m_browser->modeBar()->getSize().width);
        if (tablet) {
            EXPECT_FALSE(m_browser->modeBar()->isPositionAnimating());
            EXPECT_FLOAT_EQ(barOrigin.x, m_browser->modeBar()->getOrigin().x);
        } else {
            settle();
            EXPECT_LT(m_browser->modeBar()->getOrigin().x, barOrigin.x);
        }
        m_browser->setSearchActive(false);
        EXPECT_EQ(259, mode());
        EXPECT_EQ(1u, ofType(83).size());
        settle();
    }
}

TEST_F(MediaBrowserSearchTest, LeavingSearchAfterOpeningAResultKeepsThePanes)
{
    m_source.setDataset(-2, 1, 4, 700);
    makeBrowser(false);
    m_browser->setSearchActive(true);
    m_browser->setSearchText("acid");
    ASSERT_EQ(4, pane(0)->rowCount());
    tapRow(0, 701);
    frames(1);
    ASSERT_EQ(8, pane(1)->kind());
    m_browser->setSearchActive(false);
    EXPECT_EQ(2, pane(0)->level());
    EXPECT_EQ(8, pane(1)->kind());
    EXPECT_EQ(4, pane(1)->level());
}

TEST_F(MediaBrowserSearchTest, PreferencesReplaceThePanesAndCloseBackToTheSavedChain)
{
    makeBrowser();
    frames(1);
    release(258);
    frames(1);
    tapRow(0, 202);
    frames(1);
    m_browser->openPreferences();
    EXPECT_EQ(0, mode());
    EXPECT_STREQ("Preferences", m_browser->paneHeader()->getText().c_str());
    for (const zo::kesk::UIMediaPane* p : m_browser->panes()) {
        EXPECT_EQ(5, p->level());
    }
    m_browser->closePreferences();
    EXPECT_EQ(258, mode());
    EXPECT_EQ(202, pane(0)->firstSelectedRowId());
    EXPECT_EQ(2, pane(0)->level());

    // Closing through the settings button after the network dropped returns
    // to the collection with the panes parked first.
    release(314);
    EXPECT_TRUE(m_browser->isPreferencesOpen());
    zo::kesk::NetworkStatus::setStatus(zo::kesk::NetworkStatus::kNotReachable);
    release(314);
    EXPECT_FALSE(m_browser->isPreferencesOpen());
    EXPECT_EQ(259, mode());
    EXPECT_EQ(12, pane(0)->kind());
}

// The preferences left by a mode of the bar or by the search: the gear's
// next tap opens them, not closes what is no longer there.
TEST_F(MediaBrowserSearchTest, TheGearOpensThePreferencesAfterAnyWayOfLeavingThem)
{
    for (bool tablet : { true, false }) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        if (m_browser != nullptr) {
            m_root->removeChild(m_browser);
        }
        makeBrowser(tablet);
        frames(1);
        release(zo::kesk::browser_widget::kSettingsButton);
        ASSERT_TRUE(m_browser->isPreferencesOpen());

        release(zo::kesk::UIMediaModeBar::kModePlaylists);
        frames(1);
        EXPECT_FALSE(m_browser->isPreferencesOpen());
        release(zo::kesk::browser_widget::kSettingsButton);
        EXPECT_TRUE(m_browser->isPreferencesOpen());
        EXPECT_EQ(0, mode());

        m_browser->setSearchActive(true);
        frames(1);
        EXPECT_FALSE(m_browser->isPreferencesOpen());
        m_browser->setSearchActive(false);
        frames(1);
        release(zo::kesk::browser_widget::kSettingsButton);
        EXPECT_TRUE(m_browser->isPreferencesOpen());
        EXPECT_EQ(0, mode());

        // And the gear still closes them, back on the mode they came from.
        release(zo::kesk::browser_widget::kSettingsButton);
        EXPECT_FALSE(m_browser->isPreferencesOpen());
        EXPECT_EQ(zo::kesk::UIMediaModeBar::kModeLibrary, mode());
    }
}

// The queue (TRK) shows its sort buttons with none active, for it keeps its
// own order: the preferences opened and closed over it bring them back.
TEST_F(MediaBrowserMemoryTest, TheQueuesSortButtonsComeBackAfterThePreferences)
{
    m_source.setDatasetRows(20, { { 500, AssetResID(2001, 1) }, { 501, AssetResID(2002, 1) } });
    makeBrowser();
    frames(1);
    release(zo::kesk::UIMediaModeBar::kModeTrackList);
    frames(1);
    ASSERT_EQ(13, pane(0)->kind());
    const auto shown = [this] {
        std::vector<int> ids;
        for (const zo::vekit::UIButton* button : pane(0)->sortButtons()) {
            if (!button->isHidden()) {
                ids.push_back(button->getId());
            }
        }
        return ids;
    };
    const std::vector<int> before = shown();
    ASSERT_FALSE(before.empty()) << "the queue shows no sort button to begin with";
    EXPECT_EQ(0, zo::kesk::UIMediaPane::activeButtonId(pane(0)->sortButtons()));
    m_browser->openPreferences();
    m_browser->closePreferences();
    frames(1);
    ASSERT_EQ(13, pane(0)->kind());
    EXPECT_EQ(before, shown());
}

TEST_F(MediaBrowserSearchTest, StreamingWhileOfflineShowsTheUnavailableImage)
{
    setStreamingFeature(true);
    makeBrowser(false);
    zo::kesk::NetworkStatus::setStatus(zo::kesk::NetworkStatus::kNotReachable);
    release(265);
    EXPECT_EQ(265, mode());
    EXPECT_FALSE(m_browser->streamingUnavailableImage()->isHidden());
    for (const zo::kesk::UIMediaPane* p : m_browser->panes()) {
        EXPECT_EQ(5, p->level());
    }
    m_browser->leaveStreamingWhenOffline();
    EXPECT_EQ(259, mode());
    EXPECT_TRUE(m_browser->streamingUnavailableImage()->isHidden());
    EXPECT_EQ(2, pane(0)->level());
}

// --- Per-mode memory ---

TEST_F(MediaBrowserMemoryTest, LeavingAndReenteringAModeRebuildsItsChain)
{
    makeBrowser(false);
    tapRow(0, 1); // Songs
    frames(1);
    pane(1)->scrollToRow(4.0f, 0.0f, true);
    tapRow(1, 105);
    frames(1);
    ASSERT_EQ(3, m_browser->paneCount());
    const int songsList = listOf(1);
    const float scroll = pane(1)->getScrollRow();
    const int sortButton = zo::kesk::UIMediaPane::activeButtonId(pane(1)->sortButtons());

    release(258);
    EXPECT_EQ(4, pane(0)->kind());
    release(259);
    EXPECT_EQ(12, pane(0)->kind());
    EXPECT_EQ(1, pane(0)->firstSelectedRowId());
    EXPECT_EQ(1, pane(1)->kind());
    EXPECT_EQ(songsList, listOf(1));
    EXPECT_EQ(105, pane(1)->firstSelectedRowId());
    EXPECT_FLOAT_EQ(scroll, pane(1)->getScrollRow());
    EXPECT_EQ(sortButton, zo::kesk::UIMediaPane::activeButtonId(pane(1)->sortButtons()));
    EXPECT_EQ(8, pane(2)->kind());
    EXPECT_TRUE(pane(2)->hasContent());
}

// A song's panel in LIB, a recording's in REC, then LIB again: the panel's
// "+" and the picker (which take the browser's selection) act on the song
// the panel shows again, not on the recording tapped last.
TEST_F(MediaBrowserMemoryTest, ComingBackToAModeHandsOnTheTrackItsPanelShows)
{
    m_source.setDataset(15, kResTypeRecording, 3, 600);
    const AssetResID song(1006, 1);
    for (bool tablet : { true, false }) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        if (m_browser != nullptr) {
            m_root->removeChild(m_browser);
        }
        makeBrowser(tablet);
        frames(1);
        if (!tablet) {
            tapRow(0, 1); // Songs
            frames(1);
        }
        ASSERT_EQ(1, pane(1)->kind());
        // A finger's tap: the cell names its track, then the row is tapped.
        UIMessage cell(kUIMsgCellButtonPressed);
        cell.setInt("resid", song.resid);
        cell.setInt("restype", song.restype);
        cell.setInt("serial", pane(1)->getSerial());
        m_browser->handleMessage(cell);
        tapRow(1, 105);
        frames(1);
        ASSERT_EQ(zo::kesk::UIMediaBrowser::kKindTrackDetail, pane(2)->kind());
        ASSERT_EQ(song, pane(2)->focusAsset());

        release(zo::kesk::UIMediaModeBar::kModeRecordings);
        frames(1);
        ASSERT_EQ(10, pane(0)->kind());
        tapRow(0, 601);
        frames(1);
        ASSERT_EQ(zo::kesk::UIMediaBrowser::kKindRecordingDetail, pane(1)->kind());
        ASSERT_EQ(AssetResID(15002, kResTypeRecording), pane(1)->focusAsset());

        release(zo::kesk::UIMediaModeBar::kModeLibrary);
        frames(1);
        ASSERT_EQ(zo::kesk::UIMediaBrowser::kKindTrackDetail, pane(2)->kind());
        EXPECT_EQ(song, pane(2)->focusAsset());
        std::vector<int> ids;
        int listId = 0;
        AssetResID asset;
        m_browser->getSelectedItems(ids, listId, &asset);
        EXPECT_EQ(song, asset);
        EXPECT_EQ(std::vector<int>({ 105 }), ids);
        EXPECT_EQ(listOf(1), listId);
        // A detail pane opened from here on starts from the same track.
        EXPECT_EQ(song, m_browser->detailAsset());
    }
}

TEST_F(MediaBrowserMemoryTest, ASavedTrackWithoutARowKeepsNoSelection)
{
    makeBrowser(false);
    tapRow(0, 1);
    frames(1);
    tapRow(1, 105);
    frames(1);
    const int songs = listOf(1);
    release(258);
    // The track leaves the list while the mode is away.
    ASSERT_NE(nullptr, m_source.list(songs));
    m_source.list(songs)->rows.erase(m_source.list(songs)->rows.begin() + 5);
    release(259);
    EXPECT_EQ(-1, pane(1)->firstSelectedRowId());
}

TEST_F(MediaBrowserMemoryTest, AStaleStreamingChainReopensItsCategory)
{
    setStreamingFeature(true);
    for (double away : { 10.0, 200.0 }) {
        SCOPED_TRACE(away);
        if (m_browser != nullptr) {
            m_root->removeChild(m_browser);
        }
        makeBrowser(false);
        release(265);
        tapRow(0, 24); // "Likes"
        frames(1);
        ASSERT_EQ(1, pane(1)->kind());
        const int likes = listOf(1);
        release(259);
        m_clock.advance(away);
        release(265);
        // A fresh chain stands as saved; a stale one parks the old list.
        EXPECT_EQ(away > 180.0 ? 5 : 4, pane(1)->level());
        EXPECT_EQ(likes, listOf(1));
        EXPECT_EQ(24, pane(0)->firstSelectedRowId());
    }
}

TEST_F(MediaBrowserMemoryTest, OnATabletAVanishedCategorySelectsExplore)
{
    setStreamingFeature(true);
    makeBrowser();
    frames(1);
    release(265);
    frames(1);
    tapRow(0, 24);
    frames(1);
    release(259);
    frames(1);
    m_client.loggedIn = false; // only "Explore" is left
    release(265);
    EXPECT_EQ(26, pane(0)->firstSelectedRowId());
    EXPECT_EQ(4, pane(1)->kind()); // Explore's list opens again
}

TEST_F(MediaBrowserMemoryTest, LeavingStreamingWhileUnavailableKeepsItsChain)
{
    setStreamingFeature(true);
    makeBrowser(false);
    release(265);
    tapRow(0, 25);
    frames(1);
    release(259);
    zo::kesk::NetworkStatus::setStatus(zo::kesk::NetworkStatus::kNotReachable);
    release(265);
    ASSERT_FALSE(m_browser->streamingUnavailableImage()->isHidden());
    release(259); // must not save the empty streaming screen
    zo::kesk::NetworkStatus::setStatus(zo::kesk::NetworkStatus::kReachableViaWiFi);
    release(265);
    EXPECT_EQ(25, pane(0)->firstSelectedRowId());
    EXPECT_TRUE(pane(1)->hasContent());
}

TEST_F(MediaBrowserMemoryTest, ClosingThePreferencesFallsBackToTheFirstSavedChain)
{
    // The preferences are opened from the playlists; a reset under the
    // panel forgets every chain, after which only the library's Songs chain
    // is saved again.
    makeBrowser(false);
    release(258);
    tapRow(0, 202);
    frames(1);
    m_browser->openPreferences();
    m_browser->reset();
    tapRow(0, 1); // Songs
    frames(1);
    tapRow(1, 105);
    frames(1);
    const int songs = listOf(1);
    // Saves the Songs chain, the first and only one: by setMode, for a tap
    // on the mode bar would leave the preferences.
    m_browser->setMode(259, true, false);
    m_browser->setBarMode(259);

    // The playlists have no chain any more: the first saved one comes back
    // whole, under the playlists' mode, instead of a fresh playlist list.
    m_browser->closePreferences();
    EXPECT_FALSE(m_browser->isPreferencesOpen());
    EXPECT_EQ(258, mode());
    EXPECT_EQ(12, pane(0)->kind());
    EXPECT_EQ(1, pane(0)->firstSelectedRowId());
    EXPECT_EQ(2, pane(0)->level());
    EXPECT_EQ(1, pane(1)->kind());
    EXPECT_EQ(songs, listOf(1));
    EXPECT_EQ(105, pane(1)->firstSelectedRowId());
    EXPECT_TRUE(pane(1)->hasContent());
}

TEST_F(MediaBrowserMemoryTest, RestoringASixPaneChainOverTenThousandRowsIsQuick)
{
    m_source.setDataset(8, 4, 10000, 200);
    m_source.setDataset(-1, 4, 10000, 20000);
    makeBrowser(false);
    release(258);
    tapRow(0, 202, true);
    for (int i = 1; i < 5; ++i) {
        frames(1);
        tapRow(i, 20000 + i, true);
    }
    frames(1);
    ASSERT_GE(m_browser->paneCount(), 6);
    release(259);
    const auto start = std::chrono::steady_clock::now();
    release(258);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(4, pane(5)->kind());
    // Only catches a runaway restore: ThreadSanitizer on a loaded machine took
    // 1.2 s; the release build's figure is the benchmark's.
    EXPECT_LT(ms, 5000.0);
    std::printf("restore of a six-pane chain: %.2f ms\n", ms);
}

} // namespace
