/*
 * Feeds the browser the messages that come from the engine and the hardware and checks what it
 * shows or sends in return. They cover analysis progress, changes in recordings, playlists, login
 * and network, scroll and load controls, and the results of text entry. Unlike taps and button
 * releases, they go in through handleEngineMessage. Some exchanges need two messages in order,
 * such as a step back followed by a button release, or typed text followed by the edit result.
 */
#include <gtest/gtest.h>

#include <string>

#include "MediaBrowserTest.h"
#include "core/online/SoundCloudRequestKinds.h"
#include "vekit/ui/UITextLabel.h"

using browser_test::MediaBrowserTest;
using zo::vekit::UIMessage;

namespace {

class MediaBrowserEngineTest : public MediaBrowserTest {
protected:
    void engine(UIMessage message) { m_browser->handleEngineMessage(message); }
    // Builds a progress message in which optional fields can be absent, not just empty. A null
    // track leaves out "trackname", and enable -1 leaves out "enable", while 0 and 1 send false
    // and true.
    static UIMessage progress(int complete, int total, const char* track, int enable = -1, bool plugged = false)
    {
        UIMessage message(kUIMsgAnalysisProgress);
        message.setInt("complete", complete);
        message.setInt("total", total);
        if (track != nullptr) {
            message.setString("trackname", track);
        }
        if (enable >= 0) {
            message.setBool("enable", enable != 0);
        }
        message.setBool("pluggedin", plugged);
        return message;
    }
    std::string status() const { return m_browser->statusLabel()->getText().c_str(); }
};

TEST_F(MediaBrowserEngineTest, AnalysisProgressReadsAsTheDeviceShowsIt)
{
    struct Case {
        bool tablet;
        UIMessage message;
        std::string expected;
    };
    // The name holds printf conversions, so it would come out changed if it were ever used as a
    // format string.
    const std::string percent = "100% %s %n";
    // The finished case, 10 of 10, clears the line. With enable false the counts give way to the
    // battery text, whose limit is 10% when plugged in and 20% when not. The phone puts the track
    // name on a second line.
    const Case cases[] = {
        { true, progress(3, 10, nullptr), "Analyzing 3 of 10 Tracks\n" },
        { true, progress(3, 10, "Song"), "Analyzing 3 of 10 - Song\n" },
        { false, progress(3, 10, "Song"), "Trk 3 of 10 - \nSong\n" },
        { true, progress(10, 10, "Song"), "" },
        { true, progress(3, 10, "Song", 0, true), "Analysis will resume when your battery reaches 10%" },
        { true, progress(3, 10, "Song", 0, false), "Analysis will resume when your battery reaches 20%" },
        // A track name is text, never a format.
        { true, progress(1, 2, percent.c_str()), "Analyzing 1 of 2 - " + percent + "\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        if (m_browser != nullptr) {
            m_root->removeChild(m_browser);
        }
        // A new browser for each case keeps an earlier status text from passing as the current
        // one, which matters most for the empty result.
        makeBrowser(c.tablet);
        engine(c.message);
        EXPECT_EQ(c.expected, status());
    }
    // A very long name is cut to the status line's 255 bytes.
    engine(progress(1, 2, std::string(1000, 'x').c_str()));
    // The 255 bytes include the 19 characters of "Analyzing 1 of 2 - ", so 236 of the 1000 letters
    // remain.
    EXPECT_EQ(255u, status().size());
}

TEST_F(MediaBrowserEngineTest, RecordingsAndPlaylistsMessagesFollowTheModes)
{
    makeBrowser(false);
    m_browser->setMode(261, false, false);
    m_browser->setBarMode(261);
    engine(UIMessage(kUIMsgRecordingsExist)); // without "recordings": nothing
    EXPECT_EQ(261, mode());
    UIMessage none(kUIMsgRecordingsExist);
    none.setBool("recordings", false);
    engine(none);
    // Losing the recordings while their mode is open moves the browser to mode 259 and hides the
    // button that led there.
    EXPECT_EQ(259, mode());
    EXPECT_FALSE(modeButtonShown(261));

    UIMessage playlists(kUIMsgPlaylistsExist);
    playlists.setBool("enable", true);
    engine(playlists);
    // The message only shows the button; the mode changes when the button is released. Disabling
    // it while mode 258 is open falls back to 259, as with the recordings.
    EXPECT_TRUE(modeButtonShown(258));
    release(258);
    EXPECT_EQ(258, mode());
    playlists.setBool("enable", false);
    engine(playlists);
    EXPECT_FALSE(modeButtonShown(258));
    EXPECT_EQ(259, mode());
    EXPECT_EQ(12, pane(0)->kind());
}

TEST_F(MediaBrowserEngineTest, TheFirstStreamingLoginOpensTheStream)
{
    makeBrowser();
    frames(1);
    UIMessage login(kUIMsgSoundCloudLoginState);
    login.setBool("enable", true);
    engine(login); // not the first login
    EXPECT_EQ(259, mode());
    // The same message is sent again with one more field, so the change of mode can be traced to
    // the first-login flag alone.
    login.setBool("soundcloudFirstLogin", true);
    engine(login);
    EXPECT_EQ(265, mode());
    EXPECT_EQ(16, pane(0)->kind());
    EXPECT_EQ(28, pane(0)->firstSelectedRowId()); // "Stream"
}

TEST_F(MediaBrowserEngineTest, HardwareStepBackOnAPhoneWaitsForTheRelease)
{
    makeBrowser(false);
    tapRow(0, 1); // "Songs"
    frames(1);
    ASSERT_EQ(1, m_browser->currentPaneIndex());
    UIMessage back(kUIMsgBrowserScroll);
    back.setBool("prevpane", true);
    // With "prevpane" set, the message leaves the current pane and also moves the selection by
    // ivalue rows in the pane it returns to. Here that goes from row 1 to row 8.
    back.setInt("ivalue", 1);
    engine(back);
    EXPECT_EQ(0, m_browser->currentPaneIndex());
    EXPECT_EQ(5, pane(1)->level());
    EXPECT_TRUE(m_browser->isStepBackPending());
    EXPECT_EQ(8, pane(0)->firstSelectedRowId()); // one row down: "Playlists"
    // The newly selected row is not opened yet, since the control may still be held and turned
    // further.
    EXPECT_EQ(0, m_browser->queuedTapCount());

    // Message 198 with enable true reports the button still down and must not open anything. With
    // enable false it ends the pending step and queues exactly one tap for the selected row.
    UIMessage held(198);
    held.setBool("enable", true);
    engine(held);
    EXPECT_EQ(0, m_browser->queuedTapCount());
    UIMessage released(198);
    released.setBool("enable", false);
    engine(released);
    EXPECT_FALSE(m_browser->isStepBackPending());
    EXPECT_EQ(1, m_browser->queuedTapCount());
    EXPECT_EQ(4, pane(1)->kind()); // the playlists open
}

TEST_F(MediaBrowserEngineTest, HardwareScrollingClampsAnyStepToTheRows)
{
    makeBrowser(false);
    tapRow(0, 1);
    frames(1);
    struct Case {
        int step;
        int expectedRow;
    };
    // The steps run one after another on the same selection, which starts at the first of 12 rows,
    // ids 100 to 111. Step 3 gives 103, the huge steps stop at 111 and 100, -1 stays at 100, and 1
    // gives 101.
    const Case cases[] = { { 3, 103 }, { 2000000000, 111 }, { -2000000000, 100 }, { -1, 100 }, { 1, 101 } };
    pane(1)->selectRowIndex(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        UIMessage scroll(kUIMsgBrowserScroll);
        scroll.setInt("ivalue", c.step);
        engine(scroll);
        EXPECT_EQ(c.expectedRow, pane(1)->firstSelectedRowId());
    }
    // An empty list (no recordings) takes no step and sends nothing.
    m_browser->setMode(261, false, false);
    m_browser->setBarMode(261);
    // The fixture supplies no recordings, so this pane has a list without rows. firstSelectedRowId
    // then reads -1, and it has to stay so after the scroll.
    ASSERT_EQ(0, pane(0)->rowCount());
    messages();
    UIMessage scroll(kUIMsgBrowserScroll);
    scroll.setInt("ivalue", 5);
    engine(scroll);
    EXPECT_EQ(-1, pane(0)->firstSelectedRowId());
    EXPECT_TRUE(ofType(kUIMsgShowTrackInfo).empty());
}

TEST_F(MediaBrowserEngineTest, TheHardwareLoadButtonLoadsTheTrackPanesAsset)
{
    makeBrowser(false);
    tapRow(0, 1);
    frames(1);
    tapRow(1, 104);
    frames(1);
    // The focus is set by hand to 1005, so the resid expected in the load message can be traced to
    // the pane.
    pane(2)->setFocusAsset(AssetResID(1005, 1));
    messages();
    UIMessage load(kUIMsgBrowserLoadToDeck);
    load.setInt("DeckUIPos", 1);
    engine(load);
    const auto sent = ofType(kUIMsgLoadSelectedTrack);
    ASSERT_EQ(1u, sent.size());
    // The deck position from the hardware message has to be passed on unchanged.
    EXPECT_EQ(1, intOf(sent[0], "DeckUIPos"));
    EXPECT_EQ(1005, intOf(sent[0], "resid"));
    // On the category pane there is nothing to load.
    m_browser->setCurrentPane(0);
    engine(load);
    EXPECT_TRUE(ofType(kUIMsgLoadSelectedTrack).empty());
}

TEST_F(MediaBrowserEngineTest, TheNetworkComingBackAsksForTheAccountAndRebuildsTheStreamingMode)
{
    // The toggle is installed before the browser is made, so mode 265 is available when its button
    // is released.
    setStreamingFeature(true);
    makeBrowser();
    frames(1);
    release(265);
    frames(1);
    ASSERT_EQ(265, mode());
    // Parked panes save no chain: only a rebuild brings pane 0 back.
    pane(0)->setLevel(5);
    // Opening the mode may have queued requests of its own, so the list is emptied to count only
    // those the message causes.
    m_client.requests.clear();
    engine(UIMessage(kUIMsgReachabilityChanged));
    ASSERT_EQ(1u, m_client.requests.size());
    EXPECT_EQ(zo::kesk::kRequestSignedInUser, m_client.requests[0].kind);
    EXPECT_EQ("", m_client.requests[0].first);
    EXPECT_EQ(2, pane(0)->level()); // rebuilt although active

    // The message itself carries no state, so the status has to be set before it is sent. Offline,
    // no request goes out, the unavailable image appears and pane 0 is parked.
    zo::kesk::NetworkStatus::setStatus(zo::kesk::NetworkStatus::kNotReachable);
    m_client.requests.clear();
    engine(UIMessage(kUIMsgReachabilityChanged));
    EXPECT_TRUE(m_client.requests.empty());
    EXPECT_FALSE(m_browser->streamingUnavailableImage()->isHidden());
    EXPECT_EQ(5, pane(0)->level());
}

TEST_F(MediaBrowserEngineTest, ListEditResultsSendTheirRequests)
{
    makeBrowser(false);
    UIMessage typed(kUIMsgTextEntryResult);
    // The text arrives in its own message before the edit result. The browser has to keep it until
    // the result with the same texttype, 156, asks for the new list.
    typed.setString("textstring", "Warm up");
    typed.setInt("texttype", 156);
    engine(typed);

    UIMessage created(kUIMsgListEditResult);
    created.setInt("texttype", 156);
    created.setBool("folder", true);
    created.setInt("origindex", 2);
    messages();
    engine(created);
    auto sent = ofType(96);
    ASSERT_EQ(1u, sent.size());
    zo::vekit::String text;
    sent[0].getString("textstring", text);
    EXPECT_STREQ("Warm up", text.c_str());
    // The origindex of the result comes back as the tag of the request.
    EXPECT_EQ(2, intOf(sent[0], "tag"));

    // A renamed recording: 122, then the recordings again with 49.
    m_browser->setMode(261, false, false);
    // Gives the recordings list three rows, 600 to 602, which the fixture leaves out. Row 601 is
    // selected because the second message below has to name it.
    m_source.setDataset(15, 11, 3, 600);
    pane(0)->showList(15);
    pane(0)->selectRow(601);
    messages();
    UIMessage renamed(kUIMsgListEditResult);
    renamed.setInt("texttype", 157);
    renamed.setInt("resid", 15002);
    renamed.setInt("restype", 11);
    engine(renamed);
    const auto list = messages();
    // Exactly two messages are allowed, and their order counts: the rename goes out before the
    // row's info is asked for again.
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(kUIMsgRenameRecording, list[0].getType());
    EXPECT_EQ(15002, intOf(list[0], "resid"));
    EXPECT_EQ(kUIMsgShowTrackInfo, list[1].getType());
    EXPECT_EQ(601, intOf(list[1], "tableSelectedID"));

    // A renamed playlist: 101 from the current group pane.
    release(258);
    pane(0)->selectRow(201);
    // Read before the rename, so the datasetid expected in the request is that of the list the
    // user was looking at.
    const int groupList = listOf(0);
    messages();
    UIMessage plist(kUIMsgListEditResult);
    plist.setInt("texttype", 158);
    plist.setInt("resid", 8002);
    plist.setInt("restype", 4);
    engine(plist);
    sent = ofType(kUIMsgRenameItem);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(groupList, intOf(sent[0], "datasetid"));
    EXPECT_EQ(8002, intOf(sent[0], "resid"));
    // Renaming must not lose the selected row.
    EXPECT_EQ(201, pane(0)->firstSelectedRowId());
}

} // namespace
