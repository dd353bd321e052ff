// The tempo commands: the master tempo (set, nudged, taken from a deck or
// tapped), sync, key lock, the tempo fader, Drift mode and the tempo range.

#include <cmath>

#include "core/analysis/TapTempo.h"
#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/BeatClock.h"
#include "core/library/records/AssetProperties.h"
#include "core/library/sets/MixSet.h"
#include "core/library_manager/AssetMgr.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/tempo/MasterClockLink.h"
#include "core/session_manager/tempo/TempoControl.h"
#include "core/session_manager/tempo/TempoSessionLink.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

using zo::vekit::String;

// Reads tempo command parameters and turns them into calls on the tempo control and the master
// clock link. The four master tempo ids share one handler, which works out a BPM, hands it to the
// clock link and, for all but the plain set, also gives it to the synced decks. The other ids
// start from local defaults, call one operation each and leave the checks on deck and value to it.
// An id without a case returns false. The others return true even when the operation gave up
// early.
bool TempoControl::handleTempoCommand(Command& command, uint32_t deckId, DeckPlayer* preselected)
{
    switch (command.getType()) {
    case kCmdSetMasterTempo:
    case kCmdNudgeMasterTempo:
    case kCmdTempoFromDeck:
    case kCmdTapTempo:
        handleMasterTempoCommand(command, deckId);
        break;
    case kCmdToggleKeylock: {
        bool clearTaps = false;
        command.getParam(CommandKey::Tempo::kClearTaps, clearTaps);
        toggleKeylock(deckId, clearTaps);
        break;
    }
    case kCmdSetSync: {
        bool on = false;
        command.getParam(CommandKey::kEnable, on);
        setSync(deckId, on);
        Analytics::logEvent(String("Press Sync Button"), String("enable"), String(on ? "ON" : "OFF"), false);
        break;
    }
    case kCmdToggleSync:
        if (preselected) {
            // A playing deck that is out of phase gets sync on whatever its present state, so a
            // press on a synced deck that has drifted pulls it back instead of switching sync off.
            // In the other cases the press flips the state.
            const bool on = (preselected->IsPlaying() && !preselected->IsInPhase()) ? true : !preselected->IsSyncOn();
            setSync(preselected->GetDeckId(), on);
        }
        break;
    case kCmdTempoFader: {
        bool released = false;
        bool toRate1 = false;
        float value = 0.0f;
        command.getParam(CommandKey::Tempo::kPickupOnly, released);
        command.getParam(CommandKey::Tempo::kFaderReset, toRate1);
        // The two flags alone do nothing: without a fader value there is no move to measure.
        if (command.getParam(CommandKey::Tempo::kFaderValue, value))
            setTempoFader(deckId, released, toRate1, value);
        break;
    }
    case kCmdToggleDriftMode:
        toggleDriftMode(deckId);
        break;
    case kCmdCycleTempoRange: {
        bool up = true;
        command.getParam(CommandKey::kUp, up);
        cycleTempoRange(up);
        break;
    }
    case kCmdSetTempoRangeOption: {
        int option = 1;
        command.getParam(CommandKey::Tempo::kRangeOption, option);
        setTempoRangeOption(option);
        break;
    }
    default:
        return false;
    }
    return true;
}

// Only the tempo-from-deck case uses deckId. A case that returns early has not touched the master
// tempo or the synced decks.
void TempoControl::handleMasterTempoCommand(Command& command, uint32_t deckId)
{
    switch (command.getType()) {
    case kCmdSetMasterTempo: {
        // Starting from the clock's own tempo means that a command without a tempo asks for the
        // one already running.
        float bpm = m_clock.masterClock().GetBpm();
        command.getParam(CommandKey::kTempo, bpm);
        if (!std::isfinite(bpm)) {
            zo::logger::Logger::instance().logf("Tempo: a master tempo that is not a number is ignored\n");
            return;
        }
        m_clock.setMasterTempo(bpm, 1);
        m_session.onFeatureUsed(String("changetempo"));
        break;
    }
    case kCmdNudgeMasterTempo: {
        float delta = 0.5f;
        bool source = false;
        command.getParam(CommandKey::Tempo::kBpmDelta, delta);
        command.getParam(CommandKey::kFinalUpdate, source);
        // The nudge counts from the mix set's stored BPM, not from the clock: a stored 120 with
        // the default delta gives 120.5.
        const float bpm = m_services.mixSet().m_bpm + delta;
        if (!std::isfinite(bpm)) {
            zo::logger::Logger::instance().logf("Tempo: a tempo nudge that is not a number is ignored\n");
            return;
        }
        // The source is 1 only for the final update of a nudge. The set, from-deck and tap cases
        // pass 1 each time.
        m_clock.setMasterTempo(bpm, source ? 1 : 0);
        m_session.onFeatureUsed(String("changetempo"));
        // Unclamped: the per-frame switch corrects the ratio to the clamped tempo.
        syncedDecksTakeTempo(bpm);
        break;
    }
    case kCmdTempoFromDeck: {
        const DeckController* deck = m_services.findDeck(deckId);
        AssetProperties properties(true);
        if (!deck)
            return;
        const uint64_t asset = deck->getPlayer()->GetAssetResID();
        // The 64-bit id is split with its low half first: 0x0000000200000005 becomes the pair 5,
        // 2.
        const AssetResID track(static_cast<int32_t>(asset & 0xFFFFFFFFu), static_cast<int32_t>(asset >> 32));
        // Written as not greater than zero so that a BPM that is not a number is turned away too;
        // a test for zero or less would let it through.
        if (!m_assetMgr.getAssetProperties(track, properties) || !(properties.getBPM() > 0.0f))
            return;
        const float bpm = properties.getBPM();
        m_clock.setMasterTempo(bpm, 1);
        syncedDecksTakeTempo(bpm);
        Analytics::logEvent("Set BPM from Deck", false);
        break;
    }
    case kCmdTapTempo: {
        // Taps are timed by the engine's sample position, not by a wall clock: position 88200 at
        // 44100 Hz is a tap at 2.0 seconds. The division is done in double and narrowed
        // afterwards, which keeps large positions accurate.
        m_tapTempo->addTap(
            static_cast<float>(static_cast<double>(m_services.engine().samplePosition.load(std::memory_order_acquire))
                / AudioEngine::kSampleRate));
        // Three taps give at least two intervals to work from. Until then the taps are only
        // collected and the tempo stays.
        if (m_tapTempo->taps().size() < 3)
            return;
        const float bpm = m_tapTempo->getBPM();
        m_clock.setMasterTempo(bpm, 1);
        syncedDecksTakeTempo(bpm);
        break;
    }
    default:
        break;
    }
}

// Writes the tempo straight to the synced decks and leaves the clock alone, so callers set the
// master tempo first. Decks without sync keep their own tempo.
void TempoControl::syncedDecksTakeTempo(float bpm)
{
    for (DeckController* deck : m_services.deckControllers()) {
        DeckPlayer* player = deck->getPlayer();
        if (player->IsSyncOn())
            player->SetTempoFromBpm(bpm);
    }
}

} // namespace zo::kesk
