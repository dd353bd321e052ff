/*
 * Sends mixer commands through SessionMgr::handleCommand and follows their effects through the
 * whole session. A command changes the session's values at once, whereas the messages to the
 * screens need an update() before messagesOf finds them. The tests therefore alternate between
 * sending, updating and checking. They also look at the play history, the engine and the settings,
 * where some values are kept in another form than the session reports.
 */
#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/session_manager/mixer/AudioRouting.h"
#include "vekit/base/UIMessageType.h"

namespace {

using namespace session_test;
using zo::kesk::SessionMgr;

// Gives the newest crossfader value delivered. The start value -99 lies far outside the fader's
// range, so a missing message or key cannot pass for a real position.
float crossfaderMessage(const DeckHome& home)
{
    const auto messages = home.messagesOf(kUIMsgCrossfader);
    float value = -99.0f;
    if (!messages.empty())
        messages.back().getFloat("xfade", value);
    return value;
}

void send(SessionMgr& session, Command command)
{
    session.handleCommand(command);
}

// A false final means the control is still held; byHardware tells the controller's fader from the
// one on the screen.
Command crossfader(float value, bool final, bool byHardware)
{
    Command command(kCmdSetCrossfader);
    command.setParam(CommandKey::kCrossfader, value);
    command.setParam(CommandKey::kFinalUpdate, final);
    command.setParam(CommandKey::kByHardware, byHardware);
    return command;
}

TEST(MixerCommandTest, TheCrossfaderIsClampedMirroredAndHandedToAHeldHardwareValue)
{
    DeckHome home({});
    SessionMgr& session = *home.session;
    home.update();
    send(session, crossfader(1.7f, true, false));
    home.update();
    // 1.7 is cut to 1.0 for both the mix and the screens; only the history keeps the uncut number.
    EXPECT_FLOAT_EQ(session.getCrossfader(), 1.0f);
    EXPECT_FLOAT_EQ(crossfaderMessage(home), 1.0f);
    EXPECT_FLOAT_EQ(session.assetMgr().history().m_mixer.crossfader, 1.7f); // as commanded

    // A finger on the screen holds; the hardware moves meanwhile; the
    // finger lifts: the hardware's value takes over.
    session.setControllerFeatures(ControllerFeatures(1u << 12));
    send(session, crossfader(0.2f, false, false));
    // Although final, the hardware's -0.6 is held back while the screen's unfinished 0.2 stands.
    send(session, crossfader(-0.6f, true, true));
    EXPECT_FLOAT_EQ(session.getCrossfader(), 0.2f);
    // The final screen update ends the hold, and the waiting -0.6 wins over the 0.25 sent here.
    send(session, crossfader(0.25f, true, false));
    home.update();
    EXPECT_FLOAT_EQ(session.getCrossfader(), -0.6f);
    EXPECT_FLOAT_EQ(crossfaderMessage(home), -0.6f);

    // Not a number never reaches the mix set.
    send(session, crossfader(std::numeric_limits<float>::quiet_NaN(), true, false));
    // Comparisons with NaN are false, so limiting the range alone would not stop it; the earlier
    // -0.6 must remain.
    EXPECT_FLOAT_EQ(session.getCrossfader(), -0.6f);
}

TEST(MixerCommandTest, DeckGainSharpCrossfadeAndTheRoutingMessage)
{
    DeckHome home({});
    SessionMgr& session = *home.session;
    session.loadTrack(0, AssetResID());
    session.loadTrack(1, AssetResID());

    Command gain(kCmdSetDeckGain);
    gain.setParam(Command::kKeyDeckPosition, 1);
    gain.setParam(CommandKey::kValue, 1.5f);
    send(session, gain);
    EXPECT_NEAR(session.engine().Track(1).Gain().GetTarget(), 1.5f, 1e-3f); // reaches the engine
    EXPECT_FLOAT_EQ(session.workingControlState().getTrackGain(1), 1.5f);
    // A deck id alone does not select the deck for this command: the 0.3 is dropped and position 0
    // stays at 1.0.
    Command noDeck(kCmdSetDeckGain); // key 1, no pre-selected player
    noDeck.setDeckId(static_cast<int>(session.getDeckIdAtPosition(0)));
    noDeck.setParam(CommandKey::kValue, 0.3f);
    send(session, noDeck);
    EXPECT_FLOAT_EQ(session.workingControlState().getTrackGain(0), 1.0f);

    // Clears earlier messages, so that exactly one sharp crossfade notice is expected below.
    home.update();
    Command sharp(kCmdSetSharpCrossfade);
    sharp.setParam(CommandKey::kEnable, true);
    send(session, sharp);
    home.update();
    EXPECT_EQ(session.settings()->getInt("Sharp XFade", 0), 1);
    const auto notices = home.messagesOf(kUIMsgSharpCrossfade);
    ASSERT_EQ(notices.size(), 1u);
    bool enabled = false;
    notices[0].getBool("enable", enabled);
    EXPECT_TRUE(enabled);

    for (bool external : { false, true }) {
        SCOPED_TRACE(external);
        session.engine().SetExternalMixerMode(external);
        session.routing().postAudioRouting();
        home.update();
        const auto routing = home.messagesOf(kUIMsgAudioRouting);
        ASSERT_EQ(routing.size(), 1u);
        bool audioMonitor = false;
        // The returned bool tells whether the key is in the message, not its value: "audiomonitor"
        // is left out with an external mixer, while "splitmodevalid" is present in both modes.
        EXPECT_EQ(routing[0].getBool("audiomonitor", audioMonitor), !external);
        bool valid = true;
        EXPECT_TRUE(routing[0].getBool("splitmodevalid", valid));
    }
}

} // namespace
