#pragma once

#include "vekit/base/String.h"

// Key indexes: 0 to 11 the major keys C to B, 12 to 23 the minor keys C minor
// to B minor; 1000 means no key.

// length divided by one of the divisions {4, 6, 8, 12, 16, 24, 32, 48},
// chosen by x (an effect parameter 0..1) times 8, truncated and clamped to 0..7.
float beatDivisionLength(float x, float length);

// The key's place on the key wheel as text: "1d" .. "12d" for majors,
// "1m" .. "12m" for minors; "none" for -1, empty for any other index.
zo::vekit::String keyIndexToText(int keyIndex);

// The key-wheel number 1 to 12 of an index 0 to 23; 1000 for any other index.
int keyIndexToWheelNumber(int keyIndex);

// Steps between two keys on the wheel (major and minor of one number are 0
// apart). With one index out of range the result is negative; with both out
// of range it is 0. 0 or less reads as the same key, 1 as a neighbour.
int keyWheelDistance(int a, int b);

// "C" .. "B" for 0 to 11, "Cm" .. "Bm" for 12 to 23, empty otherwise.
zo::vekit::String keyIndexToName(unsigned keyIndex);

namespace zo::vekit {

// The smallest power of two that is at least n; 1 for n <= 1. Valid up to
// 2^30; larger n, for which no int power of two fits, give 0.
int nextPowerOfTwo(int n);

} // namespace zo::vekit
