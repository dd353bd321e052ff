/*
 * Loads tracks into a session's decks and checks what comes out: the deck, its id, the master
 * tempo, the UI messages and the log. Most tests build a DeckHome over a small made-up library,
 * load by deck position and call update to run a frame, after which the messages can be read. A
 * load may replace the deck, keep it, wait for the folder scan or be refused, and a changed or
 * unchanged deck id tells which. The last tests cover tempo clamping, the tempo history, beat
 * jumps prepared and done on separate frames, and the load block.
 */
#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/session_manager/decks/DeckLoader.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OutputCapture.h"
#include "vekit/base/UIMessageType.h"

namespace {

using namespace session_test;
using zo::kesk::DeckController;
using zo::kesk::DeckPlayer;
using zo::kesk::SessionMgr;

constexpr uint64_t kAnalysed = 0x1111;
constexpr uint64_t kOther = 0x2222;
constexpr uint64_t kUnanalysed = 0x3333;

// A tempo of 0 marks the track as not analysed. Tests that need more also give whether the track
// is decoded and its length in seconds.
std::vector<LibraryTrack> library()
{
    return { { kAnalysed, 128.0f }, { kOther, 100.0f }, { kUnanalysed, 0.0f } };
}

TEST(DeckLoadTest, ALoadMakesANewDeckUnlessTheTrackIsTheSame)
{
    DeckHome home(library());
    SessionMgr& session = *home.session;
    const AssetResID a = home.idOf(kAnalysed);
    const AssetResID b = home.idOf(kOther);
    ASSERT_FALSE(a.isNull());

    home.load(0, a);
    DeckController* first = home.deckAt(0);
    ASSERT_NE(first, nullptr);
    DeckPlayer* player = first->getPlayer();
    EXPECT_EQ(player->GetClipMode(), 1);
    EXPECT_EQ(player->GetAssetResID(), a.toUInt64());
    EXPECT_TRUE(player->IsKeylockOn()); // no old deck
    EXPECT_FALSE(player->IsSyncOn()); // no old deck
    EXPECT_EQ(first->getTouchMode(), 1);
    const uint32_t firstId = player->GetDeckId();

    // The same track again keeps the deck and its id; the messages run again.
    home.update();
    home.load(0, a);
    EXPECT_EQ(home.deckAt(0), first);
    EXPECT_EQ(session.getDeckIdAtPosition(0), firstId);
    home.update();
    EXPECT_FALSE(home.messagesOf(kUIMsgMasterTempo).empty());
    EXPECT_EQ(home.messagesOf(kUIMsgDeckTouchMode).size(), 1u);

    // A different track replaces the deck: a new id, sync as the old deck had it.
    home.load(0, b);
    ASSERT_EQ(session.deckControllers().count(), 1u);
    const uint32_t secondId = session.getDeckIdAtPosition(0);
    // Deck ids are not reused for a new track, so code that holds the old id can't reach the new
    // deck by mistake.
    EXPECT_NE(secondId, firstId);
    EXPECT_EQ(home.deckAt(0)->getPlayer()->GetAssetResID(), b.toUInt64());
    EXPECT_FALSE(home.deckAt(0)->getPlayer()->IsSyncOn());

    // Over an empty deck, sync is on.
    session.loadTrack(1, AssetResID());
    ASSERT_NE(home.deckAt(1), nullptr);
    home.load(1, a);
    EXPECT_TRUE(home.deckAt(1)->getPlayer()->IsSyncOn());
    EXPECT_EQ(session.deckControllers().count(), 2u);
}

TEST(DeckLoadTest, TheLoadCommandMapsAliasTypesIndexesAndRefusesOtherPositions)
{
    DeckHome home(library());
    SessionMgr& session = *home.session;
    const AssetResID a = home.idOf(kAnalysed);

    // With byIndex set the command carries only the index and the type column is not sent.
    // Otherwise the id and type go in separate parameters, and type 9 must end up as the same
    // asset as type 1.
    struct Case {
        const char* name;
        int position;
        bool byIndex;
        int type;
        bool loads;
    };
    const Case cases[] = {
        { "type 9 loads as 1", 0, false, 9, true },
        { "key 98 loads the index as type 1", 1, true, 0, true },
        { "position 2 is the master's track", 2, false, 1, false },
        { "position -1", -1, false, 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::LogCapture log;
        Command command(kCmdLoadTrack);
        command.setParam(Command::kKeyDeckPosition, c.position);
        if (c.byIndex) {
            command.setParam(CommandKey::kDatabaseIndex, a.resid);
        } else {
            command.setParam(CommandKey::kResId, static_cast<unsigned>(a.resid));
            command.setParam(CommandKey::kResType, static_cast<unsigned>(c.type));
        }
        // A refused position has no deck to look at, so the unchanged deck count stands in for it,
        // together with one log line.
        const size_t before = session.deckControllers().count();
        session.handleCommand(command);
        if (c.loads) {
            ASSERT_NE(home.deckAt(c.position), nullptr);
            EXPECT_EQ(home.deckAt(c.position)->getPlayer()->GetAssetResID(), a.toUInt64());
        } else {
            EXPECT_EQ(session.deckControllers().count(), before);
            EXPECT_EQ(log.count("Load refused"), 1);
        }
    }

    // An unknown SoundCloud track (type 22 loads as 11) still gives a deck.
    const uint32_t before = session.getDeckIdAtPosition(0);
    // The id is not in the library, so the changed deck id is the proof that a deck was made.
    home.load(0, AssetResID(77, 22));
    EXPECT_NE(session.getDeckIdAtPosition(0), before);
}

TEST(DeckLoadTest, AnAnalysedTrackSetsTheMasterTempoAndAnUnanalysedOneWaits)
{
    {
        DeckHome home(library());
        home.update();
        home.load(0, home.idOf(kAnalysed));
        EXPECT_FLOAT_EQ(home.session->currentMasterBpm(), 128.0f);
        // With a known tempo there is nothing left to adopt later, so the flag stays clear.
        EXPECT_FALSE(home.session->master().isAdoptTempoSet());
        home.update();
        const auto tempo = home.messagesOf(kUIMsgMasterTempo);
        ASSERT_FALSE(tempo.empty());
        float bpm = 0.0f;
        EXPECT_TRUE(tempo.back().getFloat("fvalue", bpm));
        EXPECT_FLOAT_EQ(bpm, 128.0f);
        EXPECT_FLOAT_EQ(home.session->assetMgr().history().m_mixer.masterTempo, 128.0f);
    }
    {
        DeckHome home(library());
        home.load(0, home.idOf(kUnanalysed));
        // Without a tempo the master stays at 120, and both flags stay set so that the tempo can
        // be taken over later.
        EXPECT_TRUE(home.session->master().isAdoptTempoSet());
        EXPECT_TRUE(home.session->master().isAdoptOnPlaySet());
        EXPECT_FLOAT_EQ(home.session->currentMasterBpm(), 120.0f);
    }
}

// While the music folder's first scan runs only the scan knows where a
// track's file is: a load of a track not decoded yet (a tap, a controller, a
// script) waits for the scan's songs and then runs, instead of asking the
// decoder for a file address it does not have. A decoded track loads at once,
// and a later load of the same deck replaces a waiting one.
TEST(DeckLoadTest, ALoadDuringTheFirstScanWaitsForTheTracksFile)
{
    constexpr uint64_t kUndecoded = 0x4444;
    constexpr uint64_t kLater = 0x5555;
    // Declared before the home because the home's callback holds a reference to it and must not
    // outlive it.
    bool ready = false;
    DeckHome home({ { kAnalysed, 128.0f }, { kUndecoded, 120.0f, false }, { kLater, 110.0f, false } },
        [&ready] { return ready; });
    // The driver factory has to be in place before start, so that the engine runs on the offline
    // driver instead of an audio device.
    home.session->engine().setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory());
    home.session->start();
    ASSERT_TRUE(home.session->sessionRestore().isRestorePending());
    testing_support::LogCapture log;
    home.load(0, home.idOf(kUndecoded));
    home.load(1, home.idOf(kLater));
    // Replaces the load of kLater still waiting for this deck. Both undecoded loads had already
    // been logged as waiting, hence the count of 2 below.
    home.load(1, home.idOf(kAnalysed));
    home.update();
    const auto trackAt = [&home](int position) {
        const DeckController* deck = home.deckAt(position);
        return deck != nullptr ? deck->getPlayer()->GetAssetResID() : 0;
    };
    EXPECT_EQ(trackAt(0), 0u) << "no file to decode yet";
    EXPECT_EQ(trackAt(1), home.idOf(kAnalysed).toUInt64()) << "decoded: at once";
    EXPECT_EQ(log.count("waits until the music folder's scan has found its file"), 2);

    // The scan's songs arrive with the track decoded meanwhile: without a
    // copy to play, its deck would be emptied as unreadable a frame or two
    // after the load.
    testing_support::makeWav(home.session->assetMgr().getAssetCachePath(kUndecoded).c_str(), 4, 220.0);
    ready = true;
    // The restore ends during some later update, so the test keeps running frames until it is no
    // longer pending.
    ASSERT_TRUE(testing_support::waitUntil([&home] {
        home.update();
        return !home.session->sessionRestore().isRestorePending();
    }));
    home.update();
    EXPECT_EQ(trackAt(0), home.idOf(kUndecoded).toUInt64());
    EXPECT_EQ(trackAt(1), home.idOf(kAnalysed).toUInt64()) << "the later load stands";
}

TEST(DeckLoadTest, AnUnknownTrackStillLoadsAnEmptyDeck)
{
    DeckHome home(library());
    // The missing track must not stop the load: a deck still appears, and the next frame has to
    // cope with it.
    home.load(0, AssetResID(9999, 1));
    ASSERT_NE(home.deckAt(0), nullptr);
    home.update();
}

TEST(DeckLoadTest, TheStorageGateRefusesTracksThatDoNotFit)
{
    // The sizes fit 44100 Hz with 4 bytes a frame: 300 s are 52,920,000 bytes, or 50 MiB rounded
    // down, and four hours give 2422 MiB.
    EXPECT_EQ(zo::kesk::DeckLoader::decodedSizeMiB(300), 50);
    EXPECT_EQ(zo::kesk::DeckLoader::decodedSizeMiB(4 * 3600), 2422);
    // 13000 s are 2,293,200,000 bytes, above the signed 32-bit limit of 2,147,483,647, so the
    // product needs 64 bits.
    EXPECT_GT(zo::kesk::DeckLoader::decodedSizeMiB(13000), 2000); // 32 bits would wrap negative here

    struct Case {
        int64_t freeMiB;
        int durationSeconds;
        bool queued;
    };
    // A 300 s track needs 50 MiB and the gate wants more than 400 MiB left over: 450 - 50 = 400 is
    // refused, 451 - 50 = 401 passes. A free size of -1 refuses even a one-second track.
    const Case cases[] = { { 450, 300, false }, { 451, 300, true }, { -1, 1, false }, { 1000, 4 * 3600, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freeMiB);
        // The track is marked as not decoded, so loading it has to queue a decode, which is what
        // the gate guards.
        DeckHome home({ { kAnalysed, 128.0f, false, c.durationSeconds } });
        home.session->reportAvailableDiskSpace(c.freeMiB);
        home.update();
        testing_support::OutputCapture debug(stderr);
        home.load(0, home.idOf(kAnalysed));
        home.update();
        const bool refused = !home.messagesOf(kUIMsgLowMemory).empty();
        EXPECT_EQ(refused, !c.queued);
        EXPECT_EQ(!home.messagesOf(kUIMsgNotifyWarning).empty(), !c.queued);
        EXPECT_EQ(!home.messagesOf(kUIMsgDeckAnalysisProgress).empty(), c.queued);
        EXPECT_EQ(debug.stop().find("Pushed asset number") != std::string::npos, c.queued);
        // The deck change is announced in both outcomes; the gate decides only about the decode.
        EXPECT_FALSE(home.messagesOf(kUIMsgDecksChanged).empty());
    }
}

TEST(DeckLoadTest, TheMasterTempoIsClampedAndRecorded)
{
    DeckHome home(library());
    SessionMgr& session = *home.session;
    struct Case {
        float requested;
        float expected;
    };
    // The order counts: the request for 0 comes when the tempo is already 40, so the tempo stays
    // there and no message is posted.
    for (const Case& c :
        { Case { 128.0f, 128.0f }, Case { 300.0f, 250.0f }, Case { 20.0f, 40.0f }, Case { 0.0f, 40.0f } }) {
        SCOPED_TRACE(c.requested);
        home.update();
        session.master().setMasterTempo(c.requested, 1);
        home.update();
        EXPECT_FLOAT_EQ(session.currentMasterBpm(), c.expected);
        EXPECT_FLOAT_EQ(session.mixSet().m_bpm, c.expected);
        EXPECT_FLOAT_EQ(session.masterClock().GetBpm(), c.expected); // the request is applied within the update
        EXPECT_EQ(home.messagesOf(kUIMsgMasterTempo).size(), c.requested == 0.0f ? 0u : 1u);
    }
    // One entry: later values replace its value; 0 recorded nothing.
    ASSERT_EQ(session.master().tempoHistory().entries().size(), 1u);
    // The history keeps the value as requested, 20, and not the clamped 40.
    EXPECT_FLOAT_EQ(session.master().tempoHistory().entries()[0].value, 20.0f);
}

TEST(DeckLoadTest, TheTimedValueListKeepsItsFirstSampleAndSpacesNewRuns)
{
    zo::kesk::TimedValueList list;
    list.append(1000, 120.0f);
    // Only 4000 samples after the first entry, so no new entry starts: the old one keeps sample
    // 1000 and takes the value 128.
    list.append(5000, 128.0f);
    ASSERT_EQ(list.entries().size(), 1u);
    EXPECT_EQ(list.entries()[0].sample, 1000);
    EXPECT_FLOAT_EQ(list.entries()[0].value, 128.0f);
    list.clear();
    // clear empties the entries but the list still remembers the last entry's sample, 1000, and
    // keeps new runs at least 8820 samples from it.
    list.append(2000, 90.0f); // too close to 1000: moved to 1000 + 8820
    ASSERT_EQ(list.entries().size(), 1u);
    EXPECT_EQ(list.entries()[0].sample, 9820);
    list.clear();
    // Well past 9820 + 8820 = 18640, so the sample is kept as given.
    list.append(50000, 91.0f);
    EXPECT_EQ(list.entries()[0].sample, 50000);
}

} // namespace

