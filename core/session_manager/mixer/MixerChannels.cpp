// The decks' channels: the channel fader shared by the screen and a
// controller's physical fader, the gain steps, the headphone cue, the reset
// of the external mixer's switch and a maker accessory coming or going.

#include <algorithm>
#include <cmath>

#include "core/audio/engine/AudioEngine.h"
#include "core/library/sets/MixSet.h"
#include "core/library/sets/Track.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session/ControlState.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/mixer/MixerControl.h"
#include "core/session_manager/mixer/MixerSessionLink.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::UIMessage;

namespace {
// Changes the per-deck side of the mixer, with values living in three places: the mix set holds
// the channel faders, ControlState the gains of positions 0 and 1, and the engine the cue flags
// and what is heard. Fader changes are written to the mix set first and reach the engine through
// applyMixSetToEngine, while gain and cue go to the engine directly. setHardwareConnected brings
// gains, keylock and the sharp crossfader in line with the accessory's presence and tells the
// screens.
constexpr int kMixerEqualiserSlot = 3;
constexpr float kMixerResetGain = 0.8f;
constexpr float kMixerGainStep = 0.1f;
constexpr float kMixerMaxTrackGain = 4.0f;

bool isMixerDeckPosition(int position)
{
    return position == 0 || position == 1;
}

UIMessage mixerFlagMessage(uint32_t type, bool on)
{
    UIMessage message(type);
    message.set(UIKey::kEnable, on);
    return message;
}
} // namespace

void MixerControl::setDeckVolume(uint32_t deckId, float value, bool hardware, bool final)
{
    const DeckController* deck = m_services.findDeck(deckId);
    if (!deck)
        return;
    MixSet& mixSet = m_services.mixSet();
    const int32_t track = deck->getPlayer()->GetDeckIndex();
    // Stored under the player's deck index, which is also the engine's track number, and not under
    // the deck id the command carried.
    mixSet.setTrackGain(track, value, hardware, final);
    // Applies only to the final value of a change made on the screen. It comes before the engine
    // is updated, so that the engine receives the gain the mix set holds afterwards.
    if (!hardware && final && m_session.controllerFeatures().hasFeatureBit15())
        mixSet.restoreTrackGain(track);
    applyMixSetToEngine();
    Track* mixTrack = nullptr;
    EffectSlot equaliser;
    // The chain stops at the first failure, so mixTrack is used only once the track was found; a
    // missing track or equaliser slot counts as off.
    const bool on
        = mixSet.findTrack(track, mixTrack) && mixTrack->getEffect(kMixerEqualiserSlot, equaliser) && equaliser.IsOn();
    m_session.postFxSlotState(deckId, kMixerEqualiserSlot, on);
}

void MixerControl::stepDeckGain(const Command& command)
{
    int position = -1;
    int step = 0;
    if (!command.getParam(Command::kKeyDeckPosition, position) || !isMixerDeckPosition(position))
        return;
    command.getParam(CommandKey::kSteps, step);
    ControlState& state = m_session.controlState();
    const unsigned pos = static_cast<unsigned>(position);
    // Only the sign of the steps counts, so 3 raises the gain by a single 0.1. From 3.95 a raise
    // gives 4.05, which is clamped to 4.0; from 0.05 a step down gives -0.05, which ends at 0.
    const float raw = state.getTrackGain(pos) + (step > 0 ? kMixerGainStep : -kMixerGainStep);
    // Whole tenths, so that repeated steps land on the ends exactly.
    const float gain = std::clamp(std::round(raw * 100.0f) / 100.0f, 0.0f, kMixerMaxTrackGain);
    // Stored even when no deck sits at the position; only the engine call below needs one.
    state.setTrackGain(pos, gain);
    if (DeckController* deck = m_services.findDeckAtPosition(position))
        m_services.engine().SetTrackGain(deck->getPlayer()->GetDeckIndex(), gain);
}

