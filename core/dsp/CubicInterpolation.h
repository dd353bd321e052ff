#pragma once

namespace zo::kesk {

// Four-point Lagrange interpolation through (0, y0) .. (3, y3) evaluated at
// t in [0, 1): the value between y0 and y1 of a scratching voice's read.
// The precise form works in double for devices fast enough to afford it.
// Both are safe on the audio thread.
void interpolateCubic(const float y[4], float t, float& out);
void interpolateCubicPrecise(const float y[4], float t, float& out);

} // namespace zo::kesk
