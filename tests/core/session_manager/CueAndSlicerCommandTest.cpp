#include <chrono>
#include <map>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/library/records/AssetProperties.h"
#include "core/session_manager/SessionMessageIds.h"
#include "platform/audio/OfflineAudioDriver.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/SettingsMgr.h"

namespace cue_slicer_command_test {

using namespace session_test;
using zo::kesk::CuePoint;
using zo::kesk::DeckPlayer;
using zo::kesk::SessionMgr;

constexpr uint64_t kTrack = 0x8888;

class ReplySession : public SessionMgr {
public:
    using SessionMgr::handleSlicerReply;
};

std::vector<UIMessage> ofType(const std::vector<UIMessage>& messages, uint32_t type)
{
    std::vector<UIMessage> out;
    for (const UIMessage& m : messages)
        if (m.getType() == type)
            out.push_back(m);
    return out;
}

std::vector<int> slotModes(const DeckPlayer* player)
{
    return { player->GetSliceSlotMode(0), player->GetSliceSlotMode(1), player->GetSliceSlotMode(2) };
}

TEST(CueAndSlicerCommandTest, AnEnabledSlicerGivesEachDeckItsRowModeAndReply199StoresOnlyKnownRows)
{
    SessionHome home;
    home.store([](zo::kesk::SettingsMgr& s) {
        s.setInt("ChopGrid Enabled", 1);
        s.setString("ChopGrid Row Mode0", String("Sideways"), 0); // not a row of the table
        s.setString("ChopGrid Row Mode1", String("Turntable"), 0);
    });
    ReplySession& session = home.make<ReplySession>();
    session.engine().setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory());
    home.initialize();
    home.update();
    home.update();
    for (int i = 0; i < 1000 && !session.songLibMgr()->isLibraryReady(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    session.start(); // the restore loads an empty deck at each position
    home.update();

    const DeckPlayer* left = nullptr;
    const DeckPlayer* right = nullptr;
    for (auto* deck : session.deckControllers())
        (deck->getPlayer()->GetDeckIndex() == 0 ? left : right) = deck->getPlayer();
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(slotModes(right), (std::vector<int> { 7, 16, 9 }));
    EXPECT_EQ(slotModes(left), (std::vector<int> { 1, 1, 1 })); // an unknown name changes no slot
    int rightRow = -1;
    int leftRow = -1;
    for (const UIMessage& m : ofType(home.delivered, 267)) {
        int deckId = 0;
        m.getInt("deckid", deckId);
        int row = -2;
        m.getInt("ivalue", row);
        (static_cast<uint32_t>(deckId) == right->GetDeckId() ? rightRow : leftRow) = row;
    }
    EXPECT_EQ(rightRow, 1);
    EXPECT_EQ(leftRow, 0);
    for (const UIMessage& m : ofType(home.delivered, kUIMsgSlicerState)) {
        bool enable = false;
        EXPECT_TRUE(m.getBool("enable", enable) && enable);
    }

    struct Case {
        int rowMode;
        const char* stored; // "ChopGrid Row Mode0" afterwards
    };
    testing_support::LogCapture log;
    for (const Case& c :
        { Case { 2, "Pitch" }, Case { 3, "Pitch" }, Case { -1, "Pitch" }, Case { 0, "Loop" }, Case { 1000, "Loop" } }) {
        SCOPED_TRACE(c.rowMode);
        Command command(kCmdSlicerRowMode);
        command.setParam(Command::kKeyDeckPosition, 0);
        command.setParam(CommandKey::Slicer::kRowMode, c.rowMode);
        Command reply(kCmdSlicerRowMode);
        session.handleSlicerReply(command, reply, left->GetDeckId());
        EXPECT_EQ(session.settings()->getString("ChopGrid Row Mode0", String(""), 0).toStdString(), c.stored);
    }
    EXPECT_EQ(log.count("slicer row mode"), 3);
}

TEST(CueAndSlicerCommandTest, ADisabledSlicerResetsSlotZeroAndTheRowsCommandTellsEveryDeck)
{
    DeckHome home({ { kTrack, 120.0f } });
    SessionMgr& session = *home.session;
    home.load(0, home.idOf(kTrack));
    session.loadTrack(1, AssetResID());
    home.update();
    for (auto* deck : session.deckControllers())
        deck->getPlayer()->SetSliceSlotMode(0, 5);

    Command rows(200);
    rows.setParam(CommandKey::Slicer::kRows, 2);
    session.handleCommand(rows);
    home.update();
    EXPECT_EQ(session.settings()->getInt("Num ChopGrid Rows", 0), 2);
    const std::vector<UIMessage> states = home.messagesOf(kUIMsgSlicerState);
    ASSERT_EQ(states.size(), 2u);
    for (const UIMessage& m : states) {
        bool enable = true;
        EXPECT_TRUE(m.getBool("enable", enable));
        EXPECT_FALSE(enable);
    }
    EXPECT_TRUE(home.messagesOf(267).empty());
    for (auto* deck : session.deckControllers())
        EXPECT_EQ(deck->getPlayer()->GetSliceSlotMode(0), 1);
}

// Enabling and disabling the slicer by command: the flag and its setting,
// each deck's slots and row mode, and the what's-new flag of the slicer
// answered once.
TEST(CueAndSlicerCommandTest, TheSlicerSwitchReachesEveryDeckAndItsSetting)
{
    DeckHome home({ { kTrack, 120.0f } });
    SessionMgr& session = *home.session;
    home.load(0, home.idOf(kTrack));
    home.load(1, home.idOf(kTrack));
    home.update();
    session.settings()->setString("ChopGrid Row Mode1", String("Turntable"), 0);

    struct Case {
        const char* what;
        std::optional<bool> enable; // key 11; absent reads as off
        bool featureSeen; // the what's-new key was stored before
        std::vector<int> rightSlots; // the deck at position 1
        size_t rowModeMessages;
    };
    const Case cases[] = {
        { "on", true, false, { 7, 16, 9 }, 2 },
        { "off", false, true, { 1, 16, 9 }, 0 },
        { "on again", true, true, { 7, 16, 9 }, 2 },
        { "without the key", std::nullopt, false, { 1, 16, 9 }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.featureSeen)
            session.settings()->setInt("newfeaturechopgridmode", 1);
        else
            session.settings()->remove("newfeaturechopgridmode");
        const unsigned unhandled = session.unhandledCommands().count();
        Command command(kCmdSetSlicerEnabled);
        if (c.enable)
            command.setParam(CommandKey::kEnable, *c.enable);
        session.handleCommand(command);
        home.update();
        const bool on = c.enable.value_or(false);
        EXPECT_EQ(session.unhandledCommands().count(), unhandled);
        EXPECT_EQ(session.settings()->getInt("ChopGrid Enabled", -1), on ? 1 : 0);
        EXPECT_EQ(slotModes(home.deckAt(1)->getPlayer()), c.rightSlots);
        EXPECT_EQ(home.messagesOf(267).size(), c.rowModeMessages);
        const std::vector<UIMessage> states = home.messagesOf(kUIMsgSlicerState);
        ASSERT_EQ(states.size(), 2u);
        for (const UIMessage& m : states) {
            bool enable = !on;
            EXPECT_TRUE(m.getBool("enable", enable));
            EXPECT_EQ(enable, on);
        }
        const std::vector<UIMessage> feature = home.messagesOf(kUIMsgWarningState);
        ASSERT_EQ(feature.size(), 1u);
        String key;
        bool seen = !c.featureSeen;
        EXPECT_TRUE(feature[0].getString("textstring", key));
        EXPECT_EQ(key.toStdString(), "newfeaturechopgridmode");
        EXPECT_TRUE(feature[0].getBool("enable", seen));
        EXPECT_EQ(seen, c.featureSeen);
    }
}

TEST(CueAndSlicerCommandTest, AHotCueAtATimeTakesTheFirstFreePadOnTheNearestBeat)
{
    DeckHome home({ { kTrack, 120.0f, true, 30 } });
    SessionMgr& session = *home.session;
    const AssetResID track = home.idOf(kTrack);
    home.load(0, track);
    home.update();
    DeckPlayer* player = home.deckAt(0)->getPlayer();
    auto setAt = [&](int index, int64_t ticks) {
        Command command(205);
        command.setDeckId(static_cast<int>(player->GetDeckId()));
        command.setParam(CommandKey::kPad, index);
        command.setParam(CommandKey::kTrackTime, player->TicksToTime(ticks));
        session.handleCommand(command);
    };
    auto stored = [&]() {
        zo::kesk::AssetProperties properties(true);
        EXPECT_TRUE(session.assetMgr().getAssetProperties(track, properties));
        std::map<int, int64_t> byPad;
        for (const CuePoint& cue : properties.getCuePoints())
            byPad[cue.m_hotCueIndex] = cue.m_position;
        return byPad;
    };

    setAt(0, 4096 * 3 + 100); // pad 0, just past beat 3
    setAt(-1, 4096 * 5 + 2048); // first free pad (1), exactly half-way: the later beat
    setAt(-1, 4096 * 7 - 1); // pad 2
    const std::map<int, int64_t> pads = stored();
    ASSERT_EQ(pads.size(), 3u);
    EXPECT_EQ(pads.at(0), player->TicksToTime(4096 * 3));
    EXPECT_EQ(pads.at(1), player->TicksToTime(4096 * 6));
    EXPECT_EQ(pads.at(2), player->TicksToTime(4096 * 7));

    testing_support::LogCapture log;
    for (int bad : { -2, 8, 1000 })
        setAt(bad, 4096);
    EXPECT_EQ(stored().size(), 3u);
    EXPECT_EQ(log.count("hot cue index"), 3);
}

TEST(CueAndSlicerCommandTest, NewHotCuesReachEveryDeckHoldingTheSameTrack)
{
    DeckHome home({ { kTrack, 120.0f, true, 30 } }, static_cast<const ReplySession*>(nullptr));
    auto& session = static_cast<ReplySession&>(*home.session);
    const AssetResID track = home.idOf(kTrack);
    home.load(0, track);
    home.load(1, track);
    home.update();
    DeckPlayer* first = home.deckAt(0)->getPlayer();
    DeckPlayer* second = home.deckAt(1)->getPlayer();
    ASSERT_NE(first, second);
    auto padsOf = [](const DeckPlayer* player) {
        zo::vekit::SimplePtrArray<CuePoint*> cues;
        player->CopyHotCues(cues);
        std::map<int, int64_t> byPad;
        for (size_t i = 0; i < cues.count(); ++i)
            byPad[cues.get(i)->m_hotCueIndex] = cues.get(i)->m_position;
        return byPad;
    };

    // Command 205 on the first deck.
    Command at(205);
    at.setDeckId(static_cast<int>(first->GetDeckId()));
    at.setParam(CommandKey::kPad, 2);
    at.setParam(CommandKey::kTrackTime, first->TicksToTime(4096 * 4));
    session.handleCommand(at);
    ASSERT_EQ(padsOf(first).count(2), 1u);
    EXPECT_EQ(padsOf(second), padsOf(first));

    // A pad set on the second deck, saved by reply 179.
    second->SetHotCue(session.masterClock(), 5, 8, second->TicksToTime(4096 * 9), 4096, false);
    Command command(kCmdHotCueButtonDown);
    Command reply(kCmdReplySaveCues);
    reply.setParam(Command::kKeyDeckId, static_cast<int>(second->GetDeckId()));
    session.handleSlicerReply(command, reply, second->GetDeckId());
    ASSERT_EQ(padsOf(second).count(5), 1u);
    EXPECT_EQ(padsOf(first), padsOf(second));
}

} // namespace cue_slicer_command_test