void MixerControl::toggleDeckCue(const unsigned& deckId)
{
    DeckController* deck = m_services.findDeck(deckId);
    if (!deck)
        return;
    AudioEngine& engine = m_services.engine();
    const int32_t track = deck->getPlayer()->GetDeckIndex();
    // The engine holds the cue flag, so the new state is derived from it, and the message carries
    // the state after the flip.
    const bool cued = !engine.IsTrackCued(track);
    engine.SetTrackCue(track, cued);
    UIMessage message(kUIMsgDeckCued);
    message.set(UIKey::kEnable, cued);
    message.set(UIKey::kDeckId, static_cast<int>(deckId));
    m_services.postUIMessage(message);
}

void MixerControl::resetDeckMix()
{
    const auto& decks = m_services.deckControllers();
    for (size_t i = 0; i < decks.count(); ++i) {
        const DeckPlayer* player = decks.get(i)->getPlayer();
        // Stored with the screen hold clear, so that the hardware faders
        // keep working after the switch.
        m_services.mixSet().setTrackGain(player->GetDeckIndex(), kMixerResetGain, false, true);
        applyMixSetToEngine();
        // The equaliser is reset through the session's command path, with the three parameters at
        // 0.5 and the slot switched on, and not by writing the effect slot here.
        Command equaliser(kCmdSelectDeckFx);
        equaliser.setDeckId(static_cast<int>(player->GetDeckId()));
        equaliser.setParam(CommandKey::kFxSlot, kMixerEqualiserSlot);
        equaliser.setParam(CommandKey::Fx::kParameter1, 0.5f);
        equaliser.setParam(CommandKey::Fx::kParameter2, 0.5f);
        equaliser.setParam(CommandKey::Fx::kParameter3, 0.5f);
        equaliser.setParam(CommandKey::Fx::kOn, true);
        m_session.runCommand(equaliser);
    }
}

void MixerControl::setHardwareConnected(bool connected)
{
    m_hardwareConnected = connected;
    // Slider inertia and the idle timer are on only without the accessory, the cold cue markers
    // only with it.
    m_services.postUIMessage(mixerFlagMessage(kUIMsgSliderInertia, !connected));
    m_services.postUIMessage(mixerFlagMessage(kUIMsgColdCueMarkers, connected));
    m_services.postUIMessage(mixerFlagMessage(kUIMsgSetIdleTimer, !connected));
    if (!connected) {
        m_services.postUIMessage(mixerFlagMessage(kUIMsgHardwareCrossfader, false));
        ControlState& state = m_session.controlState();
        bool keylockOff = false;
        const auto& decks = m_services.deckControllers();
        for (size_t i = 0; i < decks.count(); ++i) {
            const DeckPlayer* player = decks.get(i)->getPlayer();
            const int position = player->GetDeckIndex();
            // The accessory's gain no longer applies, so each deck returns to unity in the engine;
            // the control state has only positions 0 and 1 to follow.
            m_services.engine().SetTrackGain(position, 1.0f);
            if (isMixerDeckPosition(position))
                state.setTrackGain(static_cast<unsigned>(position), 1.0f);
            // One deck with its keylock off is enough to set this, and it stays set for the rest
            // of the walk.
            keylockOff = keylockOff || !player->IsKeylockOn();
        }
        // Covers a position that has no deck as well, which the walk over the decks cannot reach.
        for (unsigned position = 0; position < 2; ++position)
            state.setTrackGain(position, 1.0f);
        if (keylockOff && m_session.controllerFeatures().hasKeylockControl())
            m_session.overrideKeylockControl();
        // Only the member is cleared; the stored setting stays, so that connecting again brings
        // the choice back.
        m_sharpCrossfader = false;
    } else {
        const SettingsMgr* settings = m_services.settings();
        m_sharpCrossfader = settings && settings->getInt("Sharp XFade", 0) != 0;
    }
    // Sent after both branches, once the flag has its final value.
    m_services.postUIMessage(mixerFlagMessage(kUIMsgSharpCrossfade, m_sharpCrossfader));
}

} // namespace zo::kesk
