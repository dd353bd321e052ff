#include <gtest/gtest.h>

#include "OfflineDeviceSession.h"
#include "core/session_manager/SessionMessageIds.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/SettingsMgr.h"

namespace {

using namespace session_test;
using zo::kesk::SessionMgr;
using zo::platform::audio::OfflineDeviceConfig;

// A started session on an offline device described by config, with an
// empty deck at both positions.
struct RoutedSession : OfflineDeviceSession {
    explicit RoutedSession(const OfflineDeviceConfig& config)
        : OfflineDeviceSession(config)
    {
        session->loadTrack(0, AssetResID());
        session->loadTrack(1, AssetResID());
        update();
    }
    std::vector<uint32_t> types() const
    {
        std::vector<uint32_t> out;
        for (const UIMessage& m : delivered)
            out.push_back(m.getType());
        return out;
    }
    void send(Command command) { session->handleCommand(command); }
    zo::kesk::SettingsMgr& settings() { return *session->settings(); }
};

OfflineDeviceConfig device(const char* name, int outputs, std::optional<int32_t> port, bool multiPort = false)
{
    OfflineDeviceConfig config;
    config.name = name;
    config.outputChannels = outputs;
    config.portType = port;
    config.multiPort = multiPort;
    return config;
}

Command valueCommand(int id, int key, float value)
{
    Command command(id);
    command.setParam(key, value);
    return command;
}

float floatOf(const UIMessage& message, const char* key)
{
    float value = -99.0f;
    message.getFloat(key, value);
    return value;
}

bool flagOf(const UIMessage& message, const char* key)
{
    bool value = false;
    EXPECT_TRUE(message.getBool(key, value)) << key;
    return value;
}

TEST(RoutingTest, InterfaceVolumesReachTheEngineAndTheAudioInterfaceKeepsItsOwn)
{
    RoutedSession s(device("Turnova Fennel", 2, 3));
    SessionMgr& session = *s.session;
    EXPECT_TRUE(session.isMakerInterfaceConnected());
    EXPECT_EQ(session.getInterfaceDisplayName().toStdString(), "TURNOVA FENNEL");

    s.send(valueCommand(kCmdSetInterfaceMasterVolume, 7, 0.6f));
    s.send(valueCommand(kCmdSetMonitorVolume, 7, 0.3f));
    s.send(valueCommand(kCmdSetCueMix, 7, 0.7f));
    s.update();
    ASSERT_EQ(s.of(kUIMsgMasterVolume).size(), 1u);
    EXPECT_FLOAT_EQ(floatOf(s.of(kUIMsgMasterVolume)[0], "fvalue"), 0.6f);
    EXPECT_FLOAT_EQ(session.engine().GetMasterVolume(), 0.6f);
    EXPECT_FLOAT_EQ(session.engine().GetMonitorVolume(), 0.3f);
    EXPECT_FLOAT_EQ(session.engine().GetCueMix(), 0.7f);
    ASSERT_EQ(s.of(kUIMsgMonitorVolume).size(), 1u);
    ASSERT_EQ(s.of(kUIMsgCueMix).size(), 1u);
    EXPECT_FLOAT_EQ(floatOf(s.of(kUIMsgCueMix)[0], "fvalue"), 0.7f);
    EXPECT_FLOAT_EQ(s.settings().getFloat("FennelMasterVolume", 0, -1.0f), 0.6f);
    EXPECT_FLOAT_EQ(s.settings().getFloat("FennelMonitorVolume", 0, -1.0f), 0.3f);
    EXPECT_FLOAT_EQ(s.settings().getFloat("FennelCueVolume", 0, -1.0f), 0.7f);
    // Stored under the external interface's tag, apart from the built-in output's.
    EXPECT_FLOAT_EQ(s.settings().getFloat("monitor volume", 1, -1.0f), 0.3f);
    EXPECT_FLOAT_EQ(s.settings().getFloat("cue mix", 1, -1.0f), 0.7f);
    EXPECT_FLOAT_EQ(s.settings().getFloat("monitor volume", 0, -1.0f), -1.0f);
}

TEST(RoutingTest, TheBuiltInOutputHasNoMasterVolumeAndIsNoMakerInterface)
{
    RoutedSession s(device("Offline", 2, 1));
    SessionMgr& session = *s.session;
    const float before = session.engine().GetMasterVolume();
    s.send(valueCommand(kCmdSetInterfaceMasterVolume, 7, 0.25f));
    s.update();
    EXPECT_TRUE(s.of(kUIMsgMasterVolume).empty());
    ASSERT_EQ(s.of(kUIMsgMasterVolumeUnavailable).size(), 1u);
    EXPECT_FLOAT_EQ(floatOf(s.of(kUIMsgMasterVolumeUnavailable)[0], "fvalue"), 0.25f);
    EXPECT_FLOAT_EQ(session.engine().GetMasterVolume(), before);
    EXPECT_FALSE(s.settings().exists(String("FennelMasterVolume")));
    EXPECT_FALSE(session.isMakerInterfaceConnected());
    EXPECT_EQ(session.getInterfaceDisplayName().toStdString(), "Speaker");
    EXPECT_EQ(session.keepsAudioAlive(), !session.engine().GetAudiobusManager().CanSuspend());
    EXPECT_FALSE(session.keepsAudioAlive()); // no inter-app audio port
    s.send(valueCommand(kCmdSetMonitorVolume, 7, 0.4f));
    EXPECT_FLOAT_EQ(s.settings().getFloat("monitor volume", 0, -1.0f), 0.4f);
}

TEST(RoutingTest, SplitOutputOnATwoChannelDeviceFirstShowsTheNoticeOnly)
{
    RoutedSession s(device("Offline", 2, 2));
    SessionMgr& session = *s.session;
    session.engine().splitOutput.store(false);
    Command split(kCmdSetSplitOutput);
    split.setParam(CommandKey::kEnable, true);
    s.send(split);
    s.update();
    EXPECT_EQ(s.types(), std::vector<uint32_t> { kUIMsgShowDialog });
    String text;
    s.of(kUIMsgShowDialog)[0].getString("textstring", text);
    EXPECT_EQ(text.toStdString(), "splitaudio");
    EXPECT_EQ(s.settings().getInt("Split mono output", 0), 1);
    EXPECT_FALSE(session.engine().splitOutput.load());

    s.send(split);
    s.update();
    EXPECT_TRUE(s.of(kUIMsgShowDialog).empty());
    EXPECT_EQ(s.of(kUIMsgAudioRouting).size(), 1u);
    EXPECT_TRUE(session.engine().splitOutput.load());
    EXPECT_EQ(s.settings().getInt("Split output", 0), 1);
}

TEST(RoutingTest, OutputPairsThatWouldCollideMoveOutOfEachOthersWay)
{
    struct Case {
        int outputs;
        int main;
        int monitor;
        const char* stored;
    };
    // The cue sits on pair 1 before each request.
    for (const Case& c : { Case { 10, 1, 1, "10" }, Case { 4, 3, 1, "31" }, Case { 10, 0, 0, "10" } }) {
        SCOPED_TRACE(c.stored);
        RoutedSession s(device("Turnova Vesper", c.outputs, std::nullopt, true));
        SessionMgr& session = *s.session;
        session.engine().SetOutputRouting(0, 1);
        Command reroute(kCmdRerouteAudioOutputs);
        reroute.setParam(CommandKey::Mixer::kMainChannel, c.main);
        reroute.setParam(CommandKey::Mixer::kMonitorChannel, c.monitor);
        reroute.setParam(CommandKey::Mixer::kExternalMixer, false);
        s.send(reroute);
        s.update();
        EXPECT_EQ(s.settings().getString(String("Turnova Vesper"), String(""), 0).toStdString(), c.stored);
        EXPECT_EQ(s.of(kUIMsgExtMixerMode).size(), 1u); // detected again
        EXPECT_FALSE(session.engine().IsExternalMixerMode());
    }
}

TEST(RoutingTest, GainStepsAreOneTenthWithinZeroToFourAndTheCueFlagToggles)
{
    RoutedSession s(device("Offline", 2, 1));
    SessionMgr& session = *s.session;
    struct Case {
        float from;
        int step;
        float to;
    };
    for (const Case& c :
        { Case { 3.95f, 5, 4.0f }, Case { 0.05f, -1, 0.0f }, Case { 1.0f, 5, 1.1f }, Case { 4.0f, 1, 4.0f } }) {
        SCOPED_TRACE(c.from);
        session.workingControlState().setTrackGain(1, c.from);
        Command step(kCmdStepDeckGain);
        step.setParam(Command::kKeyDeckPosition, 1);
        step.setParam(CommandKey::kSteps, c.step);
        s.send(step);
        EXPECT_FLOAT_EQ(session.workingControlState().getTrackGain(1), c.to);
    }
    Command away(kCmdStepDeckGain);
    away.setParam(Command::kKeyDeckPosition, 2);
    away.setParam(CommandKey::kSteps, 1);
    s.send(away); // no deck position 2: nothing

    const uint32_t deckId = session.getDeckIdAtPosition(0);
    Command cue(kCmdToggleDeckCue);
    cue.setDeckId(static_cast<int>(deckId));
    s.send(cue);
    s.update();
    EXPECT_TRUE(session.engine().IsTrackCued(0));
    ASSERT_EQ(s.of(kUIMsgDeckCued).size(), 1u);
    EXPECT_TRUE(flagOf(s.of(kUIMsgDeckCued)[0], "enable"));
    int posted = 0;
    s.of(kUIMsgDeckCued)[0].getInt("deckid", posted);
    EXPECT_EQ(static_cast<uint32_t>(posted), deckId);
    s.send(cue);
    EXPECT_FALSE(session.engine().IsTrackCued(0));
}

TEST(RoutingTest, DisconnectingAControllerRestoresUnityGainAndKeepsKeylockControl)
{
    RoutedSession s(device("Offline", 2, 1));
    SessionMgr& session = *s.session;
    session.setControllerFeatures(ControllerFeatures(1u << 10));
    session.setSharpCrossfader(true);
    session.workingControlState().setTrackGain(0, 2.5f);
    session.setHardwareConnected(false);
    s.update();
    const std::vector<uint32_t> expected { kUIMsgSliderInertia, kUIMsgColdCueMarkers, kUIMsgHardwareControls,
        kUIMsgControllerMapping, kUIMsgSharpCrossfader };
    EXPECT_EQ(s.types(), expected);
    EXPECT_TRUE(flagOf(s.delivered[0], "enable"));
    EXPECT_FALSE(flagOf(s.delivered[1], "enable"));
    EXPECT_TRUE(flagOf(s.delivered[2], "enable"));
    EXPECT_FALSE(flagOf(s.delivered[3], "enable"));
    EXPECT_FALSE(flagOf(s.delivered[4], "enable"));
    EXPECT_FLOAT_EQ(session.workingControlState().getTrackGain(0), 1.0f);
    EXPECT_FALSE(session.isSharpCrossfader());
    EXPECT_FALSE(session.isHardwareConnected());
    // The decks' keylock is off: the override keeps the keylock control.
    session.setControllerFeatures(ControllerFeatures(1u << 10));
    EXPECT_TRUE(session.controllerFeatures().hasKeylockControl());

    s.settings().setInt("Sharp XFade", 1);
    session.setHardwareConnected(true);
    s.update();
    EXPECT_TRUE(session.isSharpCrossfader());
    EXPECT_TRUE(session.isHardwareConnected());
    ASSERT_EQ(s.of(kUIMsgSharpCrossfader).size(), 1u);
    EXPECT_TRUE(flagOf(s.of(kUIMsgSharpCrossfader)[0], "enable"));
    EXPECT_TRUE(s.of(kUIMsgControllerMapping).empty());
}

TEST(RoutingTest, TheExternalMixerSwitchResetsTheMixAndHardwareFadersKeepWorking)
{
    RoutedSession s(device("Turnova Vesper", 10, std::nullopt, true));
    SessionMgr& session = *s.session;
    ASSERT_FALSE(session.engine().IsExternalMixerMode());
    session.engine().SetTrackCue(0, true);
    session.setCrossfader(true, false, 0.7f);
    session.setExternalMixerMode(true);
    EXPECT_TRUE(session.engine().IsExternalMixerMode());
    EXPECT_EQ(s.settings().getInt(String("EMM_Turnova Vesper"), 0), 1);
    EXPECT_FALSE(session.engine().IsTrackCued(0));
    EXPECT_FLOAT_EQ(session.getCrossfader(), 0.0f);
    for (int position : { 0, 1 })
        EXPECT_FLOAT_EQ(session.mixSet().getTrackGain(position), 0.8f);
    // A hardware fader move after the switch takes effect at once.
    session.mixSet().setTrackGain(0, 0.3f, true, false);
    EXPECT_FLOAT_EQ(session.mixSet().getTrackGain(0), 0.3f);

    s.update();
    session.setExternalMixerMode(true); // unchanged: nothing
    s.update();
    EXPECT_TRUE(s.delivered.empty());
    EXPECT_FLOAT_EQ(session.mixSet().getTrackGain(0), 0.3f);
}

TEST(RoutingTest, TheMixerControllerNeverRunsInExternalMixerMode)
{
    RoutedSession s(device("Turnova Tactra Tamsin", 4, std::nullopt, true));
    SessionMgr& session = *s.session;
    s.settings().setInt(String("EMM_Turnova Tactra Tamsin"), 1);
    session.refreshHardware(true);
    session.setExternalMixerMode(true);
    EXPECT_FALSE(session.engine().IsExternalMixerMode());
    Command reroute(kCmdRerouteAudioOutputs);
    reroute.setParam(CommandKey::Mixer::kMainChannel, 0);
    reroute.setParam(CommandKey::Mixer::kMonitorChannel, 1);
    reroute.setParam(CommandKey::Mixer::kExternalMixer, true);
    s.send(reroute);
    EXPECT_FALSE(session.engine().IsExternalMixerMode());
    EXPECT_TRUE(session.isMakerInterfaceConnected());
    EXPECT_FALSE(session.isDeckControllerConnected());
    EXPECT_EQ(session.getInterfaceDisplayName().toStdString(), "TURNOVA TACTRA Tamsin");
}

} // namespace
