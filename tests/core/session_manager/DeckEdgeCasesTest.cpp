// Deck loading, play, tempo, sync and mixer cases the per-behaviour tests
// leave open: what a new deck takes over from the one it replaces, the
// clock re-phase of the first started deck, the clock's re-anchoring on a
// master tempo, sync switched on beside a playing synced deck, and
// controller values that are not numbers.

#include <chrono>
#include <cstdlib>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "OfflineDeviceSession.h"
#include "core/audio/device/InterAppAudioSession.h"
#include "core/playback_players/ScratchState.h"
#include "core/session_manager/mixer/AudioRouting.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "platform/audio/OfflineAudioDriver.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"

namespace deck_edge_test {

using namespace session_test;
using zo::kesk::DeckPlayer;
using zo::kesk::SessionMgr;

constexpr uint64_t kA = 0xE1; // 120 BPM
constexpr uint64_t kB = 0xE2; // 100 BPM
constexpr uint64_t kC = 0xE3; // 90 BPM
constexpr int64_t kTicksPerBar = 4 * 4096;

std::vector<LibraryTrack> library()
{
    return { { kA, 120.0f, true, 30 }, { kB, 100.0f, true, 30 }, { kC, 90.0f, true, 30 } };
}

Command onDeck(int type, uint32_t deckId)
{
    Command command(type);
    command.setDeckId(static_cast<int>(deckId));
    return command;
}

void send(SessionMgr& session, Command command)
{
    session.handleCommand(command);
}

TEST(DeckEdgeCasesTest, ANewDeckTakesLoopLengthKeylockAndSyncFromTheDeckItReplaces)
{
    DeckHome home(library());
    SessionMgr& session = *home.session;
    constexpr int64_t defaultLoopBeats = 4; // "Default loop size" not set

    home.load(0, home.idOf(kA));
    DeckPlayer* first = home.deckAt(0)->getPlayer();
    const uint32_t firstId = first->GetDeckId();
    EXPECT_EQ(first->GetLoopLength(), defaultLoopBeats * 4096); // no old deck
    EXPECT_TRUE(first->IsKeylockOn());

    // The user changes all three on the loaded deck.
    first->SetKeylock(session.masterClock(), false);
    first->SetNextLoopLength(defaultLoopBeats * 4096 * 2);
    session.master().setDeckSync(first->GetDeckId(), true);
    ASSERT_TRUE(first->IsSyncOn());

    // The same track again: the deck stays and no history entry is opened.
    session.assetMgr().history().m_mixer.trackLoaded = 0;
    home.load(0, home.idOf(kA));
    EXPECT_EQ(home.deckAt(0)->getPlayer(), first);
    EXPECT_EQ(session.assetMgr().history().m_mixer.trackLoaded, 0);

    // Another track: a new deck with the old deck's settings.
    home.load(0, home.idOf(kB));
    DeckPlayer* second = home.deckAt(0)->getPlayer();
    EXPECT_NE(second->GetDeckId(), firstId);
    EXPECT_FALSE(second->IsKeylockOn());
    EXPECT_EQ(second->GetLoopLength(), defaultLoopBeats * 4096 * 2);
    EXPECT_TRUE(second->IsSyncOn());
    EXPECT_EQ(session.assetMgr().history().m_mixer.trackLoaded, 1);
    EXPECT_EQ(session.assetMgr().history().m_mixer.syncFlags[0], 1);
}

TEST(DeckEdgeCasesTest, ARecommendedSoundCloudTrackLoadsAsASoundCloudTrack)
{
    DeckHome home(library());
    home.load(0, AssetResID(77, 22));
    ASSERT_NE(home.deckAt(0), nullptr);
    EXPECT_EQ(home.deckAt(0)->getLoadedTrack().toUInt64(), AssetResID(77, 11).toUInt64());
}

TEST(DeckEdgeCasesTest, ALoadByListAndRowLoadsTheTrackOfThatRow)
{
    DeckHome home(library());
    SessionMgr& session = *home.session;
    const int32_t list = session.assetMgr().createList(1); // all tracks
    ASSERT_GE(session.assetMgr().getListSize(list), 2u);
    int32_t row = -1;
    AssetResID track;
    ASSERT_TRUE(session.assetMgr().getListEntry(list, 1, row, track));
    Command load(kCmdLoadTrack);
    load.setParam(Command::kKeyDeckPosition, 1);
    load.setParam(CommandKey::kListId, list);
    load.setParam(CommandKey::kRowId, row);
    session.handleCommand(load);
    ASSERT_NE(home.deckAt(1), nullptr);
    EXPECT_EQ(home.deckAt(1)->getLoadedTrack().toUInt64(), track.toUInt64());

    // A row the list does not have loads nothing.
    load.setParam(Command::kKeyDeckPosition, 0);
    load.setParam(CommandKey::kRowId, 99999);
    session.handleCommand(load);
    EXPECT_EQ(home.deckAt(0), nullptr);
}

TEST(DeckEdgeCasesTest, TheFirstDeckStartedRephasesTheClockToItsBarPhaseAndNudgesTheOthers)
{
    DeckHome home(library());
    SessionMgr& session = *home.session;
    // B first, so that the master already runs at A's tempo when A starts.
    home.load(1, home.idOf(kB));
    home.load(0, home.idOf(kA));
    home.update();
    session.master().startMasterClock();
    session.engine().samplePosition.store(441000);
    DeckPlayer* a = home.deckAt(0)->getPlayer();
    DeckPlayer* b = home.deckAt(1)->getPlayer();

    // Deck A stands 5000 ticks into a bar.
    constexpr int64_t kPhase = 5000;
    a->SetPosition(a->TicksToTime(3 * kTicksPerBar + kPhase));
    const int64_t tickBefore = session.getMasterTick();
    ASSERT_NE(tickBefore, kPhase);
    const int64_t otherStartBefore = b->GetStartTick();

    send(session, onDeck(kCmdPlayPause, a->GetDeckId())); // reply `kCmdPlay` runs playDeck
    ASSERT_TRUE(a->IsPlaying());
    // The clock reaches the phase where A starts, its voice's pre-roll
    // (255 samples) after now and within 10 ms.
    EXPECT_EQ(a->GetStartTick(), kPhase);
    const int64_t startSample = session.masterClock().TickToSample(kPhase);
    EXPECT_GT(startSample, 441000 + 255);
    EXPECT_LT(startSample, 441000 + 441);
    // The other deck keeps its phase to the clock (within the tick the
    // clock's re-creation at the same tempo may round).
    EXPECT_NEAR(static_cast<double>(b->GetStartTick() - otherStartBefore),
        static_cast<double>(session.getMasterTick() - tickBefore), 1.0);

    // With A audible, starting B leaves the clock where it runs.
    session.engine().samplePosition.store(441000 + 4410);
    const int64_t running = session.getMasterTick();
    b->SetPosition(b->TicksToTime(kTicksPerBar + 7000));
    send(session, onDeck(kCmdPlayPause, b->GetDeckId()));
    ASSERT_TRUE(b->IsPlaying());
    EXPECT_EQ(session.getMasterTick(), running);
}

TEST(DeckEdgeCasesTest, PlayOnAHeldDeckOnlyMarksPlayAsPending)
{
    DeckHome home(library());
    SessionMgr& session = *home.session;
    home.load(0, home.idOf(kA));
    home.update();
    session.master().startMasterClock();
    session.engine().samplePosition.store(441000);
    DeckPlayer* a = home.deckAt(0)->getPlayer();
    zo::kesk::ScratchState hold; // a finger on the platter
    hold.master = &session.masterClock();
    hold.targetTime = a->TicksToTime(kTicksPerBar + 5000);
    hold.tick = session.getMasterTick();
    a->Scratch(hold);
    ASSERT_TRUE(a->IsHeld());
    const int64_t tick = session.getMasterTick();

    send(session, onDeck(kCmdPlayPause, a->GetDeckId()));
    EXPECT_TRUE(a->IsHeld());
    EXPECT_TRUE(a->IsPlaying()); // pending: it plays once released
    EXPECT_EQ(session.getMasterTick(), tick); // not started: no re-phase
}

TEST(DeckEdgeCasesTest, TheMasterTempoReanchorsTheClock512SamplesAheadAndIsReported)
{
    DeckHome home(library());
    SessionMgr& session = *home.session;
    home.load(0, home.idOf(kA));
    home.load(1, home.idOf(kB));
    home.update();
    for (int position : { 0, 1 }) {
        DeckPlayer* player = home.deckAt(position)->getPlayer();
        player->SetKeylock(session.masterClock(), false);
        session.master().setDeckSync(player->GetDeckId(), true);
    }
    home.update();
    session.master().startMasterClock();
    constexpr int64_t kNow = 882000;
    session.engine().samplePosition.store(kNow);
    const zo::kesk::BeatClock before = session.masterClock();
    ASSERT_NE(before.GetBpm(), 128.0f);

    Command tempo(kCmdSetMasterTempo);
    tempo.setParam(CommandKey::kTempo, 128.0f);
    session.handleCommand(tempo);
    home.update();
    const zo::kesk::BeatClock& after = session.masterClock();
    EXPECT_FLOAT_EQ(after.GetBpm(), 128.0f);
    // The new tempo runs from 512 samples ahead of the engine: the tick
    // there is the old clock's, and earlier ticks differ.
    EXPECT_NEAR(
        static_cast<double>(after.SampleToTick(kNow + 512)), static_cast<double>(before.SampleToTick(kNow + 512)), 1.0);
    EXPECT_GT(std::llabs(after.SampleToTick(kNow) - before.SampleToTick(kNow)), 5);
    EXPECT_GT(std::llabs(after.SampleToTick(kNow + 1024) - before.SampleToTick(kNow + 1024)), 5);
    const auto messages = home.messagesOf(kUIMsgMasterTempo);
    ASSERT_FALSE(messages.empty());
    float reported = 0.0f;
    EXPECT_TRUE(messages.back().getFloat("fvalue", reported));
    EXPECT_FLOAT_EQ(reported, 128.0f);

    // The play history's mirror holds the clamped tempo.
    tempo.setParam(CommandKey::kTempo, 300.0f);
    session.handleCommand(tempo);
    EXPECT_FLOAT_EQ(session.assetMgr().history().m_mixer.masterTempo, 250.0f);
}

// Decks A (120 BPM) and B (100 BPM), both without key lock.
struct SyncDecks {
    SyncDecks()
        : home(library())
        , session(*home.session)
    {
        home.load(0, home.idOf(kA));
        home.load(1, home.idOf(kB));
        for (int position : { 0, 1 }) {
            player(position)->SetKeylock(session.masterClock(), false);
            session.master().setDeckSync(id(position), false);
        }
        home.update();
    }
    DeckPlayer* player(int position) { return home.deckAt(position)->getPlayer(); }
    uint32_t id(int position) { return player(position)->GetDeckId(); }

