// The audio interface: what the engine's device is, where master and cue
// go, and the interface's notices and names.

#include <algorithm>
#include <array>
#include <string>

#include "core/audio/engine/AudioEngine.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/mixer/AudioRouting.h"
#include "core/session_manager/mixer/MixerControl.h"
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
// Turns what the engine reports about its output device into a name, and uses that name as the
// settings key for the output route and the external-mixer mode. refreshHardware drives it all: it
// names the device, settles the mixer mode, reads the route for that mode, commits the members,
// hands the route to the engine and only then posts to the screens. The order matters, since the
// posting methods read the members and the engine rather than taking everything as arguments.
// forgetInterface resets the remembered device so that the next refresh runs in full.
constexpr int32_t kDetectionPortSpeaker = 1;
constexpr int32_t kDetectionPortHeadphones = 2;
constexpr const char* kRoutingNoOutputPort = "no output port";

struct MakerInterface {
    const char* name;
    const char* displayName;
};
// Compared exactly with the output interface's name.
constexpr std::array<MakerInterface, 4> kMakerInterfaces { {
    { "Turnova Tactra Orrin", "TURNOVA TACTRA Orrin" },
    { "Turnova Tactra Bellac", "TURNOVA TACTRA Bellac" },
    { "Turnova Tactra Tamsin", "TURNOVA TACTRA Tamsin" },
    { "Turnova Fennel", "TURNOVA FENNEL" },
} };

// The decimal value of the route's character at index; pair 0 for a missing
// or non-digit character.
int detectionRoutePair(const std::string& route, size_t index)
{
    if (index >= route.size() || route[index] < '0' || route[index] > '9')
        return 0;
    return route[index] - '0';
}
} // namespace

int AudioRouting::outputPairOf(const zo::vekit::String& route, int index)
{
    // A negative index becomes a huge size_t and so falls under the missing character. For the
    // route "23", index 0 gives 2, index 1 gives 3 and index 2 gives 0.
    return detectionRoutePair(route.toStdString(), static_cast<size_t>(index));
}

void AudioRouting::forgetInterface()
{
    // The placeholder differs from the detected name, so the stored external-mixer mode is read
    // again, and the count of -1 matches no real channel count, so even an unforced refresh goes
    // through.
    m_interfaceName = String(kRoutingNoOutputPort);
    m_lastOutputChannelCount = -1;
}

String AudioRouting::nameInterface(bool external, bool headphones, bool speaker, bool& controller)
{
    AudioEngine& engine = m_services.engine();
    SettingsMgr* settings = m_services.settings();
    // A setting of 0, or none yet, means the notice has not been shown. It is marked and saved at
    // once so that it stays a single notice; without settings it is not posted at all, as it could
    // not be remembered.
    auto noticeOnce = [this, settings](const char* setting, uint32_t message) {
        if (settings && settings->getInt(setting, 0) == 0) {
            m_services.postUIMessageId(static_cast<int>(message));
            settings->setInt(setting, 1);
            settings->save();
        }
    };
    controller = false;
    if (engine.IsDeviceNamed("Turnova Larkin")) {
        noticeOnce("Larkin Notice", kUIMsgLarkinNotice);
        return String("Turnova Larkin");
    }
    if (engine.IsDeviceNamed("Turnova Vesper")) {
        noticeOnce("Vesper Notice", kUIMsgVesperNotice);
        return String("Turnova Vesper");
    }
    // Only these three set controller, which later switches off the first-use event and the enable
    // flag of the interface state.
    for (const char* candidate : { "Turnova Tactra Tamsin", "Turnova Tactra Orrin", "Turnova Tactra Bellac" })
        if (engine.IsDeviceNamed(candidate)) {
            controller = true;
            return String(candidate);
        }
    if (engine.IsDeviceNamed("Turnova Fennel"))
        return String("Turnova Fennel");
    // Generic names come after the known devices, so a known device keeps its fixed name, and an
    // external interface is named before the port type is considered.
    if (external)
        return String(engine.GetExternalInterfaceName().c_str());
    if (headphones)
        return String("Headphones");
    if (speaker)
        return String("Speaker");
    return String("Unknown Interface");
}

