/*
 * Drives a whole session on an offline audio device and checks where volume, routing,
 * split-output, cue and controller requests end up: in the engine, in the stored settings and in
 * the messages for the UI. A test describes a device, builds a `RoutedSession` from it, sends
 * commands or calls the session's parts directly, then runs a frame with `update()`. Each frame
 * replaces the `delivered` list, so message checks speak of the latest `update()`. Engine and
 * settings values can be read as soon as a command is handled. The table-driven tests build a new
 * session for each case, except where a sequence of steps on one session is the point.
 */
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "OfflineDeviceSession.h"
#include "core/session_manager/mixer/AudioRouting.h"
#include "core/session_manager/mixer/InterAppAudio.h"
#include "core/session_manager/mixer/MixerControl.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"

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
        // Runs a frame so that the messages of the start and of the two loads are gone from
        // `delivered` before a test sends its first command. Without it the exact message lists
        // compared below would hold them too.
        update();
    }
    // Keeps delivery order and duplicates, so comparing the result with a list also fails on an
    // extra, missing or reordered message.
    std::vector<uint32_t> types() const
    {
        std::vector<uint32_t> out;
        for (const UIMessage& m : delivered)
            out.push_back(m.getType());
        return out;
    }
    // The command is handled before this returns, but a message it posts shows up in `delivered`
    // after the next `update()`.
    void send(Command command) { session->handleCommand(command); }
    // The session's own settings, not a copy: a value a test writes here is what the next hardware
    // detection reads.
    zo::kesk::SettingsMgr& settings() { return *session->settings(); }
};

// A `port` of `std::nullopt` describes a device without a port type. In these tests port 1 is
// displayed as "Speaker" and port 2 stands for the headphone cases.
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
    // Starts from a value that no test expects, so a key that `getFloat` does not fill in fails
    // the comparison instead of passing for a plausible volume such as 0.
    float value = -99.0f;
    message.getFloat(key, value);
    return value;
}

bool flagOf(const UIMessage& message, const char* key)
{
    bool value = false;
    // A missing key must fail here: `value` would otherwise stay false and satisfy each check that
    // expects a cleared flag.
    EXPECT_TRUE(message.getBool(key, value)) << key;
    return value;
}

TEST(RoutingTest, InterfaceVolumesReachTheEngineAndTheAudioInterfaceKeepsItsOwn)
{
    RoutedSession s(device("Turnova Fennel", 2, 3));
    SessionMgr& session = *s.session;
    EXPECT_TRUE(session.routing().isMakerInterfaceConnected());
    EXPECT_EQ(session.routing().getInterfaceDisplayName().toStdString(), "TURNOVA FENNEL");
    // The start, before the first detection, keeps the built-in output's.
    const float builtInMonitor = s.settings().getFloat("monitor volume", 0, -1.0f);

    // All three commands go out before a single frame, so the checks for exactly one message per
    // volume also show that no command triggers another's message.
    s.send(valueCommand(kCmdSetInterfaceMasterVolume, 7, 0.6f));
    s.send(valueCommand(kCmdSetMonitorVolume, 7, 0.3f));
    s.send(valueCommand(kCmdSetCueMix, 7, 0.7f));
    s.update();
    // An assertion that stops the test, because the next line reads element 0 of the list.
    ASSERT_EQ(s.of(kUIMsgMasterVolume).size(), 1u);
    EXPECT_FLOAT_EQ(floatOf(s.of(kUIMsgMasterVolume)[0], "fvalue"), 0.6f);
    EXPECT_FLOAT_EQ(session.engine().GetMasterVolume(), 0.6f);
    EXPECT_FLOAT_EQ(session.engine().GetMonitorVolume(), 0.3f);
    EXPECT_FLOAT_EQ(session.engine().GetCueMix(), 0.7f);
    ASSERT_EQ(s.of(kUIMsgMonitorVolume).size(), 1u);
    ASSERT_EQ(s.of(kUIMsgCueMix).size(), 1u);
    EXPECT_FLOAT_EQ(floatOf(s.of(kUIMsgCueMix)[0], "fvalue"), 0.7f);
    // The same commands store the volumes twice: under the interface's own keys with tag 0, and,
    // for monitor and cue mix, under the general keys with tag 1. The default of -1 makes a key
    // that was never written fail.
    EXPECT_FLOAT_EQ(s.settings().getFloat("FennelMasterVolume", 0, -1.0f), 0.6f);
    EXPECT_FLOAT_EQ(s.settings().getFloat("FennelMonitorVolume", 0, -1.0f), 0.3f);
    EXPECT_FLOAT_EQ(s.settings().getFloat("FennelCueVolume", 0, -1.0f), 0.7f);
    // Stored under the external interface's tag, apart from the built-in output's.
    EXPECT_FLOAT_EQ(s.settings().getFloat("monitor volume", 1, -1.0f), 0.3f);
    EXPECT_FLOAT_EQ(s.settings().getFloat("cue mix", 1, -1.0f), 0.7f);
    EXPECT_FLOAT_EQ(s.settings().getFloat("monitor volume", 0, -1.0f), builtInMonitor);
}

