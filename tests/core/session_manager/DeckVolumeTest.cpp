#include <limits>

#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/mixer/MixerControl.h"
#include "vekit/base/CommandId.h"

namespace {

using namespace session_test;
using zo::kesk::SessionMgr;

struct VolumeHome : SessionHome {
    VolumeHome()
    {
        make();
        initialize();
        update();
        auto player = std::make_unique<zo::kesk::DeckPlayer>(session->engine());
        player->SetDeckIndex(0);
        session->adoptDeckController(std::make_unique<zo::kesk::DeckController>(std::move(player)));
    }

    // `kCmdSetDeckMixValue` as a screen (final given) or a controller (no final key) sends it.
    void move(float value, bool hardware, bool final = true, bool withFinal = true)
    {
        Command command(kCmdSetDeckMixValue);
        command.setParam(Command::kKeyDeckPosition, 0);
        command.setParam(CommandKey::kFxSlot, 3);
        command.setParam(CommandKey::kValue, value);
        command.setParam(CommandKey::kByHardware, hardware);
        if (withFinal)
            command.setParam(CommandKey::kFinalUpdate, final);
        session->handleCommand(command);
    }

    float gain() { return session->mixSet().getTrackGain(0); }
};

TEST(DeckVolumeTest, TheFingerHoldsTheFaderAndOnLiftingTheHardwareTakesOverOnlyWithBit15)
{
    for (const bool bit15 : { true, false }) {
        VolumeHome h;
        h.session->setControllerFeatures(ControllerFeatures(bit15 ? 0x8000u : 0u));
        h.move(0.3f, false, false); // touch
        EXPECT_FLOAT_EQ(h.gain(), 0.3f);
        h.move(0.9f, true, true, false); // the physical fader, as controllers send it
        EXPECT_FLOAT_EQ(h.gain(), 0.3f) << "held aside";
        h.move(0.4f, false, true); // the finger lifts
        EXPECT_FLOAT_EQ(h.gain(), bit15 ? 0.9f : 0.4f) << bit15;
        // Without a screen hold the hardware moves the fader at once.
        h.move(0.6f, true, true, false);
        EXPECT_FLOAT_EQ(h.gain(), 0.6f);
    }
}

TEST(DeckVolumeTest, AHardwareUpdateNeverHandsOverToTheHeldValue)
{
    VolumeHome h;
    h.session->setControllerFeatures(ControllerFeatures(0x8000u));
    h.move(0.9f, true, true, false); // the hardware's position is known
    h.move(0.3f, false, false); // touch holds 0.3
    h.move(0.7f, true, false); // a hardware update that is not final
    EXPECT_FLOAT_EQ(h.gain(), 0.3f);
}

TEST(DeckVolumeTest, NotANumberAndUnknownDecksChangeNothing)
{
    VolumeHome h;
    h.move(0.5f, false, true);
    h.move(std::numeric_limits<float>::quiet_NaN(), false, true);
    EXPECT_FLOAT_EQ(h.gain(), 0.5f);
    h.session->mixer().setDeckVolume(4242, 0.1f, false, true);
    EXPECT_FLOAT_EQ(h.gain(), 0.5f);
}

} // namespace
