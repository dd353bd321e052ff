#pragma once

// Mappings shared by the sampler's modulation and the effects: knob positions
// (0..1) to times and pitch, and the interpolation helpers they use.
namespace zo::kesk {

// (v - min) / (max - min) limited to 0..1; 0 when max equals min.
float normalizeToRange(float v, float min, float max);
// a + (b - a) t.
float lerp(float t, float a, float b);
// The bipolar form: t = -1 gives a, t = 1 gives b.
float lerpBipolar(float t, float a, float b);
// Logarithmic interpolation: t = 0 gives a, t = 1 gives b, equal ratios between.
float interpolateLog(float t, float a, float b);
// Knob 0..1 to seconds through a 128-entry table close to 10 s x k^4.
float knobToSeconds(float knob);
// The inverse of knobToSeconds within the table's resolution.
float secondsToKnob(float seconds);
// Bipolar knob -1..1 to cents: 1.0 is an octave, 0.523 a semitone; |x| > 1 gives 0.
float pitchCurve(float x);
// Frequency ratio of an interval in cents.
float centsToRatio(float cents);

} // namespace zo::kesk
