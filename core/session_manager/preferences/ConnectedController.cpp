// The controller and panel commands: what the connected controller can do,
// its connection and firmware, the effect and deck panels it opens, and the
// browser it opens.

#include "core/session_manager/preferences/ConnectedController.h"

#include <vector>

#include "core/playback_players/DeckPlayer.h"
#include "core/session/ControlState.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/decks/DeckColdCues.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/preferences/ConnectedControllerLink.h"
#include "core/session_manager/preferences/Notices.h"
#include "core/session_manager/preferences/Preferences.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/CommandKeys.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

// The deck controller posts no fader value it has not seen yet.
constexpr float kControllerNoFaderValue = -2.0f;
constexpr int kControllerFirmwareNoticeId = 60;
// Slots 0 to 4, with the filter's slot 4 included.
constexpr int kControllerEffectSlots = 5;

// The value may have been stored as unsigned or as int, so both are tried. An int keeps its bits:
// 5 stays 5, and -1 becomes the largest unsigned value. On false, out is not assigned from the
// int, and the callers skip what depends on it.
bool readControllerUnsigned(const Command& command, int key, unsigned& out)
{
    if (command.getParam(key, out))
        return true;
    int value = 0;
    if (!command.getParam(key, value))
        return false;
    out = static_cast<unsigned>(value);
    return true;
}

// A command without the flag counts as switched off.
bool controllerCommandFlag(const Command& command)
{
    bool value = false;
    command.getParam(CommandKey::kEnable, value);
    return value;
}

// The maker's controllers by kind: 1 the mixer, 2 the four-deck, 3 the
// two-deck controller.
const char* controllerModelName(int kind)
{
    switch (kind) {
    case 1:
        return "Turnova Tactra Tamsin";
    case 2:
        return "Turnova Tactra Bellac";
    case 3:
        return "Turnova Tactra Orrin";
    // Kind 0, which the connection command assumes when it carries none, ends here too; no first
    // use is then recorded.
    default:
        return nullptr;
    }
}

// Null also decides that no firmware notice is posted: that is the case for kind 1 and for unknown
// kinds.
const char* controllerShortName(int kind)
{
    return kind == 3 ? "Orrin" : kind == 2 ? "Bellac" : nullptr;
}

} // namespace

ConnectedController::ConnectedController(
    SessionServices& session, ConnectedControllerLink& link, const Preferences& preferences, Notices& notices)
    : m_session(session)
    , m_link(link)
    , m_preferences(preferences)
    , m_notices(notices)
{
}

// True means the command type belongs here, not that something changed: a panel command for an
// unknown deck still returns true. False leaves the command to the caller.
bool ConnectedController::handleControllerCommand(Command& command, uint32_t deckId, DeckPlayer*)
{
    switch (command.getType()) {
    case kCmdSetControlFlagA:
        m_link.controlState().setControlFlagA(controllerCommandFlag(command));
        break;
    case kCmdSetControlFlagB:
        setBrowserOpen(controllerCommandFlag(command));
        break;
    case kCmdSetControllerFeatures:
        applyControllerFeatures(command);
        break;
    case kCmdSetPanelFlag:
        // Read straight into the member with no default, so a missing flag is not turned into off
        // as controllerCommandFlag would do.
        command.getParam(CommandKey::kEnable, m_panelLock);
        break;
    case kCmdSetHardwareConnected:
        m_link.setHardwareConnected(controllerCommandFlag(command));
        break;
    case kCmdControllerConnection:
        applyControllerConnection(command);
        break;
    case kCmdShowFxPanel:
    case kCmdShowDeckPanel:
        openPanelFromCommand(command, deckId, command.getType() == kCmdShowFxPanel);
        break;
    default:
        return false;
    }
    return true;
}

// Reads m_features, so callers update or clear the features first.
void ConnectedController::postDriftControl()
{
    UIMessage drift(kUIMsgDriftControlOnHardware);
    drift.set(UIKey::kEnable, m_features.hasDriftControl());
    m_session.postUIMessage(drift);
    m_notices.postDriftModeAvailable();
}

