#include <cmath>

#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/effects/EffectControl.h"
#include "vekit/base/CommandId.h"

namespace {

using namespace session_test;
using zo::kesk::EffectSlot;
using zo::kesk::SessionMgr;
using zo::kesk::Track;

struct SelectionHome : SessionHome {
    explicit SelectionHome(uint32_t features)
    {
        make();
        initialize();
        update();
        auto player = std::make_unique<zo::kesk::DeckPlayer>(session->engine());
        player->SetDeckIndex(0);
        session->adoptDeckController(std::make_unique<zo::kesk::DeckController>(std::move(player)));
        session->setControllerFeatures(ControllerFeatures(features));
        EXPECT_TRUE(session->mixSet().findTrack(0, track));
    }

    void put(int index, bool on, bool locked, bool selected, float a, float b, float c)
    {
        EffectSlot slot;
        track->getEffect(static_cast<unsigned>(index), slot);
        slot.SetSlotIndex(index);
        slot.SetType(22 + index);
        slot.Set(on, locked, a, b, c);
        slot.SetLockedParameters(locked, a, b, c);
        slot.SetFlag(selected);
        track->setEffect(slot);
    }

    EffectSlot slot(int index) const
    {
        EffectSlot effect;
        track->getEffect(static_cast<unsigned>(index), effect);
        return effect;
    }

    Command selectSlotCommand(int slotIndex) const
    {
        Command command(kCmdSelectDeckFx);
        command.setParam(Command::kKeyDeckPosition, 0);
        command.setParam(CommandKey::kFxSlot, slotIndex);
        return command;
    }

    Track* track = nullptr;
};

void expectSlot(const EffectSlot& slot, bool on, bool locked, float a, float b, float c, const char* what)
{
    EXPECT_EQ(slot.IsOn(), on) << what;
    EXPECT_EQ(slot.IsLocked(), locked) << what;
    EXPECT_FLOAT_EQ(slot.GetParameters()[0], a) << what;
    EXPECT_FLOAT_EQ(slot.GetParameters()[1], b) << what;
    EXPECT_FLOAT_EQ(slot.GetParameters()[2], c) << what;
}

TEST(EffectSelectionTest, SelectingAnotherSlotTakesOverTheSelectedOneUnlessTheControllerKeepsItsSlots)
{
    for (const uint32_t features : { 0u, 0xBFDEu }) { // without and with bit 8
        SelectionHome h(features);
        SessionMgr& session = *h.session;
        h.put(0, true, true, true, 0.2f, 0.3f, 0.4f);
        h.put(1, false, false, false, 0.7f, 0.7f, 0.7f);
        session.workingControlState().setSelectedFxSlot(0, 0);

        session.effects().updateEffectSlot(*h.track, h.selectSlotCommand(1));

        expectSlot(h.slot(1), true, true, 0.2f, 0.3f, 0.4f, "the newly selected slot");
        EXPECT_TRUE(h.slot(1).GetFlag());
        EXPECT_FALSE(h.slot(0).GetFlag());
        if (features == 0)
            expectSlot(h.slot(0), false, false, 0.2f, 0.3f, 0.4f, "the old slot is switched off");
        else
            expectSlot(h.slot(0), true, true, 0.2f, 0.3f, 0.4f, "the controller's slot keeps its state");
        EXPECT_EQ(h.track->m_selectedSlot, 1);
        EXPECT_EQ(session.workingControlState().getSelectedFxSlot(0), 1);
        EXPECT_TRUE(session.workingControlState().isFxSlotOn(0, 1));
    }
}

TEST(EffectSelectionTest, SlotsOutsideTheTrackChangeNothing)
{
    SelectionHome h(0);
    SessionMgr& session = *h.session;
    h.put(0, true, true, true, 0.2f, 0.3f, 0.4f);
    session.workingControlState().setSelectedFxSlot(0, 0);
    for (const int slot : { -1, 5 }) {
        Command command = h.selectSlotCommand(slot);
        command.setParam(CommandKey::Fx::kParameter1, 0.9f);
        command.setParam(CommandKey::Fx::kSelect, true);
        session.effects().updateEffectSlot(*h.track, command);
        expectSlot(h.slot(0), true, true, 0.2f, 0.3f, 0.4f, "slot 0");
        EXPECT_EQ(h.track->m_selectedSlot, -1) << slot;
        EXPECT_EQ(session.workingControlState().getSelectedFxSlot(0), 0) << slot;
    }
}

TEST(EffectSelectionTest, AParameterNotGivenKeepsTheSlotsValue)
{
    SelectionHome h(0);
    SessionMgr& session = *h.session;
    h.put(0, false, false, false, 0.1f, 0.2f, 0.3f);
    // No slot selected, no current slot: the given values are taken.
    Command first = h.selectSlotCommand(0);
    first.setParam(CommandKey::Fx::kParameter1, 0.9f);
    first.setParam(CommandKey::Fx::kSelect, true);
    session.effects().updateEffectSlot(*h.track, first);
    expectSlot(h.slot(0), true, false, 0.9f, 0.2f, 0.3f, "only parameter 1 given");

    // A value that is not a number is not given either.
    Command nan = h.selectSlotCommand(0);
    nan.setParam(CommandKey::Fx::kParameter1, std::nanf(""));
    nan.setParam(CommandKey::Fx::kSetParameters, true);
    nan.setParam(CommandKey::Fx::kOn, true);
    session.effects().updateEffectSlot(*h.track, nan);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(h.slot(0).GetParameters()[i])) << i;
    EXPECT_FLOAT_EQ(h.slot(0).GetParameters()[0], 0.9f);
}

} // namespace