TEST(RoutingTest, TheBuiltInOutputHasNoMasterVolumeAndIsNoMakerInterface)
{
    RoutedSession s(device("Offline", 2, 1));
    SessionMgr& session = *s.session;
    // Read before the command so the check below can tell that the engine's master volume was left
    // alone: on the built-in output the 0.25 is passed on in a `kUIMsgSetDeviceVolume` message
    // instead.
    const float before = session.engine().GetMasterVolume();
    s.send(valueCommand(kCmdSetInterfaceMasterVolume, 7, 0.25f));
    s.update();
    EXPECT_TRUE(s.of(kUIMsgMasterVolume).empty());
    ASSERT_EQ(s.of(kUIMsgSetDeviceVolume).size(), 1u);
    EXPECT_FLOAT_EQ(floatOf(s.of(kUIMsgSetDeviceVolume)[0], "fvalue"), 0.25f);
    EXPECT_FLOAT_EQ(session.engine().GetMasterVolume(), before);
    EXPECT_FALSE(s.settings().exists(String("FennelMasterVolume")));
    EXPECT_FALSE(session.routing().isMakerInterfaceConnected());
    EXPECT_EQ(session.routing().getInterfaceDisplayName().toStdString(), "Speaker");
    // Ties the answer to the engine's `CanSuspend()`; the next line then pins the value itself,
    // since two wrong answers could still agree with each other.
    EXPECT_EQ(session.interAppAudio().keepsAudioAlive(), !session.engine().GetAudiobusManager().CanSuspend());
    EXPECT_FALSE(session.interAppAudio().keepsAudioAlive()); // no inter-app audio port
    // Tag 0 this time, the built-in output's, where the audio interface in the test above stored
    // the same command's value under tag 1.
    s.send(valueCommand(kCmdSetMonitorVolume, 7, 0.4f));
    EXPECT_FLOAT_EQ(s.settings().getFloat("monitor volume", 0, -1.0f), 0.4f);
}

TEST(RoutingTest, SplitOutputOnATwoChannelDeviceFirstShowsTheNoticeOnly)
{
    RoutedSession s(device("Offline", 2, 2));
    SessionMgr& session = *s.session;
    // Sets a known starting point, so that the split seen at the end can come from the second
    // request alone.
    session.engine().splitOutput.store(false);
    Command split(kCmdSetSplitOutput);
    split.setParam(CommandKey::kEnable, true);
    s.send(split);
    s.update();
    // Compares the whole list: the first request posts the dialog and no `kUIMsgAudioRouting`. It
    // stores "Split mono output" as 1 while the engine stays unsplit.
    EXPECT_EQ(s.types(), std::vector<uint32_t> { kUIMsgShowDialog });
    String text;
    s.of(kUIMsgShowDialog)[0].getString("textstring", text);
    EXPECT_EQ(text.toStdString(), "splitaudio");
    EXPECT_EQ(s.settings().getInt("Split mono output", 0), 1);
    EXPECT_FALSE(session.engine().splitOutput.load());

    // The identical command, now that the notice has been shown: this time the engine splits, the
    // routing is announced and "Split output" is stored.
    s.send(split);
    s.update();
    EXPECT_TRUE(s.of(kUIMsgShowDialog).empty());
    EXPECT_EQ(s.of(kUIMsgAudioRouting).size(), 1u);
    EXPECT_TRUE(session.engine().splitOutput.load());
    EXPECT_EQ(s.settings().getInt("Split output", 0), 1);
}

