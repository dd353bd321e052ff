// The hot-cue and slicer commands built alone: real deck controllers on the
// fake session's own engine and a library on a scratch home, with a fake of
// the links; and once through a started session, which must route the family,
// the decks' replies and the stored switch to them.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/BeatClock.h"
#include "core/library/files/AssetListFile.h"
#include "core/library/records/AssetItem.h"
#include "core/library/records/AssetProperties.h"
#include "core/library/sets/MixSet.h"
#include "core/library_manager/AssetMgr.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/processing/SongLibMgr.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/CueAndSlicerControl.h"
#include "core/session_manager/decks/CueAndSlicerLink.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/decks/DeckHost.h"
#include "core/session_manager/decks/DeckSettings.h"
#include "core/session_manager/preferences/Notices.h"
#include "core/session_manager/preferences/NoticesLink.h"
#include "platform/audio/OfflineAudioDriver.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/session/FakeSessionServices.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/CommandKeys.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"

namespace cue_slicer_command_test {

using zo::kesk::CueAndSlicerControl;
using zo::kesk::CuePoint;
using zo::kesk::DeckController;
using zo::kesk::DeckPlayer;
using zo::vekit::String;
using zo::vekit::UIMessage;

constexpr uint64_t kTrack = 0x8888;
// Sets the stored duration, the generated audio and the clip length alike, so that the three
// agree.
constexpr int kTrackSeconds = 30;

// A session on a scratch home whose library holds one analysed (120 BPM),
// decoded track of 30 s, with the decks the test adds; it keeps what is
// posted. Its settings are real, so are the what's-new notices.
class FakeCueSession : public testing_support::FakeSessionServices, public zo::kesk::NoticesLink {
public:
    // The steps depend on each other: the list file is written before initialize reads it, the
    // track can be looked up only after that, and the library then names the cache path that
    // receives the audio. The checks are EXPECTs because the ASSERT macros cannot be used in a
    // constructor.
    FakeCueSession()
        : FakeSessionServices(Home::kScratch)
    {
        auto* item = new zo::kesk::AssetItem(true);
        item->m_properties.m_persistentID = kTrack;
        item->m_properties.m_title = String("Track 8888");
        item->m_properties.setDurationMs(kTrackSeconds * 1000u);
        TrackAnalysisInfo info;
        info.setAutoBPM(120.0f);
        item->m_properties.setAnalysisInfo(info, false);
        std::vector<zo::kesk::AssetItem*> items { item };
        zo::kesk::writeAssetListFile(folders()->getCatalogPath(), items);
        // The vector holds plain pointers and frees nothing, so the item is deleted by hand once
        // the file is written.
        delete item;
        assets.initialize(folders());
        zo::kesk::AssetProperties properties(true);
        EXPECT_TRUE(assets.findAsset(kTrack, properties, 1));
        track = properties.m_resID;
        cachePath = assets.getAssetCachePath(kTrack).c_str();
        // The parent folder has to exist before the audio file can be created in it.
        std::filesystem::create_directories(std::filesystem::path(cachePath).parent_path());
        EXPECT_TRUE(testing_support::makeWav(cachePath, kTrackSeconds, 220.0));
    }

    // A deck at that position as the loader makes it: its slicer set up
    // first, then the track (none for an empty deck) with its stored cues.
    DeckPlayer* addDeck(int position, bool withTrack, CueAndSlicerControl& control)
    {
        auto player = std::make_unique<DeckPlayer>(engine());
        // The position is set before the slicer settings are applied, because row modes are stored
        // per position ("ChopGrid Row Mode0", "ChopGrid Row Mode1") and the control is handed
        // nothing but the player.
        player->SetDeckIndex(position);
        player->SetClipMode(1);
        control.applySlicerSettings(player.get());
        if (withTrack) {
            TrackAnalysisInfo analysis;
            assets.getAnalysisInfo(track, analysis);
            // An answer of 0 counts as a failed load.
            EXPECT_NE(player->AddClip(track, String(cachePath.c_str()), 0, kTrack, analysis, nullptr, master,
                          static_cast<unsigned>(kTrackSeconds)),
                0u);
            // Comes after AddClip, since the stored cues belong to the track that is now on the
            // deck.
            control.applyTrackCues(player.get());
        }
        // Taken before the move below leaves the unique_ptr empty. The session owns the player
        // from then on, so callers must not delete what they get.
        DeckPlayer* added = player.get();
        // The base class has to be named, because the addDeck of this class hides the inherited
        // one.
        FakeSessionServices::addDeck(std::move(player));
        return added;
    }

