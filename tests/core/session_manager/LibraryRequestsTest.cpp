/*
 * Drives a complete session through its library, deck query, slicer and notice calls and checks
 * what they return, what lands in the settings and which UI messages follow. Where messages
 * matter, a call is followed by one update(), which returns the message types in order of
 * delivery; payloads are then read from the delivered messages. Several checks compare the whole
 * list, so an extra update() in between would take away what they expect.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/records/PlaylistData.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/decks/CueAndSlicerControl.h"
#include "core/session_manager/decks/DeckQueries.h"
#include "vekit/base/SettingsMgr.h"

namespace {

using namespace session_test;
using zo::kesk::SessionMgr;

// The session must be made before it is initialized, and the two updates deliver the start-up
// messages. Without them the first types() of a test could mix those with the messages of its own
// request, and the exact comparisons would fail.
struct LibraryHome : SessionHome {
    LibraryHome()
    {
        make();
        initialize();
        update();
        update();
    }

    std::vector<uint32_t> types() { return update(); }

    std::vector<UIMessage> messagesOf(uint32_t type) const
    {
        std::vector<UIMessage> out;
        for (const UIMessage& m : delivered)
            if (m.getType() == type)
                out.push_back(m);
        return out;
    }

    // Name and kind must both match, so a folder is not taken for a playlist of the same name. The
    // lists are fetched from the database at each call; nullptr means no match.
    std::shared_ptr<zo::kesk::PlaylistData> playlistNamed(const char* name, bool folder)
    {
        for (const auto& node : session->assetMgr().database()->getPlaylists())
            if (node->m_name.toStdString() == name && node->isFolder() == folder)
                return node;
        return nullptr;
    }
};

TEST(LibraryRequestsTest, EmptyNamesGetDefaultsAndTheBrowserIsToldInOrder)
{
    LibraryHome h;
    SessionMgr& session = *h.session;
    session.library().createPlaylist(String(""), 0, 0, 0);
    EXPECT_EQ(
        h.types(), (std::vector<uint32_t> { kUIMsgPlaylistsChanged, kUIMsgTrackListsChanged, kUIMsgPlaylistsExist }));
    // Starts as the opposite of the expected value, so the check below passes only if the message
    // really carried false.
    bool genres = true;
    ASSERT_TRUE(h.messagesOf(kUIMsgPlaylistsExist)[0].getBool("enable", genres));
    EXPECT_FALSE(genres); // an empty library has no genre rows
    EXPECT_NE(h.playlistNamed("New Playlist", false), nullptr);

    session.library().createPlaylistFolder(String(""), 0, 0);
    session.library().createPlaylistWithAssets(String("Warm-up"), {}, 0, 0, 0);
    h.update();
    EXPECT_NE(h.playlistNamed("New Folder", true), nullptr);
    EXPECT_NE(h.playlistNamed("Warm-up", false), nullptr);
}

TEST(LibraryRequestsTest, MovingEntriesAnnouncesTheTargetRow)
{
    LibraryHome h;
    SessionMgr& session = *h.session;
    session.library().movePlaylistEntries(0, 0, 7, { 1, 2 }); // unknown lists: the library ignores it
    EXPECT_EQ(h.types(), (std::vector<uint32_t> { kUIMsgShowList, kUIMsgTrackListsChanged }));
    int row = -1;
    ASSERT_TRUE(h.messagesOf(kUIMsgShowList)[0].getInt("assetid", row));
    EXPECT_EQ(row, 7);

    // No playlist was created in this test, yet the request still announces the same three
    // messages as a creation does.
    session.library().deletePlaylistAtRow(999, 3);
    EXPECT_EQ(
        h.types(), (std::vector<uint32_t> { kUIMsgPlaylistsChanged, kUIMsgTrackListsChanged, kUIMsgPlaylistsExist }));
}

TEST(LibraryRequestsTest, AncestorPathsAndTitlesOfUnknownItemsAreEmpty)
{
    LibraryHome h;
    SessionMgr& session = *h.session;
    std::vector<int32_t> ids;
    EXPECT_FALSE(session.library().getListAssetIds(12345, ids));
    EXPECT_TRUE(session.library().getAssetTitle(AssetResID(999, 1)).isEmpty());

    session.library().createPlaylistFolder(String("Crate"), 0, 0);
    // The folder can be found without an update(): the library is changed during the call, and
    // only the messages wait for the frame.
    const auto crate = h.playlistNamed("Crate", true);
    ASSERT_NE(crate, nullptr);
    EXPECT_TRUE(session.library().getListAssetIds(crate->m_runningID, ids));
}

TEST(LibraryRequestsTest, DeckQueriesOfMissingOrIdleDecksGiveTheirNeutralValues)
{
    LibraryHome h;
    SessionMgr& session = *h.session;
    int64_t time = 0;
    EXPECT_FALSE(session.deckQueries().getHotCueTouchTime(42, time));
    // A false result still writes the time: -10000000 replaces the 0 it held.
    EXPECT_EQ(time, -10000000);
    EXPECT_EQ(session.deckQueries().getDeckSongId(0), 0u);
    EXPECT_FALSE(session.deckQueries().isDeckPlaying(1));
    EXPECT_FALSE(session.deckQueries().hasDeckFinishedLoading(0));
    EXPECT_EQ(session.deckQueries().getDeckCuePoints(0).count(), 0u);

    auto player = std::make_unique<zo::kesk::DeckPlayer>(session.engine());
    player->SetDeckIndex(0);
    auto deck = std::make_unique<zo::kesk::DeckController>(std::move(player));
    // Taken before the move, because deck is empty afterwards and the session owns the controller.
    // The object itself does not move, so ref stays usable while the session keeps it.
    zo::kesk::DeckController& ref = *deck;
    session.adoptDeckController(std::move(deck));
    const uint32_t deckId = session.getDeckIdAtPosition(0);
    for (const int mode : { 1, 2, 5 }) { // scratch, loop, stripe not entered from hot cues
        ref.setTouchMode(mode);
        time = 0;
        EXPECT_FALSE(session.deckQueries().getHotCueTouchTime(deckId, time)) << mode;
        EXPECT_EQ(time, -10000000) << mode;
    }
    EXPECT_EQ(session.deckQueries().getDeckSongId(0), 0u); // an empty deck
}

TEST(LibraryRequestsTest, TheSlicerSwitchIsStoredAndItsWhatsNewFlagFollowsTheSetting)
{
    // With stored false the setting is left absent and value is unused. An absent setting and -1
    // both give a cleared flag, while 0 and 1 both give a set one.
    struct Case {
        bool stored;
        int value;
        bool enable;
    };
    for (const Case& c :
        { Case { false, 0, false }, Case { true, -1, false }, Case { true, 0, true }, Case { true, 1, true } }) {
        // A new session for each case keeps the setting of one from reaching the next and leaves a
        // single flag message to count.
        LibraryHome h;
        SessionMgr& session = *h.session;
        if (c.stored)
            session.settings()->setInt("newfeaturechopgridmode", c.value);
        session.cueAndSlicer().setSlicerEnabled(true);
        EXPECT_TRUE(session.cueAndSlicer().isSlicerEnabled());
        EXPECT_EQ(session.settings()->getInt("ChopGrid Enabled", 0), 1);
        h.update();
        const auto flags = h.messagesOf(kUIMsgWarningState);
        ASSERT_EQ(flags.size(), 1u);
        String text;
        bool enable = !c.enable;
        EXPECT_TRUE(flags[0].getString("textstring", text));
        EXPECT_EQ(text.toStdString(), "newfeaturechopgridmode");
        EXPECT_TRUE(flags[0].getBool("enable", enable));
        EXPECT_EQ(enable, c.enable) << c.stored << " " << c.value;
    }
}

TEST(LibraryRequestsTest, NoticesSeenAreStoredAndAnswered)
{
    LibraryHome h;
    SessionMgr& session = *h.session;
    session.notices().markNewFeatureSeen(String("newfeaturemixcloud"));
    EXPECT_EQ(session.settings()->getInt("newfeaturemixcloud", 0), 1);
    EXPECT_FALSE(session.settings()->isDirty()); // saved
    const auto types = h.types();
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.back(), kUIMsgOpenFeaturePrefs);
    // The slicer, Drift and Mixcloud what's-new flags among them.
    EXPECT_EQ(std::count(types.begin(), types.end(), kUIMsgWarningState), 3);

    session.notices().markFeatureSeen(String("video1"));
    session.notices().markFeatureDismissed(String("warning2"));
    EXPECT_EQ(h.types(), (std::vector<uint32_t> { kUIMsgNotifyWarning, kUIMsgWhatsNewFlag }));
    EXPECT_EQ(session.settings()->getInt("video1", 0), 1);
    EXPECT_EQ(session.settings()->getInt("warning2", 0), 1);
}

TEST(LibraryRequestsTest, DecliningTheRatePromptEndsItForGood)
{
    LibraryHome h;
    SessionMgr& session = *h.session;
    session.notices().handleRatePopup(true);
    EXPECT_TRUE(session.isRatePopupAllowed());
    session.notices().handleRatePopup(false);
    EXPECT_FALSE(session.isRatePopupAllowed());
    // The fallback of 1 differs from the expected 0, so a refusal that was not stored would fail
    // here.
    EXPECT_EQ(session.settings()->getInt("Valid to show rate this popup", 1), 0);
    // A new session reads the refusal.
    session.preferences().readSettings();
    EXPECT_FALSE(session.isRatePopupAllowed());
}

} // namespace
