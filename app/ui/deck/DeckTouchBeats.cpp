/*
 * Turns a waveform zoom into a snapping length, and a count of shown beats into a zoom step, using
 * constant tables and no stored state. A zoom first picks a row, and the row then indexes the
 * lengths, so the edge and length tables must stay in the same order. Larger zooms give lower rows
 * and finer lengths.
 */
#include "DeckTouchBeats.h"

#include <cmath>

namespace zo::kesk::DeckTouchBeats {

namespace {

// Lower band edges; each band runs up to the edge of the row above (row 0
// up to 100).
constexpr float kPhoneEdges[kRows] = { 7.2f, 3.6f, 1.8f, 0.9f, 0.45f, 0.225f, 0.0f };
constexpr float kTabletEdges[kRows] = { 11.2f, 5.6f, 2.8f, 1.4f, 0.7f, 0.4f, 0.0f };
constexpr float kTopEdge = 100.0f;
constexpr int64_t kLengths[kRows] = { 256, 512, 1024, 2048, 4096, 8192, 16384 };
constexpr float kStepBeats[kZoomSteps] = { 36, 18, 10, 6, 3, 2, 1, 0.5f };

int64_t allowTwoBeats(int64_t length, bool allowed, int64_t replacement)
{
    return length == kTwoBeats && !allowed ? replacement : length;
}

} // namespace

int rowForZoom(float z, bool tablet)
{
    if (!std::isfinite(z)) {
        return -1;
    }
    const float* edges = tablet ? kTabletEdges : kPhoneEdges;
    for (int row = 0; row < kRows; ++row) {
        const float upper = row == 0 ? kTopEdge : edges[row - 1];
        // On a phone, 5.0 lies between 3.6 and 7.2 and gives row 1, 512 ticks. Values of 100 and
        // above match no row.
        if (z > edges[row] && z < upper) {
            return row;
        }
    }
    return -1;
}

int64_t lengthOfRow(int row)
{
    return row >= 0 && row < kRows ? kLengths[row] : kTicksPerBeat;
}

float normalisedZoom(float zoom, float tempo)
{
    if (std::isfinite(tempo) && tempo > 0) {
        // A zoom of 2 at 60 BPM becomes 4.
        return zoom * 120.0f / tempo;
    }
    return zoom;
}

int64_t lengthForZoom(float z, bool tablet, bool twoBeatAllowed, int64_t current)
{
    const int row = rowForZoom(z, tablet);
    if (row < 0) {
        return current;
    }
    return allowTwoBeats(kLengths[row], twoBeatAllowed, kTicksPerBeat);
}

int64_t steppedLength(float z, bool tablet, int step, bool twoBeatAllowed, int64_t current)
{
    const int row = rowForZoom(z, tablet);
    if (row < 0) {
        return current;
    }
    // Rows get finer towards 0, so a finer step subtracts.
    int index = row - step;
    index = index < 0 ? 0 : (index > kRows - 1 ? kRows - 1 : index);
    // Without two beats, stepping coarser from 4096 lands on 8192 and goes on to 16384; stepping
    // finer from 16384 goes on to 4096.
    return allowTwoBeats(kLengths[index], twoBeatAllowed, step < 1 ? kLengths[kRows - 1] : kTicksPerBeat);
}

float zoomStepBeats(int index)
{
    return index >= 0 && index < kZoomSteps ? kStepBeats[index] : kStepBeats[2];
}

int zoomStepIndex(float shownBeats, int direction)
{
    // The 10% nudge makes a value near a step count as being on it. From 10 beats, zooming in
    // tests 9 and gives 6 beats; zooming out tests 11 and gives 18.
    const float f = shownBeats * (direction < 0 ? 1.1f : 0.9f);
    int band = 7;
    // Written as a negation so that NaN enters this branch too; both directions then end at index
    // 0.
    if (!(f < 36.0f)) {
        band = -1; // 36 or more (and a value that is not a number)
    } else {
        for (int i = 0; i < kZoomSteps - 1; ++i) {
            if (f >= kStepBeats[i + 1]) {
                band = i;
                break;
            }
        }
    }
    int index = direction >= 0 ? band + 1 : band;
    return index < 0 ? 0 : (index > kZoomSteps - 1 ? kZoomSteps - 1 : index);
}

} // namespace zo::kesk::DeckTouchBeats