    // Copies the matches and leaves posted as it is, so a second call finds the same messages
    // again. A test that wants only new ones clears posted first.
    std::vector<UIMessage> takeOfType(uint32_t type)
    {
        std::vector<UIMessage> found;
        for (const UIMessage& m : posted)
            if (m.getType() == type)
                found.push_back(m);
        return found;
    }

    // --- NoticesLink -----------------------------------------------------------------
    const ControllerFeatures& controllerFeatures() const override { return m_features; }
    zo::kesk::SongLibMgr* songLibrary() const override { return nullptr; }
    zo::kesk::SongLibProcess* songProcessor() const override { return nullptr; }

private:
    ControllerFeatures m_features;

public:
    // Starts without folders; the constructor body supplies them once the list file is on disk.
    zo::kesk::AssetMgr assets { nullptr };
    // The id the library gave the track, read back after initialize and not assumed.
    AssetResID track;
    std::string cachePath;
    // Handed to AddClip and SetHotCue and returned by masterClock(). Its tempo equals the track's
    // 120 BPM.
    zo::kesk::BeatClock master { 0, 0, 120.0f };
};

// The master clock, the decks' own handling of a command and the what's-new
// flag as the component reaches them.
class FakeCueLinks : public zo::kesk::CueAndSlicerLink {
public:
    // The session is passed twice because it plays both parts, the services and the NoticesLink.
    explicit FakeCueLinks(FakeCueSession& session)
        : m_session(session)
        , m_notices(session, session)
    {
    }

    const zo::kesk::BeatClock& masterClock() const override { return m_session.master; }
    // Each deck answers into a fresh reply that is then dropped. Nothing is passed on to
    // handleSlicerReply, so the tests of replies call that themselves.
    void sendToEveryDeck(Command& command) override
    {
        for (DeckController* deck : m_session.deckControllers()) {
            Command reply;
            deck->handleCommand(command, m_deckSettings, reply);
        }
    }
    void postChopGridFeatureFlag() override { m_notices.postChopGridFeatureFlag(); }

private:
    FakeCueSession& m_session;
    zo::kesk::Notices m_notices;
    zo::kesk::DeckSettings m_deckSettings;
};

// The order of the members matters: links keeps a reference to session, and control is built from
// both, so construction has to run from top to bottom. Destruction runs the other way and removes
// control before what it was built from.
struct LoneCueAndSlicer {
    FakeCueSession session;
    FakeCueLinks links { session };
    CueAndSlicerControl control { session, session.assets, links };

