#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "core/playback_players/DeckPlayer.h"
#include "tests/support/RecordingAnalytics.h"
#include "vekit/base/CommandQueue.h"
#include "vekit/base/ControlBridge.h"

namespace {

using namespace session_test;
using zo::kesk::DeckController;
using zo::kesk::DeckPlayer;
using zo::kesk::DeckSettings;
using zo::kesk::SessionMgr;

// Records every command it is asked to run, then runs it.
class SpySession : public SessionMgr {
public:
    struct Ran {
        int id;
        int position;
        float value;
        bool operator==(const Ran&) const = default;
    };
    void handleCommand(Command& command) override
    {
        Ran ran { command.getType(), -1, 0.0f };
        command.getParam(Command::kKeyDeckPosition, ran.position);
        command.getParam(CommandKey::kValue, ran.value);
        this->ran.push_back(ran);
        SessionMgr::handleCommand(command);
    }
    using SessionMgr::CommandFamily;
    using SessionMgr::familyOf;
    std::vector<Ran> ran;
};

// A deck controller that keeps what it receives and answers with a set reply.
class SpyDeck : public DeckController {
public:
    SpyDeck(zo::kesk::AudioEngine& engine, int position)
        : DeckController(std::make_unique<DeckPlayer>(engine))
    {
        m_player->SetDeckIndex(position);
    }
    bool handleCommand(Command& command, DeckSettings&, Command& reply) override
    {
        received.push_back(command);
        reply = answer;
        return true;
    }
    uint32_t id() const { return m_player->GetDeckId(); }
    std::vector<Command> received;
    Command answer;
};

struct CommandSession : SessionHome {
    CommandSession()
        : spy(make<SpySession>())
    {
        initialize();
        update();
        update();
        spy.ran.clear();
    }
    SpyDeck& addDeck(int position)
    {
        auto deck = std::make_unique<SpyDeck>(spy.engine(), position);
        SpyDeck& ref = *deck;
        spy.adoptDeckController(std::move(deck));
        return ref;
    }
    SpySession& spy;
};

Command fader(int position, float value, bool withPosition = true)
{
    Command command(kCmdTempoFader);
    if (withPosition)
        command.setParam(Command::kKeyDeckPosition, position);
    command.setParam(CommandKey::kValue, value);
    return command;
}

TEST(SessionCommandsTest, ControllerCommandsRunInOrderWithTheNewestFaderPerSideLast)
{
    CommandSession s;
    ControlBridge& bridge = ControlBridge::instance();
    Command play(kCmdPlayPause);
    play.setParam(Command::kKeyDeckPosition, 0);
    Command cue(kCmdToggleDeckCue);
    bridge.pushCommand(fader(0, 1.0f));
    bridge.pushCommand(fader(1, 2.0f));
    bridge.pushCommand(fader(0, 3.0f));
    bridge.pushCommand(play);
    bridge.pushCommand(fader(1, 4.0f));
    bridge.pushCommand(fader(0, 5.0f));
    bridge.pushCommand(fader(0, 6.0f, false)); // no position: dropped
    bridge.pushCommand(fader(-1, 7.0f)); // negative position: dropped
    bridge.pushCommand(cue);
    s.spy.processCommands();
    const std::vector<SpySession::Ran> expected = {
        { kCmdPlayPause, 0, 0.0f },
        { kCmdToggleDeckCue, -1, 0.0f },
        { kCmdTempoFader, 0, 5.0f },
        { kCmdTempoFader, 1, 4.0f },
    };
    EXPECT_EQ(s.spy.ran, expected);
    s.spy.ran.clear();
    s.spy.processCommands();
    EXPECT_TRUE(s.spy.ran.empty());
}

TEST(SessionCommandsTest, APostedCommandWaitsForTheNextUpdateAndRunsFirst)
{
    CommandSession s;
    std::shared_ptr<zo::kesk::CommandQueue> queue = s.spy.getCommandQueue();
    EXPECT_EQ(queue, s.spy.getCommandQueue());
    std::atomic<bool> returned { false };
    std::thread robot([&] {
        queue->postAndWait(Command(kCmdPauseDecks));
        returned.store(true);
    });
    while (queue->pendingCount() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned.load());

    ControlBridge::instance().pushCommand(Command(kCmdToggleDeckCue));
    s.update();
    robot.join();
    EXPECT_TRUE(returned.load());
    ASSERT_EQ(s.spy.ran.size(), 2u);
    EXPECT_EQ(s.spy.ran[0].id, kCmdPauseDecks);
    EXPECT_EQ(s.spy.ran[1].id, kCmdToggleDeckCue);
}

TEST(SessionDispatchTest, IdsWithoutAnEntryAreTheListedOnes)
{
    std::set<int> none;
    for (int id = -3; id <= 215; ++id) {
        if (SpySession::familyOf(id) == SpySession::CommandFamily::kNone)
            none.insert(id);
    }
    std::set<int> expected
        = { -3, -2, -1, 0, 4, 12, 16, 17, 18, 19, 20, 22, 25, 36, 37, 50, 51, 55, 62, 63, 64, 84, 87, 93, 94, 95, 119,
              120, 121, 122, 123, 124, 125, 127, 128, 129, 130, 135, 173, 174, 179, 181, 210, 212, 213, 214, 215 };
    // 185 and 193 have no family in the tables either.
    expected.insert(185);
    expected.insert(193);
    EXPECT_EQ(none, expected);
    EXPECT_EQ(SpySession::familyOf(43), SpySession::CommandFamily::kBeatLoop);
    EXPECT_EQ(SpySession::familyOf(184), SpySession::CommandFamily::kLaunch);
    for (int id : { 21, 23, 32, 38, 41, 42, 44, 45, 46, 47, 48, 49, 65, 66, 126, 138, 140, 151, 152, 162, 164, 172, 175,
             178, 194, 199 })
        EXPECT_EQ(SpySession::familyOf(id), SpySession::CommandFamily::kForward) << id;
}

TEST(SessionDispatchTest, TheDeckComesFromKeyOneElseFromThePositionInKeyTwo)
{
    CommandSession s;
    SpyDeck& left = s.addDeck(0);
    SpyDeck& right = s.addDeck(1);

    Command both(kCmdPlayPause, static_cast<int>(right.id()));
    both.setParam(Command::kKeyDeckPosition, 0);
    s.spy.handleCommand(both);
    EXPECT_TRUE(left.received.empty());
    ASSERT_EQ(right.received.size(), 1u);

    Command byPosition(kCmdPlayPause);
    byPosition.setParam(Command::kKeyDeckPosition, 0);
    s.spy.handleCommand(byPosition);
    ASSERT_EQ(left.received.size(), 1u);

    // Nobody at position 3: deck id 0, nobody receives it, key 110 is set anyway.
    Command nowhere(kCmdLoopIn);
    nowhere.setParam(Command::kKeyDeckPosition, 3);
    s.spy.handleCommand(nowhere);
    EXPECT_EQ(left.received.size(), 1u);
    EXPECT_EQ(right.received.size(), 1u);
    int audible = -1;
    EXPECT_TRUE(nowhere.getParam(CommandKey::kAudibleSyncedDecks, audible));
    EXPECT_EQ(audible, 0);
    EXPECT_EQ(s.spy.getDeckIdAtPosition(1), right.id());

    // The ids without an entry reach no deck.
    for (int id : { 0, 4, 62, 181, 212, -1 }) {
        Command ignored(id, static_cast<int>(left.id()));
        s.spy.handleCommand(ignored);
        EXPECT_FALSE(ignored.hasParam(CommandKey::kAudibleSyncedDecks)) << id;
    }
    EXPECT_EQ(left.received.size(), 1u);
}

TEST(SessionDispatchTest, BeatLoopGetsTheDefaultLoopSizeAndNoDeckCount)
{
    CommandSession s;
    SpyDeck& deck = s.addDeck(0);
    Command loop(kCmdBeatLoop, static_cast<int>(deck.id()));
    s.spy.handleCommand(loop);
    Command sized(kCmdBeatLoop, static_cast<int>(deck.id()));
    sized.setParam(CommandKey::kLoopBeats, 2.0f);
    s.spy.handleCommand(sized);
    ASSERT_EQ(deck.received.size(), 2u);
    float beats = 0.0f;
    EXPECT_TRUE(deck.received[0].getParam(CommandKey::kLoopBeats, beats));
    EXPECT_EQ(beats, 4.0f);
    EXPECT_FALSE(deck.received[0].hasParam(CommandKey::kAudibleSyncedDecks));
    EXPECT_FALSE(loop.hasParam(CommandKey::kLoopBeats));
    EXPECT_TRUE(deck.received[1].getParam(CommandKey::kLoopBeats, beats));
    EXPECT_EQ(beats, 2.0f);
}

TEST(SessionDispatchTest, PlayAndPauseRepliesAreLoggedDirectCommandsAreNot)
{
    CommandSession s;
    testing_support::RecordingAnalytics analytics;
    SpyDeck& deck = s.addDeck(0);
    deck.answer = Command(kCmdPlay, static_cast<int>(deck.id()));
    Command touch(kCmdPlayPause, static_cast<int>(deck.id()));
    s.spy.handleCommand(touch);
    EXPECT_EQ(analytics.names(), std::vector<std::string> { "Press Track Play" });

    deck.answer = Command(kCmdPause, static_cast<int>(deck.id()));
    s.spy.handleCommand(touch);
    EXPECT_EQ(analytics.names(), (std::vector<std::string> { "Press Track Play", "Press Track Pause" }));

    analytics.events.clear();
    Command play(kCmdPlay, static_cast<int>(deck.id()));
    s.spy.handleCommand(play);
    Command pause(kCmdPause, static_cast<int>(deck.id()));
    s.spy.handleCommand(pause);
    EXPECT_TRUE(analytics.events.empty());
    EXPECT_EQ(deck.received.size(), 2u);
}

TEST(SessionDispatchTest, AnEmptyDeckReplyIsNothingAReplyTheSessionCannotRunIsCounted)
{
    CommandSession s;
    SpyDeck& deck = s.addDeck(0);
    Command touch(kCmdPlayPause, static_cast<int>(deck.id()));
    const unsigned before = s.spy.unhandledCommands().count();
    s.spy.handleCommand(touch); // the spy's reply starts empty
    EXPECT_EQ(s.spy.unhandledCommands().count(), before);

    deck.answer = Command(kCmdSetDeckGain, static_cast<int>(deck.id()));
    s.spy.handleCommand(touch);
    EXPECT_EQ(s.spy.unhandledCommands().count(), before + 1);
    EXPECT_TRUE(s.spy.unhandledCommands().contains(kCmdSetDeckGain));
}

TEST(SessionDispatchTest, ReplySixtyTwoPostsTheDeckValue)
{
    CommandSession s;
    SpyDeck& deck = s.addDeck(1);
    deck.answer = Command(kCmdReplyDeckValue);
    deck.answer.setParam(CommandKey::Reply::kValue, 0.75f);
    Command touch(kCmdHotCuePadDown, static_cast<int>(deck.id()));
    s.spy.handleCommand(touch);
    s.update();
    bool posted = false;
    for (const UIMessage& m : s.delivered) {
        float value = 0.0f;
        int id = 0;
        if (m.getType() == 62 && m.getFloat("fvalue", value) && m.getInt("deckid", id))
            posted = value == 0.75f && id == static_cast<int>(deck.id());
    }
    EXPECT_TRUE(posted);
}

// Every command id the session executes: the ids it hands to a deck and
// those its families execute themselves, sent through the dispatcher.
TEST(SessionDispatchTest, EveryCommandReachesAHandler)
{
    const std::vector<int> commands = {
        // handed to the deck
        21,
        23,
        32,
        38,
        41,
        42,
        43,
        44,
        45,
        46,
        47,
        48,
        49,
        65,
        66,
        126,
        138,
        139,
        140,
        141,
        142,
        143,
        144,
        145,
        146,
        147,
        148,
        149,
        150,
        151,
        152,
        153,
        154,
        155,
        156,
        157,
        158,
        159,
        160,
        161,
        162,
        164,
        165,
        166,
        167,
        168,
        169,
        170,
        171,
        172,
        175,
        176,
        177,
        178,
        194,
        195,
        196,
        197,
        198,
        199,
        // transport
        24,
        39,
        40,
        163,
        180,
        182,
        // tempo, sync and key lock
        7,
        8,
        9,
        10,
        28,
        31,
        34,
        35,
        117,
        118,
        132,
        // beat grid and taps
        53,
        54,
        56,
        57,
        58,
        59,
        60,
        61,
        97,
        100,
        131,
        // mixer and outputs
        1,
        2,
        3,
        5,
        6,
        13,
        14,
        15,
        26,
        27,
        29,
        30,
        101,
        112,
        // effects
        52,
        85,
        86,
        88,
        89,
        90,
        92,
        // loading, decks and library lists
        67,
        68,
        69,
        70,
        73,
        74,
        75,
        76,
        77,
        78,
        80,
        82,
        96,
        108,
        183,
        203,
        209,
        211,
        // preferences, controllers and panels
        33,
        79,
        81,
        83,
        91,
        98,
        99,
        102,
        103,
        104,
        105,
        106,
        107,
        109,
        110,
        111,
        113,
        114,
        115,
        116,
        133,
        134,
        136,
        137,
        202,
        204,
        206,
        207,
        208,
        // recording and mix upload
        11,
        71,
        72,
        186,
        187,
        188,
        189,
        190,
        191,
        201,
        // slicer and hot cues
        192,
        200,
        205,
    };
    // Commands whose family handler does not execute them yet (none now;
    // a new command id starts here until its handler is built).
    const std::set<int> notYetHandled = {};

    CommandSession s;
    s.addDeck(0);
    std::set<int> unhandled;
    for (int id : commands) {
        const unsigned before = s.spy.unhandledCommands().count();
        Command command(id);
        s.spy.handleCommand(command);
        if (s.spy.unhandledCommands().count() != before)
            unhandled.insert(id);
    }
    for (int id : unhandled)
        EXPECT_TRUE(notYetHandled.count(id)) << "command " << id << " has no handler";
    for (int id : notYetHandled)
        EXPECT_TRUE(unhandled.count(id)) << "command " << id << " is handled now: take it off the list";
    EXPECT_EQ(std::set<int>(commands.begin(), commands.end()).size(), commands.size());
}

TEST(SessionDispatchTest, TheLaunchCountIsKeptAndNeedsNoMissingHandlerLine)
{
    // The shell reports it as the window opens, before the first frame.
    CommandSession s;
    const unsigned before = s.spy.unhandledCommands().count();
    Command launches(kCmdAppLaunchCount);
    launches.setParam(CommandKey::kIntValue, 7u);
    s.spy.handleCommand(launches);
    EXPECT_EQ(s.spy.launchCount(), 7u);
    EXPECT_EQ(s.spy.unhandledCommands().count(), before);
    EXPECT_FALSE(s.spy.unhandledCommands().contains(kCmdAppLaunchCount));
}

TEST(SessionDispatchTest, ACommandWithoutAHandlerIsCountedEveryTimeAndRecordedOnce)
{
    CommandSession s;
    const unsigned before = s.spy.unhandledCommands().count();
    for (int id : { 4, 4, 212, -1, 62, 4 }) {
        Command command(id);
        s.spy.handleCommand(command);
    }
    EXPECT_EQ(s.spy.unhandledCommands().count(), before + 6);
    for (int id : { -1, 4, 62, 212 })
        EXPECT_TRUE(s.spy.unhandledCommands().contains(id)) << id;
    Command handled(kCmdTapTempo);
    s.spy.handleCommand(handled);
    EXPECT_EQ(s.spy.unhandledCommands().count(), before + 6);
    EXPECT_FALSE(s.spy.unhandledCommands().contains(kCmdTapTempo));
}

} // namespace