    DeckHome home;
    SessionMgr& session;
};

TEST(DeckEdgeCasesTest, SyncOnBesideAnAudibleSyncedDeckFollowsItInsteadOfSettingTheTempo)
{
    SyncDecks decks;
    send(decks.session, onDeck(kCmdPlayPause, decks.id(0)));
    decks.session.master().setDeckSync(decks.id(0), true);
    EXPECT_FLOAT_EQ(decks.session.currentMasterBpm(), 120.0f); // the only synced deck is the source
    decks.home.update();
    ASSERT_TRUE(decks.player(0)->IsPlaying());
    ASSERT_TRUE(decks.player(0)->IsInPhase());
    ASSERT_TRUE(decks.session.master().isSyncReference(decks.id(0)));

    decks.session.master().setDeckSync(decks.id(1), true);
    EXPECT_TRUE(decks.player(1)->IsSyncOn());
    EXPECT_FLOAT_EQ(decks.session.currentMasterBpm(), 120.0f); // not B's 100
    EXPECT_FALSE(decks.session.master().isSyncReference(decks.id(1))); // stopped: not audible

    // Both synced, playing and in phase: neither is the reference.
    send(decks.session, onDeck(kCmdPlayPause, decks.id(1)));
    decks.home.update();
    ASSERT_TRUE(decks.player(1)->IsPlaying());
    ASSERT_TRUE(decks.player(1)->IsInPhase());
    EXPECT_FALSE(decks.session.master().isSyncReference(decks.id(0)));
    EXPECT_FALSE(decks.session.master().isSyncReference(decks.id(1)));
}

// Values from controllers that are not numbers: one log line each, and the
// session keeps what it had.
TEST(DeckEdgeCasesTest, ControllerValuesThatAreNotNumbersAreLoggedAndIgnored)
{
    DeckHome home(library());
    SessionMgr& session = *home.session;
    home.load(0, home.idOf(kA));
    home.load(1, home.idOf(kB));
    home.update();
    const uint32_t deckA = session.getDeckIdAtPosition(0);

    struct Case {
        const char* name;
        int type;
        int key;
        bool onDeckA;
        int position; // key 2, or -1 for none
    };
    const Case cases[] = {
        { "master tempo", kCmdSetMasterTempo, 10, false, -1 },
        { "tempo nudge", kCmdNudgeMasterTempo, 10, false, -1 },
        { "tempo fader", kCmdTempoFader, 106, true, -1 },
        { "crossfader", kCmdSetCrossfader, 8, false, -1 },
        { "deck gain", kCmdSetDeckGain, 7, false, 1 },
        { "deck volume", kCmdSetDeckMixValue, 7, true, -1 },
        { "interface master volume", kCmdSetInterfaceMasterVolume, 7, false, -1 },
        { "monitor volume", kCmdSetMonitorVolume, 7, false, -1 },
        { "cue mix", kCmdSetCueMix, 7, false, -1 },
    };
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (std::isnan(bad) ? " NaN" : " inf"));
            // The tempo fader's first value is its reference: give it one.
            if (c.type == kCmdTempoFader) {
                Command first = onDeck(kCmdTempoFader, deckA);
                first.setParam(CommandKey::Tempo::kFaderValue, 0.5f);
                session.handleCommand(first);
            }
            const float bpm = session.currentMasterBpm();
            const float crossfader = session.getCrossfader();
            testing_support::LogCapture log;
            Command command(c.type);
            if (c.onDeckA)
                command.setDeckId(static_cast<int>(deckA));
            if (c.position >= 0)
                command.setParam(Command::kKeyDeckPosition, c.position);
            command.setParam(c.key, bad);
            session.handleCommand(command);
            home.update();
            EXPECT_EQ(log.count("not a number"), 1);
            EXPECT_FLOAT_EQ(session.currentMasterBpm(), bpm);
            EXPECT_TRUE(std::isfinite(session.masterClock().GetBpm()));
            EXPECT_FLOAT_EQ(session.getCrossfader(), crossfader);
        }
    }
}

