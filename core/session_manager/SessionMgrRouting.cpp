// The user's routing and volume choices handed to the engine and the
// settings: interface volumes, split output, output pairs, external-mixer
// mode, a deck's headphone cue and gain, and a controller coming or going.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMessageIds.h"
#include "core/session_manager/SessionMgr.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
// Carries the user's routing and volume choices to the engine, tells the screens and stores them
// for the next start. Choices are stored by the interface's name, or with an index that tells two
// situations apart, so each interface or situation keeps its own values. Switching external-mixer
// mode is the widest change: it goes through setExternalMixerMode, which also clears the deck cues
// and resets the deck mix. rerouteOutputs uses that method too, after storing the new output
// pairs. setHardwareConnected handles the controller coming and going.
constexpr const char* kFennel = "Turnova Fennel";
struct MakerInterface {
    const char* name;
    const char* displayName;
};
// Compared exactly with the output interface's name.
constexpr std::array<MakerInterface, 4> kMakerInterfaces { {
    { "Turnova Tactra Orrin", "TURNOVA TACTRA Orrin" },
    { "Turnova Tactra Bellac", "TURNOVA TACTRA Bellac" },
    { "Turnova Tactra Tamsin", "TURNOVA TACTRA Tamsin" },
    { kFennel, "TURNOVA FENNEL" },
} };
constexpr float kDeckMixResetGain = 0.8f;
constexpr float kGainStep = 0.1f;
constexpr float kMaxTrackGain = 4.0f;

UIMessage floatMessage(uint32_t type, float value)
{
    UIMessage message(type);
    message.setFloat("fvalue", value);
    return message;
}

UIMessage flagMessage(uint32_t type, bool on)
{
    UIMessage message(type);
    message.setBool("enable", on);
    return message;
}
} // namespace

// In external-mixer mode the master volume is not available even on an external interface, so both
// conditions are needed.
bool SessionMgr::isMasterVolumeAvailable() const
{
    return m_engine.IsExternalInterface() && !m_engine.IsExternalMixerMode();
}

bool SessionMgr::isFennelOutput() const
{
    return m_interfaceName == String(kFennel);
}

// When the volume is not available, the engine is left alone and the wanted value goes out in a
// deferred message. The Fennel setting is written in either case, so the choice is kept although
// it was not applied.
void SessionMgr::setMasterVolume(float volume)
{
    if (isMasterVolumeAvailable()) {
        applyMixSetToEngine();
        postUIMessage(floatMessage(kUIMsgMasterVolume, volume));
        m_engine.SetMasterVolume(volume);
    } else {
        postDeferredUIMessage(floatMessage(kUIMsgMasterVolumeUnavailable, volume), 0, false);
    }
    if (isFennelOutput() && m_settings)
        m_settings->setFloat("FennelMasterVolume", 0, volume);
}

void SessionMgr::setMonitorVolume(const float& volume)
{
    m_engine.SetMonitorVolume(volume);
    // Index 1 holds the value for an external interface and index 0 the one for the device's own
    // output, so changing one leaves the other as it was.
    if (m_settings)
        m_settings->setFloat("monitor volume", m_externalInterface ? 1 : 0, volume);
    postUIMessage(floatMessage(kUIMsgMonitorVolume, volume));
    if (isFennelOutput() && m_settings)
        m_settings->setFloat("FennelMonitorVolume", 0, volume);
}

void SessionMgr::setCueMix(const float& position)
{
    m_engine.SetCueMix(position);
    if (m_settings)
        m_settings->setFloat("cue mix", m_externalInterface ? 1 : 0, position);
    postUIMessage(floatMessage(kUIMsgCueMix, position));
    if (isFennelOutput() && m_settings)
        m_settings->setFloat("FennelCueVolume", 0, position);
}

// Returns true when split output may be turned on. With up to three output channels the first
// attempt returns false, shows the dialog and stores that it was shown; the second attempt then
// passes. With four or more channels, or without settings, there is no dialog.
bool SessionMgr::checkSplitMonoNotice()
{
    if (!m_settings || m_settings->getInt("Split mono output", 0) != 0 || m_engine.GetOutputChannelCount() > 3)
        return true;
    UIMessage notice(kUIMsgShowDialog);
    notice.setString("textstring", String("splitaudio"));
    postUIMessage(notice);
    m_settings->setInt("Split mono output", 1);
    m_settings->save();
    return false;
}

