// The deck player's loop and slicer pads.
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/audio/engine/AudioEngine.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/playback_players/TickMath.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/Device.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using namespace tick_math;

namespace {

// Loops longer than this (ticks) start on the next beat when switched on in sync.
constexpr int64_t kLongLoopTicks = 2456;
// A second slice on the same pad within this many engine samples is a
// retrigger of the one playing: 60 ms on a tablet, 90 ms on a phone.
constexpr int64_t kTabletRetriggerSamples = 2646;
constexpr int64_t kPhoneRetriggerSamples = 3969;
// PrefetchLoop reads a long loop in at most this many spans.
constexpr int kMaxPrefetchSpans = 64;

} // namespace

// Converts clip ticks to time at the master's tempo instead of the track's own: 4096 ticks at 120
// BPM give half a second, in units of kTimeUnitsPerSecond. A tempo of zero or less gives 0 and
// avoids the division.
TrackTime DeckPlayer::LoopTimeAtMaster(const BeatClock& master, ClipTicks position) const
{
    const double bpm = master.GetBpm();
    return bpm > 0.0 ? truncate(position.value / 4096.0 * 60.0 / bpm * kTimeUnitsPerSecond) : 0;
}

// Reads the stored region, so m_state.loopIn and m_state.loopOut must be written before this is
// called.
void DeckPlayer::StoreLoopTimes(const BeatClock& master)
{
    m_loopInTime = LoopTimeAtMaster(master, m_state.loopIn);
    m_loopOutTime = LoopTimeAtMaster(master, m_state.loopOut);
}

void DeckPlayer::SetLoopMode(bool on)
{
    // Stamped on the change from off to on, so this test must come before looping is assigned.
    // EnableLoop and GetShadowTime compare the stamp with m_driftOnSample to tell whether the loop
    // or Drift came first.
    if (on && !m_state.looping)
        m_loopOnSample = EngineNow();
    // Setting the mode it already has queues no UI message.
    if (m_state.looping == static_cast<uint8_t>(on))
        return;
    m_state.looping = on;
    auto* message = zo::vekit::addOwned(m_outbox, std::make_unique<zo::vekit::UIMessage>(kUIMsgDeckLoopMode));
    message->set(UIKey::kDeckId, static_cast<int>(m_deckId));
    message->set(UIKey::kLoopMode, on);
}

// Switching off leaves the stored region untouched. The clips get no start or stop from here, just
// new scratch bounds.
void DeckPlayer::SetLoopRegion(bool on, ClipTicks loopIn, ClipTicks loopOut)
{
    SetLoopMode(on);
    if (on) {
        m_state.loopIn = loopIn.value;
        m_state.loopOut = loopOut.value;
    }
    UpdateScratchLoops();
}

// Ignores the master, so the results can differ from m_loopInTime and m_loopOutTime, which are
// worked out at the master's tempo.
void DeckPlayer::GetLoopTimes(const BeatClock& master, int64_t& outIn, int64_t& outOut) const
{
    (void)master;
    outIn = TicksToTime(m_state.loopIn);
    outOut = TicksToTime(m_state.loopOut);
}

// The region is half open: with a loop of 4096 to 8192, position 8191 stays and 8192 becomes 4096.
// A position outside goes to the loop's start and does not keep its offset.
int64_t DeckPlayer::ClampToLoop(ClipTicks position) const
{
    if (IsLoopActive() && (position >= m_state.loopOut || position < m_state.loopIn))
        return m_state.loopIn;
    return position.value;
}

// With no loop active, the length is kept as a region that starts at 0. An active loop is left
// alone, because this would move its bounds.
void DeckPlayer::SetNextLoopLength(int64_t length)
{
    if (IsLoopActive())
        return;
    m_state.loopIn = 0;
    m_state.loopOut = length;
}

// Depends on both the loop mode and the region, so callers run it after changing either. Bounds of
// 0 and 0 are passed when no loop is active.
void DeckPlayer::UpdateScratchLoops()
{
    for (ClipPlayer* clip : m_clips) {
        if (IsLoopActive())
            clip->SetScratchLoop(m_state.loopIn, m_state.loopOut);
        else
            clip->SetScratchLoop(0, 0);
    }
}

