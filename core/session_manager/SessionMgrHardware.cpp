// The audio interface: what the engine's device is, where master and cue
// go, and the interface's notices.

#include <array>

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
// Works out what the engine's output is now and brings input, mixer mode, routing and the screens
// in line with it. A refresh runs one way: the device is identified by name or port type, that
// name becomes the key of its stored settings, the stored route is split into a master and a cue
// pair, and the engine is set before the screens are told. The members written midway are the
// state the next refresh compares against, so the order of reads and writes matters. Without
// settings the route stays "01".
constexpr int32_t kPortSpeaker = 1;
constexpr int32_t kPortHeadphonesType = 2;

// The decimal value of the route's character at index; pair 0 for a missing
// or non-digit character.
int routePair(const std::string& route, size_t index)
{
    if (index >= route.size() || route[index] < '0' || route[index] > '9')
        return 0;
    return route[index] - '0';
}
} // namespace

int SessionMgr::outputPairOf(const zo::vekit::String& route, int index)
{
    // A negative index becomes a huge size_t in the cast, fails the bounds test in routePair and
    // so gives pair 0.
    return routePair(route.toStdString(), static_cast<size_t>(index));
}

void SessionMgr::refreshHardware(bool force)
{
    const int n = static_cast<int>(m_engine.GetOutputChannelCount());
    if (m_settings)
        m_settings->save();
    // The channel count is the sole sign of change here: a swap between two devices with the same
    // count passes unnoticed unless the caller forces the refresh.
    if (!force && n == m_lastOutputChannelCount)
        return;
    String name("Unknown Interface");
    const bool external = m_engine.IsExternalInterface();
    const auto port = m_engine.GetOutputPortType();
    const bool headphones = port.has_value() && *port == kPortHeadphonesType;
    const bool speaker = port.has_value() && *port == kPortSpeaker;
    isMakerInterfaceConnected();

    if (m_engine.IsDeviceNamed("Turnova Tactra Orrin")) {
        m_engine.SetInputRouting(0, 1);
        m_engine.SetLiveInputEnabled(true);
    } else if (m_engine.IsDeviceNamed("Turnova Tactra Bellac")) {
        m_engine.SetInputRouting(4, 5);
        m_engine.SetLiveInputEnabled(true);
    } else {
        m_engine.SetLiveInputEnabled(false);
    }

    bool controller = false;
    auto noticeOnce = [this](const char* setting, uint32_t message) {
        // A missing setting reads as 0, so the notice is posted once and then marked with 1.
        // Without settings nothing is posted, since there is nowhere to remember it.
        if (m_settings && m_settings->getInt(setting, 0) == 0) {
            postUIMessageId(static_cast<int>(message));
            m_settings->setInt(setting, 1);
            m_settings->save();
        }
    };
    // The named devices are tested before the general external case, which would otherwise take
    // them first and skip their notices or the controller flag.
    if (m_engine.IsDeviceNamed("Turnova Larkin")) {
        name = String("Turnova Larkin");
        noticeOnce("Larkin Notice", kUIMsgLarkinNotice);
    } else if (m_engine.IsDeviceNamed("Turnova Vesper")) {
        name = String("Turnova Vesper");
        noticeOnce("Vesper Notice", kUIMsgVesperNotice);
    } else if (m_engine.IsDeviceNamed("Turnova Tactra Tamsin") || m_engine.IsDeviceNamed("Turnova Tactra Orrin")
        || m_engine.IsDeviceNamed("Turnova Tactra Bellac")) {
        for (const char* candidate : { "Turnova Tactra Tamsin", "Turnova Tactra Orrin", "Turnova Tactra Bellac" })
            if (m_engine.IsDeviceNamed(candidate)) {
                name = String(candidate);
                break;
            }
        controller = true;
    } else if (m_engine.IsDeviceNamed("Turnova Fennel")) {
        name = String("Turnova Fennel");
    } else if (external) {
        name = String(m_engine.GetExternalInterfaceName().c_str());
    } else if (headphones) {
        name = String("Headphones");
    } else if (speaker) {
        name = String("Speaker");
    }

    // Fewer than four channels leave no second stereo pair, so the mode is forced off. Otherwise
    // the stored choice is applied only when the name differs from the last refresh; a forced
    // refresh of the same interface keeps the mode as it is.
    if (n < 4 || name == String("Turnova Tactra Tamsin")) {
        setExternalMixerMode(false);
    } else if (name != m_interfaceName && m_settings) {
        setExternalMixerMode(m_settings->getInt(String("EMM_") + name, 0) != 0);
    }
    if (!controller && !name.isEmpty() && m_settings && !m_settings->exists(String("NEW_") + name) && external) {
        Analytics::logEvent(String("Use AudioHW First Time"), String("device"), name, false);
        m_settings->setInt(String("NEW_") + name, 1);
    }
    if (!name.isEmpty() && !headphones && !speaker)
        m_statistics.addHardwareName(name);
    // Read after the mode has been settled above, because the tag goes with both the read and the
    // write of the route.
    const int tag = m_engine.IsExternalMixerMode() ? 1 : 0;
    String route("01");
    if (m_settings) {
        route = m_settings->getString(name, String("01"), tag);
        // Writing the route back stores the default "01" for an interface that had none.
        m_settings->setString(name, route, tag);
        m_settings->save();
    }
    if (external)
        Analytics::logEvent(String("Using Audio Hardware"), false);
    // The first character is the master pair and the second the cue pair: "01" gives master 0 and
    // cue 1, "20" gives master 2 and cue 0.
    const int masterPair = outputPairOf(route, 0);
    const int cuePair = outputPairOf(route, 1);
    const bool enable = !controller && n > 3;
    const bool audioMonitor = external && !m_engine.IsExternalMixerMode();
    const bool splitAllowed = (n > 2 || (n == 2 && m_splitMode)) && !speaker;
    // Keeps the split choice made on a two-channel output before the store below overwrites it.
    // Going from 2 to 4 channels saves it; going back, the previous count is 4, so the saved value
    // survives and decides whether two channels are split again.
    if (!speaker && m_previousOutputChannelCount == 2)
        m_splitMode = m_engine.splitOutput.load(std::memory_order_relaxed);
    // These are assigned only now because the tests above still needed the previous name and
    // channel counts.
    m_audioMonitor = audioMonitor;
    m_externalInterface = external;
    m_interfaceName = name;
    m_lastOutputChannelCount = n;
    m_previousOutputChannelCount = n;
    m_headphones = headphones;
    m_engine.splitOutput.store(splitAllowed && !m_engine.GetAudiobusManager().IsConnected(), std::memory_order_relaxed);
    m_engine.SetOutputRouting(masterPair, cuePair);
    postAudioRouting();

    UIMessage state(kUIMsgExtMixerMode);
    state.setString("textstring", name);
    state.setString("audroute", route);
    state.setBool("audiomonitor", audioMonitor);
    state.setBool("enable", enable);
    state.setInt("audchans", n);
    state.setBool("hpcon", headphones);
    // Both pairs are read back from the engine after the routing call, so the screens get what it
    // holds rather than what the route string asked for.
    state.setInt("mainchan", m_engine.GetMasterOutputPair());
    state.setInt("monitorchan", m_engine.GetCueOutputPair());
    state.setBool("extmixermode", m_engine.IsExternalMixerMode());
    postUIMessage(state);
    postHardwareState();
    if (!m_engine.IsExternalMixerMode()) {
        for (size_t i = 0; i < m_decks.count(); ++i) {
            const DeckPlayer* player = m_decks.get(i)->getPlayer();
            UIMessage cued(kUIMsgDeckCued);
            // The engine is asked by deck index, while the message carries the deck id; the two
            // are not interchangeable.
            cued.setBool("enable", m_engine.IsTrackCued(player->GetDeckIndex()));
            cued.setInt("deckid", static_cast<int>(player->GetDeckId()));
            postUIMessage(cued);
        }
    }
    applyMixSetToEngine();
    Command query(kCmdQueryInterfaceMasterVolume);
    handleCommand(query);
    applyInterfaceVolumes();
}

} // namespace zo::kesk
