// The mixer: the mixer commands, the crossfader and the mix set's gains,
// crossfader and effect slots handed to the engine's tracks.

#include "core/session_manager/mixer/MixerControl.h"

#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/library/sets/MixSet.h"
#include "core/library/sets/Track.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session/ControlState.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/mixer/MixerParams.h"
#include "core/session_manager/mixer/MixerSessionLink.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::UIMessage;

// Takes the mixer commands, writes their values to the mix set, the control state or the engine,
// and reports the result to the screens. handleMixerCommand reads and checks the parameters and
// passes them to one method per command. Volume, crossfader and effects meet in
// applyMixSetToEngine, which copies the mix set to the engine's tracks and has to be called after
// a change to the set for it to be heard. m_sharpCrossfader is shared by that copy, the scheduled
// moves and the accessory handling.
MixerControl::MixerControl(SessionServices& services, MixerSessionLink& session)
    : m_services(services)
    , m_session(session)
{
}

void MixerControl::applyMixSetToEngine()
{
    AudioEngine& engine = m_services.engine();
    MixSet& mixSet = m_services.mixSet();
    std::vector<Track*> tracks;
    mixSet.getTracks(tracks);
    for (Track* track : tracks) {
        const int32_t id = track->m_deckID;
        std::vector<int> engineIds;
        engine.GetEffectIds(id, engineIds);
        // Bounded by both the engine's slot list and the mix set's own slot count, since the two
        // can differ in length.
        for (size_t slot = 0; slot < engineIds.size() && slot < static_cast<size_t>(Track::kSlotCount); ++slot) {
            EffectSlot effect;
            if (!track->getEffect(static_cast<unsigned>(slot), effect))
                break;
            if (effect.IsAssigned()) {
                // An effect is created only when the engine holds another id in the slot; its
                // parameters are sent either way, so a mere change of values does not recreate it.
                if (effect.GetId() != engineIds[slot])
                    engine.CreateEffect(id, effect);
                engine.SetEffectParameters(id, effect);
            } else if (engineIds[slot] != -1) {
                engine.RemoveEffect(id, engineIds[slot]);
            }
        }
        const float gain = mixSet.getTrackGain(id);
        // Tracks other than 0 and 1 keep a side gain of 1, so the crossfader does not touch them.
        float side = 1.0f;
        if (id == 0)
            side = mixSet.getCrossfaderGain(true);
        else if (id == 1)
            side = mixSet.getCrossfaderGain(false);
        // Reduces the side to on or off: 0.01 becomes 0, while 0.02 and 0.5 become 1, so a side
        // stays at full level until the fader has almost closed it.
        if (m_sharpCrossfader)
            side = side < 0.02f ? 0.0f : 1.0f;
        engine.SetTrackVolume(id, true, gain, side);
    }
    // Called once after the loop, when the tracks have received their new volumes.
    m_session.resyncLoneSyncedDeck();
}

void MixerControl::setCrossfader(bool final, bool byHardware, float value)
{
    MixSet& mixSet = m_services.mixSet();
    mixSet.setCrossfader(byHardware, final, value);
    // Meant for the final screen value when a controller has its own crossfader. It must precede
    // the engine update, which reads the crossfader gains from the mix set.
    if (final && !byHardware && m_session.controllerFeatures().hasCrossfaderControl())
        mixSet.applyPendingCrossfader();
    applyMixSetToEngine();
    UIMessage message(kUIMsgCrossfader);
    // Reports the position the mix set holds, which need not be the value passed in.
    message.set(UIKey::kCrossfader, mixSet.getCrossfader());
    m_services.postUIMessage(message);
}

void MixerControl::scheduleCrossfaderMove(int64_t startSample, int64_t endSample, float from, float to)
{
    CrossfaderMove move;
    move.start = startSample;
    move.end = endSample;
    move.from = from;
    move.to = to;
    // The mode is copied into the move when it is scheduled, along with its range in samples.
    move.sharp = m_sharpCrossfader;
    m_services.engine().ScheduleCrossfaderMove(move);
}

void MixerControl::endCrossfaderMove()
{
    m_services.engine().EndCrossfaderMove();
}

void MixerControl::setSharpCrossfadeFromCommand(const Command& command)
{
    command.getParam(CommandKey::kEnable, m_sharpCrossfader);
    // The same key is read in setHardwareConnected when an accessory connects, so the choice
    // survives a disconnection.
    if (SettingsMgr* settings = m_services.settings())
        settings->setInt("Sharp XFade", m_sharpCrossfader ? 1 : 0);
    UIMessage message(kUIMsgSharpCrossfade);
    message.set(UIKey::kEnable, m_sharpCrossfader);
    m_services.postUIMessage(message);
}

// The result tells whether the command type belongs to the mixer, not whether it took effect: a
// command with an unreadable value or without a needed deck still returns true, and only an
// unknown type returns false.
bool MixerControl::handleMixerCommand(Command& command, uint32_t deckId, DeckPlayer* preselected)
{
    switch (command.getType()) {
    case kCmdSetCrossfader: {
        float value = 0.0f;
        if (!readMixerValue(command, CommandKey::kCrossfader, value, "crossfader"))
            return true;
        // Without these parameters the command counts as a final change made on the screen.
        bool final = true;
        bool byHardware = false;
        command.getParam(CommandKey::kFinalUpdate, final);
        command.getParam(CommandKey::kByHardware, byHardware);
        m_session.recordCrossfader(value);
        setCrossfader(final, byHardware, value);
        break;
    }
    case kCmdSetDeckGain: {
        float gain = 0.0f;
        if (!preselected || !readMixerValue(command, CommandKey::kValue, gain, "gain"))
            return true;
        int position = 0;
        command.getParam(Command::kKeyDeckPosition, position);
        m_services.engine().SetTrackGain(preselected->GetDeckIndex(), gain);
        // The control state keeps gains for positions 0 and 1 only; for other positions the engine
        // alone receives the value.
        if (position == 0 || position == 1)
            m_session.controlState().setTrackGain(static_cast<unsigned>(position), gain);
        break;
    }
    case kCmdSetDeckMixValue: {
        float value = 0.0f;
        if (!readMixerValue(command, CommandKey::kValue, value, "deck volume"))
            return true;
        bool hardware = false;
        // As with the crossfader, a missing flag means the value is final and came from the
        // screen.
        bool final = true;
        command.getParam(CommandKey::kByHardware, hardware);
        command.getParam(CommandKey::kFinalUpdate, final);
        setDeckVolume(deckId, value, hardware, final);
        break;
    }
    case kCmdStepDeckGain:
        stepDeckGain(command);
        break;
    case kCmdToggleDeckCue:
        toggleDeckCue(deckId);
        break;
    case kCmdSetSharpCrossfade:
        setSharpCrossfadeFromCommand(command);
        break;
    default:
        return false;
    }
    return true;
}

} // namespace zo::kesk
