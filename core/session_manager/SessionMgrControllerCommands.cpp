// The controller and panel commands: what the connected controller can do,
// its connection and firmware, the effect and deck panels it opens, and the
// browser it opens.

#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/decks/DeckColdCues.h"
#include "core/session_manager/effects/EffectControl.h"
#include "core/session_manager/tempo/TempoControl.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

constexpr int kGridEditTouchMode = 10;
// The deck controller posts no fader value it has not seen yet.
constexpr float kNoFaderValue = -2.0f;
constexpr int kFirmwareNoticeId = 60;
constexpr int kEffectSlots = 5;

// Accepts a value sent as unsigned or as int. A negative int wraps, so -1 becomes the largest
// unsigned value; when neither form is present, out is left as it was.
bool readUnsigned(const Command& command, int key, unsigned& out)
{
    if (command.getParam(key, out))
        return true;
    int value = 0;
    if (!command.getParam(key, value))
        return false;
    out = static_cast<unsigned>(value);
    return true;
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
    default:
        return nullptr;
    }
}

const char* controllerShortName(int kind)
{
    // The mixer has no short name, and the null result keeps applyControllerConnection from
    // posting a firmware notice for it.
    return kind == 3 ? "Orrin" : kind == 2 ? "Bellac" : nullptr;
}

} // namespace

// Takes over the feature bits when the command carries them and then reports the resulting state
// to the screens. Without the bits the earlier features stay in force and are reported again.
void SessionMgr::applyControllerFeatures(const Command& command)
{
    unsigned bits = 0;
    if (readUnsigned(command, CommandKey::Controller::kFeatureBits, bits)) {
        m_controllerFeatures = ControllerFeatures(bits);
        for (size_t i = 0; i < m_decks.count(); ++i) {
            DeckPlayer* player = m_decks.get(i)->getPlayer();
            // A controller without a loop size control cannot change the length itself, so each
            // deck goes back to the default, converted from beats to ticks.
            if (!m_controllerFeatures.hasLoopSizeControl())
                player->SetNextLoopLength(static_cast<int64_t>(m_defaultLoopSize) * kTicksPerBeat);
            postLoopLength(player->GetDeckId());
        }
        if (m_controllerFeatures.hasDriftControl()) {
            if (m_settings)
                m_settings->setInt("newfeaturedriftmode", 1);
            postDriftModeNotice();
            postDriftModeAvailable();
        }
        UIMessage crossfader(kUIMsgControllerMapping);
        crossfader.setBool("enable", m_controllerFeatures.hasCrossfaderControl());
        postUIMessage(crossfader);
        if (m_controllerFeatures.hasHotCueButtons()) {
            // Controllers with fewer than eight hot cue buttons get the cue messages with a limit
            // of four.
            const int limit = m_controllerFeatures.hasEightHotCueButtons() ? -1 : 4;
            for (size_t i = 0; i < m_decks.count(); ++i) {
                DeckController* deck = m_decks.get(i);
                if (deck->getPlayer()->InSlicerMode())
                    deck->coldCues().postColdCueMessages(true, limit);
            }
        }
    }
    // On disconnection applyControllerConnection posts true here, whatever the device.
    m_tempo->postKeylockControl(!isFastDevice());
    UIMessage connection(kUIMsgControllerConnection);
    connection.setBool("contsupportschainedfx", m_controllerFeatures.hasChainedFx());
    postUIMessage(connection);
    UIMessage drift(kUIMsgDriftControlOnHardware);
    drift.setBool("enable", m_controllerFeatures.hasDriftControl());
    postUIMessage(drift);
    postDriftModeAvailable();
    postEffectsDiscoveryHint();
}

