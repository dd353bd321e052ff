// The user's routing and volume choices handed to the engine and the
// settings: the routing commands, the interface volumes, the split output,
// the output pairs and the external-mixer mode.

#include "core/session_manager/mixer/AudioRouting.h"

#include <cstdio>

#include "core/audio/engine/AudioEngine.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/mixer/MixerControl.h"
#include "core/session_manager/mixer/MixerParams.h"
#include "core/session_manager/mixer/MixerSessionLink.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
constexpr const char* kRoutingFennel = "Turnova Fennel";
constexpr int32_t kRoutingPortHeadphones = 2;

UIMessage routingFloatMessage(uint32_t type, float value)
{
    UIMessage message(type);
    message.set(UIKey::kFloatValue, value);
    return message;
}
} // namespace

AudioRouting::AudioRouting(SessionServices& services, MixerControl& mixer, MixerSessionLink& session)
    : m_services(services)
    , m_mixer(mixer)
    , m_session(session)
{
}

// False means the command is none of the types listed here. A command whose value readMixerValue
// turns down still answers true: it was recognised, and nothing is changed.
bool AudioRouting::handleRoutingCommand(Command& command, uint32_t, DeckPlayer*)
{
    switch (command.getType()) {
    case kCmdSetInterfaceMasterVolume: {
        float volume = 1.0f;
        // A command without a value sets full volume, 1.0; readMixerValue is asked only when a
        // value is there.
        if (command.hasParam(CommandKey::kValue)
            && !readMixerValue(command, CommandKey::kValue, volume, "master volume"))
            return true;
        setMasterVolume(volume);
        break;
    }
    case kCmdQueryInterfaceMasterVolume:
        postMasterVolume();
        break;
    case kCmdSetLiveInputVolume: {
        float volume = 0.0f;
        if (readMixerValue(command, CommandKey::kValue, volume, "live input volume"))
            m_services.engine().SetLiveInputVolume(volume);
        break;
    }
    case kCmdSetMonitorVolume:
    case kCmdSetCueMix: {
        float value = 0.0f;
        if (!readMixerValue(command, CommandKey::kValue, value, "volume"))
            return true;
        if (command.getType() == kCmdSetMonitorVolume)
            setMonitorVolume(value);
        else
            setCueMix(value);
        break;
    }
    case kCmdToggleSplitOutput:
        toggleSplitOutput();
        break;
    case kCmdSetSplitOutput: {
        bool on = false;
        command.getParam(CommandKey::kEnable, on);
        setSplitOutput(on);
        break;
    }
    case kCmdRerouteAudioOutputs: {
        // A pair the command leaves out stays where it is: the audio setup
        // page sends only the pair that was picked.
        int mainPair = -1;
        int monitorPair = -1;
        bool externalMixer = false;
        command.getParam(CommandKey::Mixer::kMainChannel, mainPair);
        command.getParam(CommandKey::Mixer::kMonitorChannel, monitorPair);
        command.getParam(CommandKey::Mixer::kExternalMixer, externalMixer);
        rerouteOutputs(mainPair, monitorPair, externalMixer);
        break;
    }
    default:
        return false;
    }
    return true;
}

// Decides who owns the master volume. With an external interface outside external-mixer mode it is
// the engine's own gain; otherwise setMasterVolume and postMasterVolume turn to the device volume
// through messages to the interface.
bool AudioRouting::isMasterVolumeAvailable() const
{
    const AudioEngine& engine = m_services.engine();
    return engine.IsExternalInterface() && !engine.IsExternalMixerMode();
}

bool AudioRouting::isFennelOutput() const
{
    return m_interfaceName == String(kRoutingFennel);
}

// Either the engine takes the volume and the screens are told of it, or a deferred message asks
// for the device volume to be set and the engine's master volume stays as it was.
void AudioRouting::setMasterVolume(float volume)
{
    if (isMasterVolumeAvailable()) {
        m_mixer.applyMixSetToEngine();
        m_services.postUIMessage(routingFloatMessage(kUIMsgMasterVolume, volume));
        m_services.engine().SetMasterVolume(volume);
    } else {
        m_services.postDeferredUIMessage(routingFloatMessage(kUIMsgSetDeviceVolume, volume), 0, false);
    }
    // Stored whichever branch ran, because this depends on the interface's name alone;
    // applyInterfaceVolumes reads it back.
    if (isFennelOutput() && m_services.settings())
        m_services.settings()->setFloat("FennelMasterVolume", 0, volume);
}

