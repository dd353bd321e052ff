#include <limits>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "tests/support/RecordingAnalytics.h"

namespace transport_test {

using namespace session_test;
using zo::kesk::DeckPlayer;
using zo::kesk::SessionMgr;
using zo::vekit::UIMessage;

constexpr uint64_t kA = 0xA1;
constexpr uint64_t kB = 0xB2;
constexpr uint64_t kUnanalysed = 0xC3;
constexpr int64_t kSecond = 10000000; // 100 ns

// Analysed tracks at 120 and 100 BPM on decks A and B.
struct TwoDecks {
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
    void send(int type, int position, std::initializer_list<std::pair<int, float>> floats = {})
    {
        Command command(type);
        command.setDeckId(static_cast<int>(id(position)));
        for (const auto& [key, value] : floats)
            command.setParam(key, value);
        session.handleCommand(command);
    }
    void sendPlain(Command command) { session.handleCommand(command); }

    DeckHome home;
    SessionMgr& session;
};

TEST(TransportCommandTest, PauseDecksPlayAndSetTimeActOnTheAddressedDecks)
{
    TwoDecks decks;
    decks.send(kCmdPlay, 0);
    decks.send(kCmdPlay, 1);
    EXPECT_TRUE(decks.player(0)->IsPlaying());
    EXPECT_TRUE(decks.player(1)->IsPlaying());
    decks.home.update();
    decks.sendPlain(Command(kCmdPauseDecks));
    EXPECT_FALSE(decks.player(0)->IsPlaying());
    EXPECT_FALSE(decks.player(1)->IsPlaying());

    // `kCmdSetDeckTime` moves the deck only with a time; by position as well.
    Command noTime(kCmdSetDeckTime);
    noTime.setDeckId(static_cast<int>(decks.id(1)));
    decks.sendPlain(noTime);
    EXPECT_EQ(decks.player(1)->GetPositionTime(), 0);
    Command byPosition(kCmdSetDeckTime);
    byPosition.setParam(Command::kKeyDeckPosition, 1);
    byPosition.setParam(CommandKey::kTrackTime, static_cast<int64_t>(3 * kSecond));
    decks.sendPlain(byPosition);
    EXPECT_EQ(decks.player(1)->GetPositionTime(), 3 * kSecond);

    // An unknown deck: nothing, no crash (`kCmdPrefetchDeckRange` as well).
    for (int type : { kCmdSetDeckTime, kCmdPrefetchDeckRange, kCmdPlay, kCmdResyncDeck }) {
        Command command(type);
        command.setDeckId(9999);
        command.setParam(CommandKey::kTrackTime, static_cast<int64_t>(kSecond));
        decks.sendPlain(command);
    }
    EXPECT_FALSE(decks.player(0)->IsPlaying());
    Command prefetch(kCmdPrefetchDeckRange);
    prefetch.setDeckId(static_cast<int>(decks.id(0)));
    prefetch.setParam(CommandKey::kRangeFrom, static_cast<int64_t>(0));
    prefetch.setParam(CommandKey::kRangeTo, static_cast<int64_t>(2 * kSecond));
    prefetch.setParam(CommandKey::kRangeCentre, static_cast<int64_t>(kSecond));
    decks.sendPlain(prefetch);
    decks.home.update();
}

TEST(TransportCommandTest, TheCueActionMovesTheDeckAndStartsIt)
{
    TwoDecks decks;
    Command cue(kCmdCueAction);
    cue.setDeckId(static_cast<int>(decks.id(0)));
    cue.setParam(CommandKey::kTrackTime, static_cast<int64_t>(2 * kSecond));
    decks.sendPlain(cue);
    EXPECT_TRUE(decks.player(0)->IsPlaying());
    int64_t time = 0;
    int64_t ticks = 0;
    decks.player(0)->GetPosition(decks.session.masterClock(), time, ticks);
    EXPECT_NEAR(static_cast<double>(time), 2.0 * kSecond, 0.01 * kSecond);
}

TEST(TransportCommandTest, ResyncBringsAnOutOfPhaseSyncReferenceBackInPhase)
{
    TwoDecks decks;
    decks.session.master().setDeckSync(decks.id(0), false);
    decks.session.master().setDeckSync(decks.id(1), true);
    decks.send(kCmdPlay, 1);
    decks.home.update();
    ASSERT_TRUE(decks.session.master().isSyncReference(decks.id(1)));
    decks.player(1)->NudgePhase(1000);
    ASSERT_FALSE(decks.player(1)->IsInPhase());
    decks.send(kCmdResyncDeck, 1);
    EXPECT_TRUE(decks.player(1)->IsInPhase());

    // Not synced: never a reference, 182 leaves it out of phase.
    decks.send(kCmdPlay, 0);
    decks.player(0)->NudgePhase(1000);
    ASSERT_FALSE(decks.player(0)->IsInPhase());
    decks.send(kCmdResyncDeck, 0);
    EXPECT_FALSE(decks.player(0)->IsInPhase());
}

// The deck player reports the flag as an int, the command as a bool.
bool enabled(const UIMessage& message)
{
    bool on = false;
    if (message.getBool("enable", on))
        return on;
    int value = 0;
    message.getInt("enable", value);
    return value != 0;
}

TEST(TransportCommandTest, KeylockToggleReportsTheStateAndRetimesADeckTurnedOn)
{
    TwoDecks decks;
    decks.session.master().setDeckSync(decks.id(1), true);
    decks.player(1)->SetKeylock(decks.session.masterClock(), false);
    decks.home.update();

    decks.send(kCmdToggleKeylock, 1);
    EXPECT_TRUE(decks.player(1)->IsKeylockOn());
    decks.home.update();
    auto state = decks.home.messagesOf(kUIMsgKeylockState);
    ASSERT_FALSE(state.empty());
    for (const UIMessage& m : state) {
        int deckId = 0;
        m.getInt("deckid", deckId);
        EXPECT_EQ(static_cast<uint32_t>(deckId), decks.id(1));
        EXPECT_TRUE(enabled(m));
    }
    EXPECT_EQ(decks.home.messagesOf(kUIMsgDriftModeAvailable).size(), 1u);
    // Synced: re-timed to the master even at the same rate (forced).
    const auto bpm = decks.home.messagesOf(kUIMsgDeckBpm);
    ASSERT_EQ(bpm.size(), 1u);
    float value = 0.0f;
    bpm[0].getFloat("fvalue", value);
    EXPECT_FLOAT_EQ(value, decks.session.masterClock().GetBpm());

    decks.send(kCmdToggleKeylock, 1);
    EXPECT_FALSE(decks.player(1)->IsKeylockOn());
    decks.home.update();
    state = decks.home.messagesOf(kUIMsgKeylockState);
    ASSERT_FALSE(state.empty());
    for (const UIMessage& m : state)
        EXPECT_FALSE(enabled(m));
    EXPECT_TRUE(decks.home.messagesOf(kUIMsgDeckBpm).empty()); // turning off re-times nothing

    // Unsynced and at rate 1: the deck keeps its own tempo.
    decks.session.master().setDeckSync(decks.id(0), false);
    decks.player(0)->SetKeylock(decks.session.masterClock(), false);
    decks.home.update();
    decks.send(kCmdToggleKeylock, 0);
    decks.home.update();
    ASSERT_EQ(decks.home.messagesOf(kUIMsgDeckBpm).size(), 1u);
    decks.home.messagesOf(kUIMsgDeckBpm)[0].getFloat("fvalue", value);
    EXPECT_NEAR(value, decks.player(0)->GetCurrentBpm(), 0.01f);
}

TEST(TransportCommandTest, KeylockToggleCanClearTheTaps)
{
    TwoDecks decks;
    const float before = decks.session.currentMasterBpm();
    auto tap = [&](int64_t sample) {
        decks.session.engine().samplePosition.store(sample);
        decks.sendPlain(Command(kCmdTapTempo));
    };
    tap(100000);
    tap(122050);
    Command toggle(kCmdToggleKeylock);
    toggle.setDeckId(static_cast<int>(decks.id(0)));
    toggle.setParam(CommandKey::Tempo::kClearTaps, true);
    decks.sendPlain(toggle);
    tap(144100); // the first tap of a new list: no tempo yet
    EXPECT_FLOAT_EQ(decks.session.currentMasterBpm(), before);
}

TEST(TransportCommandTest, NudgeAndTempoFromDeck)
{
    TwoDecks decks;
    testing_support::RecordingAnalytics analytics;
    decks.session.master().setDeckSync(decks.id(0), true);
    decks.session.master().setDeckSync(decks.id(1), false);
    decks.session.master().setMasterTempo(120.0f, 1);
    decks.home.update();

    // A synced deck's tempo ratio follows at once (track at 120 BPM).
    decks.sendPlain(Command(kCmdNudgeMasterTempo)); // default +0.5
    EXPECT_FLOAT_EQ(decks.session.currentMasterBpm(), 120.5f);
    EXPECT_FLOAT_EQ(decks.player(0)->GetBaseTempoRatio(), 120.5f / 120.0f);
    Command down(kCmdNudgeMasterTempo);
    down.setParam(CommandKey::Tempo::kBpmDelta, -1.5f);
    decks.sendPlain(down);
    EXPECT_FLOAT_EQ(decks.session.currentMasterBpm(), 119.0f);
    Command bad(kCmdNudgeMasterTempo);
    bad.setParam(CommandKey::Tempo::kBpmDelta, std::numeric_limits<float>::infinity());
    decks.sendPlain(bad);
    EXPECT_FLOAT_EQ(decks.session.currentMasterBpm(), 119.0f);
    // Beyond the range: the master is clamped, the synced deck is handed
    // the unclamped sum for the next frame to correct.
    decks.session.master().setMasterTempo(249.0f, 1);
    Command up(kCmdNudgeMasterTempo);
    up.setParam(CommandKey::Tempo::kBpmDelta, 3.0f);
    decks.sendPlain(up);
    EXPECT_FLOAT_EQ(decks.session.currentMasterBpm(), 250.0f);
    EXPECT_FLOAT_EQ(decks.player(0)->GetBaseTempoRatio(), 252.0f / 120.0f);

    decks.send(kCmdTempoFromDeck, 1);
    EXPECT_FLOAT_EQ(decks.session.currentMasterBpm(), 100.0f);
    EXPECT_FLOAT_EQ(decks.player(0)->GetBaseTempoRatio(), 100.0f / 120.0f);
    EXPECT_EQ(analytics.names().back(), "Set BPM from Deck");
}

TEST(TransportCommandTest, TempoFromADeckWithoutATempoChangesNothing)
{
    DeckHome home({ { kUnanalysed, 0.0f } });
    home.load(0, home.idOf(kUnanalysed));
    testing_support::RecordingAnalytics analytics;
    home.session->master().setMasterTempo(124.0f, 1);
    Command command(kCmdTempoFromDeck);
    command.setParam(Command::kKeyDeckPosition, 0);
    home.session->handleCommand(command);
    EXPECT_FLOAT_EQ(home.session->currentMasterBpm(), 124.0f);
    EXPECT_TRUE(analytics.names().empty());
}

TEST(TransportCommandTest, TheKeylockButtonIsOfferedOnlyToAControllerWithKeylockControl)
{
    struct Case {
        uint32_t bits;
        bool override;
        bool enable;
    };
    const Case cases[] = { { 0, false, false }, { 1u << 10, false, true }, { 0, true, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        DeckHome home({ { kA, 120.0f } });
        ControllerFeatures features(c.bits);
        features.setKeylockOverride(c.override);
        home.session->setControllerFeatures(features);
        home.update();
        home.load(0, home.idOf(kA)); // a load tells the screens again
        home.update();
        const auto messages = home.messagesOf(kUIMsgKeylockButtonShown);
        ASSERT_EQ(messages.size(), 1u);
        bool enable = !c.enable;
        messages[0].getBool("enable", enable);
        EXPECT_EQ(enable, c.enable);
    }
}

} // namespace transport_test
