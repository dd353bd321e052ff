#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "core/hardware/AccessoryWatcher.h"
#include "core/playback_players/DeckPlayer.h"
#include "vekit/base/ControlBridge.h"

namespace {

using namespace session_test;
using zo::kesk::SessionMgr;
using zo::kesk::SettingsMgr;

TEST(SessionFrameTest, TheDrawerReminderComesEveryTenSecondsUntilTheDrawerIsFound)
{
    for (int found : { 0, 1 }) {
        SCOPED_TRACE(found);
        SessionHome home;
        home.store([found](SettingsMgr& s) { s.setInt("User Found Drawer", found); });
        double clock = 1000.0;
        SessionMgr& session = home.make();
        session.setClock([&clock] { return clock; });
        home.initialize();
        std::vector<double> reminders;
        for (int step = 0; step <= 250; ++step) {
            clock = 1000.0 + step * 0.1;
            for (uint32_t type : home.update()) {
                if (type == 188)
                    reminders.push_back(clock);
            }
        }
        if (found) {
            EXPECT_TRUE(reminders.empty());
        } else {
            ASSERT_EQ(reminders.size(), 2u);
            EXPECT_NEAR(reminders[0], 1010.0, 1e-6);
            EXPECT_NEAR(reminders[1], 1020.0, 1e-6);
        }
    }
}

TEST(SessionFrameTest, TheFrameMirrorsEachDeckIntoThePublishedState)
{
    SessionHome home;
    SessionMgr& session = home.make();
    home.initialize();
    auto player = std::make_unique<zo::kesk::DeckPlayer>(session.engine());
    player->SetDeckIndex(1);
    const bool synced = player->IsSyncOn();
    session.adoptDeckController(std::make_unique<zo::kesk::DeckController>(std::move(player)));

    ControlState before;
    session.getControlState(before);
    std::vector<int> types;
    before.getHotCueTypes(1, types);
    EXPECT_EQ(types, std::vector<int>(8, 0));
    EXPECT_FALSE(before.isDeckPresent(0));

    home.update();
    ControlState after;
    session.getControlState(after);
    EXPECT_TRUE(after.isDeckPresent(0)); // slot of the first controller
    after.getHotCueTypes(1, types);
    EXPECT_EQ(types, std::vector<int>(8, -1)); // an empty deck has no pads set
    after.getHotCueTypes(0, types);
    EXPECT_EQ(types, std::vector<int>(8, 0));
    EXPECT_FALSE(after.isPlaying(1));
    EXPECT_EQ(after.getSyncState(1), synced ? 2 : 0); // stopped and synced counts as in phase
    EXPECT_EQ(after.getBeatBlink(1), 1.0f); // stopped: the master's tick 0
}

// Writes generation g into fields all over the record.
void stamp(ControlState& state, int g)
{
    const float value = static_cast<float>(g);
    state.setCueMix(value);
    state.setMonitorVolume(value);
    for (unsigned deck = 0; deck < 2; ++deck) {
        state.setSelectedFxSlot(deck, g);
        state.setSyncState(deck, g);
        state.setPosition(deck, g, g, g);
        state.setTrackGain(deck, value);
        state.setHotCueTypes(deck, std::vector<int>(8, g));
        state.setFxSlotValue(deck, 4, value);
        state.setDeckLevel(deck, value);
    }
}

int generationOf(const ControlState& state)
{
    const int g = state.getSyncState(0);
    const float value = static_cast<float>(g);
    bool whole = state.getCueMix() == value && state.getMonitorVolume() == value;
    std::vector<int> types;
    for (unsigned deck = 0; deck < 2; ++deck) {
        whole = whole && state.getSelectedFxSlot(deck) == g && state.getSyncState(deck) == g
            && state.getTrackGain(deck) == value && state.getFxSlotValue(deck, 4) == value
            && state.getDeckLevel(deck) == value;
        state.getHotCueTypes(deck, types);
        for (int t : types)
            whole = whole && t == g;
    }
    return whole ? g : -1;
}

TEST(SessionFrameTest, ControllersReadWholeRecordsWhileFramesRun)
{
    SessionHome home;
    SessionMgr& session = home.make();
    home.initialize();
    stamp(session.workingControlState(), 0);
    home.update();

    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };
    std::atomic<int> last { 0 };
    std::thread controller([&] {
        ControlState copy;
        while (!done.load()) {
            ControlBridge::instance().checkIdle(copy);
            const int g = generationOf(copy);
            if (g < 0)
                torn.fetch_add(1);
            else
                last.store(g);
        }
    });
    SimplePtrArray<UIMessage*> out;
    for (int g = 1; g <= 10000; ++g) {
        stamp(session.workingControlState(), g);
        session.update(out);
        out.clear();
    }
    done.store(true);
    controller.join();
    EXPECT_EQ(torn.load(), 0);
    ControlState final;
    session.getControlState(final);
    EXPECT_EQ(generationOf(final), 10000);
}

// Counts the session's questions; reports one accessory plugged in.
class CountingWatcher : public ZO::PADO2::AccessoryWatcher {
public:
    std::vector<ZO::PADO2::ConnectedAccessory> connectedAccessories() override
    {
        ++listings;
        return {};
    }
    std::vector<ZO::PADO2::AccessoryEvent> takeEvents() override
    {
        ++polls;
        if (polls > 1)
            return {};
        ZO::PADO2::AccessoryEvent plugged;
        plugged.connected = true;
        plugged.accessory.connectionId = 1;
        plugged.accessory.manufacturer = "Corvane";
        return { plugged };
    }
    std::unique_ptr<ZO::PADO2::AccessoryStream> openStream(uint32_t) override { return nullptr; }

    int polls = 0;
    int listings = 0;
};

TEST(SessionFrameTest, EveryFrameAsksTheInstalledWatcherForControllers)
{
    SessionHome home;
    SessionMgr& session = home.make();
    home.initialize();
    CountingWatcher watcher;
    session.accessories().setWatcher(&watcher);
    const int pollsBefore = watcher.polls;
    home.update();
    home.update();
    EXPECT_EQ(watcher.polls - pollsBefore, 2);
    // A device plugged in: every connected accessory is looked at.
    EXPECT_GE(watcher.listings, 1);
    session.accessories().setWatcher(nullptr);
}

} // namespace
