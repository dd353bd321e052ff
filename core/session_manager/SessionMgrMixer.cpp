// The mixer: the mix set's gains, crossfader and effect slots handed to the
// engine's tracks.

#include <cmath>
#include <vector>

#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMessageIds.h"
#include "core/session_manager/SessionMgr.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

// Carries the mix set over to the engine, and the commands further down change the values it works
// from. For each track it first matches the effect slots with what the engine runs, then sets the
// volume from the track's gain and its crossfader side. setCrossfader calls it after each change,
// before it reports the new position. handleMixerCommand is the entry for the mixer commands and
// turns away values that are not finite before they reach the mix set or the engine.
void SessionMgr::applyMixSetToEngine()
{
    std::vector<Track*> tracks;
    m_mixSet.getTracks(tracks);
    for (Track* track : tracks) {
        const int32_t id = track->m_deckID;
        std::vector<int> engineIds;
        m_engine.GetEffectIds(id, engineIds);
        // Bounded by both lists, as the engine may report fewer or more slots than a track has.
        for (size_t slot = 0; slot < engineIds.size() && slot < static_cast<size_t>(Track::kSlotCount); ++slot) {
            EffectSlot effect;
            if (!track->getEffect(static_cast<unsigned>(slot), effect))
                break;
            if (effect.IsAssigned()) {
                // An effect is created only when the engine holds a different one in this slot;
                // the parameters are sent in both cases, so a changed setting arrives without a
                // new effect.
                if (effect.GetId() != engineIds[slot])
                    m_engine.CreateEffect(id, effect);
                m_engine.SetEffectParameters(id, effect);
            } else if (engineIds[slot] != -1) {
                m_engine.RemoveEffect(id, engineIds[slot]);
            }
        }
        const float gain = m_mixSet.getTrackGain(id);
        // Only tracks 0 and 1 lie on the crossfader. The others keep a side gain of 1.
        float side = 1.0f;
        if (id == 0)
            side = m_mixSet.getCrossfaderGain(true);
        else if (id == 1)
            side = m_mixSet.getCrossfaderGain(false);
        // The curve becomes a switch: a side gain of 0.01 is muted, while 0.3 already plays at
        // full level. Both sides are therefore fully open except close to the ends.
        if (m_sharpCrossfader)
            side = side < 0.02f ? 0.0f : 1.0f;
        m_engine.SetTrackVolume(id, true, gain, side);
    }
    resyncLoneSyncedDeck();
}

using zo::vekit::UIMessage;

namespace {
constexpr int32_t kPortHeadphones = 2;

// False means either that the parameter is absent or that it is NaN or infinite; only the second
// case is logged. The bad value has then already been written to out, so a caller must not use it
// after false.
bool finiteParam(const Command& command, int key, float& out, const char* what)
{
    if (!command.getParam(key, out))
        return false;
    if (std::isfinite(out))
        return true;
    zo::logger::Logger::instance().logf("Mixer: a %s that is not a number is ignored\n", what);
    return false;
}
} // namespace

// Reports the position read back from the mix set, which need not be the value passed in.
void SessionMgr::setCrossfader(bool final, bool byHardware, float value)
{
    m_mixSet.setCrossfader(byHardware, final, value);
    // Applies only to the last step of a move that didn't come from hardware, and only when the
    // controller has a crossfader of its own.
    if (final && !byHardware && m_controller->features().hasCrossfaderControl())
        m_mixSet.applyPendingCrossfader();
    applyMixSetToEngine();
    UIMessage message(kUIMsgCrossfader);
    message.setFloat("xfade", m_mixSet.getCrossfader());
    postUIMessage(message);
}

void SessionMgr::postAudioRouting()
{
    const uint32_t channels = m_engine.GetOutputChannelCount();
    const auto port = m_engine.GetOutputPortType();
    const bool headphones = port.has_value() && *port == kPortHeadphones;
    const bool splitFlag = m_engine.splitOutput.load(std::memory_order_relaxed);
    bool splitValid = false;
    bool split = false;
    // Split output needs exactly two channels, on headphones or an external interface, and no
    // Audiobus connection.
    if (channels == 2 && (headphones || m_engine.IsExternalInterface())) {
        splitValid = !m_engine.GetAudiobusManager().IsConnected();
        split = splitValid && splitFlag;
    }
    UIMessage message(kUIMsgAudioRouting);
    if (m_engine.IsExternalMixerMode()) {
        message.setBool("enable", false);
        message.setBool("splitmode", false);
        message.setBool("splitmodevalid", false);
    } else {
        // "enable" is the user's switch, "splitmode" whether it takes effect. With the switch on
        // and four channels, enable is true, splitmode and splitmodevalid are false, and
        // audiomonitor is true.
        message.setBool("enable", splitFlag);
        message.setBool("splitmode", split);
        message.setBool("splitmodevalid", splitValid);
        message.setBool("audiomonitor", split || channels > 2);
    }
    postUIMessage(message);
}

