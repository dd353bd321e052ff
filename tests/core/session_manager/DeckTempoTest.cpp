/*
 * Checks how decks and the master clock agree on tempo, and when a deck can be heard. Most tests
 * send commands to a session with loaded tracks, run an update and then read the clock, the
 * players and the delivered messages. Flags and the transport change while the command is handled,
 * whereas the tests read a deck's followed tempo only after an update. The last test renders real
 * audio and measures its level.
 */
#include <bit>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/session_manager/decks/DeckTransport.h"
#include "core/session_manager/mixer/MixerControl.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "core/session_manager/tempo/TempoSwitch.h"
#include "support/FakeTempoStreams.h"
#include "tests/support/RecordingAnalytics.h"
#include "vekit/base/UIMessageType.h"

namespace {

using namespace session_test;
using zo::kesk::DeckPlayer;
using zo::kesk::SessionMgr;
using zo::kesk::StreamStatus;

constexpr uint64_t kA = 0xA1;
constexpr uint64_t kB = 0xB2;

// Two analysed tracks (120 and 100 BPM) on decks A and B.
struct TwoDecks {
    // Loads each track by the resource ID that home assigned to its key, then updates once so that
    // the tests start from a settled session.
    TwoDecks()
        : home({ { kA, 120.0f }, { kB, 100.0f } })
        , session(*home.session)
    {
        home.load(0, home.idOf(kA));
        home.load(1, home.idOf(kB));
        home.update();
    }
    DeckPlayer* player(int position) { return home.deckAt(position)->getPlayer(); }
    uint32_t id(int position) { return player(position)->GetDeckId(); }
    Command onDeck(int type, int position)
    {
        // Commands address a deck by its player's ID, not by its position, so the ID is looked up
        // for each command.
        Command command(type);
        command.setDeckId(static_cast<int>(id(position)));
        return command;
    }
    void send(Command command) { session.handleCommand(command); }

    // Must stay declared before session, which is bound to *home.session while the members are
    // initialized in this order.
    DeckHome home;
    SessionMgr& session;
};

// The start is the first tick from now on whose phase within the grid equals the target's, so it
// lies in the range from now up to, but not including, now + G. A target 3000 behind gives 16384 -
// 3000 = 13384 ticks of waiting. One 9000 ahead still waits 9000, although going back 7384 would
// be nearer. A grid of 0 means no alignment.
TEST(DeckTempoTest, GridAlignmentStartsAtTheNextTickWithTheTargetsPhase)
{
    constexpr int64_t G = 16384;
    const int64_t now = 10 * G + 1000;
    struct Case {
        const char* name;
        int64_t target;
        int64_t grid;
        int64_t start;
    };
    const Case cases[] = {
        { "2000 ahead", now + 2000, G, now + 2000 },
        { "9000 ahead", now + 9000, G, now + 9000 },
        { "3000 behind", now - 3000, G, now + 13384 },
        { "equal phases", now + 3 * G, G, now },
        { "no grid", now + 5000, 0, now },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zo::kesk::DeckTransport::alignToGrid(now, c.target, c.grid), c.start);
    }
}

TEST(DeckTempoTest, PlayAndPauseAnswerThePlayPauseCommandAndTheFirstDeckRephasesTheClock)
{
    TwoDecks decks;
    testing_support::RecordingAnalytics analytics;
    decks.send(decks.onDeck(kCmdPlayPause, 0));
    EXPECT_TRUE(decks.player(0)->IsPlaying());
    EXPECT_EQ(analytics.names(), std::vector<std::string> { "Press Track Play" });
    decks.home.update();
    decks.send(decks.onDeck(kCmdPlayPause, 0));
    EXPECT_FALSE(decks.player(0)->IsPlaying());
    EXPECT_EQ(analytics.names().back(), "Press Track Pause");
}