    // True means that the command was taken, not that it changed something: the hot-cue test gets
    // true even for pads that are refused. The default deck id of 0 serves the commands that
    // concern all decks.
    bool run(Command& command, uint32_t deckId = 0) { return control.handleSlicerCommand(command, deckId, nullptr); }
    // Each deck's row-mode message (267) by deck id.
    std::map<uint32_t, int> rowModes()
    {
        // A later message for the same deck replaces an earlier one, so the size of the map counts
        // decks, not messages.
        std::map<uint32_t, int> rows;
        for (const UIMessage& m : session.takeOfType(kUIMsgSlicerRowMode)) {
            int deckId = 0;
            // Starts at a value that no test expects, apart from the valid rows and from the -1
            // used as a bad one.
            int row = -2;
            m.getInt("deckid", deckId);
            m.getInt("ivalue", row);
            rows[static_cast<uint32_t>(deckId)] = row;
        }
        return rows;
    }
};

// All three slots are compared because the switch does not treat them alike: turning the slicer
// off takes { 7, 16, 9 } to { 1, 16, 9 }.
std::vector<int> slotModes(const DeckPlayer* player)
{
    return { player->GetSliceSlotMode(0), player->GetSliceSlotMode(1), player->GetSliceSlotMode(2) };
}

// Keyed by pad, so that two decks compare equal whatever order their cues are copied in.
std::map<int, int64_t> padsOf(const DeckPlayer* player)
{
    zo::vekit::SimplePtrArray<CuePoint*> cues;
    player->CopyHotCues(cues);
    std::map<int, int64_t> byPad;
    for (size_t i = 0; i < cues.count(); ++i)
        byPad[cues.get(i)->m_hotCueIndex] = cues.get(i)->m_position;
    return byPad;
}

TEST(CueAndSlicerCommandTest, AnEnabledSlicerGivesEachDeckItsRowModeAndTheRowModeReplyStoresOnlyKnownRows)
{
    LoneCueAndSlicer lone;
    zo::kesk::SettingsMgr& settings = *lone.session.settings();
    settings.setInt("ChopGrid Enabled", 1);
    settings.setString("ChopGrid Row Mode0", String("Sideways"), 0); // not a row of the table
    settings.setString("ChopGrid Row Mode1", String("Turntable"), 0);
    // Has to come after the settings are stored and before the decks are added, because addDeck
    // applies the slicer to the new deck straight away.
    lone.control.readSlicerSetting();
    const DeckPlayer* left = lone.session.addDeck(0, false, lone.control);
    const DeckPlayer* right = lone.session.addDeck(1, false, lone.control);

    // "Turntable" is row 1 and puts these three modes into the slots.
    EXPECT_EQ(slotModes(right), (std::vector<int> { 7, 16, 9 }));
    EXPECT_EQ(slotModes(left), (std::vector<int> { 1, 1, 1 })); // an unknown name changes no slot
    const std::map<uint32_t, int> rows = lone.rowModes();
    // The deck with the unknown name still gets its message, with row 0.
    EXPECT_EQ(rows, (std::map<uint32_t, int> { { right->GetDeckId(), 1 }, { left->GetDeckId(), 0 } }));
    const std::vector<UIMessage> states = lone.session.takeOfType(kUIMsgSlicerState);
    EXPECT_EQ(states.size(), 2u);
    for (const UIMessage& m : states) {
        bool enable = false;
        // The call fills enable before the right-hand side reads it, so this demands both that the
        // key is there and that it is true.
        EXPECT_TRUE(m.getBool("enable", enable) && enable);
    }

    struct Case {
        int rowMode;
        const char* stored; // "ChopGrid Row Mode0" afterwards
    };
    // Created only now, so that the count at the end covers the replies alone.
    testing_support::LogCapture log;
    // The cases share one setting and depend on their order: 2 stores "Pitch", 3 and -1 are
    // refused and leave it, 0 stores "Loop", and 1000 is refused and leaves that.
    for (const Case& c :
        { Case { 2, "Pitch" }, Case { 3, "Pitch" }, Case { -1, "Pitch" }, Case { 0, "Loop" }, Case { 1000, "Loop" } }) {
        SCOPED_TRACE(c.rowMode);
        Command command(kCmdSlicerRowMode);
        command.setParam(Command::kKeyDeckPosition, 0);
        command.setParam(CommandKey::Slicer::kRowMode, c.rowMode);
        // The position and the row are in the command; this reply carries nothing but its id.
        Command reply(kCmdSlicerRowMode);
        lone.control.handleSlicerReply(command, reply, left->GetDeckId());
        EXPECT_EQ(settings.getString("ChopGrid Row Mode0", String(""), 0).toStdString(), c.stored);
    }
    // One line each for 3, -1 and 1000.
    EXPECT_EQ(log.count("slicer row mode"), 3);
}

TEST(CueAndSlicerCommandTest, ADisabledSlicerResetsSlotZeroAndTheRowsCommandTellsEveryDeck)
{
    // Nothing switches the slicer on in this test, so it runs with the slicer disabled.
    LoneCueAndSlicer lone;
    lone.session.addDeck(0, true, lone.control);
    lone.session.addDeck(1, false, lone.control);
    // Adding a deck applies the slicer and can post its state, so those messages are dropped
    // before the command under test.
    lone.session.posted.clear();
    // Gives slot 0 a value other than the expected 1, without which the reset could not be seen.
    for (auto* deck : lone.session.deckControllers())
        deck->getPlayer()->SetSliceSlotMode(0, 5);

    // Command 200 with kRows stores the count and then applies the slicer to each deck again,
    // although the switch itself has not changed.
    Command rows(200);
    rows.setParam(CommandKey::Slicer::kRows, 2);
    EXPECT_TRUE(lone.run(rows));
    EXPECT_EQ(lone.session.settings()->getInt("Num ChopGrid Rows", 0), 2);
    const std::vector<UIMessage> states = lone.session.takeOfType(kUIMsgSlicerState);
    ASSERT_EQ(states.size(), 2u);
    for (const UIMessage& m : states) {
        bool enable = true;
        EXPECT_TRUE(m.getBool("enable", enable));
        EXPECT_FALSE(enable);
    }
    // A disabled slicer reports its state to the decks but sends no row mode.
    EXPECT_TRUE(lone.rowModes().empty());
    for (auto* deck : lone.session.deckControllers())
        EXPECT_EQ(deck->getPlayer()->GetSliceSlotMode(0), 1);
}

// Enabling and disabling the slicer by command: the flag and its setting,
// each deck's slots and row mode, and the what's-new flag of the slicer
// answered once.
TEST(CueAndSlicerCommandTest, TheSlicerSwitchReachesEveryDeckAndItsSetting)
{
    LoneCueAndSlicer lone;
    lone.session.addDeck(0, true, lone.control);
    const DeckPlayer* right = lone.session.addDeck(1, true, lone.control);
    zo::kesk::SettingsMgr& settings = *lone.session.settings();
    // Only position 1 has a stored row. The left deck has none and still gets a message, hence the
    // 2 in the "on" cases.
    settings.setString("ChopGrid Row Mode1", String("Turntable"), 0);

    struct Case {
        const char* what;
        std::optional<bool> enable; // key 11; absent reads as off
        bool featureSeen; // the what's-new key was stored before
        std::vector<int> rightSlots; // the deck at position 1
        size_t rowModeMessages;
    };
    // The cases run on one set-up and the slots carry over: "off" expects 16 and 9 in slots 1 and
    // 2 because "on" put them there and only slot 0 is reset.
    const Case cases[] = {
        { "on", true, false, { 7, 16, 9 }, 2 },
        { "off", false, true, { 1, 16, 9 }, 0 },
        { "on again", true, true, { 7, 16, 9 }, 2 },
        { "without the key", std::nullopt, false, { 1, 16, 9 }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set afresh for each case, so that none depends on what the one before left in the
        // settings.
        if (c.featureSeen)
            settings.setInt("newfeaturechopgridmode", 1);
        else
            settings.remove("newfeaturechopgridmode");
        lone.session.posted.clear();
        Command command(kCmdSetSlicerEnabled);
        // An absent value leaves the key out altogether, which is a different input from sending
        // false.
        if (c.enable)
            command.setParam(CommandKey::kEnable, *c.enable);
        const bool on = c.enable.value_or(false);
        EXPECT_TRUE(lone.run(command));
        EXPECT_EQ(lone.control.isSlicerEnabled(), on);
        // The default of -1 tells a setting that was never written from a stored 0.
        EXPECT_EQ(settings.getInt("ChopGrid Enabled", -1), on ? 1 : 0);
        EXPECT_EQ(slotModes(right), c.rightSlots);
        EXPECT_EQ(lone.rowModes().size(), c.rowModeMessages);
        const std::vector<UIMessage> states = lone.session.takeOfType(kUIMsgSlicerState);
        ASSERT_EQ(states.size(), 2u);
        for (const UIMessage& m : states) {
            // Starts at the opposite of the expected value, so a message whose flag was not read
            // cannot pass.
            bool enable = !on;
            EXPECT_TRUE(m.getBool("enable", enable));
            EXPECT_EQ(enable, on);
        }
        // One message for the whole command, not one per deck. Its flag tells whether the key was
        // stored before the command came.
        const std::vector<UIMessage> feature = lone.session.takeOfType(kUIMsgWarningState);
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
    LoneCueAndSlicer lone;
    DeckPlayer* player = lone.session.addDeck(0, true, lone.control);
    // A beat is 4096 ticks, so beat 3 lies at 12288. The command takes a time, which is why the
    // player converts the ticks first.
    auto setAt = [&](int index, int64_t ticks) {
        Command command(205);
        command.setParam(CommandKey::kPad, index);
        command.setParam(CommandKey::kTrackTime, player->TicksToTime(ticks));
        EXPECT_TRUE(lone.run(command, player->GetDeckId()));
    };
    // Reads the cues from the library and not from the deck, so the checks below cover what was
    // really saved.
    auto stored = [&]() {
        zo::kesk::AssetProperties properties(true);
        EXPECT_TRUE(lone.session.assets.getAssetProperties(lone.session.track, properties));
        std::map<int, int64_t> byPad;
        for (const CuePoint& cue : properties.getCuePoints())
            byPad[cue.m_hotCueIndex] = cue.m_position;
        return byPad;
    };

    setAt(0, 4096 * 3 + 100); // pad 0, just past beat 3
    // 22528 is equally far from 20480 and 24576, and the tie goes up to 24576, which is beat 6.
    setAt(-1, 4096 * 5 + 2048); // first free pad (1), exactly half-way: the later beat
    // 28671 is one tick short of beat 7 and moves up to 28672. Pads 0 and 1 are taken by now.
    setAt(-1, 4096 * 7 - 1); // pad 2
    const std::map<int, int64_t> pads = stored();
    ASSERT_EQ(pads.size(), 3u);
    EXPECT_EQ(pads.at(0), player->TicksToTime(4096 * 3));
    EXPECT_EQ(pads.at(1), player->TicksToTime(4096 * 6));
    EXPECT_EQ(pads.at(2), player->TicksToTime(4096 * 7));

    testing_support::LogCapture log;
    // Only -1 asks for a free pad. The values here are refused, each with one log line and no
    // change to the stored cues.
    for (int bad : { -2, 8, 1000 })
        setAt(bad, 4096);
    EXPECT_EQ(stored().size(), 3u);
    EXPECT_EQ(log.count("hot cue index"), 3);
}

TEST(CueAndSlicerCommandTest, NewHotCuesReachEveryDeckHoldingTheSameTrack)
{
    LoneCueAndSlicer lone;
    // The two players hold the same library track but are separate objects, so a cue reaches the
    // other deck only if the control passes it on.
    DeckPlayer* first = lone.session.addDeck(0, true, lone.control);
    DeckPlayer* second = lone.session.addDeck(1, true, lone.control);
    ASSERT_NE(first, second);

    // `kCmdSetHotCueAt` on the first deck.
    Command at(205);
    at.setParam(CommandKey::kPad, 2);
    at.setParam(CommandKey::kTrackTime, first->TicksToTime(4096 * 4));
    // Only the first deck's id is given; the second has to be reached through the track they
    // share.
    EXPECT_TRUE(lone.run(at, first->GetDeckId()));
    // Checked first, because two empty maps would also be equal and let the comparison below pass.
    ASSERT_EQ(padsOf(first).count(2), 1u);
    EXPECT_EQ(padsOf(second), padsOf(first));

    // A pad set on the second deck, saved by reply `kCmdReplySaveCues`.
    second->SetHotCue(lone.session.master, 5, 8, second->TicksToTime(4096 * 9), 4096, false);
    // SetHotCue above bypasses the control, so it is this reply that has to make it save the cues
    // and hand them to the other deck.
    Command command(kCmdHotCueButtonDown);
    Command reply(kCmdReplySaveCues);
    reply.setParam(Command::kKeyDeckId, static_cast<int>(second->GetDeckId()));
    lone.control.handleSlicerReply(command, reply, second->GetDeckId());
    ASSERT_EQ(padsOf(second).count(5), 1u);
    // Both decks now hold pad 2 from the first half and pad 5 from this one.
    EXPECT_EQ(padsOf(first), padsOf(second));
}

// A started session reads the stored switch, gives the decks its restore
// loads their row modes, runs the family's commands and stores a row mode
// the deck answers with.
TEST(CueAndSlicerCommandTest, TheSessionRoutesTheSlicerFamilyAndItsRepliesToTheComponent)
{
    session_test::SessionHome home;
    // Stored before the session is made and initialized, so that it finds the switch and the row
    // name when it reads its settings.
    home.store([](zo::kesk::SettingsMgr& s) {
        s.setInt("ChopGrid Enabled", 1);
        s.setString("ChopGrid Row Mode1", String("Turntable"), 0);
    });
    zo::kesk::SessionMgr& session = home.make();
    // Set before initialize, so that the engine has the offline driver to work with from the
    // start.
    session.engine().setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory());
    home.initialize();
    home.update();
    home.update();
    // The library becomes ready in its own time, so the test waits for it before starting the
    // session.
    ASSERT_TRUE(testing_support::waitUntil([&session] { return session.songLibMgr()->isLibraryReady(); }));
    session.start(); // the restore loads an empty deck at each position
    home.update();
    EXPECT_TRUE(session.cueAndSlicer().isSlicerEnabled());
    DeckController* right = session.findDeckAtPosition(1);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(slotModes(right->getPlayer()), (std::vector<int> { 7, 16, 9 }));

    // The row mode is a slicing deck's command; the deck answers with its position.
    session.findDeckAtPosition(0)->setTouchMode(kDeckModeSlicer);
    Command rowMode(kCmdSlicerRowMode);
    rowMode.setParam(Command::kKeyDeckPosition, 0);
    rowMode.setParam(CommandKey::Slicer::kRowMode, 2);
    session.handleCommand(rowMode);
    // Row 2 is "Pitch". The setting is written only when the deck's reply finds its way back
    // through the session to the component.
    EXPECT_EQ(session.settings()->getString("ChopGrid Row Mode0", String(""), 0).toStdString(), "Pitch");

    // Taken as a baseline, since starting the session may already have left commands unhandled;
    // what counts is that this one adds none.
    const unsigned unhandled = session.unhandledCommands().count();
    Command off(kCmdSetSlicerEnabled);
    off.setParam(CommandKey::kEnable, false);
    session.handleCommand(off);
    EXPECT_EQ(session.unhandledCommands().count(), unhandled);
    EXPECT_FALSE(session.cueAndSlicer().isSlicerEnabled());
    EXPECT_EQ(session.settings()->getInt("ChopGrid Enabled", -1), 0);
    // Slot 0 held 7 after the start, so the 1 shows that the command reached the deck and not just
    // the setting.
    EXPECT_EQ(right->getPlayer()->GetSliceSlotMode(0), 1);
}

} // namespace cue_slicer_command_test