// The result says whether the command belongs here, not whether it succeeded: a recognised command
// with a bad value or no deck still returns true.
bool SessionMgr::handleMixerCommand(Command& command, uint32_t deckId, DeckPlayer* preselected)
{
    switch (command.getType()) {
    case kCmdSetCrossfader: {
        float value = 0.0f;
        if (!finiteParam(command, CommandKey::kCrossfader, value, "crossfader"))
            return true;
        // Start values for a command that names neither: a completed move, not made by hardware.
        bool final = true;
        bool byHardware = false;
        command.getParam(CommandKey::kFinalUpdate, final);
        command.getParam(CommandKey::kByHardware, byHardware);
        m_assetMgr.history().m_mixer.crossfader = value;
        setCrossfader(final, byHardware, value);
        break;
    }
    case kCmdSetDeckGain: {
        float gain = 0.0f;
        // The value is looked at only when a deck was preselected, so a command without one ends
        // here with nothing logged.
        if (!preselected || !finiteParam(command, CommandKey::kValue, gain, "gain"))
            return true;
        int position = 0;
        command.getParam(Command::kKeyDeckPosition, position);
        // The engine is addressed by the player's deck index, the control state by the screen
        // position in the command. The position is checked before the cast, which would turn a
        // negative one into a huge index.
        m_engine.SetTrackGain(preselected->GetDeckIndex(), gain);
        if (isDeckPosition(position))
            m_controlState.setTrackGain(static_cast<unsigned>(position), gain);
        break;
    }
    case kCmdSetDeckMixValue: {
        float value = 0.0f;
        if (!finiteParam(command, CommandKey::kValue, value, "deck volume"))
            return true;
        bool hardware = false;
        bool final = true;
        command.getParam(CommandKey::kByHardware, hardware);
        command.getParam(CommandKey::kFinalUpdate, final);
        setDeckVolume(deckId, value, hardware, final);
        break;
    }
    case kCmdSetInterfaceMasterVolume: {
        float volume = 1.0f;
        // The value is optional here, and a command without one sets full volume. hasParam has to
        // be asked first, because finiteParam alone can't tell a missing value from a bad one.
        if (command.hasParam(CommandKey::kValue) && !finiteParam(command, CommandKey::kValue, volume, "master volume"))
            return true;
        setMasterVolume(volume);
        break;
    }
    case kCmdSetMonitorVolume:
    case kCmdSetCueMix: {
        float value = 0.0f;
        if (!finiteParam(command, CommandKey::kValue, value, "volume"))
            return true;
        if (command.getType() == kCmdSetMonitorVolume)
            setMonitorVolume(value);
        else
            setCueMix(value);
        break;
    }
    case kCmdSetSplitOutput: {
        bool on = false;
        command.getParam(CommandKey::kEnable, on);
        setSplitOutput(on);
        break;
    }
    case kCmdRerouteAudioOutputs: {
        // Without parameters the main output goes to pair 0 and the monitor to pair 1.
        int mainPair = 0;
        int monitorPair = 1;
        bool externalMixer = false;
        command.getParam(CommandKey::Mixer::kMainChannel, mainPair);
        command.getParam(CommandKey::Mixer::kMonitorChannel, monitorPair);
        command.getParam(CommandKey::Mixer::kExternalMixer, externalMixer);
        rerouteOutputs(mainPair, monitorPair, externalMixer);
        break;
    }
    case kCmdStepDeckGain:
        stepDeckGain(command);
        break;
    case kCmdToggleDeckCue:
        toggleDeckCue(deckId);
        break;
    case kCmdSetSharpCrossfade:
        command.getParam(CommandKey::kEnable, m_sharpCrossfader);
        if (m_settings)
            m_settings->setInt("Sharp XFade", m_sharpCrossfader ? 1 : 0);
        {
            UIMessage message(kUIMsgSharpCrossfader);
            message.setBool("enable", m_sharpCrossfader);
            postUIMessage(message);
        }
        break;
    default:
        return false;
    }
    return true;
}

} // namespace zo::kesk