void AudioRouting::refreshHardware(bool force)
{
    AudioEngine& engine = m_services.engine();
    SettingsMgr* settings = m_services.settings();
    const int n = static_cast<int>(engine.GetOutputChannelCount());
    // Saved ahead of the early return, so pending settings are written even when the device is
    // unchanged.
    if (settings)
        settings->save();
    if (!force && n == m_lastOutputChannelCount)
        return;
    const bool external = engine.IsExternalInterface();
    const auto port = engine.GetOutputPortType();
    // Without a port type both flags stay false, and the device is then treated as neither
    // headphones nor speaker.
    const bool headphones = port.has_value() && *port == kDetectionPortHeadphones;
    const bool speaker = port.has_value() && *port == kDetectionPortSpeaker;
    isMakerInterfaceConnected();

    if (engine.IsDeviceNamed("Turnova Tactra Orrin")) {
        engine.SetInputRouting(0, 1);
        engine.SetLiveInputEnabled(true);
    } else if (engine.IsDeviceNamed("Turnova Tactra Bellac")) {
        engine.SetInputRouting(4, 5);
        engine.SetLiveInputEnabled(true);
    } else {
        engine.SetLiveInputEnabled(false);
    }

    bool controller = false;
    const String name = nameInterface(external, headphones, speaker, controller);
    // External mixing needs at least two output pairs, so fewer than 4 channels force it off.
    if (n < 4 || name == String("Turnova Tactra Tamsin")) {
        setExternalMixerMode(false);
    } else if (name != m_interfaceName && settings) {
        // Read only when the name changes: a repeated detection of the same device keeps the mode
        // now in use instead of returning to the stored one.
        setExternalMixerMode(settings->getInt(String("EMM_") + name, 0) != 0);
    }
    if (!controller && !name.isEmpty() && settings && !settings->exists(String("NEW_") + name) && external) {
        Analytics::logEvent(String("Use AudioHW First Time"), String("device"), name, false);
        // The key marks this name as seen, so the first-use event is logged once per device name.
        settings->setInt(String("NEW_") + name, 1);
    }
    if (!name.isEmpty() && !headphones && !speaker)
        m_session.addHardwareName(name);
    // Taken after the mode has been settled above, because the route is stored separately for each
    // mode under the same name.
    const int tag = engine.IsExternalMixerMode() ? 1 : 0;
    String route("01");
    if (settings) {
        route = settings->getString(name, String("01"), tag);
        // Written back so that a device seen for the first time gets the default route stored:
        // master on pair 0, cue on pair 1.
        settings->setString(name, route, tag);
        settings->save();
    }
    if (external)
        Analytics::logEvent(String("Using Audio Hardware"), false);
    const int masterPair = outputPairOf(route, 0);
    const int cuePair = outputPairOf(route, 1);
    const bool enable = !controller && n > 3;
    const bool audioMonitor = external && !engine.IsExternalMixerMode();
    // Four outputs allow the split without further condition, two only while m_splitMode is set,
    // and the speaker rules it out for any count.
    const bool splitAllowed = (n > 2 || (n == 2 && m_splitMode)) && !speaker;
    // Has to run before the store below overwrites the engine's flag and before the previous
    // channel count is replaced.
    if (!speaker && m_previousOutputChannelCount == 2)
        m_splitMode = engine.splitOutput.load(std::memory_order_relaxed);
    // The members are committed before the messages go out, since postInterfaceState and
    // getInterfaceDisplayName read them.
    m_audioMonitor = audioMonitor;
    m_externalInterface = external;
    m_interfaceName = name;
    m_lastOutputChannelCount = n;
    m_previousOutputChannelCount = n;
    m_headphones = headphones;
    // A connected inter-app port keeps the split output off whatever the device allows.
    engine.splitOutput.store(splitAllowed && !engine.GetAudiobusManager().IsConnected(), std::memory_order_relaxed);
    engine.SetOutputRouting(masterPair, cuePair);
    postAudioRouting();
    postInterfaceState(route, audioMonitor, enable, n);
    m_mixer.applyMixSetToEngine();
    Command query(kCmdQueryInterfaceMasterVolume);
    m_session.runCommand(query);
    applyInterfaceVolumes();
}