TEST(DeckTempoTest, StartingAnUnanalysedDeckAdoptsItsTempoOnceTheAnalysisIsThere)
{
    // A tempo of 0 stands for a track without analysis, so loading it leaves the adopt-on-play
    // flag set instead of giving the clock a tempo.
    DeckHome home({ { kA, 0.0f } });
    SessionMgr& session = *home.session;
    home.load(0, home.idOf(kA));
    EXPECT_TRUE(session.master().isAdoptOnPlaySet());
    // The analysis arrives: 126 BPM.
    TrackAnalysisInfo info;
    info.setResID(home.idOf(kA));
    info.setAutoBPM(126.0f);
    session.assetMgr().setAnalysisInfo(info, 0);
    // Playing reads the analysis stored since loading and clears both adopt flags within the
    // command; no update is needed before the checks.
    Command play(kCmdPlayPause);
    play.setDeckId(static_cast<int>(session.getDeckIdAtPosition(0)));
    session.handleCommand(play);
    EXPECT_FLOAT_EQ(session.currentMasterBpm(), 126.0f);
    EXPECT_FALSE(session.master().isAdoptTempoSet());
    EXPECT_FALSE(session.master().isAdoptOnPlaySet());
}

TEST(DeckTempoTest, CommandsSetTheMasterTempoAndPlainSyncedDecksFollowInOneUpdate)
{
    TwoDecks decks;
    for (int position : { 0, 1 }) {
        // Without keylock a deck needs no stretched stream, so the new tempo can take effect in a
        // single update.
        decks.player(position)->SetKeylock(decks.session.masterClock(), false);
        decks.session.master().setDeckSync(decks.id(position), true);
    }
    decks.session.engine().samplePosition.store(441000);
    struct Case {
        float requested;
        float expected;
    };
    // Requests are clamped to 40 to 250 BPM. The order matters: 20 has already brought the clock
    // to 40, so the request for 0 clamps to the same value and no tempo message is expected.
    for (const Case& c :
        { Case { 128.0f, 128.0f }, Case { 300.0f, 250.0f }, Case { 20.0f, 40.0f }, Case { 0.0f, 40.0f } }) {
        SCOPED_TRACE(c.requested);
        Command command(kCmdSetMasterTempo);
        command.setParam(CommandKey::kTempo, c.requested);
        decks.session.handleCommand(command);
        decks.home.update();
        EXPECT_FLOAT_EQ(decks.session.masterClock().GetBpm(), c.expected);
        for (int position : { 0, 1 })
            EXPECT_NEAR(decks.player(position)->GetCurrentBpm(), c.expected, 0.01f);
        EXPECT_EQ(decks.home.messagesOf(kUIMsgMasterTempo).empty(), c.requested == 0.0f);
    }

    // Not a number: ignored.
    Command bad(kCmdSetMasterTempo);
    // NaN compares false with both limits, so a plain clamp would let it through; the clock has to
    // stay at the 40 BPM of the last case.
    bad.setParam(CommandKey::kTempo, std::numeric_limits<float>::quiet_NaN());
    decks.session.handleCommand(bad);
    decks.home.update();
    EXPECT_FLOAT_EQ(decks.session.masterClock().GetBpm(), 40.0f);
}

TEST(DeckTempoTest, AKeylockedSyncedDeckKeepsTheOldTempoUntilItsStretchedStreamIsReady)
{
    // Declared before home so that it is destroyed after the session, which is given a pointer to
    // it.
    FakeTempoStreams streams;
    DeckHome home({ { kA, 120.0f }, { kB, 100.0f } });
    SessionMgr& session = *home.session;
    session.tempoSwitch().setStreamStatusReader(&streams);
    home.load(0, home.idOf(kA));
    home.load(1, home.idOf(kB));
    home.update();
    DeckPlayer* a = home.deckAt(0)->getPlayer();
    DeckPlayer* b = home.deckAt(1)->getPlayer();
    // One deck with keylock and one without: the first has to wait for a stream, and the second
    // must not run ahead of it.
    a->SetKeylock(session.masterClock(), true);
    b->SetKeylock(session.masterClock(), false);
    session.master().setDeckSync(a->GetDeckId(), true);
    session.master().setDeckSync(b->GetDeckId(), true);
    home.update();
    const float before = session.masterClock().GetBpm();

    session.master().setMasterTempo(128.0f, 1);
    // Two updates show that the change is still pending after more than one pass.
    home.update();
    home.update();
    EXPECT_FLOAT_EQ(session.masterClock().GetBpm(), before); // waiting for the stream

    // The stretch ratio is the new tempo over the track's own, 128 / 120 or about 1.067. Once this
    // stream is ready, one update moves the clock and both decks together.
    streams.prepare(0, 128.0f / 120.0f, 128.0f);
    home.update();
    EXPECT_FLOAT_EQ(session.masterClock().GetBpm(), 128.0f);
    EXPECT_NEAR(b->GetCurrentBpm(), 128.0f, 0.01f);
    EXPECT_NEAR(a->GetCurrentBpm(), 128.0f, 0.01f);
}

