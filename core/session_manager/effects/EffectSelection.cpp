// `kCmdSelectDeckFx`: a deck's effect slot as the screen or a controller changes
// it. Slots 0..2 are the selectable effects (at most one selected), 3 the
// equaliser and 4 the filter. Each slot keeps the screen's parameters apart
// from the values the hardware last sent ("locked parameters"), so that a
// controller's knob and the screen can both move one effect.

#include <cmath>
#include <optional>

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
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

constexpr int kFxSelLastSelectableSlot = 2;
constexpr int kFxSelEqualiser = 3;

using FxGiven = std::optional<float>;

// The parameters a command gives; one not given, or not a number, stays
// absent so that the slot keeps its value (a NaN would reach the effect).
struct FxSlotChange {
    int position = -1;
    int slot = -1;
    FxGiven p[3];
    bool on = false;
    bool lockGiven = false;
    bool lock = false; // L: key 74, else the slot's own
    bool hardware = false;
    bool anyGiven() const { return p[0] || p[1] || p[2]; }
};

float fxValueOr(const FxGiven& given, float fallback)
{
    return given ? *given : fallback;
}

void setFxParams(EffectSlot& slot, bool on, bool locked, const float (&params)[3])
{
    slot.Set(on, locked, params[0], params[1], params[2]);
}

void copyFxParams(const float* from, float (&to)[3])
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// The deck position, slot, parameters, on and hardware flags of `kCmdSelectDeckFx`;
// false (and a log line for a slot out of range) when it names no slot of
// a deck position.
bool readFxSlotChange(const Command& command, const SessionServices& services, FxSlotChange& change)
{
    int value = 0;
    if (command.getParam(Command::kKeyDeckPosition, value)) {
        change.position = value;
    } else if (command.getParam(Command::kKeyDeckId, value)) {
        if (const DeckController* deck = services.findDeck(static_cast<uint32_t>(value)))
            change.position = deck->getPlayer()->GetDeckIndex();
    }
    const bool deckPosition = change.position == 0 || change.position == 1;
    if (!deckPosition || !command.getParam(CommandKey::kFxSlot, change.slot))
        return false;
    // Controllers send slot -1 for "none".
    if (change.slot < 0 || change.slot >= Track::kSlotCount) {
        zo::logger::Logger::instance().logf("Effects: slot %d is no slot; nothing changes\n", change.slot);
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        float given = 0.0f;
        if (!command.getParam(CommandKey::Fx::kParameter1 + i, given))
            continue;
        if (std::isfinite(given))
            change.p[i] = given;
        else
            zo::logger::Logger::instance().logf("Effects: parameter %d is not a number and is ignored\n", i + 1);
    }
    command.getParam(CommandKey::Fx::kOn, change.on);
    command.getParam(CommandKey::kByHardware, change.hardware);
    return true;
}

// Key 74 given: the slot takes the lock; true when it was locked (on).
bool applyFxLock(EffectSlot& slot, const FxSlotChange& change, uint32_t features)
{
    if (!change.lockGiven)
        return false;
    slot.SetLocked(change.lock);
    if (change.lock) {
        slot.SetOn(features != 0 ? true : slot.GetFlag());
        return true;
    }
    if (!slot.GetFlag())
        slot.SetOn(false);
    return false;
}

// Key 86: the given parameters replace the slot's (and the held ones for
// controllers that send them).
void setFxParamsFromCommand(EffectSlot& slot, const FxSlotChange& change, bool holdParams)
{
    float params[3];
    copyFxParams(slot.GetParameters(), params);
    for (int i = 0; i < 3; ++i)
        params[i] = fxValueOr(change.p[i], params[i]);
    setFxParams(slot, change.on, change.lock, params);
    if (holdParams)
        slot.SetLockedParameters(change.lock, params[0], params[1], params[2]);
}

} // namespace

