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

int64_t DeckPlayer::LoopTimeAtMaster(const BeatClock& master, int64_t ticks) const
{
    const double bpm = master.GetBpm();
    return bpm > 0.0 ? truncate(ticks / 4096.0 * 60.0 / bpm * kTimeUnitsPerSecond) : 0;
}

void DeckPlayer::StoreLoopTimes(const BeatClock& master)
{
    m_loopInTime = LoopTimeAtMaster(master, m_state.loopIn);
    m_loopOutTime = LoopTimeAtMaster(master, m_state.loopOut);
}

void DeckPlayer::SetLoopMode(bool on)
{
    if (on && !m_state.looping)
        m_loopOnSample = EngineNow();
    if (m_state.looping == static_cast<uint8_t>(on))
        return;
    m_state.looping = on;
    auto* message = zo::vekit::addOwned(m_outbox, std::make_unique<zo::vekit::UIMessage>(kUIMsgDeckLoopMode));
    message->setInt("deckid", static_cast<int>(m_deckId));
    message->setBool("loopmode", on);
}

void DeckPlayer::SetLoopRegion(bool on, int64_t loopIn, int64_t loopOut)
{
    SetLoopMode(on);
    if (on) {
        m_state.loopIn = loopIn;
        m_state.loopOut = loopOut;
    }
    UpdateScratchLoops();
}

void DeckPlayer::GetLoopTimes(const BeatClock& master, int64_t& outIn, int64_t& outOut) const
{
    (void)master;
    outIn = TicksToTime(m_state.loopIn);
    outOut = TicksToTime(m_state.loopOut);
}

int64_t DeckPlayer::ClampToLoop(int64_t ticks) const
{
    if (IsLoopActive() && (ticks >= m_state.loopOut || ticks < m_state.loopIn))
        return m_state.loopIn;
    return ticks;
}

void DeckPlayer::SetNextLoopLength(int64_t length)
{
    if (IsLoopActive())
        return;
    m_state.loopIn = 0;
    m_state.loopOut = length;
}

void DeckPlayer::UpdateScratchLoops()
{
    for (ClipPlayer* clip : m_clips) {
        if (IsLoopActive())
            clip->SetScratchLoop(m_state.loopIn, m_state.loopOut);
        else
            clip->SetScratchLoop(0, 0);
    }
}

void DeckPlayer::SetBeatLoop(const BeatClock& master, int64_t a, bool forceBeat, float beats)
{
    SetLoopMode(true);
    int64_t time = 0, c = 0;
    GetPosition(master, time, c);
    const int64_t length = clampLoopLength(static_cast<double>(beats) * 4096.0);
    const int64_t loopIn = (beats > 1.0f || forceBeat) ? nearestMultiple(c, kTicksPerBeat) : nearestMultiple(c, length);
    m_state.loopIn = loopIn;
    m_state.loopOut = loopIn + length;
    StoreLoopTimes(master);
    if (IsSyncOn()) {
        const int64_t g = nearestMultiple(a, kTicksPerBeat);
        if (loopIn < c)
            a = g + length - (a < g ? kTicksPerBeat : 0);
        else
            a = g + (g < a ? kTicksPerBeat : 0);
    }
    if (IsDriftModeOn())
        StartDrift(master, a, true);
    for (ClipPlayer* clip : m_clips)
        clip->StartLoop(master, a, m_state.loopIn, m_state.loopOut, false);
    UpdateScratchLoops();
}

