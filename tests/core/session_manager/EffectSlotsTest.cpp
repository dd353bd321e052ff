#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "OneDeckHome.h"
#include "SessionTestSupport.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/decks/DeckQueries.h"
#include "core/session_manager/effects/EffectControl.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"

namespace {

using namespace session_test;
using zo::kesk::EffectSlot;
using zo::kesk::SessionMgr;
using zo::kesk::Track;

struct EffectsHome : OneDeckHome {
    EffectSlot slot(int index)
    {
        EffectSlot effect;
        track().getEffect(static_cast<unsigned>(index), effect);
        return effect;
    }

    std::string snapshotPath() const
    {
        return zo::vekit::joinPath(folders->getPrivatePath(), zo::kesk::DirectoryMap::getEffectSnapshotFileName(0))
            .toStdString();
    }
};

TEST(EffectSlotsTest, ANewTypeGivesTheSlotAFreshIdAndItsStartingState)
{
    struct Case {
        int32_t type;
        int slot;
        bool on;
        float p[3];
    };
    for (const Case& c : { Case { 5, 0, false, { 0, 0, 0 } }, Case { 18, 3, true, { 0.5f, 0.5f, 0.5f } },
             Case { 15, 4, true, { 0.5f, 1.0f, 0.0f } } }) {
        EffectsHome h;
        SessionMgr& session = *h.session;
        EffectSlot before = h.slot(c.slot);
        before.SetSlotIndex(c.slot);
        before.Set(true, true, 0.2f, 0.3f, 0.4f);
        before.SetFlag(true);
        h.track().setEffect(before);
        session.workingControlState().setFxSlotOn(0, static_cast<unsigned>(c.slot), true);

        ASSERT_TRUE(session.effects().changeEffectType(h.deckId, c.type, c.slot));
        const EffectSlot after = h.slot(c.slot);
        EXPECT_NE(after.GetId(), before.GetId());
        EXPECT_EQ(after.GetType(), c.type);
        EXPECT_EQ(after.IsOn(), c.on);
        EXPECT_EQ(after.IsLocked(), c.on);
        EXPECT_FALSE(after.GetFlag());
        if (c.on) {
            for (int i = 0; i < 3; ++i)
                EXPECT_FLOAT_EQ(after.GetParameters()[i], c.p[i]) << c.type << " " << i;
        }
        EXPECT_EQ(h.track().m_selectedSlot, c.slot);
        EXPECT_EQ(session.deckQueries().getDeckEffectType(0, c.slot), c.type);
        EXPECT_FALSE(session.workingControlState().isFxSlotOn(0, static_cast<unsigned>(c.slot)));
    }
}

TEST(EffectSlotsTest, SlotsOutsideTheTrackAndUnknownDecksAreRefused)
{
    EffectsHome h;
    SessionMgr& session = *h.session;
    const int32_t id0 = h.slot(0).GetId();
    for (const int slot : { -1, 5 })
        EXPECT_FALSE(session.effects().changeEffectType(h.deckId, 22, slot)) << slot;
    EXPECT_FALSE(session.effects().changeEffectType(h.deckId + 100, 22, 0));
    EXPECT_EQ(h.slot(0).GetId(), id0);
    EXPECT_EQ(h.track().m_selectedSlot, -1);
    EXPECT_EQ(session.deckQueries().getDeckEffectType(0, -1), 0);
    EXPECT_EQ(session.deckQueries().getDeckEffectType(0, 5), 0);
    EXPECT_EQ(session.deckQueries().getDeckEffectType(7, 0), 0); // no such mixer track
}

TEST(EffectSlotsTest, ARecalledSnapshotRenewsTheIdsOfSlotsWhoseTypeChanged)
{
    EffectsHome h;
    SessionMgr& session = *h.session;
    for (const auto& [slot, type] :
        { std::pair { 0, 22 }, std::pair { 1, 23 }, std::pair { 2, 5 }, std::pair { 3, 18 }, std::pair { 4, 25 } })
        session.effects().changeEffectType(h.deckId, type, slot);
    // The snapshot holds another effect in slot 0 and in the equaliser slot.
    Track stored(0);
    for (int slot = 0; slot < Track::kSlotCount; ++slot) {
        EffectSlot effect = h.slot(slot);
        stored.setEffect(effect);
    }
    EffectSlot other = h.slot(0);
    other.SetType(24);
    stored.setEffect(other);
    EffectSlot eq = h.slot(3);
    eq.SetType(21);
    stored.setEffect(eq);
    std::filesystem::create_directories(std::filesystem::path(h.snapshotPath()).parent_path());
    ASSERT_TRUE(stored.writeEffectSnapshot(String(h.snapshotPath().c_str())));

    const int32_t ids[5]
        = { h.slot(0).GetId(), h.slot(1).GetId(), h.slot(2).GetId(), h.slot(3).GetId(), h.slot(4).GetId() };
    ASSERT_TRUE(session.effects().recallFxSnapshot(*h.player));
    EXPECT_EQ(h.slot(0).GetType(), 24);
    EXPECT_NE(h.slot(0).GetId(), ids[0]); // the engine makes the new effect
    EXPECT_EQ(h.slot(1).GetId(), ids[1]);
    EXPECT_EQ(h.slot(2).GetId(), ids[2]);
    EXPECT_EQ(h.slot(3).GetType(), 18); // equaliser and filter are not recalled
    EXPECT_EQ(h.slot(3).GetId(), ids[3]);
    EXPECT_EQ(h.slot(4).GetId(), ids[4]);
    EXPECT_TRUE(session.workingControlState().hasFxSnapshot(0));

    std::filesystem::remove(h.snapshotPath());
    EXPECT_FALSE(session.effects().recallFxSnapshot(*h.player));
    EXPECT_FALSE(session.workingControlState().hasFxSnapshot(0));
}

TEST(EffectSlotsTest, PanelsArePostedAndMirroredUnlessLocked)
{
    EffectsHome h;
    SessionMgr& session = *h.session;
    const std::map<std::string, bool> open { { "panel_is_fx", true }, { "enable_panel", true },
        { "hw_initiated", true }, { "force_action", false } };
    session.effects().showPanel(h.deckId, open);
    EXPECT_TRUE(session.workingControlState().isFxPanelOpen(0));
    h.update();
    ASSERT_EQ(h.delivered.size(), 1u);
    const UIMessage& shown = h.delivered[0];
    EXPECT_EQ(shown.getType(), kUIMsgShowFxPanel);
    int position = -1;
    bool byHardware = false;
    bool enable = false;
    EXPECT_TRUE(shown.getInt("DeckUIPos", position));
    EXPECT_TRUE(shown.getBool("setbyhw", byHardware) && byHardware);
    EXPECT_TRUE(shown.getBool("enable", enable) && enable);
    EXPECT_EQ(position, 0);

    session.controller().setPanelLock(true);
    auto deckPanel = open;
    deckPanel["panel_is_fx"] = false;
    session.effects().showPanel(h.deckId, deckPanel);
    auto closeFx = open;
    closeFx["enable_panel"] = false;
    session.effects().showPanel(h.deckId, closeFx);
    EXPECT_EQ(h.update(), (std::vector<uint32_t> { kUIMsgShowDeckPanel, kUIMsgShowFxPanel }));
    EXPECT_FALSE(session.workingControlState().isDeckPanelOpen(0));
    EXPECT_TRUE(session.workingControlState().isFxPanelOpen(0));

    testing_support::LogCapture log;
    auto incomplete = open;
    incomplete.erase("force_action");
    session.controller().setPanelLock(false);
    session.effects().showPanel(h.deckId, incomplete);
    EXPECT_TRUE(h.update().empty());
    EXPECT_EQ(log.count("Error reading from the dictionary"), 1);
}

} // namespace