// The engine's value can be posted at once, while the device volume has to be asked for with a
// query message.
void AudioRouting::postMasterVolume()
{
    if (isMasterVolumeAvailable())
        m_services.postUIMessage(routingFloatMessage(kUIMsgMasterVolume, m_services.engine().GetMasterVolume()));
    else
        m_services.postUIMessageId(kUIMsgQueryDeviceVolume);
}

// The value is stored under tag 1 for an external interface and tag 0 otherwise, so the two keep
// separate levels. The Fennel interface gets a further entry of its own, which
// applyInterfaceVolumes prefers while hardware is connected.
void AudioRouting::setMonitorVolume(const float& volume)
{
    SettingsMgr* settings = m_services.settings();
    m_services.engine().SetMonitorVolume(volume);
    if (settings)
        settings->setFloat("monitor volume", m_externalInterface ? 1 : 0, volume);
    m_services.postUIMessage(routingFloatMessage(kUIMsgMonitorVolume, volume));
    if (isFennelOutput() && settings)
        settings->setFloat("FennelMonitorVolume", 0, volume);
}

// Stored in the same way as the monitor volume: by interface kind, and once more for the Fennel.
// The key "FennelCueVolume" holds this cue mix position, not a volume.
void AudioRouting::setCueMix(const float& position)
{
    SettingsMgr* settings = m_services.settings();
    m_services.engine().SetCueMix(position);
    if (settings)
        settings->setFloat("cue mix", m_externalInterface ? 1 : 0, position);
    m_services.postUIMessage(routingFloatMessage(kUIMsgCueMix, position));
    if (isFennelOutput() && settings)
        settings->setFloat("FennelCueVolume", 0, position);
}

// Picks the levels for the current output: stored ones by interface kind without connected
// hardware, the Fennel's own ones, or unity for other hardware. Going through the setters keeps
// engine, screens and settings in step, which also means that the levels read here are written
// back.
void AudioRouting::applyInterfaceVolumes()
{
    const SettingsMgr* settings = m_services.settings();
    // Without settings each level takes its fallback, so the setters below still run with usable
    // values.
    auto stored = [settings](const char* name, int tag, float fallback) {
        return settings ? settings->getFloat(name, tag, fallback) : fallback;
    };
    if (!m_mixer.isHardwareConnected()) {
        const int tag = m_externalInterface ? 1 : 0;
        setMonitorVolume(stored("monitor volume", tag, 1.0f));
        setCueMix(stored("cue mix", tag, 0.0f));
    } else if (isFennelOutput()) {
        setMasterVolume(stored("FennelMasterVolume", 0, 1.0f));
        setMonitorVolume(stored("FennelMonitorVolume", 0, 1.0f));
        setCueMix(stored("FennelCueVolume", 0, 1.0f));
    } else {
        // Unity goes out as a command through the session instead of a direct setMasterVolume
        // call. The cue mix isn't touched in this branch.
        Command unity(kCmdSetInterfaceMasterVolume);
        unity.setParam(CommandKey::kValue, 1.0f);
        m_session.runCommand(unity);
        setMonitorVolume(1.0f);
    }
}

// True means that split output may be switched on now: there are no settings, the notice was shown
// before, or there are more than three output channels. Otherwise the dialog is posted, remembered
// as shown and false returned, so the first request only brings up the notice and a second one
// goes through.
bool AudioRouting::checkSplitMonoNotice()
{
    SettingsMgr* settings = m_services.settings();
    if (!settings || settings->getInt("Split mono output", 0) != 0 || m_services.engine().GetOutputChannelCount() > 3)
        return true;
    UIMessage notice(kUIMsgShowDialog);
    notice.set(UIKey::kText, String("splitaudio"));
    m_services.postUIMessage(notice);
    settings->setInt("Split mono output", 1);
    settings->save();
    return false;
}

void AudioRouting::setSplitOutput(bool on)
{
    // Switching off never needs the notice. When the notice stops the request, the engine flag,
    // the stored setting and the routing message are all left alone.
    if (on && !checkSplitMonoNotice())
        return;
    m_services.engine().splitOutput.store(on, std::memory_order_relaxed);
    postAudioRouting();
    if (SettingsMgr* settings = m_services.settings()) {
        settings->setInt("Split output", on ? 1 : 0);
        settings->save();
    }
}

// Flips the running engine's flag and tells the screens; unlike setSplitOutput it shows no notice
// and stores nothing.
void AudioRouting::toggleSplitOutput()
{
    std::atomic<bool>& split = m_services.engine().splitOutput;
    split.store(!split.load(std::memory_order_relaxed), std::memory_order_relaxed);
    postAudioRouting();
}

