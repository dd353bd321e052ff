#pragma once

#include <cstdint>

namespace zo::kesk {

// Resonant biquad of a sampler voice on 8.24 samples, coefficients in 8.24
// normalised by a0. The cutoff follows its knob at most one octave per Set,
// so a modulated cutoff never jumps. One instance per channel.
class SynthFilter {
public:
    enum Type : int32_t { LowPass = 1, HighPass = 2, BandPass = 3 };

    int32_t b0 = 0;
    int32_t b1 = 0;
    int32_t b2 = 0;
    int32_t a1 = 0;
    int32_t a2 = 0;
    int32_t x1 = 0;
    int32_t x2 = 0;
    int32_t y1 = 0;
    int32_t y2 = 0;
    // Hz of the last design.
    float cutoff = 0.0f;
    bool designed = false;

    // Zeroes the state and forgets the last cutoff; the coefficients stay.
    void Clear();
    // Audio thread. Knobs 0..1: cutoff 20 Hz .. 20 kHz, resonance Q 0.5 .. 100
    // (both logarithmic). Any other type outputs silence.
    void Set(int32_t type, float cutoffKnob, float resonanceKnob);
    // Audio thread. Filters n samples in place.
    void Process(int32_t* buf, int32_t n);
};

} // namespace zo::kesk