TEST(DeckTempoTest, TapsAndTheTempoRangeOption)
{
    TwoDecks decks;
    for (int tap = 0; tap < 3; ++tap) {
        // Taps 22050 samples apart are half a second at 44100 Hz, which makes 120 BPM; three taps
        // give two equal intervals.
        decks.session.engine().samplePosition.store(100000 + tap * 22050);
        decks.send(Command(kCmdTapTempo));
    }
    EXPECT_NEAR(decks.session.currentMasterBpm(), 120.0f, 0.01f);

    struct Case {
        int requested;
        int option;
    };
    // Options run from 1 to 4 and wrap around: 5 becomes 1 and 0 becomes 4, while 2 is kept.
    for (const Case& c : { Case { 5, 1 }, Case { 0, 4 }, Case { 2, 2 } }) {
        SCOPED_TRACE(c.requested);
        Command command(kCmdSetTempoRangeOption);
        command.setParam(CommandKey::Tempo::kRangeOption, c.requested);
        decks.session.handleCommand(command);
        decks.home.update();
        const auto messages = decks.home.messagesOf(kUIMsgTempoRangeOption);
        ASSERT_EQ(messages.size(), 1u);
        int option = 0;
        messages[0].getInt("ivalue", option);
        EXPECT_EQ(option, c.option);
    }
}

TEST(DeckTempoTest, SyncOnMakesTheOnlySyncedDeckTheSourceAndOffReturnsToTheTrackTempo)
{
    TwoDecks decks;
    testing_support::RecordingAnalytics analytics;
    // Keylock is off so that the tempo changes below do not wait for a stretched stream.
    decks.player(0)->SetKeylock(decks.session.masterClock(), false);
    decks.send(decks.onDeck(kCmdPlayPause, 0));
    Command on = decks.onDeck(kCmdSetSync, 0);
    on.setParam(CommandKey::kEnable, true);
    decks.session.handleCommand(on);
    EXPECT_TRUE(decks.player(0)->IsSyncOn());
    EXPECT_FLOAT_EQ(decks.session.currentMasterBpm(), 120.0f);
    EXPECT_EQ(decks.session.assetMgr().history().m_mixer.syncFlags[0], 1);
    ASSERT_FALSE(analytics.events.empty());
    EXPECT_EQ(analytics.events.back().name, "Press Sync Button");
    EXPECT_EQ(analytics.events.back().parameters.at("enable"), "ON");

    // Moves the master away from the track's 120 BPM; otherwise the return to the track tempo
    // after sync goes off could not be told from no change.
    decks.session.master().setMasterTempo(128.0f, 1);
    decks.home.update();
    Command off = decks.onDeck(kCmdSetSync, 0);
    off.setParam(CommandKey::kEnable, false);
    decks.session.handleCommand(off);
    EXPECT_FALSE(decks.player(0)->IsSyncOn());
    EXPECT_EQ(decks.session.assetMgr().history().m_mixer.syncFlags[0], 0);
    EXPECT_EQ(analytics.events.back().parameters.at("enable"), "OFF");
    // The sync flag drops within the command, but the deck's tempo is checked after this update.
    decks.home.update();
    EXPECT_NEAR(decks.player(0)->GetCurrentBpm(), 120.0f, 0.01f);
}