TEST(RoutingTest, OutputPairsThatWouldCollideMoveOutOfEachOthersWay)
{
    // `main` and `monitor` are the pairs asked for; `stored` is the resulting setting, the main
    // pair's digit followed by the monitor pair's. Asking for 1 and 1 gives "10": main keeps pair
    // 1 and monitor moves to 0. Asking for 0 and 0 also gives "10", so there main is the one that
    // moves. Asking for 3 and 1 is no collision and is stored as asked.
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
        // The routing is stored under the device's name, so each interface keeps its own pairs.
        EXPECT_EQ(s.settings().getString(String("Turnova Vesper"), String(""), 0).toStdString(), c.stored);
        EXPECT_EQ(s.of(kUIMsgExtMixerMode).size(), 1u); // detected again
        EXPECT_FALSE(session.engine().IsExternalMixerMode());
    }
}

// The audio setup page sends only the pair that was picked: the other one
// stays where it is, unless the pick lands on it. Picking main and monitor
// in turn on six outputs once stored "00" and "11", which the engine refuses,
// and moved the main mix to pair 0 when the monitor was picked.
TEST(RoutingTest, APickOnTheSetupPageMovesOnlyThePickedPair)
{
    RoutedSession s(device("Turnova Vesper", 6, std::nullopt, true));
    SessionMgr& session = *s.session;
    session.engine().SetOutputRouting(0, 1);
    struct Pick {
        bool main; // the main picker, else the monitor picker
        int pair;
        const char* stored;
    };
    // Each pick starts from the result of the one before, so the order matters. From main 0 and
    // monitor 1, main to 2 gives "21", monitor to 0 gives "20" and main to 1 gives "10". Monitor
    // to 1 then lands on the main pair, and the two swap to "01"; main to 1 swaps them back to
    // "10". Monitor to 2 is free and gives "12".
    for (const Pick& pick : { Pick { true, 2, "21" }, Pick { false, 0, "20" }, Pick { true, 1, "10" },
             Pick { false, 1, "01" }, Pick { true, 1, "10" }, Pick { false, 2, "12" } }) {
        SCOPED_TRACE(std::string(pick.main ? "main " : "monitor ") + std::to_string(pick.pair));
        Command reroute(kCmdRerouteAudioOutputs);
        // Sets one of the two channel keys; the absence of the other is what tells the session to
        // leave that pair in place.
        reroute.setParam(pick.main ? CommandKey::Mixer::kMainChannel : CommandKey::Mixer::kMonitorChannel, pick.pair);
        reroute.setParam(CommandKey::Mixer::kExternalMixer, false);
        s.send(reroute);
        s.update();
        const std::string stored = s.settings().getString(String("Turnova Vesper"), String(""), 0).toStdString();
        EXPECT_EQ(stored, pick.stored);
        // Turns the expected digit into a pair number, '2' into 2, which works as long as a pair
        // has a single digit. The engine must agree with the stored text, not just the settings.
        EXPECT_EQ(session.engine().GetMasterOutputPair(), pick.stored[0] - '0');
        EXPECT_EQ(session.engine().GetCueOutputPair(), pick.stored[1] - '0');
    }
    // Neither pair named (the external-mixer switch before any report): both stay.
    Command unnamed(kCmdRerouteAudioOutputs);
    // The expected "12" is the result of the last pick in the loop above.
    s.send(unnamed);
    EXPECT_EQ(s.settings().getString(String("Turnova Vesper"), String(""), 0).toStdString(), "12");
}

TEST(RoutingTest, GainStepsAreOneTenthWithinZeroToFourAndTheCueFlagToggles)
{
    RoutedSession s(device("Offline", 2, 1));
    SessionMgr& session = *s.session;
    // `step` counts for its sign, not its size: 5 steps from 1.0 give 1.1, not 1.5. The result is
    // clamped to the range: 3.95 + 0.1 would be 4.05 and becomes 4.0, 0.05 - 0.1 would be negative
    // and becomes 0, and 4.0 stays where it is.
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
        // Read without a frame in between: the gain changes while the command is handled.
        EXPECT_FLOAT_EQ(session.workingControlState().getTrackGain(1), c.to);
    }
    Command away(kCmdStepDeckGain);
    away.setParam(Command::kKeyDeckPosition, 2);
    away.setParam(CommandKey::kSteps, 1);
    s.send(away); // no deck position 2: nothing

    // The cue command names its deck by id, while the gain steps above use a position, so the id
    // of position 0 is looked up first.
    const uint32_t deckId = session.getDeckIdAtPosition(0);
    Command cue(kCmdToggleDeckCue);
    cue.setDeckId(static_cast<int>(deckId));
    s.send(cue);
    s.update();
    EXPECT_TRUE(session.engine().IsTrackCued(0));
    ASSERT_EQ(s.of(kUIMsgDeckCued).size(), 1u);
    EXPECT_TRUE(flagOf(s.of(kUIMsgDeckCued)[0], "enable"));
    // The message carries the id as a signed int, hence the cast back before it is compared with
    // the unsigned one.
    int posted = 0;
    s.of(kUIMsgDeckCued)[0].getInt("deckid", posted);
    EXPECT_EQ(static_cast<uint32_t>(posted), deckId);
    // The command holds no target state, so sending the same one again clears the cue.
    s.send(cue);
    EXPECT_FALSE(session.engine().IsTrackCued(0));
}

