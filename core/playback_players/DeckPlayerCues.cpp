// The deck player's hot cues, floating cue point and beat jumps.
#include <algorithm>
#include <memory>

#include "core/library/records/PlayableRange.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/playback_players/TickMath.h"
#include "vekit/base/AddOwned.h"

namespace zo::kesk {

using namespace tick_math;

namespace {

// Slots run from 0 to 7, so a deck holds at most eight hot cues; SetHotCue ignores an index
// outside that range.
constexpr int32_t kMaxHotCueIndex = 7;
// Jumps move by whole multiples of 1/32 beat.
constexpr int64_t kJumpGrid = 128;
// Ticks of 512 samples per BPM (4096 x 512 / 44100 / 60 per BPM, x 60).
constexpr double kTicksOf512SamplesPerBpm = 47.5541504;
// A loop up to this long (ticks) is read ahead whole before a jump.
constexpr int64_t kWholeLoopPrefetch = 16384;
// Loops longer than this are not read whole: PrepareJump then asks only for the stretch after the
// landing point and for the loop start.
constexpr int64_t kHalvedLoopPrefetch = 32768;

} // namespace

// Hands out the deck's own object, not a copy, so writing through it changes the stored cue. When
// nothing matches, out keeps its old value.
bool DeckPlayer::FindHotCue(int32_t index, CuePoint*& out) const
{
    for (CuePoint* cue : m_hotCues) {
        if (cue->m_hotCueIndex == index) {
            out = cue;
            return true;
        }
    }
    return false;
}

void DeckPlayer::SetHotCue(
    const BeatClock& master, int32_t index, int32_t count, TrackTime time, int64_t grid, bool roundDown)
{
    (void)master;
    CuePoint* cue = nullptr;
    // A negative index asks for the lowest free slot among the first count. If all of them are
    // taken, index stays negative and the call ends below without a change.
    if (index < 0 && count > 0) {
        for (int32_t i = 0; i < std::min(count, kMaxHotCueIndex + 1) && index < 0; ++i) {
            if (!FindHotCue(i, cue))
                index = i;
        }
    }
    if (index < 0 || index > kMaxHotCueIndex)
        return;
    // This second lookup is needed after the slot search, where cue may have been left pointing at
    // the cue of an occupied lower slot.
    if (!FindHotCue(index, cue)) {
        cue = new CuePoint;
        m_hotCues.add(cue);
    }
    cue->m_hotCueIndex = index;
    cue->m_position = time.value;
    if (ClipPlayer* clip = FirstClip()) {
        ClipTicks ticks = clip->TimeToTicks(time);
        // With a grid of 4096, tick 7000 becomes 4096 when rounding down and 8192 when rounding to
        // the nearest multiple. A grid of 0 keeps the exact time.
        if (grid != 0)
            ticks = roundDown ? multipleAtOrBelow(ticks, grid) : nearestMultiple(ticks, grid);
        cue->m_position = clip->TicksToTime(ticks);
        // With a loop active the cue stores the loop itself, so the loop start replaces the time
        // passed in, snapped or not.
        if (IsLoopActive()) {
            cue->m_type = kCuePointLoop;
            cue->m_loopLengthTicks = m_state.loopOut - m_state.loopIn;
            cue->m_position = clip->TicksToTime(m_state.loopIn);
            cue->m_loopLength = clip->TicksToTime(m_state.loopOut) - cue->m_position;
        }
    }
    PrefetchCuePoints();
    m_cuesChanged = 1;
}

void DeckPlayer::DeleteHotCue(int32_t index)
{
    CuePoint* cue = nullptr;
    if (!FindHotCue(index, cue))
        return;
    m_hotCues.remove(cue);
    PrefetchCuePoints();
    m_cuesChanged = 1;
}

// The caller receives its own copies, appended to whatever out already holds.
void DeckPlayer::CopyHotCues(zo::vekit::SimplePtrArray<CuePoint*>& out) const
{
    for (const CuePoint* cue : m_hotCues)
        zo::vekit::addOwned(out, std::make_unique<CuePoint>(*cue));
}

void DeckPlayer::SetHotCues(const zo::vekit::SimplePtrArray<CuePoint*>& cues)
{
    // The list is emptied before cues is read, so the argument must not be this deck's own list.
    m_hotCues.clear();
    for (const CuePoint* cue : cues) {
        if (cue) {
            auto copy = std::make_unique<CuePoint>(*cue);
            playable_range::dropOutOfRange(*copy); // stored cues may come from any file
            m_hotCues.add(copy.release());
        }
    }
    PrefetchCuePoints();
}

// The caller sizes types and fills in its defaults: slots without a cue keep their value, and cues
// beyond the end are skipped.
void DeckPlayer::GetHotCueTypes(std::vector<int>& types) const
{
    for (const CuePoint* cue : m_hotCues) {
        if (cue->m_hotCueIndex >= 0 && static_cast<size_t>(cue->m_hotCueIndex) < types.size())
            types[static_cast<size_t>(cue->m_hotCueIndex)] = static_cast<int>(cue->m_type);
    }
}

// Moves only the stored position and releases hold and scratch; it does not start the clips
// itself. Without a clip, the time changes but the ticks stay as they were.
void DeckPlayer::JumpToHotCue(const BeatClock& master, int32_t index)
{
    (void)master;
    CuePoint* cue = nullptr;
    if (!FindHotCue(index, cue))
        return;
    m_positionPending = 0;
    m_positionTime = cue->m_position;
    if (FirstClip())
        m_positionTicks = FirstClip()->TimeToTicks(cue->m_position);
    m_held = 0;
    for (ClipPlayer* clip : m_clips)
        clip->EndScratch(0);
}

void DeckPlayer::SetFloatingCue(const BeatClock& master, int64_t grid)
{
    int64_t time = 0, ticks = 0;
    GetPosition(master, time, ticks);
    // The index -1 keeps the floating cue apart from the slots 0 to 7.
    m_floatingCue.m_hotCueIndex = -1;
    m_floatingCue.m_position = time;
    if (ClipPlayer* clip = FirstClip()) {
        ClipTicks cueTicks = IsSyncOn() ? ticks : clip->TimeToTicks(time);
        if (grid != 0)
            cueTicks = nearestMultiple(cueTicks, grid);
        m_floatingCue.m_position = clip->TicksToTime(cueTicks);
    }
    PrefetchCuePoints();
    m_cuesChanged = 1;
    m_floatingCueSet = 1;
}

void DeckPlayer::PrefetchCuePoints()
{
    std::vector<int64_t> times;
    for (const CuePoint* cue : m_hotCues)
        times.push_back(cue->m_position);
    if (m_floatingCueSet)
        times.push_back(m_floatingCue.m_position);
    for (ClipPlayer* clip : m_clips)
        clip->PrefetchTimes(times);
}

void DeckPlayer::Jump(const BeatClock& master, int32_t count, int64_t length, int64_t duration)
{
    (void)master;
    ClipPlayer* clip = FirstClip();
    if (!clip)
        return;
    // A nonzero duration takes precedence over count and length and is not rounded to the jump
    // grid. Otherwise count 1 with length 100 gives 128 ticks, and count -2 with length 4096 gives
    // -8192.
    int64_t distance = duration != 0
        ? clip->DurationToTicks(duration)
        : nearestMultiple(truncate(static_cast<float>(count) * static_cast<float>(length)), kJumpGrid);
    const ClipTicks start = clip->TimeToTicks(0);
    ClipTicks position = m_positionTicks;
    if (IsSyncOn())
        position = nearestMultiple(position, kJumpGrid);
    // A jump may land up to one length before the track start. With start 0, length 4096 and
    // position 1000, a distance of -8192 would reach -7192, so the deck stays where it is.
    if (position + distance < start - length)
        distance = 0;
    position += distance;
    const ClipTicks end = start + clip->GetClipLength();
    // Beyond one length past the end, the position is held at the end. The distance is dropped as
    // well if the loop end already lies past it, so that an active loop is not pushed further out.
    if (position > end + length) {
        position = end;
        if (end < m_state.loopOut)
            distance = 0;
    }
    if (IsLoopActive()) {
        m_state.loopIn += distance;
        m_state.loopOut += distance;
    }
    SetPosition(clip->TicksToTime(position));
    m_jumpDistance = distance;
}

// Works out where and when a jump lands without changing the deck, for both PrepareJump and
// ExecuteJump. Without a clip the plan is all zeros.
DeckPlayer::JumpPlan DeckPlayer::ComputeJump(const BeatClock& master, MasterTicks tick, int32_t count, int64_t length)
{
    JumpPlan plan;
    ClipPlayer* clip = FirstClip();
    if (!clip)
        return plan;
    // The jump is set 512 samples ahead of tick; at 120 BPM that is about 95 ticks.
    plan.moment = tick + roundHalf(master.GetBpm() * kTicksOf512SamplesPerBpm / 60.0);
    // Converting to samples and back puts the moment on the tick of an engine sample.
    plan.moment = master.SampleToTick(master.TickToSample(plan.moment.value));
    ClipTicks position = 0;
    clip->GetPosition(master, plan.moment, position.value);
    plan.distance = nearestMultiple(truncate(static_cast<float>(count) * static_cast<float>(length)), kJumpGrid);
    if (IsSyncOn()) {
        // Under sync the moment moves up to the next 1/32 beat, for example from 1095 to 1152, so
        // the position has to be read again for that later moment.
        plan.moment = multipleAtOrAbove(plan.moment, kJumpGrid);
        clip->GetPosition(master, plan.moment, position.value);
        position = nearestMultiple(position, kJumpGrid);
    }
    // In a loop the target stays at the current position, because ExecuteJump moves the loop by
    // the distance and then wraps the target into it.
    plan.target = IsLoopActive() ? position : position + plan.distance;
    const ClipTicks start = clip->TimeToTicks(0);
    const ClipTicks end = start + clip->GetClipLength();
    if (plan.distance < 0 && plan.target < start - length) {
        plan.target = position;
        plan.distance = 0;
    } else if (plan.distance > 0 && plan.target > end + length) {
        plan.target = end;
        if (end < m_state.loopOut)
            plan.distance = 0;
    }
    return plan;
}

// Must run before ExecuteJump, which reuses the count, length, distance and target stored here.
// The loop bounds in m_state stay unchanged until then.
void DeckPlayer::PrepareJump(const BeatClock& master, MasterTicks tick, int32_t count, int64_t length)
{
    ClipPlayer* first = FirstClip();
    if (!first)
        return;
    const JumpPlan plan = ComputeJump(master, tick, count, length);
    m_jumpCount = count;
    m_jumpLength = static_cast<uint64_t>(length);
    m_jumpDistance = plan.distance;
    m_jumpTarget = plan.target;
    const ClipTicks loopIn = m_state.loopIn + plan.distance;
    const ClipTicks loopOut = m_state.loopOut + plan.distance;
    for (ClipPlayer* clip : m_clips) {
        if (!IsLoopActive()) {
            clip->PrefetchRange(master, clip->TicksToTime(plan.target), 0, 0);
            continue;
        }
        const int64_t loopLength = (loopOut - loopIn).value;
        if (loopLength <= kWholeLoopPrefetch) {
            clip->PrefetchSpan(master, clip->TicksToTime(loopIn), clip->TicksToTime(loopOut));
        } else if (loopLength <= kHalvedLoopPrefetch) {
            const ClipTicks middle = loopIn + loopLength / 2;
            clip->PrefetchSpan(master, clip->TicksToTime(loopIn), clip->TicksToTime(middle));
            clip->PrefetchSpan(master, clip->TicksToTime(middle), clip->TicksToTime(loopOut));
        } else {
            // The target still refers to the unmoved loop, so it is wrapped into the moved one to
            // find where playback will really land.
            const ClipTicks wrapped = wrapIntoLoop(plan.target, loopIn, loopOut);
            const TrackTime from = clip->TicksToTime(wrapped);
            const TrackTime to = clip->TicksToTime(loopOut);
            if (to - from <= static_cast<int64_t>(kTimeUnitsPerSecond))
                clip->PrefetchSpan(master, from, to);
            else
                clip->PrefetchRange(master, from, 0, 0);
            // Playback returns to the loop start after reaching the loop end, so that place is
            // requested too.
            clip->PrefetchRange(master, clip->TicksToTime(loopIn), 0, 0);
        }
    }
}

// Computes the plan again for the actual tick, since the deck has moved on since PrepareJump.
// outTime is written only when the deck is held.
void DeckPlayer::ExecuteJump(const BeatClock& master, MasterTicks tick, int64_t& outTime)
{
    if (!IsPlaying() || m_clips.empty())
        return;
    JumpPlan plan = ComputeJump(master, tick, m_jumpCount, static_cast<int64_t>(m_jumpLength));
    const int64_t loopLength = GetLoopLength();
    // Without sync, the target is kept within one loop length from the prepared one. With a
    // prepared target of 10000, a new one of 9000 and a length of 4096, the result is 13096. The
    // length check also keeps the divisor above zero.
    if (!IsSyncOn() && loopLength > 0)
        plan.target = m_jumpTarget + floorMod(plan.target - m_jumpTarget, loopLength);
    if (m_held) {
        outTime = TicksToTime(plan.target);
        ScratchToTime(master, outTime, tick, !IsDriftModeOn());
    } else if (IsLoopActive()) {
        // The loop moves by the prepared distance, not the recomputed one, so it lands on the
        // ticks that PrepareJump requested. Both bounds must move before the target is wrapped: a
        // loop from 0 to 65536 moved by 4096 turns position 1000 into 66536.
        m_state.loopIn += m_jumpDistance;
        m_state.loopOut += m_jumpDistance;
        const ClipTicks position = wrapIntoLoop(plan.target, m_state.loopIn, m_state.loopOut);
        for (ClipPlayer* clip : m_clips)
            clip->StartLooping(master, plan.moment, m_state.loopIn, m_state.loopOut, position);
    } else {
        for (ClipPlayer* clip : m_clips)
            clip->Start(master, plan.moment, plan.target, false);
    }
    CheckPhase(plan.target, plan.moment, true);
    m_startTick = plan.moment;
    m_startPosition = plan.target;
}

} // namespace zo::kesk