// Handles connecting, disconnecting and the firmware report in one command. Without the enable key
// the connection message goes out without a connection state, and the stored features stay as they
// are.
void SessionMgr::applyControllerConnection(const Command& command)
{
    command.getParam(CommandKey::Controller::kFxControlsLow, m_fxControlFlags[0]);
    command.getParam(CommandKey::Controller::kFxControlsHigh, m_fxControlFlags[1]);
    int kind = 0;
    command.getParam(CommandKey::Controller::kKind, kind);
    unsigned firmware = 0;
    // Needs both a firmware value and a controller kind with a short name; otherwise no notice is
    // posted.
    if (readUnsigned(command, CommandKey::Controller::kFirmware, firmware) && controllerShortName(kind)) {
        UIMessage notice(kUIMsgFirmwareNotice);
        notice.setInt("ivalue", static_cast<int>(firmware));
        notice.setInt("id", kFirmwareNoticeId);
        notice.setString("textstring", String(controllerShortName(kind)));
        postUIMessage(notice);
    }

    UIMessage connection(kUIMsgControllerConnection);
    bool connected = false;
    if (command.getParam(CommandKey::kEnable, connected)) {
        connection.setBool("controllerconnection", connected);
        if (connected) {
            const char* model = controllerModelName(kind);
            const String firstUse = String("NEW_") + String(model ? model : "");
            // -1 is the default for a setting that was never written, so the event is logged once
            // for each model. An unknown kind has no model name and is skipped, as its key would
            // be the bare prefix.
            if (model && m_settings && m_settings->getInt(firstUse, -1) == -1) {
                Analytics::logEvent(String("Use Controller First Time"), String("device"), String(model), false);
                m_settings->setInt(firstUse, 1);
            }
        } else {
            // Cleared before the messages at the end of the method are built, so that they report
            // a session without chained effects or drift control.
            m_controllerFeatures = ControllerFeatures();
            m_fxControlFlags[0] = false;
            m_fxControlFlags[1] = false;
            for (size_t i = 0; i < m_decks.count(); ++i) {
                DeckPlayer* player = m_decks.get(i)->getPlayer();
                player->SetNextLoopLength(static_cast<int64_t>(m_defaultLoopSize) * kTicksPerBeat);
                postLoopLength(player->GetDeckId());
                for (int slot = 0; slot < kEffectSlots; ++slot)
                    postFxSlotState(player->GetDeckId(), slot, false);
            }
            // Puts the no-value mark back on every deck, so that the last value of the
            // disconnected controller is not kept as a current one.
            for (size_t i = 0; i < m_decks.count(); ++i)
                m_decks.get(i)->setLastJogValue(kNoFaderValue);
            m_tempo->postKeylockControl(true);
            postEffectsDiscoveryHint();
        }
        connection.setBool("contsupportschainedfx", m_controllerFeatures.hasChainedFx());
    }
    postUIMessage(connection);
    UIMessage drift(kUIMsgDriftControlOnHardware);
    drift.setBool("enable", m_controllerFeatures.hasDriftControl());
    postUIMessage(drift);
    postDriftModeAvailable();
}

// Flags missing from the command count as false. The panel lock is released before the deck is
// looked up, so a hardware command for an unknown deck still ends it.
void SessionMgr::openPanelFromCommand(const Command& command, uint32_t deckId, bool fxPanel)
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
    DeckController* deck = findDeck(deckId);
    if (!deck)
        return;
    m_effects->showPanel(deckId,
        { { "enable_panel", enable }, { "hw_initiated", byHardware }, { "force_action", force },
            { "panel_is_fx", fxPanel } });
    // Opening a panel over a deck that is editing its grid refreshes the deck's pads, as
    // setBrowserOpen does for the browser.
    if (enable && deck->getTouchMode() == kGridEditTouchMode) {
        Command refresh(kCmdDeckPadModeRefresh, static_cast<int>(deckId));
        handleCommand(refresh);
    }
}

// Records the browser's state; the rest happens only on opening. Closing leaves m_analysisFinished
// set, so a pending refresh waits for the next opening.
void SessionMgr::setBrowserOpen(bool open)
{
    m_controlState.setBrowserOpen(open);
    if (!open)
        return;
    // A deck editing its grid shows its pads again over the browser.
    std::vector<uint32_t> editing;
    // The decks are collected before any command is sent, so that every deck is judged by the
    // touch mode it had before the first refresh ran.
    for (size_t i = 0; i < m_decks.count(); ++i) {
        if (m_decks.get(i)->getTouchMode() == kGridEditTouchMode)
            editing.push_back(m_decks.get(i)->getPlayer()->GetDeckId());
    }
    for (uint32_t deckId : editing) {
        Command refresh(kCmdDeckPadModeRefresh, static_cast<int>(deckId));
        handleCommand(refresh);
    }
    // The flag is used up here: the detail panes are refreshed once for an analysis that finished
    // earlier, not at each opening.
    if (m_analysisFinished) {
        m_analysisFinished = false;
        postUIMessageId(kUIMsgRefreshDetailPanes);
    }
}

} // namespace zo::kesk