TEST(RoutingTest, DisconnectingAControllerRestoresUnityGainAndKeepsKeylockControl)
{
    RoutedSession s(device("Offline", 2, 1));
    SessionMgr& session = *s.session;
    session.setControllerFeatures(ControllerFeatures(1u << 10));
    // The sharp crossfader and the gain of 2.5 are both away from their resting values, so that
    // the disconnect has something to undo.
    session.mixer().setSharpCrossfader(true);
    session.workingControlState().setTrackGain(0, 2.5f);
    session.mixer().setHardwareConnected(false);
    s.update();
    // The flags below are read by position in `delivered`, so a change to this order must be
    // carried over to them. Inertia and the idle timer are switched on; cold cue markers, the
    // hardware crossfader and the sharp crossfade are switched off.
    const std::vector<uint32_t> expected { kUIMsgSliderInertia, kUIMsgColdCueMarkers, kUIMsgSetIdleTimer,
        kUIMsgHardwareCrossfader, kUIMsgSharpCrossfade };
    EXPECT_EQ(s.types(), expected);
    EXPECT_TRUE(flagOf(s.delivered[0], "enable"));
    EXPECT_FALSE(flagOf(s.delivered[1], "enable"));
    EXPECT_TRUE(flagOf(s.delivered[2], "enable"));
    EXPECT_FALSE(flagOf(s.delivered[3], "enable"));
    EXPECT_FALSE(flagOf(s.delivered[4], "enable"));
    EXPECT_FLOAT_EQ(session.workingControlState().getTrackGain(0), 1.0f);
    EXPECT_FALSE(session.mixer().isSharpCrossfader());
    EXPECT_FALSE(session.isHardwareConnected());
    // The decks' keylock is off: the override keeps the keylock control.
    session.setControllerFeatures(ControllerFeatures(1u << 10));
    EXPECT_TRUE(session.controllerFeatures().hasKeylockControl());

    // The disconnect above cleared the mixer's sharp crossfader; connecting again takes it from
    // this stored setting.
    s.settings().setInt("Sharp XFade", 1);
    session.mixer().setHardwareConnected(true);
    s.update();
    EXPECT_TRUE(session.mixer().isSharpCrossfader());
    EXPECT_TRUE(session.isHardwareConnected());
    ASSERT_EQ(s.of(kUIMsgSharpCrossfade).size(), 1u);
    EXPECT_TRUE(flagOf(s.of(kUIMsgSharpCrossfade)[0], "enable"));
    EXPECT_TRUE(s.of(kUIMsgHardwareCrossfader).empty());
}

TEST(RoutingTest, TheExternalMixerSwitchResetsTheMixAndHardwareFadersKeepWorking)
{
    RoutedSession s(device("Turnova Vesper", 10, std::nullopt, true));
    SessionMgr& session = *s.session;
    // Must hold before the switch below: asking for the mode that is already set does nothing, and
    // the reset would not be tested.
    ASSERT_FALSE(session.engine().IsExternalMixerMode());
    // A cued deck and a moved crossfader, so that the reset has visible work. The switch clears
    // the cue, returns the crossfader to 0 and puts both track gains at 0.8.
    session.engine().SetTrackCue(0, true);
    session.mixer().setCrossfader(true, false, 0.7f);
    session.routing().setExternalMixerMode(true);
    EXPECT_TRUE(session.engine().IsExternalMixerMode());
    // The mode is kept per device, under "EMM_" followed by the device's name.
    EXPECT_EQ(s.settings().getInt(String("EMM_Turnova Vesper"), 0), 1);
    EXPECT_FALSE(session.engine().IsTrackCued(0));
    EXPECT_FLOAT_EQ(session.getCrossfader(), 0.0f);
    for (int position : { 0, 1 })
        EXPECT_FLOAT_EQ(session.mixSet().getTrackGain(position), 0.8f);
    // A hardware fader move after the switch takes effect at once.
    session.mixSet().setTrackGain(0, 0.3f, true, false);
    EXPECT_FLOAT_EQ(session.mixSet().getTrackGain(0), 0.3f);

    // Takes away the messages of the first switch, so that the empty list below speaks for the
    // repeated call alone.
    s.update();
    session.routing().setExternalMixerMode(true); // unchanged: nothing
    s.update();
    EXPECT_TRUE(s.delivered.empty());
    // Still the fader's 0.3: a second reset would have put it back at 0.8.
    EXPECT_FLOAT_EQ(session.mixSet().getTrackGain(0), 0.3f);
}