namespace {

TEST(DeckLoadTest, ABeatJumpIsPreparedOnOneFrameAndDoneOnALaterOneWithAResync)
{
    DeckHome home(library());
    SessionMgr& session = *home.session;
    home.load(0, home.idOf(kAnalysed));
    DeckController* deck = home.deckAt(0);
    zo::kesk::DeckSettings settings;
    settings.masterClock = &session.masterClock();
    // Only files the request, two steps of 4096 ticks; the work happens in the service calls that
    // follow.
    deck->requestBeatJump(2, 4096);

    Command reply;
    deck->service(settings, reply);
    EXPECT_TRUE(deck->isJumpPending()); // prepared
    EXPECT_EQ(reply.getType(), 0);
    deck->service(settings, reply); // no reads outstanding: done
    EXPECT_FALSE(deck->isJumpPending());
    // The resync is asked for only when the jump is done, and the reply names the deck so that the
    // command reaches the right one.
    EXPECT_EQ(reply.getType(), kCmdResyncDeck);
    int id = 0;
    reply.getDeckId(id);
    EXPECT_EQ(static_cast<uint32_t>(id), deck->getPlayer()->GetDeckId());
}

TEST(DeckLoadTest, TheLoadBlockRefusesALoadOntoAnAudibleDeck)
{
    DeckHome home(library());
    SessionMgr& session = *home.session;
    home.load(0, home.idOf(kAnalysed));
    const uint32_t id = session.getDeckIdAtPosition(0);
    Command play(kCmdPlayPause);
    play.setDeckId(static_cast<int>(id));
    session.handleCommand(play);
    // Set after the first load and the play command, so that the block meets a deck that is
    // already playing.
    session.preferences().setLoadBlock(true);
    home.update();
    home.load(0, home.idOf(kOther));
    // A load of another track would have made a new deck id, so the same id shows that the playing
    // deck was left in place.
    EXPECT_EQ(session.getDeckIdAtPosition(0), id);
    home.update();
    EXPECT_FALSE(home.messagesOf(kUIMsgLoadBlocked).empty());
}

} // namespace