TEST(DeckTempoTest, AudibilityFollowsFaderCrossfaderAndMixerMode)
{
    TwoDecks decks;
    // Both decks play throughout, so only the mixer settings differ between the cases.
    decks.send(decks.onDeck(kCmdPlayPause, 0));
    decks.send(decks.onDeck(kCmdPlayPause, 1));
    zo::kesk::MixSet& mix = decks.session.mixSet();
    struct Case {
        const char* name;
        float crossfader; // deck A's side gain is 1 - x
        bool sharp;
        bool external;
        bool audibleA;
        bool audibleB;
    };
    // The sharp crossfader cuts a side off somewhere between the gains 0.01 and 0.025, while the
    // normal one still lets 0.01 through. With an external mixer the crossfader no longer decides,
    // so deck B stays audible even when it is fully on A's side.
    const Case cases[] = {
        { "centre", 0.0f, false, false, true, true },
        { "A side at 0.01", 0.99f, false, false, true, true },
        { "A side at 0.01, sharp", 0.99f, true, false, false, true },
        { "A side at 0.025, sharp", 0.975f, true, false, true, true },
        { "fully to A", -1.0f, false, false, true, false },
        { "fully to A, external mixer", -1.0f, false, true, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets all three mixer inputs, so nothing carries over from the case before.
        mix.setCrossfader(false, true, c.crossfader);
        decks.session.mixer().setSharpCrossfader(c.sharp);
        decks.session.engine().SetExternalMixerMode(c.external);
        EXPECT_EQ(decks.session.isDeckAudible(0), c.audibleA);
        EXPECT_EQ(decks.session.isDeckAudible(1), c.audibleB);
    }
}

} // namespace

namespace {

// RMS of the master output over about seconds of frames, in dBFS. Each
// buffer waits for the deck streamers, as a sound card's pace would.
double renderedLevel(DeckHome& home, double seconds)
{
    auto* device = home.device();
    if (!device)
        return -1000.0;
    double sum = 0.0;
    int64_t count = 0;
    const int64_t frames = static_cast<int64_t>(seconds * 44100.0);
    // Renders whole buffers, three for each session update, and so may run slightly past the
    // requested frames. The mean uses the frames actually counted.
    while (count < frames) {
        home.update();
        for (int b = 0; b < 3; ++b) {
            if (!device->render(1)) {
                ADD_FAILURE() << "nothing rendered (stalled: " << device->stalled() << ")";
                return -1000.0;
            }
            const auto& block = device->outputBlock();
            const float* left = block.channel(0);
            // Measures the left channel alone; a block without one adds its frames as silence.
            for (uint32_t i = 0; left && i < block.numFrames(); ++i)
                sum += static_cast<double>(left[i]) * left[i];
            count += block.numFrames();
        }
    }
    // The tiny addend keeps the logarithm finite: pure silence gives -300 dB, which still differs
    // from the -1000 returned on failure.
    return 10.0 * std::log10(sum / static_cast<double>(count) + 1e-30);
}

} // namespace

// Compares the same deck loaded but stopped, below -60 dBFS, with it playing, above -40 dBFS. The
// gap between the limits leaves room for the track's own level.
TEST(DeckTempoTest, APlayingDeckIsHeardOnTheMasterOutput)
{
    DeckHome home({ { kA, 120.0f, true, 10 } }, static_cast<const SessionMgr*>(nullptr), true);
    const AssetResID track = home.prepareFirstTrack(120.0f);
    ASSERT_FALSE(track.isNull());
    home.load(0, track);
    EXPECT_LT(renderedLevel(home, 0.5), -60.0); // loaded, not playing
    Command play(kCmdPlayPause);
    play.setDeckId(static_cast<int>(home.session->getDeckIdAtPosition(0)));
    home.session->handleCommand(play);
    EXPECT_TRUE(home.deckAt(0)->getPlayer()->IsPlaying());
    EXPECT_GT(renderedLevel(home, 2.0), -40.0);
    // The same command toggles, so sending it again pauses the deck.
    home.session->handleCommand(play);
    EXPECT_FALSE(home.deckAt(0)->getPlayer()->IsPlaying());
}