void DeckPlayer::SetBeatLoop(const BeatClock& master, MasterTicks tick, bool forceBeat, float beats)
{
    SetLoopMode(true);
    int64_t time = 0;
    ClipTicks current = 0;
    GetPosition(master, time, current.value);
    const int64_t length = clampLoopLength(static_cast<double>(beats) * 4096.0);
    // Loops of more than a beat, or with forceBeat, start on the nearest whole beat; shorter ones
    // start on a multiple of their own length. At position 6000 a 2048-tick loop starts at 6144,
    // but at 4096 with forceBeat.
    const ClipTicks loopIn
        = (beats > 1.0f || forceBeat) ? nearestMultiple(current, kTicksPerBeat) : nearestMultiple(current, length);
    m_state.loopIn = loopIn.value;
    m_state.loopOut = (loopIn + length).value;
    StoreLoopTimes(master);
    // In sync the start moves onto the master's beat grid. If the loop's start is already behind
    // the position, the tick becomes the beat at or before it plus one loop length; otherwise it
    // is the beat at or after it. Tick 10000 with a length of 8192 gives 8192 + 8192 = 16384 in
    // the first case and 12288 in the second.
    if (IsSyncOn()) {
        const MasterTicks beat = nearestMultiple(tick, kTicksPerBeat);
        if (loopIn < current)
            tick = beat + length - (tick < beat ? kTicksPerBeat : 0);
        else
            tick = beat + (beat < tick ? kTicksPerBeat : 0);
    }
    // StartDrift reads the first clip's position, so it runs before StartLoop puts that clip on
    // the loop.
    if (IsDriftModeOn())
        StartDrift(master, tick, true);
    for (ClipPlayer* clip : m_clips)
        clip->StartLoop(master, tick, m_state.loopIn, m_state.loopOut, false);
    UpdateScratchLoops();
}

// Does nothing when the loop is already in the wanted state. Otherwise it picks the tick of the
// change and the position to resume from, then hands both to the clips. Outside playback the
// defaults hold: the look-ahead tick and the loop's start.
void DeckPlayer::EnableLoop(const BeatClock& master, MasterTicks tick, bool on)
{
    if (IsLoopActive() == on)
        return;
    SetLoopMode(on);
    MasterTicks changeTick = tick + LookAheadTicks(master);
    ClipTicks resumePosition = m_state.loopIn;
    if (IsPlaying()) {
        // A loop that was switched on after Drift is a temporary action, so leaving it returns the
        // deck to the shadow's position. A loop that was already running when Drift came on does
        // not take this path.
        const bool backToShadow
            = !on && IsDriftModeOn() && !InSlicerMode() && m_loopOnSample >= m_driftOnSample && m_shadow.IsActive();
        if (backToShadow || IsSlicing()) {
            // An inactive shadow writes nothing, which leaves the resume position at the loop's
            // start.
            m_shadow.GetPosition(master, changeTick, resumePosition.value, IsSyncOn());
            m_positionTicks = resumePosition;
        } else if (IsSyncOn()) {
            changeTick = multipleAtOrAbove(tick, kTicksPerBeat);
            int64_t time = 0;
            ClipTicks current = 0;
            GetPosition(master, time, current.value);
            // The change lands on a beat, so the position must be a whole beat too. Long loops
            // round up and short ones round down: from position 5000, a 4096-tick loop gives 8192
            // and a 2048-tick loop gives 4096.
            resumePosition = nearestMultiple(current, kTicksPerBeat);
            if (GetLoopLength() > kLongLoopTicks && resumePosition < current)
                resumePosition += kTicksPerBeat;
            else if (GetLoopLength() <= kLongLoopTicks && resumePosition > current)
                resumePosition -= kTicksPerBeat;
            m_positionTicks = resumePosition;
            m_positionTime = LoopTimeAtMaster(master, resumePosition);
        } else {
            // Without sync there is no grid to wait for, so the change is set 512 engine samples
            // ahead and the position is read for that same tick.
            changeTick = master.SampleToTick((EngineNow() + 512).value);
            if (FirstClip())
                FirstClip()->GetPosition(master, changeTick, resumePosition.value);
        }
    }
    if (on) {
        for (ClipPlayer* clip : m_clips)
            clip->StartLoop(master, changeTick, m_state.loopIn, m_state.loopOut, true);
        CheckPhase(m_state.loopIn, changeTick, true);
    } else {
        // The resume position may have come from the shadow, so the reset has to follow that read.
        ResetShadow();
        m_loopExitTick = changeTick;
        // A slice is released before looping ends on the same clip, both at the same tick.
        for (ClipPlayer* clip : m_clips) {
            if (clip->IsSlicing())
                clip->ReleaseSlice(master, changeTick);
            clip->EndLooping(master, changeTick, resumePosition, false);
        }
        CheckPhase(resumePosition, changeTick, true);
        // NudgePhase shifts this tick and checks the phase again from the pair, so the two must
        // describe the same moment.
        m_startTick = changeTick;
        m_startPosition = resumePosition;
    }
    UpdateScratchLoops();
}

