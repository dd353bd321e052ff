// The deck player's beat sync, phase and tempo, and its Drift shadow clock.
#include <algorithm>

#include "core/audio/engine/AudioEngine.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/playback_players/TickMath.h"
#include "vekit/base/LogMessage.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageType.h"

namespace zo::kesk {

using namespace tick_math;

// Ticks in 12 milliseconds at the master's tempo: 120 BPM gives 98.3, rounded to 98.
int64_t DeckPlayer::LookAheadTicks(const BeatClock& master)
{
    return roundHalf(master.GetBpm() * (0.012 * 4096.0) / 60.0);
}

bool DeckPlayer::IsSyncValid() const
{
    return IsSyncOn() && FirstClipAnalysed();
}

void DeckPlayer::SetSyncMode(const BeatClock* master, MasterTicks tick, bool on, bool apply)
{
    m_state.sync = on;
    // While sync is deferred, just the flag is stored and the deck is reported in phase; clips and
    // tempo ratio stay as they are.
    if (m_syncDeferred) {
        m_inPhase = 1;
        PostState();
        return;
    }
    // Without an analysed first clip or a master, the clips are not told, though the deck's flag
    // has already changed.
    if (FirstClipAnalysed() && master) {
        const MasterTicks at = tick + LookAheadTicks(*master);
        for (ClipPlayer* clip : m_clips)
            clip->SetSyncMode(on, *master, at, apply);
    }
    float bpm = 0.0f;
    // Synced, the ratio is the master's tempo over the track's, so 126 over 120 gives 1.05, or 1
    // if the track's tempo is unknown. When sync goes off, the clip's current rate is taken over.
    if (master && on)
        m_baseTempoRatio = (FirstClip() && FirstClip()->GetTrackBpm(bpm)) ? master->GetBpm() / bpm : 1.0f;
    else
        m_baseTempoRatio = FirstClip() ? FirstClip()->GetRate() : 1.0f;
    PostState();
}

void DeckPlayer::EnableSync(MasterTicks tick, BeatClock* master)
{
    m_state.sync = 1;
    // The clip itself is switched when it is the deck's single one and is analysed; the ratio
    // below is set from the master either way.
    if (m_clips.count() == 1 && FirstClipAnalysed() && master)
        FirstClip()->EnableSync(tick + LookAheadTicks(*master), *master);
    PostState();
    float bpm = 0.0f;
    if (master)
        m_baseTempoRatio = (FirstClip() && FirstClip()->GetTrackBpm(bpm)) ? master->GetBpm() / bpm : 1.0f;
}

void DeckPlayer::ResyncClip(const BeatClock& master, MasterTicks tick)
{
    if (FirstClip())
        FirstClip()->Resync(master, tick);
}

void DeckPlayer::ComputeSyncStartPos(TrackTime time, MasterTicks tick)
{
    if (!FirstClip() || !IsSyncOn())
        return;
    ClipTicks position = phaseKeepingPlacement(FirstClip()->TimeToTicks(time), tick);
    // Placing the position against the tick can push it out of an active loop, so it is wrapped
    // afterwards. The stored time is then derived from the final ticks, which keeps the two in
    // step.
    if (IsLoopActive())
        position = wrapIntoLoop(position, m_state.loopIn, m_state.loopOut);
    zo::logger::Logger::instance().logf("ComputeSyncStartPos Start = %.3f, End = %.3f, Local = %.3f\n",
        m_state.loopIn / 4096.0, m_state.loopOut / 4096.0, position.value / 4096.0);
    m_positionTicks = position;
    m_positionTime = FirstClip()->TicksToTime(position);
}

// Moves the master's ticks to suit the deck, not the deck to suit the master. Returns false with a
// push of 0 when the deck is not synced, not playing or has no clip.
bool DeckPlayer::SyncBeatMapToDeck(MasterTicks tick, BeatClock& master, int64_t& outPush)
{
    outPush = 0;
    ClipPlayer* clip = FirstClip();
    if (!IsSyncOn() || !IsPlaying() || !clip)
        return false;
    // The master tick at which the deck plays (or would play) its position 0.
    MasterTicks trackStart = clip->GetPassAnchor();
    int64_t shadow = 0;
    // During a slice the clip's own position is not the deck's timeline, so the shadow's is used
    // if it is running.
    if (clip->IsSlicing() && m_shadow.GetPosition(master, tick, shadow, false)) {
        trackStart = tick - shadow;
    } else if (!clip->IsBeatNoteMode()) {
        int64_t position = 0;
        clip->GetPosition(master, tick, position);
        trackStart = tick - position;
    }
    const int64_t phase = floorMod(trackStart.value, kTicksPerBar);
    // The push is forward and brings position 0 onto a bar line. With bars of 16384 ticks, a start
    // at 5000 needs 11384; one already on a bar line needs 0.
    const int64_t push = phase > 0 ? kTicksPerBar - phase : 0;
    master.AddTicks(push);
    zo::vekit::logMessage("SyncBeatMapToDeck absStart = %.3f, phase = %.3f, push = %.3f\n", trackStart.value / 4096.0,
        phase / 4096.0, push / 4096.0);
    // The deck's start and the clips' anchors are master ticks, so they move by the same push to
    // keep their place against the shifted clock.
    m_startTick += push;
    for (ClipPlayer* each : m_clips)
        each->AddToAnchors(push);
    m_inPhase = 1;
    // Queued out-of-phase messages no longer hold. Walking from the back keeps the remaining
    // indexes valid after a removal, and an empty outbox ends the loop at once.
    for (size_t i = m_outbox.count(); i-- > 0;) {
        if (m_outbox[i]->getType() == kUIMsgDeckOutOfPhase)
            m_outbox.removeAt(i);
    }
    PostState();
    outPush = push;
    return true;
}

// Shifts the deck alone and leaves the master as it is, so the phase must be worked out again.
void DeckPlayer::NudgePhase(int64_t push)
{
    m_startTick += push;
    for (ClipPlayer* clip : m_clips)
        clip->AddToAnchors(push);
    CheckPhase(m_startPosition, m_startTick, true);
}

void DeckPlayer::CheckPhase(ClipTicks position, MasterTicks startTick, bool postState)
{
    // In phase when the position's ticks into a bar match the master's.
    const int64_t offset = position.value - startTick.value;
    int64_t phase = floorMod(offset, kTicksPerBar);
    const int64_t loopLength = GetLoopLength();
    // In a loop shorter than a bar, the phase counts within the loop's length. The remainder
    // operator keeps a negative sign, so whole bars are added first: offset -5000 with 16384-tick
    // bars becomes 11384, and a 4096-tick loop leaves 3192.
    if (IsLoopActive() && loopLength > 0 && loopLength < kTicksPerBar) {
        const int64_t bars = offset < 0 ? (-offset + kTicksPerBar - 1) / kTicksPerBar : 0;
        phase = (offset + bars * kTicksPerBar) % loopLength;
    }
    // Sent on the change from in phase to out of phase, so it must read m_inPhase before the
    // update below.
    if (phase != 0 && m_inPhase && IsSyncOn() && (IsPlaying() || m_momentary))
        QueueDeckMessage(kUIMsgDeckOutOfPhase);
    m_inPhase = phase == 0;
    if (postState)
        PostState();
}

void DeckPlayer::SetTempo(float rate, float bpm)
{
    for (ClipPlayer* clip : m_clips)
        clip->SetTempo(rate, bpm);
}

void DeckPlayer::ChangeRate(float rate, const BeatClock& master)
{
    if (FirstClip())
        FirstClip()->ChangeRate(master, rate);
}

bool DeckPlayer::GetTempoRate(float& out) const
{
    if (!FirstClip())
        return false;
    out = FirstClip()->GetRate();
    return true;
}

bool DeckPlayer::GetRateForBpm(float bpm, float& outRate, size_t clip) const
{
    const ClipPlayer* c = m_clips.get(clip);
    return c && c->BpmToRate(bpm, outRate);
}

bool DeckPlayer::GetBpmForRate(float rate, float& outBpm) const
{
    return FirstClip() && FirstClip()->RateToBpm(rate, outBpm);
}

bool DeckPlayer::GetTrackBpm(float& out) const
{
    return FirstClip() && FirstClip()->GetTrackBpm(out);
}

float DeckPlayer::GetCurrentBpm() const
{
    return FirstClip() ? FirstClip()->GetTargetBpm() : 0.0f;
}

void DeckPlayer::SetTempoFromBpm(float bpm)
{
    float track = 0.0f;
    m_baseTempoRatio = (FirstClip() && FirstClip()->GetTrackBpm(track)) ? bpm / track : 1.0f;
}

void DeckPlayer::ApplyTempo(const BeatClock& master, const MasterTempo& tempo, MasterTicks tick)
{
    for (ClipPlayer* clip : m_clips) {
        // Slices in modes 9 and 10 are retimed with the last flag false.
        const bool braking = clip->IsSlicing() && (clip->GetSliceMode() == 9 || clip->GetSliceMode() == 10);
        clip->Retime(master, tempo, tick, !braking);
        if (!IsPlaying())
            clip->PrefetchRange(master, m_positionTime, 0, 0);
    }
}

// The Drift shadow clock.

void DeckPlayer::SetDriftMode(bool on)
{
    if (on && !m_state.driftMode)
        m_driftOnSample = EngineNow();
    // A running slice still needs the shadow to find its way back, so the reset is left to
    // ReleaseSlice.
    if (!on && m_state.driftMode && !IsSlicing())
        ResetShadow();
    m_state.driftMode = on;
}

void DeckPlayer::StartDrift(const BeatClock& master, MasterTicks tick, bool force)
{
    ClipPlayer* clip = FirstClip();
    if (!clip || !IsPlaying())
        return;
    // Without force a running shadow keeps its timeline, and clearing its last tick cancels an end
    // that EndDrift may have set.
    if (m_shadow.IsActive() && !force) {
        m_shadow.ClearLastTick();
        return;
    }
    // 0 makes the shadow take the master's tempo. Unsynced, it runs at the clip's own: 120 BPM at
    // rate 1.05 gives 126.
    const float bpm = IsSyncOn() ? 0.0f : clip->GetBpm() * clip->GetRate();
    int64_t position = 0;
    if (clip->IsSlicing()) {
        int64_t time = 0;
        clip->GetPlayPosition(master, time, position, nullptr);
    } else {
        clip->GetPosition(master, tick, position);
    }
    m_shadow.Start(master, tick, position, bpm);
    m_shadow.SetSavedInPhase(m_inPhase != 0);
}

void DeckPlayer::EndDrift(const BeatClock& master, MasterTicks tick, bool loop)
{
    if (!m_shadow.IsActive())
        return;
    // The deck returns where the shadow is when its first sample sounds whole.
    if (IsPlaying() && FirstClip())
        tick = std::max(tick, MasterTicks(FirstClip()->EarliestWholeStartTick(master)));
    int64_t position = m_positionTicks.value;
    // The result is ignored because an active shadow writes its position even before its start or
    // past its expiry.
    m_shadow.GetPosition(master, tick, position, IsSyncOn());
    m_positionTicks = position;
    m_positionTime = TicksToTime(position);
    const bool playing = IsPlaying();
    // The deck re-enters the loop when the caller asks, or when a loop is active outside Drift or
    // in slicer mode. The shadow may have run past the loop, hence the wrap.
    if (loop || (IsLoopActive() && (!IsDriftModeOn() || InSlicerMode()))) {
        m_positionTicks = wrapIntoLoop(m_positionTicks, m_state.loopIn, m_state.loopOut);
        m_positionTime = TicksToTime(m_positionTicks);
        for (ClipPlayer* clip : m_clips) {
            if (playing)
                clip->StartLooping(master, tick, m_state.loopIn, m_state.loopOut, m_positionTicks);
            else
                clip->SetLoopRegion(m_state.loopIn, m_state.loopOut);
        }
    } else if (playing) {
        for (ClipPlayer* clip : m_clips)
            clip->Start(master, tick, m_positionTicks, false);
    }
    UpdateScratchLoops();
    // The shadow is not stopped at once but given a last tick, so it can still be read up to
    // there. With a loop active it keeps running.
    if (!IsLoopActive())
        m_shadow.SetLastTick(tick);
    CheckPhase(m_positionTicks, tick, true);
    m_startTick = 0;
    m_startPosition = 0;
}

bool DeckPlayer::GetShadowTime(const BeatClock& master, int64_t& outTime)
{
    if (!FirstClip() || !m_shadow.IsActive())
        return false;
    const MasterTicks now = master.SampleToTick(EngineNow().value);
    int64_t shadowTicks = 0;
    if (!m_shadow.GetPosition(master, now, shadowTicks, false))
        return false;
    ClipTicks position = shadowTicks;
    // A loop that was on before Drift belongs to the deck's normal course, so the shadow's
    // position is wrapped into it. One switched on later is temporary, and the shadow runs on past
    // it.
    if (IsLoopActive() && m_loopOnSample < m_driftOnSample)
        position = wrapIntoLoop(position, m_state.loopIn, m_state.loopOut);
    outTime = FirstClip()->TicksToTime(position);
    return true;
}

} // namespace zo::kesk
