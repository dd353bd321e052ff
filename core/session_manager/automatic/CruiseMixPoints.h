#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/analysis/Transient.h"

namespace zo::kesk::cruise {

// The bar-energy profile behind the automatic player's mix points. Times are
// ticks of 100 ns unless named seconds; beat positions have 4096 steps per
// beat, so one bar of four beats is 16384 steps.

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kBarQuantum = 16384;
// Where a track enters when nothing better is known: 20 s, and the next
// track takes over 20 s before the end.
constexpr int64_t kDefaultMixInTicks = 20 * kTicksPerSecond;
constexpr int32_t kDefaultMixOutLeadSeconds = 20;

// Seconds of one bar of four beats; 2 s for no tempo.
float barSeconds(float bpm);
// The grid anchor (a sample index at 44100 Hz) in ticks, truncated.
int64_t anchorTicks(int64_t anchorSamples);
// The default mix-in and mix-out before snapping: 20 s from the start and
// from the end; a track shorter than 80 s keeps both a quarter of its
// length from its ends, so the mix-in comes before the mix-out and inside
// the track. A track of unknown length (0) enters at 20 s and leaves at its start.
int64_t defaultMixInTicks(int32_t durationSeconds);
int64_t defaultMixOutTicks(int32_t durationSeconds);

// Energy per bar from bar 0: each transient at or after a bar's start and
// before its end adds (strength + lowRise / 150) weighted by its beat in the
// bar (3, 2, 1, 1). The list runs to the bar of the last transient or to
// bar barCount - 1; empty for barCount < 1. transients must be sorted.
std::vector<float> barEnergies(
    const std::vector<daz::dsp::Transient>& transients, float barSeconds, double anchorSeconds, int32_t barCount);

// The larger of the bars' mean and the middle of their range, the lowest
// value capped at 1000 and the highest at least 0.
float energyThreshold(const std::vector<float>& bars);

// The first bar of four whose energy is above threshold at its start and
// more than three times that of the four bars before it; past the middle of
// the track, the first of bars 0..7 above threshold. None with fewer than
// 9 bars or nothing found.
std::optional<int> findMixInBar(const std::vector<float>& bars, float threshold);
// From the end, the first bar of the first quiet four-bar window (its sum
// not above threshold, its first bar below) whose four preceding bars carry
// more than three times its energy. None for a loud ending, a search that
// reaches the first half, fewer than 10 bars or nothing found.
std::optional<int> findMixOutBar(const std::vector<float>& bars, float threshold);

// The start of bar b on the grid anchored at anchorTicks.
int64_t barStartTicks(int64_t anchorTicks, float barSeconds, int bar);
// time rounded to the nearest multiple of quantum (1/4096 beats, halfway
// up; 0 = no rounding) on the beat grid of a track, counted from time 0.
// 0 for no tempo.
int64_t snapTicksToGrid(int64_t time, int64_t anchorSamples, float bpm, int64_t quantum);

} // namespace zo::kesk::cruise