void EffectControl::updateEffectSlot(Track& track, const Command& command)
{
    FxSlotChange change;
    if (!readFxSlotChange(command, m_services, change))
        return;
    const auto position = static_cast<unsigned>(change.position);
    const auto slotIndex = static_cast<unsigned>(change.slot);
    const uint32_t deckId = deckIdAtPosition(change.position);
    const uint32_t features = m_session.controllerFeatures().getBits();
    const bool bit0 = (features & 1u) != 0;
    const bool bit1 = (features & 2u) != 0;
    const bool bit3 = (features & 8u) != 0;
    const bool bit8 = (features & 0x100u) != 0;

    EffectSlot r;
    track.getEffect(slotIndex, r);
    r.SetSlotIndex(change.slot);
    change.lockGiven = command.getParam(CommandKey::Fx::kLocked, change.lock);
    if (!change.lockGiven)
        change.lock = r.IsLocked();
    const bool L = change.lock;
    bool selecting = false;

    const bool selectable = change.slot <= kFxSelLastSelectableSlot;
    const bool select = command.hasParam(CommandKey::Fx::kSelect)
        || (selectable && change.slot != m_session.controlState().getSelectedFxSlot(position));
    if (!select) {
        if (selectable) {
            m_session.controlState().setSelectedFxSlot(position, change.slot);
            if (change.hardware && bit3 && change.p[1] && *change.p[1] != r.GetLockedParameters()[1]) {
                setSlotsParam2(track, *change.p[1]);
                track.getEffect(slotIndex, r);
            }
            updateEffectSlotParams(r, change.position, change.on, L, change.lockGiven, change.p, change.hardware);
            mirrorSlotToOthers(track, r, change.position, change.slot);
        } else if (change.slot == kFxSelEqualiser) {
            updateEqSlot(r, change.on, change.hardware, change.p);
        } else {
            updateFilterSlot(r, change.position, change.on, L, change.hardware, change.p[0], change.p[1]);
            m_session.controlState().setFilterValue(position, r.GetLockedParameters()[0]);
        }
    } else {
        const int b = track.firstActiveSlot();
        float params[3];
        copyFxParams(r.GetParameters(), params);
        if (b == change.slot) {
            params[2] = fxValueOr(change.p[2], params[2]);
            setFxParams(r, r.IsOn() || r.IsLocked(), L, params);
        } else {
            EffectSlot q;
            bool haveQ = false;
            if (b == -1 && track.m_selectedSlot == -1) {
                if (!bit8) {
                    r.SetFlag(change.anyGiven() && !change.hardware);
                    for (int i = 0; i < 3; ++i)
                        params[i] = fxValueOr(change.p[i], params[i]);
                    setFxParams(r, r.GetFlag(), L, params);
                    if (change.hardware && features != 0)
                        r.SetLockedParameters(L, params[0], params[1], params[2]);
                }
            } else if (b == -1 && bit8) {
                // The controller keeps its own slot states.
            } else {
                const int from = b == -1 ? track.m_selectedSlot : b;
                haveQ = track.getEffect(static_cast<unsigned>(from), q);
                q.SetSlotIndex(from);
                float qParams[3];
                copyFxParams(q.GetParameters(), qParams);
                if (b == -1) {
                    r.SetFlag(change.anyGiven() && !change.hardware);
                    selecting = r.GetFlag() || (features == 0 ? q.IsOn() : (q.IsOn() || q.IsLocked()));
                    setFxParams(r, selecting, q.IsLocked(), qParams);
                } else {
                    r.SetFlag(true);
                    selecting = q.IsOn();
                    setFxParams(r, q.IsOn(), q.IsLocked(), qParams);
                }
            }
            if (haveQ) {
                q.SetFlag(false);
                float qParams[3];
                if (!bit8) {
                    copyFxParams(q.GetParameters(), qParams);
                    setFxParams(q, false, false, qParams);
                } else if (features != 0) {
                    copyFxParams(q.GetLockedParameters(), qParams);
                    setFxParams(q, q.IsLocked(), q.IsLocked(), qParams);
                }
            }
            mirrorSlotToOthers(track, r, change.position, change.slot);
            if (haveQ) {
                track.setEffect(q);
                if (b != -1)
                    m_session.postFxSlotState(deckId, b, q.IsOn());
            }
            m_session.onFeatureUsed(String("selectfx"));
        }
        if (change.hardware) {
            const float* hw = r.GetLockedParameters();
            const float values[3]
                = { fxValueOr(change.p[0], hw[0]), fxValueOr(change.p[1], hw[1]), fxValueOr(change.p[2], hw[2]) };
            setFxParams(r, r.GetFlag(), L, values);
            r.SetLockedParameters(L, values[0], values[1], values[2]);
        }
        track.m_selectedSlot = change.slot;
        if (selectable)
            m_session.controlState().setSelectedFxSlot(position, change.slot);
    }

    if (applyFxLock(r, change, features))
        m_session.onFeatureUsed(String("lockfx"));
    if (command.hasParam(CommandKey::Fx::kSetParameters))
        setFxParamsFromCommand(r, change, bit0 || bit1);

    track.setEffect(r);
    m_session.postFxSlotState(deckId, change.slot, r.IsOn());
    m_session.controlState().setFxSlotOn(position, slotIndex, selecting || L);
    if (selectable)
        m_session.controlState().setFxSlotValue(
            position, slotIndex, bit3 ? r.GetLockedParameters()[1] : r.GetParameters()[1]);
    m_session.applyMixSetToEngine();
}

