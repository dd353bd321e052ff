#pragma once

#include <cstdint>

#include "vekit/base/TrackAnalysisInfo.h"

namespace zo::kesk {

class CuePoint;

// The ranges of a track's tempo, times and lengths that deck playback's
// integer arithmetic is built for. A value read from a file outside them is
// damage (or another program's idea of a number), never music: the readers
// treat it as absent, and the deck player checks again for values that
// reach it by other ways.
namespace playable_range {

// Track tempo: 0 is "unknown"; a known tempo is 1 to 1000 BPM (the analysis
// never folds below 1, and the master tempo stops at 250).
constexpr float kMinTrackBpm = 1.0f;
constexpr float kMaxTrackBpm = 1000.0f;
// Sample positions and lengths at 44100 Hz: 2^31 samples, about 13.5 hours.
constexpr int64_t kMaxSamples = int64_t(1) << 31;
// The same span in track time (100-ns units) and in ticks at the top tempo.
constexpr int64_t kMaxTime = kMaxSamples * 10000000 / 44100;
constexpr int64_t kMaxTicks = kMaxSamples * 4096 / 44100 * 1000 / 60;

// 0 (unknown), or a finite tempo within the bounds.
bool isTrackBpm(float bpm);
// Positions may lie before the start (a grid anchor, a cue of a trimmed
// file), by as much as after it; lengths are never negative.
bool isSamplePosition(int64_t samples);
bool isSampleLength(int64_t samples);
bool isTime(int64_t time);
bool isTicks(int64_t ticks);

// Sets the values outside their ranges to their "none" markers (tempo 0,
// downbeat -1, source length 0, position and loop lengths 0); true when
// any was.
bool dropOutOfRange(TrackAnalysisInfo& info);
bool dropOutOfRange(CuePoint& cue);

} // namespace playable_range

} // namespace zo::kesk
