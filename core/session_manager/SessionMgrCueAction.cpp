// A deck's quantized jump or cue play (the deck controllers' reply 163):
// move, loop, align to the master and start.

#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/CueActionRecord.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/SessionUnits.h"

namespace zo::kesk {

namespace {
// Reply 163 keys.
constexpr int64_t kCueActionBar = 16384; // ticks

// The cast cuts toward zero, so a part of a tick is dropped and not rounded.
int64_t beatsToTicks(float beats)
{
    return static_cast<int64_t>(beats * static_cast<float>(kTicksPerBeat));
}
} // namespace

// Fills the action record from the command and hands it to executeCueAction. Grid and loop length
// arrive in beats and are converted only when the command carries them; otherwise the record keeps
// its own defaults. Quantize comes from the preferences, not from the command.
void SessionMgr::cueAction(const Command& command)
{
    CueActionRecord action;
    int deckId = 0;
    command.getParam(Command::kKeyDeckId, deckId);
    action.deckId = static_cast<uint32_t>(deckId);
    command.getParam(CommandKey::kTrackTime, action.time);
    float beats = 0.0f;
    if (command.getParam(CommandKey::kGridBeats, beats))
        action.snapGrid = beatsToTicks(beats);
    command.getParam(CommandKey::Cue::kSnapToNearest, action.snapToNearest);
    action.quantize = m_preferences->defaultBeatQuantize();
    command.getParam(CommandKey::Cue::kMomentary, action.momentary);
    beats = 0.0f;
    if (command.getParam(CommandKey::kLoopBeats, beats))
        action.loopLength = beatsToTicks(beats);
    command.getParam(CommandKey::Cue::kPhaseToBar, action.phaseToBar);
    command.getParam(CommandKey::Cue::kPhaseToGrid, action.phaseToGrid);
    command.getParam(CommandKey::Cue::kKeepShadow, action.keepShadow);
    executeCueAction(action);
}

// The order matters: the position is set first because the snapped target it yields places the
// loop and gives the master phase, and the start tick in now must be final before the deck is
// started.
void SessionMgr::executeCueAction(CueActionRecord& action)
{
    DeckController* deck = findDeck(action.deckId);
    if (!deck)
        return;
    DeckPlayer* player = deck->getPlayer();
    // With sync off quantize is 0, so the bar branch below cannot be taken.
    int64_t quantize = player->IsSyncOn() ? action.quantize : 0;
    int64_t now = getMasterTick();

    bool reference = false;
    if (noAudibleDeckPlaying() && !player->IsPlaying()) {
        // No audible deck is playing, so this one may set the master phase. m_adoptOnPlay is
        // cleared only when the tempo was adopted, so a failed attempt is repeated at a later
        // start.
        reference = true;
        if (m_adoptOnPlay && adoptTrackTempo(action.deckId))
            m_adoptOnPlay = false;
    }
    if (action.loopLength == 0) {
        // A running loop is switched off before its region is cleared.
        if (player->IsLoopActive() && player->IsPlaying())
            player->EnableLoop(m_masterClock, now, false);
        player->SetLoopRegion(false, 0, 0);
    }
    int64_t target = 0;
    player->SetPositionSnapped(action.time, action.snapGrid, action.snapToNearest, target);
    if (action.loopLength != 0)
        player->SetLoopRegion(true, target, target + action.loopLength);

    const bool phased = action.phaseToBar || action.phaseToGrid;
    const bool phaseAlign = !player->IsPlaying() && player->IsMomentary() && phased;
    if (reference || phaseAlign || isIdleSyncReference(action.deckId)) {
        if (phased) {
            if (player->IsSyncOn() && action.phaseToBar) {
                // The position is set again with a grid of 0 and target is passed again, so the
                // phase must be taken after this.
                player->SetPositionSnapped(action.time, 0, true, target);
                quantize = 0;
            }
            // A target of 20000 ticks gives a phase of 20000 - 16384 = 3616. The master clock and
            // now both take it, so the start tick agrees with the moved clock.
            const int64_t phase = target % kCueActionBar;
            rephaseMasterClock(phase);
            now = phase;
        }
    } else if (quantize == kCueActionBar && player->IsSyncOn() && phased) {
        // The alignment is already in now, so quantize is cleared to keep CuePlay from quantizing
        // again.
        now = alignToGrid(now, target, kCueActionBar);
        quantize = 0;
    } else if (action.snapGrid < quantize && action.phaseToGrid && action.momentary) {
        now = alignToGrid(now, target, quantize);
        quantize = 0;
    }

    if (action.momentary) {
        // Must be read before CuePlay, which can change the playing state.
        const bool wasPlaying = player->IsPlaying();
        player->CuePlay(m_masterClock, now, action.snapGrid, quantize, action.keepShadow);
        if (wasPlaying)
            player->MarkPlaying(m_masterClock, now, action.keepShadow);
    } else {
        player->Play(m_masterClock, now, action.playFlag, false);
    }
    // A deck that supplied the phase itself needs no realigning; another sync reference is
    // realigned without touching the master tempo.
    if (!reference && isSyncReference(action.deckId) && !player->IsDriftModeOn())
        resyncDeck(action.deckId, false, true, false);
    postLoopLength(action.deckId);
}

} // namespace zo::kesk