void SessionMgr::setSplitOutput(bool on)
{
    if (on && !checkSplitMonoNotice())
        return;
    // The relaxed store orders no other data. Anything the audio side would have to see together
    // with this flag needs a stronger order.
    m_engine.splitOutput.store(on, std::memory_order_relaxed);
    postAudioRouting();
    if (m_settings) {
        m_settings->setInt("Split output", on ? 1 : 0);
        m_settings->save();
    }
}

// A negative pair means "leave as it is". When the wanted main pair is the one the cue uses now,
// the cue gives way to pair 1 if that pair is 0, otherwise to pair 0; the main pair gives way to a
// new monitor pair likewise. With main 0 and cue 1, a call with mainPair 1 and monitorPair -1
// gives main 1 and cue 0.
void SessionMgr::rerouteOutputs(int mainPair, int monitorPair, bool externalMixer)
{
    const int m = m_engine.GetMasterOutputPair();
    const int c = m_engine.GetCueOutputPair();
    const int n = static_cast<int>(m_engine.GetOutputChannelCount());
    const int b = mainPair < n ? mainPair : 0;
    const int d = monitorPair < n ? monitorPair : 1;
    int newCue = (b == c && mainPair >= 0) ? (b == 0 ? 1 : 0) : monitorPair;
    int newMain = (d == m && monitorPair >= 0) ? (d == 0 ? 1 : 0) : mainPair;
    if (newMain < 0)
        newMain = m;
    if (newCue < 0)
        newCue = c;
    if (m_settings) {
        char route[32];
        // Two digits without a separator: main 1 and cue 0 become "10". Readers of this setting
        // rely on that order.
        std::snprintf(route, sizeof route, "%d%d", newMain, newCue);
        m_settings->setString(m_interfaceName, String(route), m_engine.IsExternalMixerMode() ? 1 : 0);
        m_settings->save();
    }
    m_lastOutputChannelCount = -1;
    setExternalMixerMode(externalMixer && n > 3);
    // setExternalMixerMode returns early when the mode stays the same, so the new pairs need this
    // refresh of their own.
    refreshHardware(true);
    Analytics::logEvent(String("Reroute Audio Outputs"), false);
}

void SessionMgr::setExternalMixerMode(bool on)
{
    // The mixer controller is the mixer itself: never an external one.
    if (m_engine.IsDeviceNamed("Turnova Tactra Tamsin"))
        on = false;
    // Without this return, repeating the current mode would clear the deck cues and reset faders
    // and equalisers for nothing.
    if (on == m_engine.IsExternalMixerMode())
        return;
    m_engine.SetExternalMixerMode(on);
    refreshHardware(false);
    applyMixSetToEngine();
    // The choice is remembered per interface, and only with four or more channels. A mode switched
    // off because the output is too small therefore does not overwrite what the user chose for it.
    if (m_engine.GetOutputChannelCount() > 3 && m_settings) {
        m_settings->setInt(String("EMM_") + m_interfaceName, on ? 1 : 0);
        m_settings->save();
    }
    for (size_t i = 0; i < m_decks.count(); ++i)
        m_engine.SetTrackCue(m_decks.get(i)->getPlayer()->GetDeckIndex(), false);
    setCrossfader(true, true, 0.0f);
    resetDeckMix();
}

void SessionMgr::resetDeckMix()
{
    for (size_t i = 0; i < m_decks.count(); ++i) {
        const DeckPlayer* player = m_decks.get(i)->getPlayer();
        // Stored with the screen hold clear, so that the hardware faders
        // keep working after the switch.
        m_mixSet.setTrackGain(player->GetDeckIndex(), kDeckMixResetGain, false, true);
        applyMixSetToEngine();
        // The settings go through handleCommand like any other command: slot 3 is switched on with
        // its three parameters in the middle, at 0.5.
        Command equaliser(kCmdSelectDeckFx);
        equaliser.setDeckId(static_cast<int>(player->GetDeckId()));
        equaliser.setParam(CommandKey::kFxSlot, 3);
        equaliser.setParam(CommandKey::Fx::kParameter1, 0.5f);
        equaliser.setParam(CommandKey::Fx::kParameter2, 0.5f);
        equaliser.setParam(CommandKey::Fx::kParameter3, 0.5f);
        equaliser.setParam(CommandKey::Fx::kOn, true);
        handleCommand(equaliser);
    }
}

// The engine knows decks by index, the screens by id, so the id is translated for the engine and
// sent back unchanged in the message. An unknown id changes nothing.
void SessionMgr::toggleDeckCue(const unsigned& deckId)
{
    DeckController* deck = findDeck(deckId);
    if (!deck)
        return;
    const int32_t track = deck->getPlayer()->GetDeckIndex();
    const bool cued = !m_engine.IsTrackCued(track);
    m_engine.SetTrackCue(track, cued);
    UIMessage message(kUIMsgDeckCued);
    message.setBool("enable", cued);
    message.setInt("deckid", static_cast<int>(deckId));
    postUIMessage(message);
}