// The sign of the factor picks the edge that moves: negative keeps the loop's end, otherwise its
// start stays. The magnitude sets the new length, growing above 1. NaN is rejected because it
// would fail these comparisons and could not be cast to an integer.
void DeckPlayer::ResizeLoop(const BeatClock& master, MasterTicks tick, bool startShadow, float factor)
{
    if (m_clips.empty() || std::isnan(factor))
        return;
    const int64_t length = GetLoopLength();
    // The cap keeps an infinite factor out of the integer cast below.
    const double c = std::min(std::fabs(static_cast<double>(factor)), 1e6);
    const bool powerOfTwo = length == 16384 || length == 32768 || length == 65536 || length == 131072;
    int64_t next = kMinLoopTicks;
    // Lengths up to two beats, and the four listed, are scaled by a whole number: 0.5 gives
    // divisor 2, so 16384 becomes 8192, while 1.5 rounds to a multiplier of 2. Other lengths step
    // to a neighbouring standard one instead, so 20480 goes to 32768 when growing and to 16384
    // otherwise. In this branch a factor of 0 starts from kMinLoopTicks.
    if (length <= 8192 || powerOfTwo) {
        if (factor != 0.0f && c > 1.0) {
            next = length * static_cast<int64_t>(c + 0.5);
        } else if (factor != 0.0f) {
            const auto divisor = static_cast<int64_t>(1.0 / c + 0.5);
            next = divisor != 0 ? length / divisor : kMinLoopTicks;
        }
        // Below a beat the grid is 128 ticks, from a beat upwards it is whole beats: 4096 / 3 =
        // 1365 becomes 1408, and 16384 / 3 = 5461 becomes 4096.
        next = next < kTicksPerBeat ? nearestMultiple(next, 128) : nearestMultiple(next, kTicksPerBeat);
        next = clampLoopLength(static_cast<double>(next));
    } else if (length < 16384) {
        next = c > 1.0 ? 16384 : 8192;
    } else if (length < 32768) {
        next = c > 1.0 ? 32768 : 16384;
    } else if (length < 65536) {
        next = c > 1.0 ? 65536 : 32768;
    } else {
        next = (c > 1.0 || length >= kMaxLoopTicks) ? kMaxLoopTicks : 65536;
    }
    // Just the moved edge gets a new time, since the other one has not changed.
    if (factor < 0.0f) {
        m_state.loopIn = m_state.loopOut - next;
        m_loopInTime = LoopTimeAtMaster(master, m_state.loopIn);
    } else {
        m_state.loopOut = m_state.loopIn + next;
        m_loopOutTime = LoopTimeAtMaster(master, m_state.loopOut);
    }
    // The grid for synced restarts below: the loop's length, but at most one beat.
    m_loopQuantum = std::min<int64_t>(next, kTicksPerBeat);
    UpdateScratchLoops();
    ClipPlayer* restarted = nullptr;
    for (ClipPlayer* clip : m_clips) {
        if (!clip->IsLooping())
            continue;
        // A stopped clip has no sounding position to carry over, so it takes the new region at the
        // given tick.
        if (!clip->IsPlaying()) {
            clip->StartLoop(master, tick, m_state.loopIn, m_state.loopOut, false);
            continue;
        }
        MasterTicks restartTick = std::max(tick, MasterTicks(clip->EarliestWholeStartTick(master)));
        // In sync the grid replaces the earliest whole start: with a quantum of 2048, tick 5000
        // becomes 6144.
        if (IsSyncOn())
            restartTick = multipleAtOrAbove(tick, m_loopQuantum);
        ClipTicks position = 0;
        clip->GetPosition(master, restartTick, position.value);
        // The position is read for the restart tick and may lie outside a shortened loop, so it is
        // wrapped into the new bounds before the clip restarts there.
        position = wrapIntoLoop(position, m_state.loopIn, m_state.loopOut);
        if (!clip->IsBeforeScratchRelease(master, restartTick)) {
            clip->StartLooping(master, restartTick, m_state.loopIn, m_state.loopOut, position);
            restarted = clip;
        }
    }
    // If the restarted clip is slicing, the start is not forced, so a shadow that is already
    // running keeps its timeline.
    if (startShadow && !IsDriftModeOn())
        StartDrift(master, tick, !(restarted && restarted->IsSlicing()));
}