TEST(RoutingTest, TheMixerControllerNeverRunsInExternalMixerMode)
{
    RoutedSession s(device("Turnova Tactra Tamsin", 4, std::nullopt, true));
    SessionMgr& session = *s.session;
    // The mode is asked for in three ways, each of which must be refused: by the stored setting
    // that a detection reads, by a direct call, and by the reroute command with its external mixer
    // flag set.
    s.settings().setInt(String("EMM_Turnova Tactra Tamsin"), 1);
    session.refreshHardware(true);
    session.routing().setExternalMixerMode(true);
    EXPECT_FALSE(session.engine().IsExternalMixerMode());
    Command reroute(kCmdRerouteAudioOutputs);
    reroute.setParam(CommandKey::Mixer::kMainChannel, 0);
    reroute.setParam(CommandKey::Mixer::kMonitorChannel, 1);
    reroute.setParam(CommandKey::Mixer::kExternalMixer, true);
    s.send(reroute);
    EXPECT_FALSE(session.engine().IsExternalMixerMode());
    EXPECT_TRUE(session.routing().isMakerInterfaceConnected());
    EXPECT_FALSE(session.routing().isDeckControllerConnected());
    // Part of the name keeps its case here, whereas "Turnova Fennel" is shown entirely in
    // capitals.
    EXPECT_EQ(session.routing().getInterfaceDisplayName().toStdString(), "TURNOVA TACTRA Tamsin");
}