// New feature bits replace the old set as a whole instead of adding to it. A command without bits
// keeps the current features and skips the deck updates, but the messages at the end still go out.
void ConnectedController::applyControllerFeatures(const Command& command)
{
    const auto& decks = m_session.deckControllers();
    unsigned bits = 0;
    if (readControllerUnsigned(command, CommandKey::Controller::kFeatureBits, bits)) {
        m_features = ControllerFeatures(bits);
        for (size_t i = 0; i < decks.count(); ++i) {
            DeckPlayer* player = decks.get(i)->getPlayer();
            // Without a loop size control the next loop falls back to the preferred size,
            // converted from beats to ticks: 4 beats give 4 * kTicksPerBeat. The cast comes first
            // so that the product is computed in 64 bits.
            if (!m_features.hasLoopSizeControl())
                player->SetNextLoopLength(static_cast<int64_t>(m_preferences.defaultLoopSize()) * kTicksPerBeat);
            m_link.postLoopLength(player->GetDeckId());
        }
        if (m_features.hasDriftControl()) {
            // A non-zero value is what SessionReset counts as discovered, so having the control
            // marks the feature as found.
            if (SettingsMgr* settings = m_session.settings())
                settings->setInt("newfeaturedriftmode", 1);
            m_notices.postDriftModeNotice();
            m_notices.postDriftModeAvailable();
        }
        UIMessage crossfader(kUIMsgHardwareCrossfader);
        crossfader.set(UIKey::kEnable, m_features.hasCrossfaderControl());
        m_session.postUIMessage(crossfader);
        if (m_features.hasHotCueButtons()) {
            // Four buttons limit the cue messages to 4; with eight buttons -1 is passed in place
            // of a count. Only decks in slicer mode are sent them again.
            const int limit = m_features.hasEightHotCueButtons() ? -1 : 4;
            for (size_t i = 0; i < decks.count(); ++i) {
                DeckController* deck = decks.get(i);
                if (deck->getPlayer()->InSlicerMode())
                    deck->coldCues().postColdCueMessages(true, limit);
            }
        }
    }
    // A fast device gets false here, while a disconnect posts true whatever the device.
    m_link.postKeylockControl(!isFastDevice());
    // Carries only the chained effects support. Whether a controller is connected is told by
    // applyControllerConnection alone.
    UIMessage connection(kUIMsgControllerConnection);
    connection.set(UIKey::kControllerSupportsChainedFx, m_features.hasChainedFx());
    m_session.postUIMessage(connection);
    postDriftControl();
    m_notices.postEffectsDiscoveryHint();
}

// Handles connecting and disconnecting with one command. The connection state is told only if the
// command carries the enable flag; without it the message goes out with neither field set.
void ConnectedController::applyControllerConnection(const Command& command)
{
    // Read before the disconnect branch, which clears both flags: after a disconnect they are
    // false whatever this command carried.
    command.getParam(CommandKey::Controller::kFxControlsLow, m_fxControlFlags[0]);
    command.getParam(CommandKey::Controller::kFxControlsHigh, m_fxControlFlags[1]);
    int kind = 0;
    command.getParam(CommandKey::Controller::kKind, kind);
    unsigned firmware = 0;
    // Needs both a firmware number and a short name: kind 2 or 3 with a number posts the notice,
    // kind 1 never does.
    if (readControllerUnsigned(command, CommandKey::Controller::kFirmware, firmware) && controllerShortName(kind)) {
        UIMessage notice(kUIMsgFirmwareNotice);
        notice.set(UIKey::kIntValue, static_cast<int>(firmware));
        notice.set(UIKey::kId, kControllerFirmwareNoticeId);
        notice.set(UIKey::kText, String(controllerShortName(kind)));
        m_session.postUIMessage(notice);
    }

    UIMessage connection(kUIMsgControllerConnection);
    bool connected = false;
    if (command.getParam(CommandKey::kEnable, connected)) {
        connection.set(UIKey::kControllerConnection, connected);
        if (connected) {
            const char* model = controllerModelName(kind);
            // One setting per model remembers its first use. The default -1 means nothing is
            // stored yet; writing 1 then keeps the event to once per model, until a reset to
            // defaults wipes the settings.
            const String firstUse = String("NEW_") + String(model ? model : "");
            SettingsMgr* settings = m_session.settings();
            if (model && settings && settings->getInt(firstUse, -1) == -1) {
                Analytics::logEvent(String("Use Controller First Time"), String("device"), String(model), false);
                settings->setInt(firstUse, 1);
            }
        } else {
            forgetDisconnectedController();
        }
        // Set after the branch above, so a disconnect reports the cleared features. On connecting
        // it tells those held so far, and a later features command posts its own update.
        connection.set(UIKey::kControllerSupportsChainedFx, m_features.hasChainedFx());
    }
    m_session.postUIMessage(connection);
    postDriftControl();
}