void DeckPlayer::SetLoopAnchored(
    const BeatClock& master, MasterTicks tick, TrackTime centre, int64_t length, float anchor)
{
    if (m_clips.empty())
        return;
    const ClipTicks centreTicks = TimeToTicks(centre);
    // A length of 0 means keep the current one.
    const int64_t loopLength = clampLoopLength(static_cast<double>(length != 0 ? length : GetLoopLength()));
    ClipTicks start = 0;
    // The anchor picks what stays put: above 0.6 the loop's start, below 0.4 its end, and in
    // between the loop is centred on the given time. The snap below can still shift the result:
    // centre 10000 with length 8192 gives 5904, which snaps to 4096.
    if (anchor > 0.6)
        start = m_state.loopIn;
    else if (anchor < 0.4)
        start = m_state.loopOut - loopLength;
    else
        start = centreTicks - truncate(loopLength / 4096.0 * 0.5 * 4096.0);
    start = nearestMultiple(start, loopLength >= kTicksPerBeat ? kTicksPerBeat : loopLength);
    // Repeated calls that snap to the same region do not restart the clips. The test needs the old
    // loop mode, so SetLoopMode comes after it.
    if (start != m_state.loopIn || start + loopLength != m_state.loopOut || !IsLoopActive()) {
        m_state.loopIn = start.value;
        m_state.loopOut = (start + loopLength).value;
        StoreLoopTimes(master);
        for (ClipPlayer* clip : m_clips)
            clip->StartLoop(master, tick, m_state.loopIn, m_state.loopOut, length == 0);
        SetLoopMode(true);
    }
    UpdateScratchLoops();
}

void DeckPlayer::SetLoopFromTimes(const BeatClock& master, MasterTicks tick, TrackTime from, TrackTime to, bool snap)
{
    if (m_clips.empty())
        return;
    int64_t length = FirstClip()->DurationToTicks((to - from).value);
    if (snap)
        length = snapLoopLength(length);
    // With equal times the centre moves 5000000 time units later. Without snapping, a resulting
    // length of 0 makes SetLoopAnchored keep the current length.
    const TrackTime centre = from == to ? (from + to + 10000000) / 2 : (from + to) / 2;
    SetLoopAnchored(master, tick, centre, length, 0.5f);
    if (IsDriftModeOn())
        StartDrift(master, tick, true);
}

void DeckPlayer::SetLoopFromTimesPow2(
    const BeatClock& master, MasterTicks tick, TrackTime from, TrackTime to, float anchor)
{
    if (m_clips.empty())
        return;
    // The centre passed below matters just for anchors from 0.4 to 0.6; outside that range an
    // existing loop edge is used.
    const int64_t length = powerOfTwoLoopLength(FirstClip()->DurationToTicks((to - from).value));
    SetLoopAnchored(master, tick, (from + to) / 2, length, anchor);
}

void DeckPlayer::PrefetchLoop(const BeatClock& master)
{
    if (!IsLoopActive())
        return;
    for (ClipPlayer* clip : m_clips) {
        const TrackTime from = clip->TicksToTime(m_state.loopIn);
        const TrackTime to = clip->TicksToTime(m_state.loopOut);
        // One span is the track time played in one second: 1.5 seconds of track at rate 1.5. A
        // rate of 0 would ask for empty spans without moving on, so that clip is skipped.
        const int64_t span = truncate(static_cast<double>(clip->GetRate()) * kTimeUnitsPerSecond);
        if (span <= 0)
            continue;
        int count = 0;
        for (TrackTime time = from; time < to && count < kMaxPrefetchSpans; time += span, ++count)
            clip->PrefetchSpan(master, time, std::min(time + span, to));
    }
}

// Slicer pads.