void DeckPlayer::EnableLoop(const BeatClock& master, int64_t a, bool on)
{
    if (IsLoopActive() == on)
        return;
    SetLoopMode(on);
    int64_t m = a + LookAheadTicks(master);
    int64_t r = m_state.loopIn;
    if (IsPlaying()) {
        const bool backToShadow
            = !on && IsDriftModeOn() && !InSlicerMode() && m_loopOnSample >= m_driftOnSample && m_shadow.IsActive();
        if (backToShadow || IsSlicing()) {
            m_shadow.GetPosition(master, m, r, IsSyncOn());
            m_positionTicks = r;
        } else if (IsSyncOn()) {
            m = multipleAtOrAbove(a, kTicksPerBeat);
            int64_t time = 0, current = 0;
            GetPosition(master, time, current);
            r = nearestMultiple(current, kTicksPerBeat);
            if (GetLoopLength() > kLongLoopTicks && r < current)
                r += kTicksPerBeat;
            else if (GetLoopLength() <= kLongLoopTicks && r > current)
                r -= kTicksPerBeat;
            m_positionTicks = r;
            m_positionTime = LoopTimeAtMaster(master, r);
        } else {
            m = master.SampleToTick(EngineNow() + 512);
            if (FirstClip())
                FirstClip()->GetPosition(master, m, r);
        }
    }
    if (on) {
        for (ClipPlayer* clip : m_clips)
            clip->StartLoop(master, m, m_state.loopIn, m_state.loopOut, true);
        CheckPhase(m_state.loopIn, m, true);
    } else {
        ResetShadow();
        m_loopExitTick = m;
        for (ClipPlayer* clip : m_clips) {
            if (clip->IsSlicing())
                clip->ReleaseSlice(master, m);
            clip->EndLooping(master, m, r, false);
        }
        CheckPhase(r, m, true);
        m_startTick = m;
        m_startPosition = r;
    }
    UpdateScratchLoops();
}