void EffectControl::mirrorSlotToOthers(Track& track, const EffectSlot& source, int position, int slot)
{
    const uint32_t features = m_session.controllerFeatures().getBits();
    if ((features & 0x100u) != 0)
        return;
    const bool bit0 = (features & 1u) != 0;
    const uint32_t deckId = deckIdAtPosition(position);
    for (int i = 0; i <= kFxSelLastSelectableSlot; ++i) {
        if (i == slot)
            continue;
        EffectSlot other;
        track.getEffect(static_cast<unsigned>(i), other);
        other.SetSlotIndex(i);
        // The third parameter follows the hardware's value, not the screen's.
        if (bit0) {
            const float* p = source.GetParameters();
            other.Set(false, false, p[0], p[1], source.GetLockedParameters()[2]);
            other.SetLockedParameters(false, p[0], p[1], p[2]);
            if (isDeckPosition(position))
                m_session.controlState().setFxSlotOn(static_cast<unsigned>(position), static_cast<unsigned>(i), false);
        } else {
            const float* p = other.GetParameters();
            other.Set(false, false, p[0], p[1], other.GetLockedParameters()[2]);
        }
        track.setEffect(other);
        m_session.postFxSlotState(deckId, i, false);
    }
    m_session.applyMixSetToEngine();
}

void EffectControl::setSlotsParam2(Track& track, float value)
{
    for (int i = 0; i <= kFxSelLastSelectableSlot; ++i) {
        EffectSlot slot;
        track.getEffect(static_cast<unsigned>(i), slot);
        slot.SetSlotIndex(i);
        const float* p = slot.GetParameters();
        slot.Set(slot.IsOn(), slot.IsLocked(), p[0], value, p[2]);
        const float* hw = slot.GetLockedParameters();
        slot.SetLockedParameters(slot.IsLocked(), hw[0], value, hw[2]);
        track.setEffect(slot);
    }
    m_session.applyMixSetToEngine();
}