// Only the sign of the step counts: +1 and +3 both raise the gain by 0.1. The result is rounded to
// hundredths, so 0.25 becomes 0.35, and then held between 0 and 4; 0.05 stepped down gives 0. The
// gain is stored even when no deck stands at the position, and the engine is told only when one
// does.
void SessionMgr::stepDeckGain(const Command& command)
{
    int position = -1;
    int step = 0;
    if (!command.getParam(Command::kKeyDeckPosition, position) || !isDeckPosition(position))
        return;
    command.getParam(CommandKey::kSteps, step);
    const unsigned pos = static_cast<unsigned>(position);
    const float raw = m_controlState.getTrackGain(pos) + (step > 0 ? kGainStep : -kGainStep);
    // Whole tenths, so that repeated steps land on the ends exactly.
    const float gain = std::clamp(std::round(raw * 100.0f) / 100.0f, 0.0f, kMaxTrackGain);
    m_controlState.setTrackGain(pos, gain);
    if (DeckController* deck = findDeckAtPosition(position))
        m_engine.SetTrackGain(deck->getPlayer()->GetDeckIndex(), gain);
}

void SessionMgr::setHardwareConnected(bool connected)
{
    m_hardwareConnected = connected;
    postUIMessage(flagMessage(kUIMsgSliderInertia, !connected));
    postUIMessage(flagMessage(kUIMsgColdCueMarkers, connected));
    postUIMessage(flagMessage(kUIMsgHardwareControls, !connected));
    // Without the controller nobody can reach its gain knobs, so gains go back to 1.0 in the
    // engine and in the control state alike.
    if (!connected) {
        postUIMessage(flagMessage(kUIMsgControllerMapping, false));
        bool keylockOff = false;
        for (size_t i = 0; i < m_decks.count(); ++i) {
            const DeckPlayer* player = m_decks.get(i)->getPlayer();
            const int position = player->GetDeckIndex();
            m_engine.SetTrackGain(position, 1.0f);
            if (isDeckPosition(position))
                m_controlState.setTrackGain(static_cast<unsigned>(position), 1.0f);
            keylockOff = keylockOff || !player->IsKeylockOn();
        }
        // The loop above reaches only positions that have a deck; this one covers both positions.
        for (unsigned position = 0; position < 2; ++position)
            m_controlState.setTrackGain(position, 1.0f);
        if (keylockOff && m_controller->features().hasKeylockControl())
            m_controller->features().setKeylockOverride(true);
        // Only the value in use is switched off. The "Sharp XFade" setting stays, and the next
        // connection reads it again.
        m_sharpCrossfader = false;
    } else {
        m_sharpCrossfader = m_settings && m_settings->getInt("Sharp XFade", 0) != 0;
    }
    postUIMessage(flagMessage(kUIMsgSharpCrossfader, m_sharpCrossfader));
}

bool SessionMgr::isDeckControllerConnected() const
{
    return m_interfaceName == String("Turnova Tactra Orrin") || m_interfaceName == String("Turnova Tactra Bellac");
}

// Asks the engine for the device's name, whereas isDeckControllerConnected compares the stored
// interface name. A device that is not external never counts, whatever it is called.
bool SessionMgr::isMakerInterfaceConnected()
{
    if (!m_engine.IsExternalInterface())
        return false;
    return std::any_of(kMakerInterfaces.begin(), kMakerInterfaces.end(),
        [this](const MakerInterface& maker) { return m_engine.IsDeviceNamed(maker.name); });
}

// An interface outside the table is shown under its own name.
String SessionMgr::getInterfaceDisplayName() const
{
    for (const MakerInterface& maker : kMakerInterfaces)
        if (m_interfaceName == String(maker.name))
            return String(maker.displayName);
    return m_interfaceName;
}

void SessionMgr::postHardwareState()
{
    AudiobusManager& audiobus = m_engine.GetAudiobusManager();
    UIMessage message(kUIMsgHardwareState);
    message.setBool("setbyhw", isMakerInterfaceConnected() && audiobus.IsConnected());
    message.setBool("enable", audiobus.IsConnectedWithoutAudiobus());
    message.setString("textstring", getInterfaceDisplayName());
    postUIMessage(message);
}

} // namespace zo::kesk
