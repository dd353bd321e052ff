/*
 * Tests what follows when a loaded track gets a new tempo or a deck is put back in phase: the
 * stored user tempo, the tempo the decks report and the master clock. The tests call the session's
 * tempo components directly, run `update()` so that the resulting messages are delivered, then
 * read those messages or the player itself. Both decks share one session and one master clock, so
 * the sync state set on a deck decides whether its track's tempo moves the master.
 */
#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/session_manager/tempo/BeatGridTools.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "core/session_manager/tempo/TempoControl.h"

namespace {

using namespace session_test;
using zo::kesk::BeatGridTools;
using zo::kesk::DeckPlayer;
using zo::kesk::SessionMgr;

constexpr uint64_t kA = 0xA7;
constexpr uint64_t kB = 0xB7;

// Decks A and B loaded with the given tracks (A: 120 BPM, B: 100 BPM).
struct GridDecks : DeckHome {
    // Both tracks are in the library whichever ones are loaded, and the two ids may be equal:
    // `GridDecks(kA, kA)` puts one track on both decks.
    GridDecks(uint64_t onA, uint64_t onB)
        : DeckHome({ { kA, 120.0f, true, 30 }, { kB, 100.0f, true, 30 } })
    {
        load(0, idOf(onA));
        load(1, idOf(onB));
        update();
        // The messages from loading go, so that `reportedBpms()` and `messagesOf()` see just what
        // the test itself causes.
        delivered.clear();
    }
    DeckPlayer* player(int position) { return deckAt(position)->getPlayer(); }
    uint32_t id(int position) { return player(position)->GetDeckId(); }
    void play(int position)
    {
        Command command(kCmdPlayPause);
        command.setDeckId(static_cast<int>(id(position)));
        session->handleCommand(command);
    }
    // The tempo the deck plays at, as its `kUIMsgDeckBpm` reports it.
    float bpmOf(int position)
    {
        float rate = 0.0f, bpm = 0.0f;
        EXPECT_TRUE(player(position)->GetTempoRate(rate) && player(position)->GetBpmForRate(rate, bpm));
        return bpm;
    }
    float userBpm(uint64_t persistentID)
    {
        TrackAnalysisInfo info;
        EXPECT_TRUE(session->assetMgr().getAnalysisInfo(idOf(persistentID), info));
        return info.getUserBPM();
    }
    // The last `kUIMsgDeckBpm` of each deck, by deck id.
    std::map<int, float> reportedBpms() const
    {
        // A later message overwrites an earlier one for its deck, and a silent deck gets no entry,
        // so the map's size tells how many decks reported.
        std::map<int, float> out;
        for (const UIMessage& m : messagesOf(kUIMsgDeckBpm)) {
            int deck = 0;
            float bpm = 0.0f;
            EXPECT_TRUE(m.getInt("deckID", deck));
            EXPECT_TRUE(m.getFloat("fvalue", bpm));
            out[deck] = bpm;
        }
        return out;
    }
};

TEST(SyncedGridTest, ANewTempoRetimesEveryDeckHoldingTheTrackAndEachDeckReportsItsTempo)
{
    GridDecks h(kA, kA);
    h.session->beatGrid().setTrackGrid(h.id(0), BeatGridTools::kKeepDownbeat, 126.0f);
    h.update();
    EXPECT_FLOAT_EQ(h.userBpm(kA), 126.0f);
    const std::map<int, float> bpms = h.reportedBpms();
    ASSERT_EQ(bpms.size(), 2u) << "one report per deck";
    EXPECT_NEAR(bpms.at(static_cast<int>(h.id(0))), 126.0f, 0.01f);
    EXPECT_NEAR(bpms.at(static_cast<int>(h.id(1))), 126.0f, 0.01f) << "the other deck holding the track follows";
}

TEST(SyncedGridTest, ADeckWithoutATempoReports120)
{
    DeckHome h({ { kA, 120.0f, true, 30 }, { kB, 0.0f, true, 30 } }); // B is not analysed
    h.load(0, h.idOf(kA));
    h.load(1, h.idOf(kB));
    h.update();
    h.delivered.clear();
    const uint32_t a = h.session->getDeckIdAtPosition(0);
    const uint32_t b = h.session->getDeckIdAtPosition(1);
    ASSERT_NE(b, 0u);
    // The grid changes on deck A alone, yet a report from B is expected too, with 120 in place of
    // the tempo its track lacks.
    h.session->beatGrid().setTrackGrid(a, BeatGridTools::kKeepDownbeat, 90.0f);
    h.update();
    std::map<int, float> bpms;
    for (const UIMessage& m : h.messagesOf(kUIMsgDeckBpm)) {
        int deck = 0;
        ASSERT_TRUE(m.getInt("deckID", deck));
        ASSERT_TRUE(m.getFloat("fvalue", bpms[deck]));
    }
    ASSERT_EQ(bpms.size(), 2u);
    EXPECT_NEAR(bpms[static_cast<int>(a)], 90.0f, 0.01f);
    EXPECT_FLOAT_EQ(bpms[static_cast<int>(b)], 120.0f);
}

TEST(SyncedGridTest, TheLeadingSyncedDeckTakesTheMasterTempoWithItsNewGrid)
{
    GridDecks h(kA, kB);
    SessionMgr& session = *h.session;
    h.player(0)->SetKeylock(session.masterClock(), false); // no wait for a stretched stream
    h.play(0);
    session.master().setDeckSync(h.id(0), true);
    session.engine().samplePosition.store(441000);
    session.master().setMasterTempo(130.0f, 1);
    h.update();
    ASSERT_FLOAT_EQ(session.masterClock().GetBpm(), 130.0f);
    ASSERT_NEAR(h.bpmOf(0), 130.0f, 0.01f);
    ASSERT_TRUE(session.master().isSyncReference(h.id(0)));
    // The master was just moved by hand; dropping those messages means a `kUIMsgMasterTempo` found
    // below comes from the grid change.
    h.delivered.clear();

    // The deck plays its 120 BPM track at rate 130 / 120, about 1.083. With the track now at 126
    // that same rate gives 136.5, and as the deck leads the sync, the master follows it and not
    // the other way round.
    session.beatGrid().setTrackBpm(h.id(0), BeatGridTools::kKeepDownbeat, 126.0f);
    h.update();
    EXPECT_FLOAT_EQ(h.userBpm(kA), 126.0f);
    // 130 x 126 / 120: the master moves with the leading deck's track.
    EXPECT_NEAR(session.currentMasterBpm(), 136.5f, 0.01f);
    const auto master = h.messagesOf(kUIMsgMasterTempo);
    ASSERT_FALSE(master.empty());

    EXPECT_NEAR(h.bpmOf(0), 136.5f, 0.01f) << "the synced deck plays at the new master tempo";

    // A tempo that is not a number leaves the grid and the master alone.
    session.beatGrid().setTrackBpm(h.id(0), BeatGridTools::kKeepDownbeat, std::nanf(""));
    EXPECT_FLOAT_EQ(h.userBpm(kA), 126.0f);
    EXPECT_NEAR(session.currentMasterBpm(), 136.5f, 0.01f);
}

TEST(SyncedGridTest, AnUnsyncedDecksNewTempoLeavesTheMasterAlone)
{
    GridDecks h(kA, kB);
    SessionMgr& session = *h.session;
    // 120 differs from both B's old 100 and its new 110, so a master that followed the deck would
    // show.
    session.master().setMasterTempo(120.0f, 1);
    h.update();
    session.beatGrid().setTrackBpm(h.id(1), BeatGridTools::kKeepDownbeat, 110.0f);
    h.update();
    EXPECT_FLOAT_EQ(h.userBpm(kB), 110.0f);
    EXPECT_NEAR(session.currentMasterBpm(), 120.0f, 0.01f);
}

TEST(SyncedGridTest, RephasingRestartsAPlayingSyncedDeckOnTheMastersBarPhase)
{
    GridDecks h(kA, kB);
    SessionMgr& session = *h.session;
    h.play(0);
    session.master().setDeckSync(h.id(0), true);
    session.master().setDeckSync(h.id(1), true);
    h.update();
    ASSERT_EQ(session.getMasterTick(), 0); // no device: the master stands at a bar start

    DeckPlayer* playing = h.player(0);
    playing->SetPosition(13000000); // 1.3 s at 120 BPM: 2.6 beats into the track
    const int64_t before = playing->GetPositionTicks();
    ASSERT_NE(before % 16384, 0);
    session.tempo().rephaseDeck(h.id(0));
    EXPECT_TRUE(playing->IsPlaying());
    // A bar is 16384 ticks and a beat 4096, so 2.6 beats is about 10650 ticks. The result must be
    // a multiple of 16384 that is above 10650 - 16384 and not above 10650, which leaves only 0.
    EXPECT_EQ(playing->GetPositionTicks() % 16384, 0) << "the master's bar phase";
    EXPECT_LE(playing->GetPositionTicks(), before) << "the start of the bar it was in";
    EXPECT_GT(playing->GetPositionTicks(), before - 16384);

    // A stopped synced deck and a missing deck are not restarted.
    DeckPlayer* stopped = h.player(1);
    stopped->SetPosition(13000000);
    const int64_t parked = stopped->GetPositionTicks();
    session.tempo().rephaseDeck(h.id(1));
    EXPECT_FALSE(stopped->IsPlaying());
    EXPECT_EQ(stopped->GetPositionTicks(), parked);
    // No deck has this id; the call just has to return.
    session.tempo().rephaseDeck(h.id(1) + 77);
}

} // namespace
