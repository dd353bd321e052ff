/*
 * Checks tempos, positions, times and lengths against fixed limits and resets the ones outside.
 * The two dropOutOfRange overloads use the predicates field by field, so one bad value doesn't
 * cost a record its good ones. Their result tells the caller whether the record was changed.
 */
#include "core/library/records/PlayableRange.h"

#include "core/library/records/CuePoint.h"

namespace zo::kesk::playable_range {

namespace {

bool within(int64_t value, int64_t limit)
{
    return value >= -limit && value <= limit;
}

} // namespace

bool isTrackBpm(float bpm)
{
    // NaN fails all three comparisons and so counts as out of range, as does a tempo of 0.5.
    return bpm == TrackAnalysisInfo::kNoBPM || (bpm >= kMinTrackBpm && bpm <= kMaxTrackBpm);
}

bool isSamplePosition(int64_t samples)
{
    return within(samples, kMaxSamples);
}

bool isSampleLength(int64_t samples)
{
    return samples >= 0 && samples <= kMaxSamples;
}

bool isTime(int64_t time)
{
    return within(time, kMaxTime);
}

bool isTicks(int64_t ticks)
{
    return within(ticks, kMaxTicks);
}

bool dropOutOfRange(TrackAnalysisInfo& info)
{
    bool dropped = false;
    if (!isTrackBpm(info.getAutoBPM())) {
        info.setAutoBPM(TrackAnalysisInfo::kNoBPM);
        dropped = true;
    }
    if (!isTrackBpm(info.getUserBPM())) {
        info.setUserBPM(TrackAnalysisInfo::kNoBPM);
        dropped = true;
    }
    // The marker -1 is itself a valid sample position, so a second pass over a reset downbeat
    // reports nothing dropped.
    if (!isSamplePosition(info.getAutoDownbeat())) {
        info.setAutoDownbeat(TrackAnalysisInfo::kNoDownbeat);
        dropped = true;
    }
    if (!isSamplePosition(info.getUserDownbeat())) {
        info.setUserDownbeat(TrackAnalysisInfo::kNoDownbeat);
        dropped = true;
    }
    if (!isSampleLength(info.getSourceLength())) {
        info.setSourceLength(0);
        dropped = true;
    }
    return dropped;
}

bool dropOutOfRange(CuePoint& cue)
{
    bool dropped = false;
    // A cue with a bad position stays in use and moves to the start of the track.
    if (!isTime(cue.m_position)) {
        cue.m_position = 0;
        dropped = true;
    }
    if (!isTime(cue.m_loopLength)) {
        cue.m_loopLength = 0;
        dropped = true;
    }
    if (!isTicks(cue.m_loopLengthTicks)) {
        cue.m_loopLengthTicks = 0;
        dropped = true;
    }
    return dropped;
}

} // namespace zo::kesk::playable_range