TEST(DeckEdgeCasesTest, DeckCommandsForAPositionOutsideTheDecksDoNothing)
{
    DeckHome home(library());
    SessionMgr& session = *home.session;
    home.load(0, home.idOf(kA));
    home.load(1, home.idOf(kB));
    home.update();
    for (int position : { 2, -1, 1000 }) {
        SCOPED_TRACE(position);
        for (int type : { kCmdPlayPause, kCmdSetSync, kCmdSetDeckGain, kCmdTempoFromDeck, kCmdDeckSetTouchBeats }) {
            Command command(type);
            command.setParam(Command::kKeyDeckPosition, position);
            command.setParam(CommandKey::kEnable, true);
            command.setParam(CommandKey::kValue, 0.5f);
            session.handleCommand(command);
        }
        home.update();
        for (int deck : { 0, 1 }) {
            EXPECT_FALSE(home.deckAt(deck)->getPlayer()->IsPlaying());
            EXPECT_FLOAT_EQ(session.workingControlState().getTrackGain(static_cast<unsigned>(deck)), 1.0f);
        }
    }
    EXPECT_EQ(session.deckControllers().count(), 2u);
}

// A started session on a two-channel headphone device.
struct HeadphoneSession : OfflineDeviceSession {
    HeadphoneSession()
        : OfflineDeviceSession(headphones())
    {
    }
    static zo::platform::audio::OfflineDeviceConfig headphones()
    {
        zo::platform::audio::OfflineDeviceConfig config;
        config.portType = 2; // headphones
        return config;
    }
    bool routing(const char* key)
    {
        session->routing().postAudioRouting();
        update();
        bool value = false;
        for (const UIMessage& m : delivered)
            if (m.getType() == kUIMsgAudioRouting)
                m.getBool(key, value);
        return value;
    }
};

