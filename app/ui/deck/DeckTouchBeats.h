#pragma once

#include <cstdint>

#include "vekit/base/BeatTicks.h"

namespace zo::kesk {

// The resolution at which waveform touches and freeze slices snap, chosen
// from the waveform's zoom, and the zoom steps in beats. Lengths are musical
// ticks, 4096 a beat.
namespace DeckTouchBeats {

constexpr int kRows = 7;
using zo::vekit::kTicksPerBeat;
constexpr int64_t kTwoBeats = 8192;
constexpr int kZoomSteps = 8;

// The row whose open zoom band holds z (the zoom normalised to 120 BPM), or
// -1 when none does (z on a boundary, not finite or not above 0).
int rowForZoom(float z, bool tablet);
int64_t lengthOfRow(int row);
// The zoom normalised to 120 BPM; a tempo that is not finite or not above 0
// leaves the zoom as it is.
float normalisedZoom(float zoom, float tempo);
// The length for z, or current when no band holds z; two beats only when
// allowed.
int64_t lengthForZoom(float z, bool tablet, bool twoBeatAllowed, int64_t current);
// The length one step finer (step > 0) or coarser from the row of z; a step
// skips the two-beat row unless it is allowed.
int64_t steppedLength(float z, bool tablet, int step, bool twoBeatAllowed, int64_t current);

// Beats shown across the waveform for each zoom step.
float zoomStepBeats(int index);
// The zoom-step index one step in (direction >= 0) or out from shown beats.
int zoomStepIndex(float shownBeats, int direction);

} // namespace DeckTouchBeats

} // namespace zo::kesk
