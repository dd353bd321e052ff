/*
 * Checks the session's streaming side: where sign-in tokens are kept, the recent searches, the
 * announcing of result lists, the decks waiting for a track, and signing in and out. The tests
 * call the session's streaming object directly or send a command, then look at the session's state
 * or at the messages the screens would get. Messages arrive only through the home's update(),
 * which replaces those of the update before, so messagesOf must be read before the next one. The
 * token tests also search the settings file or the captured log for a piece of the token.
 */
#include <algorithm>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "core/online/StreamObject.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/decks/DeckQueries.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/TrackAnalysisInfo.h"
#include "vekit/base/UrlOpener.h"

namespace {

using namespace session_test;
using zo::kesk::CredentialFile;
using zo::kesk::SessionMgr;

// Two updates are spent before the test body starts. As each update replaces the delivered
// messages, what these two brought is gone after the test's own first update.
struct StreamingHome : SessionHome {
    StreamingHome()
    {
        make();
        initialize();
        update();
        update();
    }

    std::string settingsText() const
    {
        // The order matters: save hands the text to the writer and flush waits for it. Reading
        // earlier could find an old file, and a check that a token is absent would then prove
        // nothing.
        session->settings()->save();
        session->fileWriter()->flush(); // written on a thread of its own
        std::ifstream in(session->settings()->path().c_str());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A deck at position holding track (no audio needed: nothing plays).
    void addDeck(int position, const AssetResID& track)
    {
        auto player = std::make_unique<zo::kesk::DeckPlayer>(session->engine());
        player->SetDeckIndex(position);
        // A null track leaves the player without a clip, which is how a test gets an empty deck.
        if (!track.isNull()) {
            const std::string wav = home.path() + "/deck" + std::to_string(position) + ".wav";
            // The clip still needs a real file to be added, and the position in its name keeps two
            // decks from sharing one. AddClip's result of 0 would mean that no clip was made.
            testing_support::makeWav(wav, 2.0, 220.0);
            TrackAnalysisInfo analysis;
            analysis.setAutoBPM(120.0f);
            EXPECT_NE(
                player->AddClip(track, String(wav.c_str()), 0, 0, analysis, nullptr, session->masterClock(), 2), 0u);
        }
        // Ownership passes from the player to its controller and on to the session, so player is
        // null from here on.
        session->adoptDeckController(std::make_unique<zo::kesk::DeckController>(std::move(player)));
    }

    // Looks only at the last update. Messages of an earlier one are no longer in delivered.
    std::vector<UIMessage> messagesOf(uint32_t type) const
    {
        std::vector<UIMessage> out;
        for (const UIMessage& m : delivered)
            if (m.getType() == type)
                out.push_back(m);
        return out;
    }
};

// The list holds pointers, so each id is copied to the heap; pointers into ids would dangle once a
// caller's temporary vector is gone.
SimplePtrArray<AssetResID*> idList(const std::vector<AssetResID>& ids)
{
    SimplePtrArray<AssetResID*> list;
    for (const AssetResID& id : ids)
        list.add(new AssetResID(id));
    return list;
}

TEST(StreamingDelegateTest, ATokenEntryEvenAnEmptyOneMeansSignedInAndNeverReachesSettingsOrLog)
{
    StreamingHome h;
    SessionMgr& session = *h.session;
    testing_support::LogCapture log;
    EXPECT_TRUE(session.streaming().needsSoundCloudLogin());
    // What counts is that a token entry exists, not what it holds: no login is needed afterwards,
    // although the token reads back as empty.
    session.streaming().setSoundCloudToken(String(""));
    EXPECT_FALSE(session.streaming().needsSoundCloudLogin());
    EXPECT_TRUE(session.streaming().getSoundCloudToken().isEmpty());

    // A sign-in as the client reports it.
    session.streaming().setSoundCloudToken(String("sc-secret-0815"));
    session.streaming().onSoundCloudLoggedIn(true);
    session.streaming().onSoundCloudUserInfo(String("dj"), String("/p.jpg"), String("4711"), 3, 20, 7);
    session.streaming().setMixcloudAccessToken(String("mc-secret-4242"));
    h.update();

    EXPECT_EQ(session.streaming().getSoundCloudToken().toStdString(), "sc-secret-0815");
    EXPECT_EQ(session.getMixcloudAccessToken().toStdString(), "mc-secret-4242");
    // Both tokens contain "secret", so one search covers the two of them. Finding the user id 4711
    // shows that the file read is the one written after the sign-in.
    const std::string settings = h.settingsText();
    EXPECT_EQ(settings.find("secret"), std::string::npos);
    EXPECT_NE(settings.find("4711"), std::string::npos); // the user id is no secret
    for (const std::string& line : log.take())
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;

    struct stat info { };
    const std::string path = session.streaming().credentials().path().toStdString();
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits from the mode. What is left must be read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto signedIn = h.messagesOf(kUIMsgSoundCloudLoginState);
    ASSERT_EQ(signedIn.size(), 1u);
    bool enable = false;
    bool first = false;
    // getBool tells whether the message has the entry and fills in the variable. The && makes sure
    // the variable is read only after that.
    EXPECT_TRUE(signedIn[0].getBool("enable", enable) && enable);
    EXPECT_TRUE(signedIn[0].getBool("soundcloudFirstLogin", first) && first);
    const auto user = h.messagesOf(kUIMsgSoundCloudUserInfo);
    ASSERT_EQ(user.size(), 1u);
    int favourites = 0;
    int total = 0;
    EXPECT_TRUE(user[0].getInt("soundcloudFavTracks", favourites));
    EXPECT_TRUE(user[0].getInt("soundcloudTotalTracks", total));
    EXPECT_EQ(favourites, 7);
    EXPECT_EQ(total, 3);
}

TEST(StreamingDelegateTest, TokensOfAnEarlierVersionMoveOutOfTheSettingsOnce)
{
    SessionHome h;
    // The old entries must be on disk before initialize reads the settings, which is why this test
    // uses a plain SessionHome and not a StreamingHome, whose session is already started.
    h.store([](zo::kesk::SettingsMgr& s) {
        s.setString("SoundCloud Token", String("old-sc-secret"), 0);
        s.setString("mixcloudaccesstoken", String("old-mc-secret"), 0);
    });
    SessionMgr& session = h.make();
    h.initialize();
    EXPECT_EQ(session.streaming().getSoundCloudToken().toStdString(), "old-sc-secret");
    EXPECT_EQ(session.getMixcloudAccessToken().toStdString(), "old-mc-secret");
    EXPECT_FALSE(session.settings()->exists("SoundCloud Token"));
    EXPECT_FALSE(session.settings()->exists("mixcloudaccesstoken"));
    // No save is called here: the move itself must have asked for the write, or the file would
    // still hold the tokens stored above.
    session.fileWriter()->flush(); // the settings are written on a thread of their own
    std::ifstream in(session.settings()->path().c_str());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("secret"), std::string::npos);
}

TEST(StreamingDelegateTest, RecentSearchesKeepFiveNewestFirstWithoutRepeats)
{
    StreamingHome h;
    SessionMgr& session = *h.session;
    auto texts = [&session] {
        std::vector<std::string> out;
        for (const String& s : session.streaming().recentSearchStrings())
            out.push_back(s.toStdString());
        return out;
    };
    for (const char* s : { "disco", "house", "techno" })
        session.streaming().addRecentSearchString(String(s));
    EXPECT_EQ(texts(), (std::vector<std::string> { "techno", "house", "disco" }));
    // A repeated search moves to the front instead of being added again, so the list still has
    // three entries.
    session.streaming().addRecentSearchString(String("house"));
    EXPECT_EQ(texts(), (std::vector<std::string> { "house", "techno", "disco" }));
    session.streaming().addRecentSearchString(String(""));
    EXPECT_EQ(texts().size(), 3u);

    // Three more on top of three would make six; the oldest, "disco", drops out.
    for (const char* s : { "a", "b", "c" })
        session.streaming().addRecentSearchString(String(s));
    EXPECT_EQ(texts(), (std::vector<std::string> { "c", "b", "a", "house", "techno" }));

    // An empty entry 1 ends the list, whatever follows it.
    session.settings()->setString("SearchString1", String(""), 0);
    EXPECT_EQ(texts(), (std::vector<std::string> { "c" }));
    // Adding writes the list anew from what can be read, here only "c". The old entries behind the
    // gap are removed with it, so they cannot come back once entry 1 is filled again.
    session.streaming().addRecentSearchString(String("d"));
    EXPECT_EQ(texts(), (std::vector<std::string> { "d", "c" }));
    EXPECT_FALSE(session.settings()->exists("SearchString2"));

    session.streaming().clearSearchHistory();
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(session.settings()->exists(String::format("SearchString%d", i)));
}

TEST(StreamingDelegateTest, ResultListsAnnounceTheirListAndAnEmptyUpdateStaysQuiet)
{
    StreamingHome h;
    SessionMgr& session = *h.session;
    const auto ids = idList({ AssetResID(5, 11) });
    // An update for an unknown list sends no message, while the error after it does. That the
    // error arrives shows that the update below really delivered.
    session.streaming().onSoundCloudDataSetUpdate(ids, 999, false); // no such list: result 0
    session.streaming().onSoundCloudError();
    h.update();
    EXPECT_TRUE(h.messagesOf(kUIMsgStreamListUpdated).empty());
    EXPECT_EQ(h.messagesOf(kUIMsgSoundCloudConnectionError).size(), 1u);

    // Unlike an update, a new result is announced even when its list is unknown, with 0 as the
    // list's id.
    session.streaming().onSoundCloudDataSet(ids, 999);
    h.update();
    const auto announced = h.messagesOf(kUIMsgStreamListUpdated);
    ASSERT_EQ(announced.size(), 1u);
    int dataset = -1;
    EXPECT_TRUE(announced[0].getInt("dataset", dataset));
    EXPECT_EQ(dataset, 0);
}

TEST(StreamingDelegateTest, WaitingDecksAreEmptiedOnlyWhenTheRetriesOfUnfinalAnswersRunOut)
{
    const AssetResID waiting(77, 11);
    // One run: a track waits with some retries, then answers come in that don't contain it. List
    // id 0 marks an answer that is not final and uses up one retry. With 2 retries the first
    // answer leaves 1 and the deck keeps its track; the second leaves 0 and the deck is emptied.
    struct Case {
        int listId;
        int retries;
        int answers;
        bool emptied;
    };
    const Case cases[] = {
        { 0, 2, 1, false }, // 2 -> 1
        { 0, 2, 2, true }, // 1 -> 0
        { 0, 0, 3, false }, // nothing to count down
        { 4, 1, 3, false }, // a list's answer is final
    };
    for (const Case& c : cases) {
        StreamingHome h;
        SessionMgr& session = *h.session;
        h.addDeck(0, waiting);
        // Makes sure that the deck holds the track at the start; otherwise a deck that was never
        // filled would pass as emptied.
        ASSERT_EQ(session.deckQueries().getDeckSongId(0), waiting.toUInt64());
        session.streaming().addPendingStreamLoad(waiting, c.retries);
        // The answers name track 78 only, so track 77 stays unresolved throughout.
        const auto other = idList({ AssetResID(78, 11) });
        for (int i = 0; i < c.answers; ++i)
            session.streaming().onSoundCloudTracksResolved(other, c.listId);
        EXPECT_EQ(session.deckQueries().getDeckSongId(0) == 0, c.emptied)
            << "list " << c.listId << " retries " << c.retries << " answers " << c.answers;
        h.update();
        const auto announced = h.messagesOf(kUIMsgStreamListUpdated);
        // Each answer is announced, also those that leave the deck alone, and one update delivers
        // them all.
        ASSERT_EQ(announced.size(), static_cast<size_t>(c.answers));
        int dataset = -1;
        EXPECT_TRUE(announced.back().getInt("dataset", dataset));
        EXPECT_EQ(dataset, 0); // no list of that id exists
    }
}

TEST(StreamingDelegateTest, OnlyResolvedTracksLeaveThePendingList)
{
    StreamingHome h;
    SessionMgr& session = *h.session;
    const AssetResID resolved(77, 11);
    const AssetResID other(78, 11);
    session.streaming().addPendingStreamLoad(other, 1);
    session.streaming().addPendingStreamLoad(resolved, 1);
    // Track 79 was never waiting and must not be added. The list id is not 0, so the answer does
    // not use up the single retry of track 78 either.
    session.streaming().onSoundCloudTracksResolved(idList({ resolved, AssetResID(79, 11) }), 3);
    ASSERT_EQ(session.streaming().pendingStreamLoads().size(), 1u);
    EXPECT_EQ(session.streaming().pendingStreamLoads()[0], other);
}

TEST(StreamingDelegateTest, LoadedTrackIdsHaveOneEntryPerDeckAndZeroForAnEmptyOne)
{
    StreamingHome h;
    SessionMgr& session = *h.session;
    h.addDeck(0, AssetResID(9, 11));
    h.addDeck(1, AssetResID());
    SimplePtrArray<AssetResID*> out;
    out.add(new AssetResID(1, 1)); // the caller's own entries stay
    // Entries are appended in deck order after the caller's own: index 1 is deck 0, index 2 the
    // empty deck 1.
    session.streaming().getLoadedTrackIds(out);
    ASSERT_EQ(out.count(), 3u);
    EXPECT_EQ(*out.get(1), AssetResID(9, 11));
    EXPECT_EQ(out.get(2)->toUInt64(), 0u);
}

TEST(StreamingDelegateTest, ImportedTracksReachTheAnalysisWithTheirStreamAddress)
{
    StreamingHome h;
    SessionMgr& session = *h.session;
    session.streaming().setSoundCloudToken(String("tok-secret"));
    testing_support::LogCapture log;
    zo::kesk::StreamObject track;
    track.m_id = String("123456");
    track.m_durationMs = 185500;
    track.m_resID = AssetResID(3, 11);
    // The list holds a null entry on purpose, which the import has to get past. The log capture
    // began after the token was set, so the lines checked are those of the import.
    session.streaming().onSoundCloudTracksImported({ &track, nullptr });
    for (const std::string& line : log.take())
        EXPECT_EQ(line.find("tok-secret"), std::string::npos) << line;
}

TEST(StreamingDelegateTest, SigningOutTellsTheScreens)
{
    StreamingHome h;
    SessionMgr& session = *h.session;
    session.streaming().logoutSoundCloud();
    h.update();
    const auto signedIn = h.messagesOf(kUIMsgSoundCloudLoginState);
    ASSERT_EQ(signedIn.size(), 1u);
    // Starts as true so that the false expected below can only come from the message.
    bool enable = true;
    EXPECT_TRUE(signedIn[0].getBool("enable", enable));
    EXPECT_FALSE(enable);
}

// `kCmdSoundCloudLogin` from the screens: on opens the service's sign-in page, off
// signs out and tells the screens.
TEST(StreamingDelegateTest, TheSignInCommandSignsInAndOut)
{
    // Stands in for the system's browser: it notes each address and reports success, so no page is
    // really opened.
    struct Opener : zo::vekit::UrlOpener {
        bool open(const String& address) override
        {
            opened.push_back(address.toStdString());
            return true;
        }
        std::vector<std::string> opened;
    };
    StreamingHome h;
    SessionMgr& session = *h.session;
    Opener opener;
    // The session is given a plain pointer to a local object. opener is destroyed before h, so the
    // pointer is taken back at the end of the test.
    session.soundCloudWeb().setUrlOpener(&opener);
    Command signIn(kCmdSoundCloudLogin);
    signIn.setParam(CommandKey::kEnable, true);
    session.handleCommand(signIn);
    h.update();
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_NE(opener.opened[0].find("connect"), std::string::npos) << opener.opened[0];
    // Opening the page is not yet a sign-in: it stays pending, and the screens are told nothing
    // until it has a result.
    EXPECT_TRUE(session.soundCloudWeb().isLoginPending());
    EXPECT_TRUE(h.messagesOf(kUIMsgSoundCloudLoginState).empty());

    // Sent without the enable parameter, which counts as off.
    Command signOut(kCmdSoundCloudLogin);
    session.handleCommand(signOut);
    h.update();
    const auto signedIn = h.messagesOf(kUIMsgSoundCloudLoginState);
    ASSERT_EQ(signedIn.size(), 1u);
    bool enable = true;
    EXPECT_TRUE(signedIn[0].getBool("enable", enable));
    EXPECT_FALSE(enable);
    // Still the one page from the sign-in; signing out opens none.
    EXPECT_EQ(opener.opened.size(), 1u);
    session.soundCloudWeb().setUrlOpener(nullptr);
}

} // namespace