// A receiving application that is always connected.
class ConnectedReceiver : public zo::kesk::InterAppAudioSession {
public:
    bool addSenderPort(const std::string&, const std::string&, int, int) override { return true; }
    void send(const int32_t* const*, int, int, uint64_t) override { }
    bool isPortMuted() const override { return false; }
    bool isConnected() const override { return true; }
    bool isAudiobusConnected() const override { return false; }
    bool isHostApplicationRunning() const override { return false; }
    std::vector<std::string> receiverTitles() const override { return { "Recorder" }; }
    void pollTriggers(const std::function<void(int)>&) override { }
};

TEST(DeckEdgeCasesTest, SplitOutputIsNotOfferedWhileInterAppAudioIsConnected)
{
    HeadphoneSession s;
    SessionMgr& session = *s.session;
    session.engine().splitOutput.store(true);
    EXPECT_TRUE(s.routing("splitmodevalid")); // headphones on two channels
    EXPECT_TRUE(s.routing("splitmode"));

    zo::kesk::AudiobusManager::SetSessionFactory([] { return std::make_unique<ConnectedReceiver>(); });
    session.engine().GetAudiobusManager().Setup(44100, 4);
    zo::kesk::AudiobusManager::SetSessionFactory(nullptr);
    ASSERT_TRUE(session.engine().GetAudiobusManager().IsConnected());
    EXPECT_FALSE(s.routing("splitmodevalid"));
    EXPECT_FALSE(s.routing("splitmode"));
}

} // namespace deck_edge_test