// The volumes each detection hands to the engine, by what is connected.
TEST(RoutingTest, EachDetectionAppliesTheVolumesTheConnectedInterfaceKeeps)
{
    // `accessory` is what `setHardwareConnected` gets before the detection. The message list keeps
    // duplicates, since with an accessory on an audio interface the master volume is announced
    // twice.
    struct Case {
        const char* name;
        OfflineDeviceConfig device;
        bool accessory;
        float master; // engine's after the detection; -1: left as it was
        float monitor;
        float cueMix; // -1: left as it was
        std::vector<uint32_t> volumeMessages; // 112, 113, 115, 116 and 117 in order
    };
    const Case cases[] = {
        // No accessory: the stored values of the route kind (tag 1 external, 0 built-in).
        { "no accessory, audio interface", device("Turnova Fennel", 2, 3, true), false, -1.0f, 0.3f, 0.7f,
            { kUIMsgMasterVolume, kUIMsgMonitorVolume, kUIMsgCueMix } },
        { "no accessory, speaker", device("Offline", 2, 1), false, -1.0f, 0.2f, 0.9f,
            { kUIMsgQueryDeviceVolume, kUIMsgMonitorVolume, kUIMsgCueMix } },
        // The audio interface with its accessory: its own three volumes.
        { "accessory, audio interface", device("Turnova Fennel", 2, 3, true), true, 0.4f, 0.5f, 0.6f,
            { kUIMsgMasterVolume, kUIMsgMasterVolume, kUIMsgMonitorVolume, kUIMsgCueMix } },
        // Another accessory: unity master (`kCmdSetInterfaceMasterVolume`) and monitor, cue mix as it was.
        { "accessory, other interface", device("Turnova Vesper", 10, std::nullopt, true), true, 1.0f, 1.0f, -1.0f,
            { kUIMsgMasterVolume, kUIMsgMasterVolume, kUIMsgMonitorVolume } },
        { "accessory, speaker", device("Offline", 2, 1), true, -1.0f, 1.0f, -1.0f,
            // The deferred notice comes before the frame's immediate messages.
            { kUIMsgSetDeviceVolume, kUIMsgQueryDeviceVolume, kUIMsgMonitorVolume } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoutedSession s(c.device);
        SessionMgr& session = *s.session;
        zo::kesk::SettingsMgr& settings = s.settings();
        // The seven stored values all differ, so the number that reaches the engine tells which
        // key it was read from. A monitor volume of 0.3, for example, can come from tag 1 alone.
        settings.setFloat("monitor volume", 1, 0.3f);
        settings.setFloat("cue mix", 1, 0.7f);
        settings.setFloat("monitor volume", 0, 0.2f);
        settings.setFloat("cue mix", 0, 0.9f);
        settings.setFloat("FennelMasterVolume", 0, 0.4f);
        settings.setFloat("FennelMonitorVolume", 0, 0.5f);
        settings.setFloat("FennelCueVolume", 0, 0.6f);
        // 0.25 and 0.15 appear in no stored value and no expectation, so finding them afterwards
        // proves that the detection left the engine's value alone. They are set after the session
        // is built, as its start runs a detection too.
        session.engine().SetMasterVolume(0.25f);
        session.engine().SetCueMix(0.15f);
        session.mixer().setHardwareConnected(c.accessory);
        // Drops the messages of the accessory change, so that the list below belongs to the
        // detection that follows.
        s.update();

        session.refreshHardware(true);
        s.update();
        std::vector<uint32_t> volumeMessages;
        // A detection also posts messages that have nothing to do with volumes; the filter skips
        // those and keeps the order of the rest.
        for (uint32_t type : s.types())
            if (type == kUIMsgSetDeviceVolume || type == kUIMsgQueryDeviceVolume || type == kUIMsgMasterVolume
                || type == kUIMsgMonitorVolume || type == kUIMsgCueMix)
                volumeMessages.push_back(type);
        EXPECT_EQ(volumeMessages, c.volumeMessages);
        // A negative expectation stands for "unchanged": for the speaker with `master` at -1 the
        // engine must still hold the 0.25 set above.
        EXPECT_FLOAT_EQ(session.engine().GetMasterVolume(), c.master < 0.0f ? 0.25f : c.master);
        EXPECT_FLOAT_EQ(session.engine().GetMonitorVolume(), c.monitor);
        EXPECT_FLOAT_EQ(session.engine().GetCueMix(), c.cueMix < 0.0f ? 0.15f : c.cueMix);
        ASSERT_FALSE(s.of(kUIMsgMonitorVolume).empty());
        // The last monitor message counts, as it is the value the UI ends up showing, and it must
        // match the engine's.
        EXPECT_FLOAT_EQ(floatOf(s.of(kUIMsgMonitorVolume).back(), "fvalue"), c.monitor);
    }
}

// `kCmdQueryInterfaceMasterVolume`, `kCmdSetLiveInputVolume`, `kCmdToggleSplitOutput` and `kCmdRerouteAudioOutputs`:
// the messages they answer with and what they change.
TEST(RoutingTest, TheOutputCommandsAnswerAndChangeTheOutputs)
{
    // `command` is a factory rather than a finished command, so each case builds its own when it
    // runs. `check` receives the session after the frame and may index `delivered` according to
    // `messages`.
    struct Case {
        const char* name;
        OfflineDeviceConfig device;
        std::function<Command()> command;
        std::vector<uint32_t> messages; // every message of the next update, in order
        std::function<void(RoutedSession&)> check;
    };
    auto live = [](float value) {
        // Captures by value: the returned function runs later from the table, when the parameter
        // of the outer one no longer exists.
        return [value] { return valueCommand(kCmdSetLiveInputVolume, CommandKey::kValue, value); };
    };
    auto plain = [](int id) { return [id] { return Command(id); }; };
    auto liveIs = [](float expected) {
        // The tolerance of 1e-4 is about three steps of 1/32767, the scale in which the default
        // below is written.
        return [expected](RoutedSession& s) { EXPECT_NEAR(s.session->engine().GetLiveInputVolume(), expected, 1e-4f); };
    };
    // About 0.7998, clearly apart from the 0.25 and 1.0 of the cases that do change the volume, so
    // an ignored command can be told from an applied or clamped one.
    const float liveBefore = 26208.0f / 32767.0f; // the engine's default
    const Case cases[] = {
        { "2 on the built-in output: the device's own volume is asked for", device("Offline", 2, 1),
            plain(kCmdQueryInterfaceMasterVolume), { kUIMsgQueryDeviceVolume },
            [](RoutedSession& s) { EXPECT_FALSE(s.delivered[0].hasParam("fvalue")); } },
        { "2 on an audio interface: its master volume", device("Turnova Fennel", 2, 3, true),
            plain(kCmdQueryInterfaceMasterVolume), { kUIMsgMasterVolume },
            [](RoutedSession& s) {
                EXPECT_FLOAT_EQ(floatOf(s.delivered[0], "fvalue"), s.session->engine().GetMasterVolume());
            } },
        { "3 sets the live input", device("Offline", 2, 1), live(0.25f), {}, liveIs(0.25f) },
        { "3 above one is clamped", device("Offline", 2, 1), live(1.5f), {}, liveIs(1.0f) },
        { "3 not a number is ignored", device("Offline", 2, 1), live(std::nanf("")), {}, liveIs(liveBefore) },
        { "3 without a value is ignored", device("Offline", 2, 1), plain(kCmdSetLiveInputVolume), {},
            liveIs(liveBefore) },
        { "5 on headphones splits the output", device("Offline", 2, 2), plain(kCmdToggleSplitOutput),
            { kUIMsgAudioRouting },
            [](RoutedSession& s) {
                // On the same kind of device `kCmdSetSplitOutput` first shows a notice; the toggle
                // splits at once, and the message list of this case has no dialog.
                EXPECT_TRUE(s.session->engine().splitOutput.load());
                EXPECT_TRUE(flagOf(s.delivered[0], "enable"));
                EXPECT_TRUE(flagOf(s.delivered[0], "splitmode"));
                EXPECT_TRUE(flagOf(s.delivered[0], "splitmodevalid"));
                EXPECT_EQ(s.settings().getInt("Split output", 0), 0); // the monitor button stores nothing
            } },
        { "112 re-detects and asks for the master volume", device("Turnova Vesper", 10, std::nullopt, true),
            [] {
                // Names both pairs but leaves out the external mixer key. The pairs 2 and 3 do not
                // collide, so they must reach the engine exactly as asked.
                Command reroute(kCmdRerouteAudioOutputs);
                reroute.setParam(CommandKey::Mixer::kMainChannel, 2);
                reroute.setParam(CommandKey::Mixer::kMonitorChannel, 3);
                return reroute;
            },
            { kUIMsgAudioRouting, kUIMsgExtMixerMode, kUIMsgInterAppHardwareConflict, kUIMsgDeckCued, kUIMsgDeckCued,
                kUIMsgMasterVolume, kUIMsgMonitorVolume, kUIMsgCueMix },
            [](RoutedSession& s) {
                EXPECT_EQ(s.session->engine().GetMasterOutputPair(), 2);
                EXPECT_EQ(s.session->engine().GetCueOutputPair(), 3);
                int main = -1;
                // The detection's message must report the new main pair, not the one in use before
                // the reroute.
                s.of(kUIMsgExtMixerMode)[0].getInt("mainchan", main);
                EXPECT_EQ(main, 2);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoutedSession s(c.device);
        // The toggle case expects the output to end up split, which holds only from an unsplit
        // start.
        s.session->engine().splitOutput.store(false);
        s.send(c.command());
        s.update();
        EXPECT_EQ(s.types(), c.messages);
        // The checks index into `delivered` and would read past its end if messages were missing;
        // the mismatch itself has already been reported by the line above.
        if (s.types() == c.messages)
            c.check(s);
    }
}

TEST(RoutingTest, TheMonitorButtonFlipsTheSplitOutputBothWays)
{
    RoutedSession s(device("Offline", 2, 2));
    s.session->engine().splitOutput.store(false);
    // The same command twice on one session: the first press turns the split on, the second off.
    // Each must post exactly one routing message that carries the new state, so the UI never has
    // to work it out.
    for (bool expected : { true, false }) {
        s.send(Command(kCmdToggleSplitOutput));
        s.update();
        EXPECT_EQ(s.session->engine().splitOutput.load(), expected);
        ASSERT_EQ(s.of(kUIMsgAudioRouting).size(), 1u);
        EXPECT_EQ(flagOf(s.of(kUIMsgAudioRouting)[0], "enable"), expected);
    }
}

} // namespace
