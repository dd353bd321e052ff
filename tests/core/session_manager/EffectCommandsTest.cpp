#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "OneDeckHome.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/effects/EffectControl.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/SettingsMgr.h"

namespace effect_commands_test {

using namespace session_test;
using zo::kesk::EffectSlot;
using zo::kesk::SessionMgr;
using zo::kesk::Track;

// The one-deck session with its effect commands at hand.
struct FxHome : OneDeckHome {
    EffectSlot& slot(int index) { return track().m_effects[index]; }

    Command deckCommand(int id)
    {
        Command command(id);
        command.setDeckId(static_cast<int>(deckId));
        return command;
    }

    void send(int id)
    {
        Command command = deckCommand(id);
        session->handleCommand(command);
    }

    void changeType(int type, int slotIndex)
    {
        Command change = deckCommand(kCmdChangeFxType);
        change.setParam(CommandKey::kFxType, type);
        change.setParam(CommandKey::kFxSlot, slotIndex);
        session->handleCommand(change);
    }

    std::vector<UIMessage> messagesOf(uint32_t type) const
    {
        std::vector<UIMessage> out;
        for (const UIMessage& m : delivered)
            if (m.getType() == type)
                out.push_back(m);
        return out;
    }

    std::string snapshotPath() const
    {
        return zo::vekit::joinPath(folders->getPrivatePath(), zo::kesk::DirectoryMap::getEffectSnapshotFileName(0))
            .toStdString();
    }
};

void expectParams(const EffectSlot& slot, float a, float b, float c)
{
    EXPECT_FLOAT_EQ(slot.GetParameters()[0], a);
    EXPECT_FLOAT_EQ(slot.GetParameters()[1], b);
    EXPECT_FLOAT_EQ(slot.GetParameters()[2], c);
}

TEST(EffectCommandsTest, ALoadWithoutAccessoryGivesTheDefaultSlotsAndGain)
{
    DeckHome home({ { 0x7001, 120.0f } });
    SessionMgr& session = *home.session;
    Track* track = nullptr;
    ASSERT_TRUE(session.mixSet().findTrack(0, track));
    track->m_gain = 0.3f;
    track->m_gainHold = 1;
    home.load(0, home.idOf(0x7001));
    home.update();

    const int32_t types[5] = { 22, 23, 5, 18, 25 };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const EffectSlot& slot = track->m_effects[i];
        EXPECT_EQ(slot.GetType(), types[i]);
        EXPECT_EQ(slot.GetSlotIndex(), i);
        EXPECT_EQ(slot.IsOn(), i == 3);
        EXPECT_EQ(slot.IsLocked(), i == 3);
        EXPECT_FALSE(slot.GetFlag());
    }
    expectParams(track->m_effects[3], 0.5f, 0.5f, 0.5f);
    expectParams(track->m_effects[4], 0.5f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(track->m_gain, 0.8f);
    EXPECT_EQ(track->m_gainHold, 0);
}

// The load's gain rule follows the accessory flag that `kCmdSetHardwareConnected` sets:
// connected, the channel keeps its gain; disconnected again, it gets 0.8.
TEST(EffectCommandsTest, ALoadKeepsTheGainWhileAnAccessoryIsConnected)
{
    DeckHome home({ { 0x7001, 120.0f } });
    SessionMgr& session = *home.session;
    Track* track = nullptr;
    ASSERT_TRUE(session.mixSet().findTrack(0, track));
    for (const bool connected : { true, false }) {
        SCOPED_TRACE(connected);
        Command hardware(kCmdSetHardwareConnected);
        hardware.setParam(CommandKey::kEnable, connected);
        session.handleCommand(hardware);
        EXPECT_EQ(session.isHardwareConnected(), connected);
        track->m_gain = 0.3f;
        track->m_gainHold = 1;
        home.load(0, home.idOf(0x7001));
        home.update();
        EXPECT_FLOAT_EQ(track->m_gain, connected ? 0.3f : 0.8f);
        EXPECT_EQ(track->m_gainHold, connected ? 1 : 0);
    }
}

TEST(EffectCommandsTest, AssignedSlotsAreSwitchedOffAndKeepTheirEffectByController)
{
    struct Case {
        const char* name;
        uint32_t bits;
        float slot0[3];
        float eq[3];
        float filter[3];
        bool filterLocked;
    };
    // Before the load every slot is on and locked with 0.2/0.3/0.4, held
    // (controller) values 0.6/0.7/0.9.
    const Case cases[] = {
        { "no controller", 0, { 0.2f, 0.3f, 0.4f }, { 0.5f, 0.5f, 0.5f }, { 0.5f, 0.3f, 0.0f }, false },
        { "mixer controller", 1u << 0, { 0.2f, 1.0f, 0.0f }, { 0.6f, 0.7f, 0.9f }, { 0.5f, 0.3f, 0.0f }, false },
        { "filter knob", 1u << 2, { 0.2f, 0.3f, 0.4f }, { 0.6f, 0.7f, 0.9f }, { 0.6f, 0.3f, 0.9f }, true },
        { "filter knob, bit 9", (1u << 2) | (1u << 9), { 0.2f, 0.3f, 0.4f }, { 0.6f, 0.7f, 0.9f }, { 0.5f, 0.3f, 0.0f },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FxHome h;
        SessionMgr& session = *h.session;
        session.setControllerFeatures(ControllerFeatures(c.bits));
        const int32_t types[5] = { 24, 7, 9, 18, 25 };
        int32_t ids[5] = {};
        for (int i = 0; i < 5; ++i) {
            EffectSlot& slot = h.slot(i);
            slot.SetType(types[i]);
            slot.SetSlotIndex(i);
            slot.Set(true, true, 0.2f, 0.3f, 0.4f);
            slot.SetLockedParameters(true, 0.6f, 0.7f, 0.9f);
            ids[i] = slot.GetId();
        }
        h.track().m_selectedSlot = 1;

        EXPECT_EQ(session.effects().applyTrackEffects(0), 1);
        EXPECT_EQ(h.track().m_selectedSlot, 1);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(h.slot(i).GetType(), types[i]) << i; // assigned effects stay
            EXPECT_EQ(h.slot(i).GetId(), ids[i]) << i;
            EXPECT_EQ(h.slot(i).IsOn(), i == 3) << i;
        }
        EXPECT_FALSE(h.slot(0).IsLocked());
        expectParams(h.slot(0), c.slot0[0], c.slot0[1], c.slot0[2]);
        EXPECT_TRUE(h.slot(3).IsLocked());
        expectParams(h.slot(3), c.eq[0], c.eq[1], c.eq[2]);
        EXPECT_EQ(h.slot(4).IsLocked(), c.filterLocked);
        expectParams(h.slot(4), c.filter[0], c.filter[1], c.filter[2]);
        if (c.bits & (1u << 2)) { // the filter knob's values follow
            EXPECT_FLOAT_EQ(h.slot(4).GetLockedParameters()[0], c.filter[0]);
        }
    }
    FxHome h;
    EXPECT_EQ(h.session->effects().applyTrackEffects(7), -1); // no such channel
}

TEST(EffectCommandsTest, TheFirstGaterEverBringsItsCompanionOnce)
{
    FxHome h;
    SessionMgr& session = *h.session;
    h.update();
    h.changeType(5, 0);
    h.update();
    EXPECT_EQ(session.settings()->getInt("Effects Discovered By User", 0), 1);
    ASSERT_EQ(h.messagesOf(kUIMsgEffectsDiscoveryHint).size(), 1u);
    bool enable = true;
    EXPECT_TRUE(h.messagesOf(kUIMsgEffectsDiscoveryHint)[0].getBool("enable", enable));
    EXPECT_FALSE(enable);
    EXPECT_EQ(h.slot(2).GetType(), 21);
    EXPECT_EQ(h.slot(0).GetType(), 5);
    EXPECT_EQ(h.track().m_selectedSlot, 0); // the user's slot last

    h.changeType(22, 2);
    h.changeType(5, 1);
    h.update();
    EXPECT_TRUE(h.messagesOf(kUIMsgEffectsDiscoveryHint).empty());
    EXPECT_EQ(h.slot(2).GetType(), 22);
    EXPECT_EQ(h.slot(1).GetType(), 5);
}

TEST(EffectCommandsTest, TypesAndSlotsOutOfRangeAreRefusedWithALogLine)
{
    FxHome h;
    SessionMgr& session = *h.session;
    testing_support::LogCapture log;
    const std::pair<int, int> bad[] = { { 0, 0 }, { 30, 0 }, { 5, -1 }, { 5, 5 }, { -7, 2 } };
    for (const auto& [type, slot] : bad)
        h.changeType(type, slot);
    EXPECT_EQ(log.count("refused"), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(h.slot(i).GetType(), 0) << i;
    // The first-time rule has not run.
    EXPECT_EQ(session.settings()->getInt("Effects Discovered By User", 0), 0);

    for (const int slot : { -1, 5, 1000 }) {
        Command toggle = h.deckCommand(kCmdToggleFxSlot);
        toggle.setParam(CommandKey::kFxSlot, slot);
        toggle.setParam(CommandKey::Fx::kLocked, true);
        session.handleCommand(toggle);
    }
    EXPECT_EQ(log.count("no slot"), 3);
}

TEST(EffectCommandsTest, ASwitchedSlotReportsItsLockUnlessItIsTheSelectedOne)
{
    for (const bool selected : { false, true }) {
        SCOPED_TRACE(selected);
        FxHome h;
        SessionMgr& session = *h.session;
        session.setControllerFeatures(ControllerFeatures(1u << 1));
        EffectSlot& slot = h.slot(1);
        slot.SetType(23);
        slot.SetSlotIndex(1);
        slot.SetLockedParameters(false, 0.1f, 0.2f, 0.3f);
        session.workingControlState().setSelectedFxSlot(0, selected ? 1 : 0);
        h.update();

        Command toggle = h.deckCommand(kCmdToggleFxSlot);
        toggle.setParam(CommandKey::kDeckPosition, 0);
        toggle.setParam(CommandKey::Fx::kLocked, true);
        toggle.setParam(CommandKey::kFxSlot, 1);
        session.handleCommand(toggle);
        h.update();

        EXPECT_TRUE(h.slot(1).IsOn());
        EXPECT_TRUE(h.slot(1).IsLocked());
        expectParams(h.slot(1), 0.1f, 0.2f, 0.3f); // the controller's knobs
        EXPECT_TRUE(session.workingControlState().isFxSlotOn(0, 1));
        const auto locks = h.messagesOf(kUIMsgFxSlotLock);
        if (selected) {
            EXPECT_TRUE(locks.empty());
            continue;
        }
        ASSERT_EQ(locks.size(), 1u);
        int deckid = 0;
        int fxslot = -1;
        bool fxlocked = false;
        EXPECT_TRUE(locks[0].getInt("deckid", deckid));
        EXPECT_TRUE(locks[0].getInt("fxslot", fxslot));
        EXPECT_TRUE(locks[0].getBool("fxlocked", fxlocked));
        EXPECT_EQ(deckid, static_cast<int>(h.deckId));
        EXPECT_EQ(fxslot, 1);
        EXPECT_TRUE(fxlocked);
    }
}

TEST(EffectCommandsTest, ASnapshotIsStoredAndRecalledAndADamagedOneLeavesTheSlots)
{
    FxHome h;
    SessionMgr& session = *h.session;
    session.effects().applyTrackEffects(0);
    testing_support::LogCapture log;
    std::filesystem::create_directories(std::filesystem::path(h.snapshotPath()).parent_path());

    h.send(kCmdStoreFxSnapshot);
    EXPECT_EQ(log.count("NOOOOOOO FX Snapshot"), 1);
    EXPECT_TRUE(std::filesystem::exists(h.snapshotPath()));
    EXPECT_EQ(std::filesystem::path(h.snapshotPath()).filename(), "effectsnapshot_Deck_A.xml");
    EXPECT_TRUE(session.workingControlState().hasFxSnapshot(0));

    session.setControllerFeatures(ControllerFeatures(1u << 14));
    h.send(kCmdStoreFxSnapshot);
    EXPECT_EQ(log.count("Supports FX Snapshot"), 1);

    h.changeType(9, 0);
    ASSERT_EQ(h.slot(0).GetType(), 9);
    h.send(kCmdRecallFxSnapshot);
    EXPECT_EQ(h.slot(0).GetType(), 22);
    EXPECT_TRUE(session.workingControlState().hasFxSnapshot(0));

    h.changeType(9, 0);
    {
        std::ofstream damaged(h.snapshotPath(), std::ios::trunc);
        damaged << "<EffectSnapshot><Slot";
    }
    h.send(kCmdRecallFxSnapshot);
    EXPECT_FALSE(session.workingControlState().hasFxSnapshot(0));
    EXPECT_EQ(h.slot(0).GetType(), 9);

    // Without a stored snapshot the recall does nothing.
    std::filesystem::remove(h.snapshotPath());
    h.send(kCmdRecallFxSnapshot);
    EXPECT_EQ(h.slot(0).GetType(), 9);
}

TEST(EffectCommandsTest, SelectionResetSnapshotQueryMarksAndMixerMode)
{
    FxHome h;
    SessionMgr& session = *h.session;
    session.effects().applyTrackEffects(0);
    for (int i = 0; i < 3; ++i) {
        h.slot(i).Set(true, true, 0.2f, 0.2f, 0.2f);
        h.slot(i).SetFlag(true);
    }
    Command reset = h.deckCommand(kCmdSelectDeckFx);
    reset.setParam(CommandKey::Fx::kReset, true);
    session.handleCommand(reset);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(h.slot(i).IsOn()) << i;
        EXPECT_FALSE(h.slot(i).IsLocked()) << i;
        EXPECT_FALSE(h.slot(i).GetFlag()) << i;
    }
    EXPECT_TRUE(h.slot(3).IsOn()); // the equaliser is not reset

    h.update();
    Command query = h.deckCommand(kCmdSelectDeckFx);
    query.setParam(CommandKey::Fx::kSnapshot, true);
    session.handleCommand(query);
    h.update();
    ASSERT_EQ(h.messagesOf(kUIMsgFxSnapshotState).size(), 1u);
    int id = 0;
    EXPECT_TRUE(h.messagesOf(kUIMsgFxSnapshotState)[0].getInt("id", id));
    EXPECT_EQ(id, static_cast<int>(h.deckId));

    Command used(kCmdMarkEffectUsed);
    used.setParam(CommandKey::kFxType, 14);
    session.handleCommand(used);
    Command untyped(kCmdMarkEffectUsed);
    session.handleCommand(untyped); // no type: nothing
    h.update();
    EXPECT_EQ(session.settings()->getInt("UsedNewEffect_14", 0), 1);
    const auto marks = h.messagesOf(kUIMsgEffectMarkedUsed);
    ASSERT_EQ(marks.size(), 1u);
    int fxtype = 0;
    EXPECT_TRUE(marks[0].getInt("fxtype", fxtype));
    EXPECT_EQ(fxtype, 14);

    h.send(kCmdToggleMixerFxMode);
    EXPECT_TRUE(session.workingControlState().isMixerFxMode(0));
    EXPECT_EQ(session.settings()->getInt("tamsinmodefx_0", 0), 1);
    h.send(kCmdToggleMixerFxMode);
    EXPECT_FALSE(session.workingControlState().isMixerFxMode(0));
}

} // namespace effect_commands_test