void DeckPlayer::ResizeLoop(const BeatClock& master, int64_t t, bool startShadow, float factor)
{
    if (m_clips.empty() || std::isnan(factor))
        return;
    const int64_t length = GetLoopLength();
    const double c = std::min(std::fabs(static_cast<double>(factor)), 1e6);
    const bool powerOfTwo = length == 16384 || length == 32768 || length == 65536 || length == 131072;
    int64_t next = kMinLoopTicks;
    if (length <= 8192 || powerOfTwo) {
        if (factor != 0.0f && c > 1.0) {
            next = length * static_cast<int64_t>(c + 0.5);
        } else if (factor != 0.0f) {
            const auto divisor = static_cast<int64_t>(1.0 / c + 0.5);
            next = divisor != 0 ? length / divisor : kMinLoopTicks;
        }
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
    if (factor < 0.0f) {
        m_state.loopIn = m_state.loopOut - next;
        m_loopInTime = LoopTimeAtMaster(master, m_state.loopIn);
    } else {
        m_state.loopOut = m_state.loopIn + next;
        m_loopOutTime = LoopTimeAtMaster(master, m_state.loopOut);
    }
    m_loopQuantum = std::min<int64_t>(next, kTicksPerBeat);
    UpdateScratchLoops();
    ClipPlayer* restarted = nullptr;
    for (ClipPlayer* clip : m_clips) {
        if (!clip->IsLooping())
            continue;
        if (!clip->IsPlaying()) {
            clip->StartLoop(master, t, m_state.loopIn, m_state.loopOut, false);
            continue;
        }
        int64_t g = std::max(t, clip->EarliestWholeStartTick(master));
        if (IsSyncOn())
            g = multipleAtOrAbove(t, m_loopQuantum);
        int64_t r = 0;
        clip->GetPosition(master, g, r);
        r = wrapIntoLoop(r, m_state.loopIn, m_state.loopOut);
        if (!clip->IsBeforeScratchRelease(master, g)) {
            clip->StartLooping(master, g, m_state.loopIn, m_state.loopOut, r);
            restarted = clip;
        }
    }
    if (startShadow && !IsDriftModeOn())
        StartDrift(master, t, !(restarted && restarted->IsSlicing()));
}

void DeckPlayer::SetLoopAnchored(const BeatClock& master, int64_t tick, int64_t centre, int64_t length, float anchor)
{
    if (m_clips.empty())
        return;
    const int64_t c = TimeToTicks(centre);
    const int64_t d = clampLoopLength(static_cast<double>(length != 0 ? length : GetLoopLength()));
    const double a = anchor;
    int64_t start = 0;
    if (a > 0.6)
        start = m_state.loopIn;
    else if (a < 0.4)
        start = m_state.loopOut - d;
    else
        start = c - truncate(d / 4096.0 * 0.5 * 4096.0);
    start = nearestMultiple(start, d >= kTicksPerBeat ? kTicksPerBeat : d);
    if (start != m_state.loopIn || start + d != m_state.loopOut || !IsLoopActive()) {
        m_state.loopIn = start;
        m_state.loopOut = start + d;
        StoreLoopTimes(master);
        for (ClipPlayer* clip : m_clips)
            clip->StartLoop(master, tick, m_state.loopIn, m_state.loopOut, length == 0);
        SetLoopMode(true);
    }
    UpdateScratchLoops();
}

void DeckPlayer::SetLoopFromTimes(const BeatClock& master, int64_t tick, int64_t from, int64_t to, bool snap)
{
    if (m_clips.empty())
        return;
    int64_t d = FirstClip()->DurationToTicks(to - from);
    if (snap)
        d = snapLoopLength(d);
    const int64_t centre = from == to ? (from + to + 10000000) / 2 : (from + to) / 2;
    SetLoopAnchored(master, tick, centre, d, 0.5f);
    if (IsDriftModeOn())
        StartDrift(master, tick, true);
}

void DeckPlayer::SetLoopFromTimesPow2(const BeatClock& master, int64_t tick, int64_t from, int64_t to, float anchor)
{
    if (m_clips.empty())
        return;
    const int64_t d = powerOfTwoLoopLength(FirstClip()->DurationToTicks(to - from));
    SetLoopAnchored(master, tick, (from + to) / 2, d, anchor);
}

void DeckPlayer::PrefetchLoop(const BeatClock& master)
{
    if (!IsLoopActive())
        return;
    for (ClipPlayer* clip : m_clips) {
        const int64_t from = clip->TicksToTime(m_state.loopIn);
        const int64_t to = clip->TicksToTime(m_state.loopOut);
        const int64_t span = truncate(static_cast<double>(clip->GetRate()) * kTimeUnitsPerSecond);
        if (span <= 0)
            continue;
        int count = 0;
        for (int64_t t = from; t < to && count < kMaxPrefetchSpans; t += span, ++count)
            clip->PrefetchSpan(master, t, std::min(t + span, to));
    }
}

// Slicer pads.

void DeckPlayer::PlaySlice(
    const BeatClock& master, int64_t a, int64_t startTime, int64_t endTime, int64_t length, int32_t count, int32_t slot)
{
    if (!m_shadow.IsActive())
        StartDrift(master, a, false);
    ClipPlayer* clip = FirstClip();
    if (!clip)
        return;
    const int64_t s = clip->TimeToTicks(startTime);
    int64_t e = s + kTicksPerBeat / 2;
    if (length > 0)
        e = s + length;
    else if (startTime < endTime)
        e = clip->TimeToTicks(endTime);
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
            restart = clip->GetSliceEnd() < e;
        else
            restart = s < clip->GetSliceStart();
    }
    if (restart)
        m_lastSliceTrigger = EngineNow();
    clip->PlaySlice(master, a, s, e, count, mode, !restart);
    m_momentary = 1;
    clip->SetScratchLoop(s, e);
    m_cleanStop = 0;
    if (slot != m_playingSlot && m_pendingSlotMode != 0 && m_playingSlot >= 0 && m_playingSlot <= 2) {
        m_sliceSlotModes[m_playingSlot] = m_pendingSlotMode;
        m_pendingSlotMode = 0;
    }
    m_playingSlot = slot;
}

void DeckPlayer::ReleaseSlice(const BeatClock& master, int64_t a)
{
    if (IsSlicing()) {
        FirstClip()->ReleaseSlice(master, a);
        if (!m_held)
            EndDrift(master, a, IsLoopActive());
    }
    UpdateScratchLoops();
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
    m_playingSlot = -1;
}

} // namespace zo::kesk
