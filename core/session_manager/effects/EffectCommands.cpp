// The effect commands of the screens and controllers: the mixer
// controller's effect mode, the slot selection and type, a slot switched by
// a controller button, the snapshot of a deck's effects and the "new
// effect" marks. The slot changes themselves belong to the effect-slot
// handlers; these only check the command and call them.

#include "core/effects/EffectSlot.h"
#include "core/library/sets/MixSet.h"
#include "core/library/sets/Track.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session/ControlState.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/effects/EffectControl.h"
#include "core/session_manager/effects/EffectsSessionLink.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
constexpr int kFxCmdFirstEffectType = 1;
constexpr int kFxCmdLastEffectType = 29;
constexpr int kFxCmdGaterType = 5;
constexpr int kFxCmdRazidoriruType = 21;
constexpr int kFxCmdRazidoriruSlot = 2;
constexpr int kFxCmdSelectableSlots = 3;
const char* const kFxCmdDiscoveredKey = "Effects Discovered By User";

bool isFxCmdSlot(int slot)
{
    return slot >= 0 && slot < Track::kSlotCount;
}
} // namespace

EffectControl::EffectControl(SessionServices& services, EffectsSessionLink& session)
    : m_services(services)
    , m_session(session)
{
}

uint32_t EffectControl::deckIdAtPosition(int position) const
{
    const DeckController* deck = m_services.findDeckAtPosition(position);
    return deck ? deck->getPlayer()->GetDeckId() : 0;
}

bool EffectControl::handleEffectCommand(Command& command, uint32_t deckId, DeckPlayer*)
{
    DeckController* deck = m_services.findDeck(deckId);
    DeckPlayer* player = deck ? deck->getPlayer() : nullptr;
    const int32_t position = player ? player->GetDeckIndex() : -1;
    Track* track = nullptr;
    const bool hasTrack = player && m_services.mixSet().findTrack(position, track);

    switch (command.getType()) {
    case kCmdToggleMixerFxMode: {
        if (!isDeckPosition(position))
            break;
        const bool mode = !m_session.controlState().isMixerFxMode(static_cast<unsigned>(position));
        m_session.controlState().setMixerFxMode(static_cast<unsigned>(position), mode);
        if (m_services.settings())
            m_services.settings()->setInt(String(position != 0 ? "tamsinmodefx_1" : "tamsinmodefx_0"), mode ? 1 : 0);
        break;
    }
    case kCmdSelectDeckFx:
        selectDeckEffect(command, deckId, track);
        break;
    case kCmdChangeFxType: {
        int type = 0;
        int slot = 0;
        command.getParam(CommandKey::kFxType, type);
        command.getParam(CommandKey::kFxSlot, slot);
        changeDeckEffectType(deckId, type, slot);
        break;
    }
    case kCmdToggleFxSlot: {
        int slot = 0;
        command.getParam(CommandKey::kFxSlot, slot);
        if (!isFxCmdSlot(slot)) {
            zo::logger::Logger::instance().logf("Effects: no slot %d to switch\n", slot);
            break;
        }
        if (hasTrack)
            toggleEffectSlot(command, deckId, *track, slot);
        break;
    }
    case kCmdStoreFxSnapshot: {
        zo::logger::Logger::instance().logf(
            m_session.controllerFeatures().hasFxSnapshot() ? "Supports FX Snapshot\n" : "NOOOOOOO FX Snapshot\n");
        if (!hasTrack || !m_services.folders())
            break;
        const String path = zo::vekit::joinPath(
            m_services.folders()->getPrivatePath(), DirectoryMap::getEffectSnapshotFileName(position));
        const bool written = track->writeEffectSnapshot(path);
        if (isDeckPosition(position))
            m_session.controlState().setHasFxSnapshot(static_cast<unsigned>(position), written);
        break;
    }
    case kCmdRecallFxSnapshot:
        if (player && isDeckPosition(position)
            && m_session.controlState().hasFxSnapshot(static_cast<unsigned>(position)))
            recallFxSnapshot(*player);
        break;
    case kCmdMarkEffectUsed: {
        int type = 0;
        if (!command.getParam(CommandKey::kFxType, type))
            break;
        m_session.storeFeatureSeen(String::format("UsedNewEffect_%d", type));
        UIMessage used(kUIMsgEffectMarkedUsed);
        used.set(UIKey::kFxType, type);
        m_services.postUIMessage(used);
        break;
    }
    default:
        return false;
    }
    return true;
}