void DeckPlayer::PlaySlice(const BeatClock& master, MasterTicks tick, TrackTime startTime, TrackTime endTime,
    int64_t length, int32_t count, int32_t slot)
{
    // The shadow must hold the deck's position before the slice moves the clip. One that is
    // already running is kept, so a run of slices returns to the original timeline.
    if (!m_shadow.IsActive())
        StartDrift(master, tick, false);
    ClipPlayer* clip = FirstClip();
    if (!clip)
        return;
    const ClipTicks sliceStart = clip->TimeToTicks(startTime);
    // A positive length wins, then a later end time; with neither, the slice lasts half a beat, or
    // 2048 ticks.
    ClipTicks sliceEnd = sliceStart + kTicksPerBeat / 2;
    if (length > 0)
        sliceEnd = sliceStart + length;
    else if (startTime < endTime)
        sliceEnd = clip->TimeToTicks(endTime);
    const int32_t mode = GetSliceSlotMode(slot);
    SetLoopMode(true);
    bool restart = true;
    if (clip->IsSlicing()) {
        const int64_t window = zo::vekit::Device::instance().isPad() ? kTabletRetriggerSamples : kPhoneRetriggerSamples;
        const bool due
            = mode == clip->GetSliceMode() && EngineNow() - m_lastSliceTrigger >= window && slot == m_playingSlot;
        if (due)
            restart = false;
        else if (mode != clip->GetSliceMode() || mode == 9 || mode == 10)
            restart = true;
        else if (mode == 7 || mode == 8)
            restart = clip->GetSliceEnd() < sliceEnd;
        else
            restart = sliceStart < clip->GetSliceStart();
    }
    if (restart)
        m_lastSliceTrigger = EngineNow();
    clip->PlaySlice(master, tick, sliceStart, sliceEnd, count, mode, !restart);
    m_momentary = 1;
    // Narrows the first clip's scratch range to the slice; ReleaseSlice puts the loop's range back
    // through UpdateScratchLoops.
    clip->SetScratchLoop(sliceStart, sliceEnd);
    m_cleanStop = 0;
    // A mode change that was held back for the previous slot is stored now that another slot takes
    // over. This must happen before m_playingSlot is overwritten.
    if (slot != m_playingSlot && m_pendingSlotMode != 0 && m_playingSlot >= 0 && m_playingSlot <= 2) {
        m_sliceSlotModes[m_playingSlot] = m_pendingSlotMode;
        m_pendingSlotMode = 0;
    }
    m_playingSlot = slot;
}

void DeckPlayer::ReleaseSlice(const BeatClock& master, MasterTicks tick)
{
    if (IsSlicing()) {
        FirstClip()->ReleaseSlice(master, tick);
        // While m_held is set, the deck is not returned to the shadow here.
        if (!m_held)
            EndDrift(master, tick, IsLoopActive());
    }
    UpdateScratchLoops();
    // EndDrift reads the shadow, so the reset comes after it.
    if (!IsDriftModeOn())
        ResetShadow();
    if (m_pendingSlotMode != 0 && m_playingSlot >= 0 && m_playingSlot <= 2)
        m_sliceSlotModes[m_playingSlot] = m_pendingSlotMode;
    m_pendingSlotMode = 0;
    m_momentary = 0;
}

bool DeckPlayer::IsSlicing() const
{
    return FirstClip() && FirstClip()->IsSlicing();
}

// Returns false and leaves the outputs untouched when the first clip is not slicing or has no loop
// region.
bool DeckPlayer::GetSliceRange(int64_t& outStart, int64_t& outEnd, bool& outMomentary) const
{
    int64_t start = 0, end = 0;
    if (!IsSlicing() || !FirstClip()->GetLoopRegion(start, end))
        return false;
    outStart = FirstClip()->TicksToTime(start);
    outEnd = FirstClip()->TicksToTime(end);
    outMomentary = m_momentary != 0;
    return true;
}

void DeckPlayer::SetSliceSlotMode(int32_t slot, int32_t mode)
{
    if (slot < 0 || slot > 2)
        return;
    // A change to the slot that is playing waits in m_pendingSlotMode, so the slice keeps its mode
    // until release, a commit or a move to another slot. 0 stands for nothing waiting.
    if (IsSlicing() && slot == m_playingSlot)
        m_pendingSlotMode = mode;
    else
        m_sliceSlotModes[slot] = mode;
}

int32_t DeckPlayer::GetSliceSlotMode(int32_t slot) const
{
    return (slot >= 0 && slot <= 2) ? m_sliceSlotModes[slot] : 1;
}

void DeckPlayer::CommitSliceSlotMode()
{
    if (m_pendingSlotMode != 0 && m_playingSlot >= 0 && m_playingSlot <= 2)
        m_sliceSlotModes[m_playingSlot] = m_pendingSlotMode;
    m_pendingSlotMode = 0;
    // Cleared last, because the commit above still needs the slot. With -1 the slot range checks
    // fail.
    m_playingSlot = -1;
}

} // namespace zo::kesk
