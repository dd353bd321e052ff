/*
 * Feeds reports about a track, as the song processor makes them, into a whole session and checks
 * what becomes of the decks, the master tempo, the track's cached copy and the messages passed on.
 * ProcessedDecks sets up two analysed tracks; its process() wraps a message type and a track id
 * and hands them straight to the session. Deck state can be read as soon as process() returns, but
 * count() needs a home.update() first, because that is what delivers the messages.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/session_manager/mixer/MixerControl.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "vekit/base/UIMessageType.h"

namespace processor_actions_test {

using namespace session_test;
using zo::kesk::DeckPlayer;
using zo::kesk::SessionMgr;

constexpr uint64_t kShared = 0x4444;
constexpr uint64_t kOther = 0x5555;

// Decks holding analysed tracks, as the song processor finds them when it
// reports on a track.
struct ProcessedDecks {
    ProcessedDecks()
        : home({ { kShared, 128.0f }, { kOther, 90.0f } })
        , session(*home.session)
    {
        home.update();
    }

    // Looks the deck up anew on each call. An unusable track can put another deck in the same
    // position, so a player pointer kept from before process() must not be used after it.
    DeckPlayer* player(int position) { return home.deckAt(position)->getPlayer(); }
    void process(uint32_t type, const AssetResID& track)
    {
        UIMessage message(type);
        message.setInt("resid", track.resid);
        message.setInt("restype", track.restype);
        SimplePtrArray<UIMessage*> messages;
        messages.add(new UIMessage(message));
        session.serviceSongProcessorMessages(messages);
    }
    size_t count(uint32_t type) const { return home.messagesOf(type).size(); }
    bool cached(uint64_t persistentID)
    {
        return std::filesystem::exists(session.assetMgr().getAssetCachePath(persistentID).toStdString());
    }

    // `home` has to stay above `session`, which is a reference into it and is bound during
    // construction.
    DeckHome home;
    SessionMgr& session;
};

TEST(ProcessorMessageActionsTest, AnUpdatedAnalysisReachesItsDecksAndASyncedHolderResetsTheMasterTempo)
{
    struct Case {
        const char* name;
        bool syncedHolder;
        int32_t tempoSource; // of the request after the message; 0: none made
    };
    const Case cases[] = { { "synced holder", true, 1 }, { "unsynced holder", false, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessedDecks decks;
        const AssetResID shared = decks.home.idOf(kShared);
        // Over an empty deck a load is synced; without one it is not.
        if (c.syncedHolder)
            decks.session.loadTrack(0, AssetResID());
        decks.home.load(0, shared);
        decks.home.load(1, decks.home.idOf(kOther));
        ASSERT_EQ(decks.player(0)->IsSyncOn(), c.syncedHolder);
        decks.home.update();

        TrackAnalysisInfo info;
        ASSERT_TRUE(decks.session.assetMgr().getAnalysisInfo(shared, info));
        // This changes the stored analysis from 128 to 100 while the loaded deck is left alone;
        // the message below is what makes the deck take up the new value.
        info.setAutoBPM(100.0f);
        decks.session.assetMgr().setAnalysisInfo(info, 0);
        // Wipes the master tempo request, so a source of 1 afterwards can only come from handling
        // the message. For the unsynced holder it stays 0.
        decks.session.master().masterTempo().Set(0, 0, 0.0f);
        decks.process(107, shared);

        float bpm = 0.0f;
        ASSERT_TRUE(decks.player(0)->GetTrackBpm(bpm));
        EXPECT_FLOAT_EQ(bpm, 100.0f);
        ASSERT_TRUE(decks.player(1)->GetTrackBpm(bpm));
        EXPECT_FLOAT_EQ(bpm, 90.0f);
        EXPECT_EQ(decks.session.master().masterTempo().source, c.tempoSource);
        if (c.tempoSource != 0) {
            // The new request carries the mix set's tempo, so it is compared with that and not
            // with a fixed number.
            EXPECT_FLOAT_EQ(
                decks.session.master().masterTempo().GetBpm(), static_cast<float>(decks.session.mixSet().m_bpm));
        }
        decks.home.update();
        EXPECT_EQ(decks.count(kUIMsgDecksChanged), 1u);
        // The report itself is also passed on to the screens, once.
        EXPECT_EQ(decks.count(107), 1u);
    }
}

TEST(ProcessorMessageActionsTest, ChangedTrackDataMarksOnlyTheDecksHoldingTheTrack)
{
    ProcessedDecks decks;
    const AssetResID shared = decks.home.idOf(kShared);
    decks.home.load(0, shared);
    decks.home.load(1, decks.home.idOf(kOther));
    // The loads' own imports may have marked them already.
    decks.home.update();
    for (int position : { 0, 1 })
        decks.player(position)->GetClip(0)->SetAssetModified(false);
    decks.process(108, shared);
    EXPECT_TRUE(decks.player(0)->IsAssetModified());
    EXPECT_FALSE(decks.player(1)->IsAssetModified());
    decks.home.update();
    EXPECT_EQ(decks.count(108), 1u);
}

TEST(ProcessorMessageActionsTest, AnUnusableTrackLeavesEveryDeckThatIsNotPlayingAudibly)
{
    struct Case {
        const char* name;
        bool playLeft;
        float crossfader; // -1: only the left deck is heard
        bool leftReplaced;
        bool rightReplaced;
    };
    // Playing alone does not spare a deck. With the crossfader at 0.0 the playing left deck is
    // heard and kept; at 1.0 it plays unheard and is replaced like a stopped one.
    const Case cases[] = {
        { "both stopped", false, 0.0f, true, true },
        { "left playing and heard", true, 0.0f, false, true },
        { "left playing, not heard", true, 1.0f, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessedDecks decks;
        const AssetResID shared = decks.home.idOf(kShared);
        decks.home.load(0, shared);
        decks.home.load(1, shared);
        decks.session.mixer().setCrossfader(true, false, c.crossfader);
        if (c.playLeft) {
            Command play(kCmdPlayPause);
            play.setDeckId(static_cast<int>(decks.player(0)->GetDeckId()));
            decks.session.handleCommand(play);
            ASSERT_TRUE(decks.player(0)->IsPlaying());
        }
        decks.home.update();
        // A replaced deck comes back under a new id, so the ids are noted before the message to
        // tell the two outcomes apart.
        const uint32_t leftId = decks.player(0)->GetDeckId();
        const uint32_t rightId = decks.player(1)->GetDeckId();
        // Without a cached copy to begin with, finding none afterwards would prove nothing.
        ASSERT_TRUE(decks.cached(kShared));

        decks.process(130, shared);
        // A replacement takes over the old deck's position, so there are still two decks and both
        // positions stay filled.
        ASSERT_EQ(decks.session.deckControllers().count(), 2u);
        ASSERT_NE(decks.home.deckAt(0), nullptr);
        ASSERT_NE(decks.home.deckAt(1), nullptr);
        EXPECT_EQ(decks.player(0)->GetDeckId() != leftId, c.leftReplaced);
        EXPECT_EQ(decks.player(1)->GetDeckId() != rightId, c.rightReplaced);
        // A replacement deck is empty, which shows as a track id of 0; a spared deck keeps the
        // unusable track loaded.
        EXPECT_EQ(decks.player(0)->GetAssetResID() == 0, c.leftReplaced);
        EXPECT_EQ(decks.player(1)->GetAssetResID() == 0, c.rightReplaced);
        // The unusable track's decoded copy goes with it.
        EXPECT_FALSE(decks.cached(kShared));
        decks.home.update();
        // One or two decks are replaced depending on the case, so the number of these messages is
        // left open.
        EXPECT_GE(decks.count(kUIMsgDecksChanged), 1u);
        EXPECT_EQ(decks.count(130), 1u);
    }
}

TEST(ProcessorMessageActionsTest, AnUnusableTrackOnNoDeckKeepsItsCache)
{
    ProcessedDecks decks;
    decks.home.load(0, decks.home.idOf(kOther));
    // The reported track has a cached copy but is on neither deck. With no holder to act on, its
    // copy stays, unlike in the test above.
    decks.process(130, decks.home.idOf(kShared));
    EXPECT_TRUE(decks.cached(kShared));
    EXPECT_TRUE(decks.cached(kOther));
    EXPECT_NE(decks.player(0)->GetAssetResID(), 0u);
}

// The browser's detail panes are refreshed at its next opening after an
// analysis, not at every opening.
TEST(ProcessorMessageActionsTest, AFinishedAnalysisRefreshesTheBrowserAtItsNextOpening)
{
    ProcessedDecks decks;
    Command open(kCmdSetControlFlagB);
    open.setParam(CommandKey::kEnable, true);
    decks.session.handleCommand(open);
    decks.home.update();
    // No analysis has been reported yet, so a plain opening asks for no refresh.
    EXPECT_EQ(decks.count(kUIMsgRefreshDetailPanes), 0u);
    decks.process(kUIMsgTrackAnalysed, decks.home.idOf(kShared));
    // The same opening is sent twice with no closing in between. The first uses up the mark left
    // by the analysis, and the second finds none.
    for (size_t expected : { 1u, 0u }) {
        decks.session.handleCommand(open);
        decks.home.update();
        EXPECT_EQ(decks.count(kUIMsgRefreshDetailPanes), expected);
    }
}

} // namespace processor_actions_test