// Clears the features and effect flags before posting, so messages built from them no longer
// reflect the old controller. Each deck then returns to the preferred loop length and has its
// effect slots posted again.
void ConnectedController::forgetDisconnectedController()
{
    const auto& decks = m_session.deckControllers();
    m_features = ControllerFeatures();
    m_fxControlFlags[0] = false;
    m_fxControlFlags[1] = false;
    for (size_t i = 0; i < decks.count(); ++i) {
        DeckPlayer* player = decks.get(i)->getPlayer();
        player->SetNextLoopLength(static_cast<int64_t>(m_preferences.defaultLoopSize()) * kTicksPerBeat);
        m_link.postLoopLength(player->GetDeckId());
        for (int slot = 0; slot < kControllerEffectSlots; ++slot)
            m_link.postFxSlotState(player->GetDeckId(), slot, false);
    }
    // Back to the marker for a value not seen yet, so the disconnected controller's last value is
    // not kept.
    for (size_t i = 0; i < decks.count(); ++i)
        decks.get(i)->setLastJogValue(kControllerNoFaderValue);
    m_link.postKeylockControl(true);
    m_notices.postEffectsDiscoveryHint();
}

void ConnectedController::openPanelFromCommand(const Command& command, uint32_t deckId, bool fxPanel)
{
    bool enable = false;
    bool byHardware = false;
    bool force = false;
    command.getParam(CommandKey::kEnable, enable);
    command.getParam(CommandKey::kByHardware, byHardware);
    command.getParam(CommandKey::Controller::kForceAction, force);
    // A panel the controller opens or closes ends the screens' hold on the
    // panels' state.
    if (byHardware)
        m_panelLock = false;
    // Looked up after the lock is released, so a hardware command ends the hold even when its deck
    // does not exist.
    DeckController* deck = m_session.findDeck(deckId);
    if (!deck)
        return;
    m_link.showPanel(deckId,
        { { "enable_panel", enable }, { "hw_initiated", byHardware }, { "force_action", force },
            { "panel_is_fx", fxPanel } });
    // Only opening a panel over a deck in grid edit needs its pads refreshed, and only once the
    // panel has been shown.
    if (enable && deck->getTouchMode() == kDeckModeGridEdit) {
        Command refresh(kCmdDeckPadModeRefresh, static_cast<int>(deckId));
        m_link.runCommand(refresh);
    }
}

void ConnectedController::setBrowserOpen(bool open)
{
    m_link.controlState().setBrowserOpen(open);
    if (!open)
        return;
    // A deck editing its grid shows its pads again over the browser.
    const auto& decks = m_session.deckControllers();
    // The ids are gathered first so that no command runs while the decks are being walked, since a
    // command could change them or their touch modes.
    std::vector<uint32_t> editing;
    for (size_t i = 0; i < decks.count(); ++i) {
        if (decks.get(i)->getTouchMode() == kDeckModeGridEdit)
            editing.push_back(decks.get(i)->getPlayer()->GetDeckId());
    }
    for (uint32_t deckId : editing) {
        Command refresh(kCmdDeckPadModeRefresh, static_cast<int>(deckId));
        m_link.runCommand(refresh);
    }
    // An analysis that finished earlier is held in this flag until the browser opens. Clearing it
    // before posting gives one refresh, however many times it was set.
    if (m_analysisFinished) {
        m_analysisFinished = false;
        m_session.postUIMessageId(kUIMsgRefreshDetailPanes);
    }
}

} // namespace zo::kesk