void AudioRouting::postInterfaceState(const String& route, bool audioMonitor, bool enable, int channels)
{
    AudioEngine& engine = m_services.engine();
    UIMessage state(kUIMsgExtMixerMode);
    state.set(UIKey::kText, m_interfaceName);
    state.set(UIKey::kAudioRoute, route);
    state.set(UIKey::kAudioMonitor, audioMonitor);
    state.set(UIKey::kEnable, enable);
    state.set(UIKey::kAudioChannels, channels);
    state.set(UIKey::kHeadphonesConnected, m_headphones);
    // The pairs are read back from the engine, so the new routing must have been set before this
    // method runs.
    state.set(UIKey::kMainChannels, engine.GetMasterOutputPair());
    state.set(UIKey::kMonitorChannels, engine.GetCueOutputPair());
    state.set(UIKey::kExternalMixerMode, engine.IsExternalMixerMode());
    m_services.postUIMessage(state);
    postHardwareState();
    // The cue states of the decks are posted only outside external-mixer mode.
    if (engine.IsExternalMixerMode())
        return;
    const auto& decks = m_services.deckControllers();
    for (size_t i = 0; i < decks.count(); ++i) {
        const DeckPlayer* player = decks.get(i)->getPlayer();
        UIMessage cued(kUIMsgDeckCued);
        cued.set(UIKey::kEnable, engine.IsTrackCued(player->GetDeckIndex()));
        cued.set(UIKey::kDeckId, static_cast<int>(player->GetDeckId()));
        m_services.postUIMessage(cued);
    }
}

bool AudioRouting::isDeckControllerConnected() const
{
    // Goes by the name from the last detection and does not ask the engine, so the answer changes
    // only when the stored name does.
    return m_interfaceName == String("Turnova Tactra Orrin") || m_interfaceName == String("Turnova Tactra Bellac");
}

bool AudioRouting::isMakerInterfaceConnected()
{
    // Asks the engine afresh, unlike isDeckControllerConnected, so it can be called each frame
    // without waiting for a detection.
    AudioEngine& engine = m_services.engine();
    if (!engine.IsExternalInterface())
        return false;
    return std::any_of(kMakerInterfaces.begin(), kMakerInterfaces.end(),
        [&engine](const MakerInterface& maker) { return engine.IsDeviceNamed(maker.name); });
}

String AudioRouting::getInterfaceDisplayName() const
{
    for (const MakerInterface& maker : kMakerInterfaces)
        if (m_interfaceName == String(maker.name))
            return String(maker.displayName);
    // Names outside the table are shown as they are: "Turnova Fennel" becomes "TURNOVA FENNEL",
    // while "Headphones" stays "Headphones".
    return m_interfaceName;
}

void AudioRouting::postHardwareState()
{
    AudiobusManager& audiobus = m_services.engine().GetAudiobusManager();
    UIMessage message(kUIMsgInterAppHardwareConflict);
    message.set(UIKey::kSetByHardware, isMakerInterfaceConnected() && audiobus.IsConnected());
    message.set(UIKey::kEnable, audiobus.IsConnectedWithoutAudiobus());
    message.set(UIKey::kText, getInterfaceDisplayName());
    m_services.postUIMessage(message);
}

} // namespace zo::kesk