void EffectControl::selectDeckEffect(const Command& command, uint32_t deckId, Track* track)
{
    m_session.clearTaps();
    if (!m_services.findDeck(deckId))
        return;
    bool reset = false;
    bool snapshot = false;
    command.getParam(CommandKey::Fx::kReset, reset);
    command.getParam(CommandKey::Fx::kSnapshot, snapshot);
    if (reset) {
        if (!track)
            return;
        for (int slot = 0; slot < kFxCmdSelectableSlots; ++slot) {
            EffectSlot& effect = track->m_effects[slot];
            effect.SetLocked(false);
            effect.SetOn(false);
            effect.SetFlag(false);
            m_session.postFxSlotState(deckId, slot, false);
        }
        m_session.applyMixSetToEngine();
        return;
    }
    if (snapshot
        && (m_session.controllerFeatures().hasMixerFxMode() || m_session.controllerFeatures().hasFeatureBit9()
            || m_session.controllerFeatures().getBits() == 0)) {
        UIMessage state(kUIMsgFxSnapshotState);
        state.set(UIKey::kId, static_cast<int>(deckId));
        m_services.postUIMessage(state);
        return;
    }
    if (track)
        updateEffectSlot(*track, command);
}

void EffectControl::changeDeckEffectType(uint32_t deckId, int type, int slot)
{
    if (type < kFxCmdFirstEffectType || type > kFxCmdLastEffectType || !isFxCmdSlot(slot)) {
        zo::logger::Logger::instance().logf("Effects: type %d in slot %d refused\n", type, slot);
        return;
    }
    if (!m_services.findDeck(deckId))
        return;
    if (!m_services.settings() || m_services.settings()->getInt(String(kFxCmdDiscoveredKey), 0) != 1) {
        m_session.storeFeatureSeen(String(kFxCmdDiscoveredKey));
        UIMessage hint(kUIMsgEffectsDiscoveryHint);
        hint.set(UIKey::kEnable, false);
        m_services.postUIMessage(hint);
        // The first Gater chosen brings its companion into the last
        // selectable slot; the user's own choice comes last, so it ends
        // as the selected slot.
        if (type == kFxCmdGaterType && slot != kFxCmdRazidoriruSlot)
            changeEffectType(deckId, kFxCmdRazidoriruType, kFxCmdRazidoriruSlot);
    }
    changeEffectType(deckId, type, slot);
    m_session.onFeatureUsed(String("selectfx"));
}

void EffectControl::toggleEffectSlot(const Command& command, uint32_t deckId, Track& track, int slot)
{
    bool locked = false;
    int position = 0;
    command.getParam(CommandKey::Fx::kLocked, locked);
    command.getParam(CommandKey::kDeckPosition, position);
    EffectSlot& effect = track.m_effects[slot];
    if (!effect.GetFlag() && m_session.controllerFeatures().getBits() != 0) {
        const float* held = effect.GetLockedParameters();
        effect.Set(locked, locked, held[0], held[1], held[2]);
    }
    effect.SetOn(locked || effect.GetFlag());
    effect.SetLocked(locked);
    const DeckController* atPosition = m_services.findDeckAtPosition(position);
    if (isDeckPosition(position)
        && m_session.controlState().getSelectedFxSlot(static_cast<unsigned>(position)) == slot) {
        if (atPosition)
            m_session.postFxSlotState(atPosition->getPlayer()->GetDeckId(), slot, false);
    } else {
        UIMessage lock(kUIMsgFxSlotLock);
        lock.set(UIKey::kDeckId, static_cast<int>(deckId));
        lock.set(UIKey::kFxSlot, slot);
        lock.set(UIKey::kFxLocked, locked);
        m_services.postUIMessage(lock);
    }
    if (isDeckPosition(position))
        m_session.controlState().setFxSlotOn(static_cast<unsigned>(position), static_cast<unsigned>(slot), locked);
    m_session.applyMixSetToEngine();
}

} // namespace zo::kesk