void EffectControl::updateEffectSlotParams(
    EffectSlot& r, int position, bool on, bool lock, bool lockGiven, const FxGiven (&p)[3], bool hardware)
{
    const uint32_t features = m_session.controllerFeatures().getBits();
    const bool bit0 = (features & 1u) != 0;
    const bool bit3 = (features & 8u) != 0;
    const float p3 = fxValueOr(p[2], 0.0f);
    float params[3];
    copyFxParams(r.GetParameters(), params);
    float hw[3];
    copyFxParams(r.GetLockedParameters(), hw);
    if (hardware) {
        const float newHw[3] = { fxValueOr(p[0], hw[0]), p[1] && bit3 ? *p[1] : params[1], p3 };
        r.SetLockedParameters(lock, newHw[0], newHw[1], newHw[2]);
        if (r.GetFlag()) {
            const float kept[3] = { params[0], params[1], p3 };
            setFxParams(r, r.IsOn(), lock, kept);
        } else {
            setFxParams(r, lock, lock, newHw);
        }
        return;
    }
    if (lockGiven)
        return;
    if (on) {
        const float next[3] = { fxValueOr(p[0], params[0]), fxValueOr(p[1], params[1]), p3 };
        setFxParams(r, true, lock, next);
        r.SetLockedParameters(lock, hw[0], bit3 ? hw[1] : next[1], p3);
        r.SetFlag(true);
        return;
    }
    const bool mixerFx
        = isDeckPosition(position) && m_session.controlState().isMixerFxMode(static_cast<unsigned>(position));
    const bool t = bit0 && !mixerFx;
    const float p2 = fxValueOr(p[1], params[1]);
    if (features != 0 && t) {
        const float next[3] = { params[0], params[1], fxValueOr(p[2], params[2]) };
        setFxParams(r, lock, lock, next);
        r.SetLockedParameters(r.IsLocked(), params[0], bit3 ? params[1] : p2, fxValueOr(p[2], params[2]));
    } else if (features != 0) {
        const float next[3] = { hw[0], hw[1], fxValueOr(p[2], hw[2]) };
        setFxParams(r, lock, lock, next);
        r.SetLockedParameters(r.IsLocked(), hw[0], bit3 ? hw[1] : p2, fxValueOr(p[2], hw[2]));
    } else {
        const float next[3] = { params[0], p2, fxValueOr(p[2], params[2]) };
        setFxParams(r, lock, lock, next);
    }
    r.SetFlag(false);
}

void EffectControl::updateEqSlot(EffectSlot& r, bool on, bool hardware, const FxGiven (&p)[3])
{
    const uint32_t features = m_session.controllerFeatures().getBits();
    float params[3];
    copyFxParams(r.GetParameters(), params);
    float hw[3];
    copyFxParams(r.GetLockedParameters(), hw);
    if (hardware) {
        if (!r.GetFlag()) {
            for (int i = 0; i < 3; ++i)
                params[i] = fxValueOr(p[i], params[i]);
        }
        r.SetLockedParameters(false, fxValueOr(p[0], hw[0]), fxValueOr(p[1], hw[1]), fxValueOr(p[2], hw[2]));
    } else if (on || features == 0) {
        for (int i = 0; i < 3; ++i)
            params[i] = fxValueOr(p[i], params[i]);
        r.SetFlag(on);
    } else {
        copyFxParams(hw, params);
        r.SetFlag(false);
    }
    setFxParams(r, true, false, params);
}

void EffectControl::updateFilterSlot(
    EffectSlot& r, int position, bool on, bool lock, bool hardware, const FxGiven& p1, const FxGiven& p2)
{
    const uint32_t features = m_session.controllerFeatures().getBits();
    const float* params = r.GetParameters();
    const float* hw = r.GetLockedParameters();
    const float second = fxValueOr(p2, params[1]);
    if (hardware) {
        const float first = fxValueOr(p1, hw[0]);
        if (!r.GetFlag())
            r.Set(lock, lock, first, second, 0.0f);
        r.SetLockedParameters(lock, first, second, 0.0f);
        return;
    }
    if (on) {
        const float first = fxValueOr(p1, params[0]);
        const bool mixerFx
            = isDeckPosition(position) && m_session.controlState().isMixerFxMode(static_cast<unsigned>(position));
        const float hwFirst = (features & 1u) != 0 && mixerFx ? params[0] : hw[0];
        r.Set(true, lock, first, second, 0.0f);
        if (features != 0)
            r.SetLockedParameters(lock, hwFirst, second, 0.0f);
        r.SetFlag(true);
        return;
    }
    const bool u = !r.IsLocked() && lock && features != 0;
    const float first = features != 0 && !u ? hw[0] : fxValueOr(p1, params[0]);
    const float hwFirst = hw[0];
    r.Set(r.IsOn(), lock, first, second, 0.0f);
    r.SetLockedParameters(lock, hwFirst, second, 0.0f);
    if (!u)
        r.SetFlag(false);
}

} // namespace zo::kesk
