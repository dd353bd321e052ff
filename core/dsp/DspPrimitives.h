#pragma once

#include <cstdint>

// Fixed-point sample primitives shared by the engine, the tracks, the sampler
// and every effect. Samples are int32 in 8.24 (16777216 = 1.0 = full scale of
// a 16-bit source). Gains are either 8.24 (16777216 = unity) or Q15 (32767 =
// unity; a Q15 gain with bits 0x7f80 all set counts as unity). Products are
// formed in 64 bits; results keep the low 32 bits and nothing saturates unless
// said. Every function works on memory the caller owns, allocates nothing and
// takes no lock: all of them are safe on the audio thread.
namespace zo::kesk {

// Decibels in fixed point: 2^25 per dB; (value >> 19) steps in 1/64 dB.
constexpr int kGainToDbTableSize = 16385;
constexpr int kDbToGainTableSize = 8192;
constexpr int32_t kUnityGain = 0x1000000;

// 20 log10(i / 2048) in fixed-point dB, for i = |gain 8.24| >> 13 (limited to
// 16384); entries 0 and 1 hold INT32_MIN (-64 dB).
const int32_t* gainToDbTable();
// 10^(k / 1280) as an 8.24 gain for entry k + 4096 (k = dB x 64), limited to
// INT32_MAX.
const int32_t* dbToGainTable();

// Filter coefficients in 8.24: y = c0 x + c1 x1 + c2 x2 + c3 y1 + c4 y2.
struct BiquadCoeffs {
    int32_t c[5] = { 0, 0, 0, 0, 0 };
};

// Per-channel filter memory, zeroed by its owner.
struct BiquadState {
    int32_t x1 = 0;
    int32_t x2 = 0;
    int32_t y1 = 0;
    int32_t y2 = 0;
};

// int(x) truncated toward zero, kept within the int32 range; NaN gives 0.
int32_t saturateToInt32(double x);

// Buffer operations.
void copySamples(const int32_t* src, int count, int32_t* dst);
void clearSamples(int32_t* buf, int count);
void addSamples(const int32_t* src, int count, int32_t* dst);
void reverseSamples(int32_t* buf, int count);
// dst = (left >> 1) + (right >> 1).
void monoSum(const int32_t* left, const int32_t* right, int count, int32_t* dst);
// Treats both buffers as 16-bit values; the largest |a - b| over the first
// count values rounded down to a multiple of 8 (0 below 8), at most 32767.
int16_t maxAbsDiff16(const void* a, const void* b, int count);

// Constant gains (rounded).
void applyGainFixed(int32_t* buf, int count, int32_t gain);
void applyGainQ15Const(int32_t* buf, int count, int32_t gainQ15);
void mixSamplesFixedGain(const int32_t* src, int count, int32_t gain, int32_t* dst);
void addSamplesScaled(const int32_t* src, int count, int32_t gainQ15, int32_t* dst);

// Linear ramps: the first sample gets `from`, the ramp never reaches `to`
// inside the call; from == to behaves as the constant form.
void applyGainRampFixed(int32_t* buf, int count, int32_t from, int32_t to);
void applyGainQ15(int32_t* buf, int count, int32_t from, int32_t to);
// Q15 smoother: moves 128 per sample from (from & 0xff80) towards
// (to & 0xff80), then holds the target; endGain gets the gain after the ramp.
void applyGainRampQ15(int32_t* buf, int count, int32_t from, int32_t to, int32_t* endGain = nullptr);
void addSamplesRamped(
    const int32_t* src, int count, int32_t from, int32_t to, int32_t* dst, int32_t* endGain = nullptr);

// Ramps linear in decibels between two 8.24 gains, through the gain tables.
void applyGainRampDb(int32_t* buf, int count, int32_t from, int32_t to);
void mixSamplesGainRampDb(const int32_t* src, int count, int32_t from, int32_t to, int32_t* dst);

// Bus forms of the above: each result is limited to the int32 range instead
// of wrapping, so a hot mix clips at +-128.0 and never flips its sign.
void addSamplesSaturated(const int32_t* src, int count, int32_t* dst);
void applyGainFixedSaturated(int32_t* buf, int count, int32_t gain);
void mixSamplesFixedGainSaturated(const int32_t* src, int count, int32_t gain, int32_t* dst);
void applyGainRampDbSaturated(int32_t* buf, int count, int32_t from, int32_t to);
void mixSamplesGainRampDbSaturated(const int32_t* src, int count, int32_t from, int32_t to, int32_t* dst);

// Conversions.
void int16ToFixed(const int16_t* src, int count, int32_t* dst);
void int16StereoToFixed(const int16_t* interleaved, int frames, int32_t* left, int32_t* right);
void deinterleaveInt16(const int16_t* interleaved, int frames, int16_t* left, int16_t* right);
// >> 9, saturated to 16 bits, interleaved left first.
void fixedStereoToInt16(const int32_t* left, const int32_t* right, int frames, int16_t* dst);
void fixedToFloatSamples(const int32_t* src, int count, float* dst);
// x 2^24 truncated toward zero; values beyond the int32 range saturate, NaN
// gives 0.
void floatToFixedSamples24(const float* src, int count, int32_t* dst);
// 16-bit-scale floats to 8.24: x 512, truncated, saturated like the above.
void floatToFixedSamples(const float* src, int count, int32_t* dst);
void int16PairsToFloat(const int16_t* interleaved, int frames, float* dst);
void deinterleaveInt16ToFloat(const int16_t* interleaved, int frames, float* left, float* right);
void int16ToFloatScaled(const int16_t* src, int count, float* dst);
float dbToLinear(float db);

// Filters and modulation. Modes: 0 low pass, 1 high pass, 2 band pass; any
// other mode, or sample rate 0, gives all-zero coefficients.
void designBiquad(const int& mode, const float& frequency, const float& q, const float& sampleRate, BiquadCoeffs& out);
void biquadMono(int32_t* buf, int count, const BiquadCoeffs& coeffs, BiquadState& state);
void biquadStereo(int32_t* left, int32_t* right, int count, const BiquadCoeffs& coeffs, BiquadState& stateLeft,
    BiquadState& stateRight);
// Two channels as two biquadMono runs would give them, bit for bit, in
// lock-step (about twice as fast as one after the other).
void biquadMonoPair(int32_t* left, int32_t* right, int count, const BiquadCoeffs& coeffs, BiquadState& stateLeft,
    BiquadState& stateRight);
// dst[i] = src[centre + i + depth x 128 x sin((phase + i) / period)] with
// period = 44100 / frequency samples and centre = span / 2; the caller keeps
// every index inside src.
void sineModulatedRead(
    const int32_t* src, int count, int64_t phase, int32_t* dst, int64_t span, float frequency, float depth);
// The same read with every index limited to 0..srcLength - 1, for sources
// that the swing may leave (short spans, full depth).
void sineModulatedReadClamped(const int32_t* src, int64_t srcLength, int count, int64_t phase, int32_t* dst,
    int64_t span, float frequency, float depth);
// pair[0] x (32767 - t) + pair[1] x t, >> 15, wrapped to 32 bits. Inline:
// the voices and the flanger call it once per sample. Audio thread.
inline int32_t crossfadeQ15(const int32_t pair[2], int32_t t)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(
        (static_cast<int64_t>(pair[0]) * (32767 - t) + static_cast<int64_t>(pair[1]) * t) >> 15)));
}
// The same of two values. Audio thread.
inline int32_t crossfadeQ15Values(int32_t a, int32_t b, int32_t t)
{
    return static_cast<int32_t>(static_cast<uint32_t>(
        static_cast<uint64_t>((static_cast<int64_t>(32767 - t) * a + static_cast<int64_t>(t) * b) >> 15)));
}

// Plot data: largest and smallest of count values; untouched when count is 0.
void plotMinMaxInt16(const int16_t* src, const int64_t& count, int16_t& max, int16_t& min);

} // namespace zo::kesk