void AudioRouting::rerouteOutputs(int mainPair, int monitorPair, bool externalMixer)
{
    AudioEngine& engine = m_services.engine();
    const int m = engine.GetMasterOutputPair();
    const int c = engine.GetCueOutputPair();
    const int n = static_cast<int>(engine.GetOutputChannelCount());
    const int b = mainPair < n ? mainPair : 0;
    const int d = monitorPair < n ? monitorPair : 1;
    // Main and cue must not end up on the same pair, so a pair that takes the other's place pushes
    // it away: to pair 0, or to pair 1 if 0 is the one taken. With main on 0 and cue on 1, a
    // request for main 1 alone gives cue 0 and main 1, a swap.
    int newCue = (b == c && mainPair >= 0) ? (b == 0 ? 1 : 0) : monitorPair;
    int newMain = (d == m && monitorPair >= 0) ? (d == 0 ? 1 : 0) : mainPair;
    if (newMain < 0)
        newMain = m;
    if (newCue < 0)
        newCue = c;
    if (SettingsMgr* settings = m_services.settings()) {
        char route[32];
        // The main pair is written first, then the cue pair: main 1 with cue 0 is stored as "10"
        // under the interface's name.
        std::snprintf(route, sizeof route, "%d%d", newMain, newCue);
        settings->setString(m_interfaceName, String(route), engine.IsExternalMixerMode() ? 1 : 0);
        settings->save();
    }
    m_lastOutputChannelCount = -1;
    // External-mixer mode needs more than three output channels; on a stereo output the request
    // counts as off.
    setExternalMixerMode(externalMixer && n > 3);
    refreshHardware(true);
    Analytics::logEvent(String("Reroute Audio Outputs"), false);
}

void AudioRouting::setExternalMixerMode(bool on)
{
    AudioEngine& engine = m_services.engine();
    // The mixer controller is the mixer itself: never an external one.
    if (engine.IsDeviceNamed("Turnova Tactra Tamsin"))
        on = false;
    // An unchanged mode ends here, so the cues, crossfader and deck mix below are reset only by a
    // real switch.
    if (on == engine.IsExternalMixerMode())
        return;
    engine.SetExternalMixerMode(on);
    refreshHardware(false);
    m_mixer.applyMixSetToEngine();
    SettingsMgr* settings = m_services.settings();
    // The channel count is read after the hardware refresh. With three channels or fewer nothing
    // is stored, so a mode switched off for lack of outputs doesn't overwrite the choice kept for
    // this interface.
    if (engine.GetOutputChannelCount() > 3 && settings) {
        settings->setInt(String("EMM_") + m_interfaceName, on ? 1 : 0);
        settings->save();
    }
    // Runs for both directions of the switch, so that no deck's cue or mix setting carries over
    // from the mode just left.
    const auto& decks = m_services.deckControllers();
    for (size_t i = 0; i < decks.count(); ++i)
        engine.SetTrackCue(decks.get(i)->getPlayer()->GetDeckIndex(), false);
    m_mixer.setCrossfader(true, true, 0.0f);
    m_mixer.resetDeckMix();
}

void AudioRouting::postAudioRouting()
{
    AudioEngine& engine = m_services.engine();
    const uint32_t channels = engine.GetOutputChannelCount();
    const auto port = engine.GetOutputPortType();
    const bool headphones = port.has_value() && *port == kRoutingPortHeadphones;
    const bool splitFlag = engine.splitOutput.load(std::memory_order_relaxed);
    bool splitValid = false;
    bool split = false;
    // Split output needs exactly two channels, on headphones or an external interface, and no
    // Audiobus connection. An unknown port type counts as not being headphones.
    if (channels == 2 && (headphones || engine.IsExternalInterface())) {
        splitValid = !engine.GetAudiobusManager().IsConnected();
        split = splitValid && splitFlag;
    }
    UIMessage message(kUIMsgAudioRouting);
    // In external-mixer mode all split values are posted as off, whatever the engine's flag says,
    // and kAudioMonitor is left out of the message.
    if (engine.IsExternalMixerMode()) {
        message.set(UIKey::kEnable, false);
        message.set(UIKey::kSplitMode, false);
        message.set(UIKey::kSplitModeValid, false);
    } else {
        // kEnable carries the user's choice and kSplitMode whether it takes effect: with the flag
        // on but two channels on neither headphones nor an external interface, they are true and
        // false.
        message.set(UIKey::kEnable, splitFlag);
        message.set(UIKey::kSplitMode, split);
        message.set(UIKey::kSplitModeValid, splitValid);
        // Monitoring needs an output of its own: four channels give one without split, two
        // channels only while split is in effect.
        message.set(UIKey::kAudioMonitor, split || channels > 2);
    }
    m_services.postUIMessage(message);
}

} // namespace zo::kesk
