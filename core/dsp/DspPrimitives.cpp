#include "core/dsp/DspPrimitives.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace zo::kesk {

namespace {

struct GainTables {
    std::array<int32_t, kGainToDbTableSize> toDb;
    std::array<int32_t, kDbToGainTableSize> toGain;

    GainTables()
    {
        toDb[0] = std::numeric_limits<int32_t>::min();
        toDb[1] = std::numeric_limits<int32_t>::min();
        for (int i = 2; i < kGainToDbTableSize; ++i) {
            const double db = 20.0 * std::log10(static_cast<double>(i) / 2048.0);
            const double fixed = std::trunc(db * 33554432.0);
            toDb[i] = fixed < -2147483648.0 ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(fixed);
        }
        for (int k = -4096; k < 4096; ++k) {
            const double gain = std::trunc(std::pow(10.0, k / 1280.0) * 16777216.0);
            toGain[k + 4096] = gain >= 2147483647.0 ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(gain);
        }
    }
};

const GainTables& tables()
{
    static const GainTables instance;
    return instance;
}

// The tables are built before main so that the audio thread never runs
// their construction.
[[maybe_unused]] const GainTables& g_tablesAtStart = tables();

inline int32_t low32(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// Product shifted right, toward minus infinity.
inline int32_t mulShift(int32_t a, int32_t b, int shift)
{
    return low32((static_cast<int64_t>(a) * b) >> shift);
}

inline int32_t mulShiftRounded(int32_t a, int32_t b, int shift)
{
    return low32((static_cast<int64_t>(a) * b + (int64_t(1) << (shift - 1))) >> shift);
}

// mulShiftRounded(x, q * 512, 24) for a Q15 gain, in 32 bits: with
// x = hi * 2^16 + lo (lo unsigned), hi * q and lo * q + 2^14 each fit an
// int32, and 2^16 / 2^15 divides exactly, so the sum wraps to the same bits.
// Compilers vectorise this where the 64-bit product runs a sample at a time.
inline int32_t mulQ15Rounded(int32_t x, int16_t q)
{
    const int32_t hi = static_cast<int16_t>(x >> 16) * q;
    const int32_t lo = static_cast<int32_t>(static_cast<uint16_t>(x)) * q;
    return static_cast<int32_t>(2u * static_cast<uint32_t>(hi) + static_cast<uint32_t>((lo + 16384) >> 15));
}

inline int32_t wrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t clamp32(int64_t v)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// In 32 bits without branches, so that the loops stay vectorised: the sum
// overflowed when both operands have one sign and the result the other.
inline int32_t saturatingAdd(int32_t a, int32_t b)
{
    const auto r = static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    const int32_t limit = (a >> 31) ^ std::numeric_limits<int32_t>::max();
    const int32_t overflowed = (~(a ^ b) & (a ^ r)) >> 31; // all ones or zero
    return (r & ~overflowed) | (limit & overflowed);
}

// A gain within unity cannot take a product out of the int32 range; minus
// unity can: it takes INT32_MIN to 2^31.
inline bool withinUnity(int32_t gain)
{
    return -kUnityGain < gain && gain <= kUnityGain;
}

inline bool q15IsUnity(int32_t gainQ15)
{
    return (gainQ15 & 0x7f80) == 0x7f80;
}

inline int16_t q15Low(int32_t gain)
{
    return static_cast<int16_t>(static_cast<uint16_t>(gain));
}

inline int32_t gainToDb(int32_t gain)
{
    const int64_t magnitude = std::abs(static_cast<int64_t>(gain)) >> 13;
    return tables().toDb[static_cast<size_t>(std::min<int64_t>(magnitude, kGainToDbTableSize - 1))];
}

inline int32_t dbToGain(int32_t db)
{
    return tables().toGain[static_cast<size_t>((db >> 19) + 4096)];
}

// Shared shape of applyGainRampQ15 and addSamplesRamped: calls rampStep
// for each sample of the ramp part and answers its length and end gain.
template <typename Step> int q15Ramp(int count, int32_t from, int32_t to, int32_t& gain, int32_t& target, Step step)
{
    gain = from & 0xff80;
    target = to & 0xff80;
    const int rampLength = static_cast<int>(std::min<int64_t>(count, std::abs(target - gain) / 128));
    const int32_t delta = target > gain ? 128 : -128;
    for (int i = 0; i < rampLength; ++i) {
        step(i, gain);
        gain += delta;
    }
    return rampLength;
}

// The step is formed in 64 bits: from INT32_MIN (the -64 dB floor) to
// anything above 0 dB in one sample does not fit 32 bits. Every sample's
// position stays between the two end points, so the table index stays inside.
template <typename Store> void gainRampDb(int count, int32_t from, int32_t to, Store store)
{
    if (count <= 0)
        return;
    int64_t d = gainToDb(from);
    const int64_t e = gainToDb(to);
    const int64_t step = e / count - d / count;
    const bool invert = from < 0 && to < 0;
    for (int i = 0; i < count; ++i) {
        store(i, dbToGain(clamp32(d)), invert);
        d += step;
    }
}

inline int64_t dbProduct64(int32_t sample, int32_t gain, bool invert)
{
    const int64_t product = static_cast<int64_t>(sample) * gain;
    return (invert ? -product : product) >> 24;
}

inline int32_t dbProduct(int32_t sample, int32_t gain, bool invert)
{
    return low32(dbProduct64(sample, gain, invert));
}

void biquadChannel(int32_t* buf, int count, const BiquadCoeffs& k, BiquadState& s)
{
    int32_t x1 = s.x1, x2 = s.x2, y1 = s.y1, y2 = s.y2;
    for (int i = 0; i < count; ++i) {
        const int32_t x = buf[i];
        // Unsigned accumulation wraps like the 64-bit hardware sum would,
        // without undefined behaviour on an unstable filter.
        uint64_t acc = static_cast<uint64_t>(static_cast<int64_t>(k.c[0]) * x);
        acc += static_cast<uint64_t>(static_cast<int64_t>(k.c[1]) * x1);
        acc += static_cast<uint64_t>(static_cast<int64_t>(k.c[2]) * x2);
        acc += static_cast<uint64_t>(static_cast<int64_t>(k.c[3]) * y1);
        acc += static_cast<uint64_t>(static_cast<int64_t>(k.c[4]) * y2);
        const int32_t y = low32(static_cast<int64_t>(acc) >> 24);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        buf[i] = y;
    }
    s.x1 = x1;
    s.x2 = x2;
    s.y1 = y1;
    s.y2 = y2;
}

} // namespace

int32_t saturateToInt32(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (x <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

const int32_t* gainToDbTable()
{
    return tables().toDb.data();
}

const int32_t* dbToGainTable()
{
    return tables().toGain.data();
}

// Audio thread: no allocation, no lock.
void copySamples(const int32_t* src, int count, int32_t* dst)
{
    if (count > 0)
        std::copy(src, src + count, dst);
}

// Audio thread: no allocation, no lock.
void clearSamples(int32_t* buf, int count)
{
    if (count > 0)
        std::fill(buf, buf + count, 0);
}

// Audio thread: no allocation, no lock.
void addSamples(const int32_t* src, int count, int32_t* dst)
{
    for (int i = 0; i < count; ++i)
        dst[i] = wrapAdd(dst[i], src[i]);
}

// Audio thread: no allocation, no lock.
void reverseSamples(int32_t* buf, int count)
{
    if (count > 1)
        std::reverse(buf, buf + count);
}

// Audio thread: no allocation, no lock.
void monoSum(const int32_t* left, const int32_t* right, int count, int32_t* dst)
{
    for (int i = 0; i < count; ++i)
        dst[i] = wrapAdd(left[i] >> 1, right[i] >> 1);
}

// Audio thread: no allocation, no lock.
int16_t maxAbsDiff16(const void* a, const void* b, int count)
{
    const auto* pa = static_cast<const int16_t*>(a);
    const auto* pb = static_cast<const int16_t*>(b);
    const int n = count > 0 ? count & ~7 : 0;
    int32_t largest = 0;
    for (int i = 0; i < n; ++i)
        largest = std::max(largest, std::abs(static_cast<int32_t>(pa[i]) - pb[i]));
    return static_cast<int16_t>(std::min(largest, 32767));
}

// Audio thread: no allocation, no lock.
void applyGainFixed(int32_t* buf, int count, int32_t gain)
{
    if (gain == kUnityGain)
        return;
    for (int i = 0; i < count; ++i)
        buf[i] = mulShiftRounded(buf[i], gain, 24);
}

// Audio thread: no allocation, no lock.
void applyGainQ15Const(int32_t* buf, int count, int32_t gainQ15)
{
    const int16_t q = q15Low(gainQ15);
    if (q15IsUnity(gainQ15) || static_cast<int32_t>(q) * 512 == kUnityGain)
        return;
    for (int i = 0; i < count; ++i)
        buf[i] = mulQ15Rounded(buf[i], q);
}

// Audio thread: no allocation, no lock.
void mixSamplesFixedGain(const int32_t* src, int count, int32_t gain, int32_t* dst)
{
    for (int i = 0; i < count; ++i)
        dst[i] = wrapAdd(dst[i], mulShiftRounded(src[i], gain, 24));
}

// Audio thread: no allocation, no lock.
void addSamplesScaled(const int32_t* src, int count, int32_t gainQ15, int32_t* dst)
{
    if (q15IsUnity(gainQ15)) {
        addSamples(src, count, dst);
        return;
    }
    const int16_t q = q15Low(gainQ15);
    for (int i = 0; i < count; ++i)
        dst[i] = wrapAdd(dst[i], mulQ15Rounded(src[i], q));
}

// Audio thread: no allocation, no lock.
void applyGainRampFixed(int32_t* buf, int count, int32_t from, int32_t to)
{
    if (from == to) {
        applyGainFixed(buf, count, from);
        return;
    }
    if (count <= 0)
        return;
    const int32_t step = static_cast<int32_t>((static_cast<int64_t>(to) - from) / count);
    int32_t g = from;
    for (int i = 0; i < count; ++i) {
        buf[i] = mulShift(buf[i], g, 24);
        g = wrapAdd(g, step);
    }
}

// Audio thread: no allocation, no lock.
void applyGainQ15(int32_t* buf, int count, int32_t from, int32_t to)
{
    if (from == to) {
        applyGainQ15Const(buf, count, from);
        return;
    }
    if (count <= 0)
        return;
    const int32_t step = static_cast<int16_t>(static_cast<uint16_t>(to - from)) / count;
    int16_t g = q15Low(from);
    for (int i = 0; i < count; ++i) {
        buf[i] = mulShift(buf[i], g, 15);
        g = static_cast<int16_t>(static_cast<uint16_t>(g + step));
    }
}

// Audio thread: no allocation, no lock.
void applyGainRampQ15(int32_t* buf, int count, int32_t from, int32_t to, int32_t* endGain)
{
    int32_t gain = 0;
    int32_t target = 0;
    const int ramped
        = q15Ramp(count, from, to, gain, target, [buf](int i, int32_t g) { buf[i] = mulShift(buf[i], g, 15); });
    if (endGain)
        *endGain = gain;
    if (count > ramped)
        applyGainQ15Const(buf + ramped, count - ramped, target);
}

// Audio thread: no allocation, no lock.
void addSamplesRamped(const int32_t* src, int count, int32_t from, int32_t to, int32_t* dst, int32_t* endGain)
{
    int32_t gain = 0;
    int32_t target = 0;
    const int ramped = q15Ramp(count, from, to, gain, target,
        [src, dst](int i, int32_t g) { dst[i] = wrapAdd(dst[i], mulShift(src[i], g, 15)); });
    if (endGain)
        *endGain = gain;
    if (count > ramped && target != 0)
        addSamplesScaled(src + ramped, count - ramped, target, dst + ramped);
}

// Audio thread: no allocation, no lock.
void applyGainRampDb(int32_t* buf, int count, int32_t from, int32_t to)
{
    gainRampDb(count, from, to, [buf](int i, int32_t g, bool invert) { buf[i] = dbProduct(buf[i], g, invert); });
}

// Audio thread: no allocation, no lock.
void mixSamplesGainRampDb(const int32_t* src, int count, int32_t from, int32_t to, int32_t* dst)
{
    gainRampDb(count, from, to,
        [src, dst](int i, int32_t g, bool invert) { dst[i] = wrapAdd(dst[i], dbProduct(src[i], g, invert)); });
}

// Audio thread: no allocation, no lock.
void addSamplesSaturated(const int32_t* src, int count, int32_t* dst)
{
    for (int i = 0; i < count; ++i)
        dst[i] = saturatingAdd(dst[i], src[i]);
}

// Audio thread: no allocation, no lock.
void applyGainFixedSaturated(int32_t* buf, int count, int32_t gain)
{
    if (withinUnity(gain)) {
        applyGainFixed(buf, count, gain);
        return;
    }
    for (int i = 0; i < count; ++i)
        buf[i] = clamp32((static_cast<int64_t>(buf[i]) * gain + (int64_t(1) << 23)) >> 24);
}

// Audio thread: no allocation, no lock.
void mixSamplesFixedGainSaturated(const int32_t* src, int count, int32_t gain, int32_t* dst)
{
    // A closed send (a cue bus not listened to) adds nothing; an open one at
    // unity adds the source as it is. Both are common and skip the products.
    if (gain == 0)
        return;
    if (gain == kUnityGain) {
        addSamplesSaturated(src, count, dst);
        return;
    }
    if (withinUnity(gain)) {
        // Products first, then the saturating sums: two loops the compiler
        // vectorises, where one mixed loop runs a sample at a time.
        int32_t products[256];
        for (int done = 0; done < count; done += 256) {
            const int n = std::min(count - done, 256);
            for (int i = 0; i < n; ++i)
                products[i] = mulShiftRounded(src[done + i], gain, 24);
            addSamplesSaturated(products, n, dst + done);
        }
        return;
    }
    for (int i = 0; i < count; ++i)
        dst[i] = clamp32(dst[i] + ((static_cast<int64_t>(src[i]) * gain + (int64_t(1) << 23)) >> 24));
}

// Audio thread: no allocation, no lock.
void applyGainRampDbSaturated(int32_t* buf, int count, int32_t from, int32_t to)
{
    // The ramp's gains lie between its ends.
    if (withinUnity(from) && withinUnity(to)) {
        applyGainRampDb(buf, count, from, to);
        return;
    }
    gainRampDb(
        count, from, to, [buf](int i, int32_t g, bool invert) { buf[i] = clamp32(dbProduct64(buf[i], g, invert)); });
}

// Audio thread: no allocation, no lock.
void mixSamplesGainRampDbSaturated(const int32_t* src, int count, int32_t from, int32_t to, int32_t* dst)
{
    if (withinUnity(from) && withinUnity(to)) {
        gainRampDb(count, from, to, [src, dst](int i, int32_t g, bool invert) {
            dst[i] = saturatingAdd(dst[i], dbProduct(src[i], g, invert));
        });
        return;
    }
    gainRampDb(count, from, to,
        [src, dst](int i, int32_t g, bool invert) { dst[i] = clamp32(dst[i] + dbProduct64(src[i], g, invert)); });
}

// Audio thread: no allocation, no lock.
void int16ToFixed(const int16_t* src, int count, int32_t* dst)
{
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<int32_t>(src[i]) * 512;
}

// Audio thread: no allocation, no lock.
void int16StereoToFixed(const int16_t* interleaved, int frames, int32_t* left, int32_t* right)
{
    for (int i = 0; i < frames; ++i) {
        left[i] = static_cast<int32_t>(interleaved[2 * i]) * 512;
        right[i] = static_cast<int32_t>(interleaved[2 * i + 1]) * 512;
    }
}

// Audio thread: no allocation, no lock.
void deinterleaveInt16(const int16_t* interleaved, int frames, int16_t* left, int16_t* right)
{
    for (int i = 0; i < frames; ++i) {
        left[i] = interleaved[2 * i];
        right[i] = interleaved[2 * i + 1];
    }
}

// Audio thread: no allocation, no lock.
void fixedStereoToInt16(const int32_t* left, const int32_t* right, int frames, int16_t* dst)
{
    for (int i = 0; i < frames; ++i) {
        dst[2 * i] = static_cast<int16_t>(std::clamp(left[i] >> 9, -32768, 32767));
        dst[2 * i + 1] = static_cast<int16_t>(std::clamp(right[i] >> 9, -32768, 32767));
    }
}

// Audio thread: no allocation, no lock.
void fixedToFloatSamples(const int32_t* src, int count, float* dst)
{
    constexpr float scale = 1.0f / 16777216.0f;
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<float>(src[i]) * scale;
}

// Audio thread: no allocation, no lock.
void floatToFixedSamples24(const float* src, int count, int32_t* dst)
{
    for (int i = 0; i < count; ++i)
        dst[i] = saturateToInt32(static_cast<double>(src[i] * 16777216.0f));
}

// Audio thread: no allocation, no lock.
void floatToFixedSamples(const float* src, int count, int32_t* dst)
{
    for (int i = 0; i < count; ++i)
        dst[i] = saturateToInt32(static_cast<double>(src[i] * 512.0f));
}

// Audio thread: no allocation, no lock.
void int16PairsToFloat(const int16_t* interleaved, int frames, float* dst)
{
    for (int i = 0; i < frames; ++i)
        dst[i] = static_cast<float>((static_cast<int32_t>(interleaved[2 * i]) + interleaved[2 * i + 1]) >> 1);
}

// Audio thread: no allocation, no lock.
void deinterleaveInt16ToFloat(const int16_t* interleaved, int frames, float* left, float* right)
{
    for (int i = 0; i < frames; ++i) {
        left[i] = interleaved[2 * i];
        right[i] = interleaved[2 * i + 1];
    }
}

// Audio thread: no allocation, no lock.
void int16ToFloatScaled(const int16_t* src, int count, float* dst)
{
    constexpr float scale = 1.0f / 1073741824.0f;
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<float>(static_cast<int32_t>(src[i]) * 32769) * scale;
}

float dbToLinear(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

void designBiquad(const int& mode, const float& frequency, const float& q, const float& sampleRate, BiquadCoeffs& out)
{
    out = BiquadCoeffs {};
    const double rate = sampleRate;
    if (rate == 0.0)
        return;
    const double f = std::min(static_cast<double>(frequency), rate / 2.01);
    const double w = 2.0 * 3.141592653589793 * f / rate;
    const double s = std::sin(w);
    const double c = std::cos(w);
    const double alpha = s / (2.0 * static_cast<double>(q));
    double b0, b1, b2;
    switch (mode) {
    case 0:
        b0 = b2 = (1.0 - c) / 2.0;
        b1 = 1.0 - c;
        break;
    case 1:
        b0 = b2 = (1.0 + c) / 2.0;
        b1 = -(1.0 + c);
        break;
    case 2:
        b0 = alpha;
        b1 = 0.0;
        b2 = -alpha;
        break;
    default:
        return;
    }
    const double a0 = 1.0 + alpha;
    const double a1 = -2.0 * c;
    const double a2 = 1.0 - alpha;
    auto fixed = [](double x) { return saturateToInt32(std::trunc(x * 16777216.0)); };
    out.c[0] = fixed(b0 / a0);
    out.c[1] = fixed(b1 / a0);
    out.c[2] = fixed(b2 / a0);
    out.c[3] = -fixed(a1 / a0);
    out.c[4] = -fixed(a2 / a0);
}

// Audio thread: no allocation, no lock.
void biquadMono(int32_t* buf, int count, const BiquadCoeffs& coeffs, BiquadState& state)
{
    biquadChannel(buf, count, coeffs, state);
}

namespace {

// Two channels through one filter in lock-step: two independent recursions
// per iteration keep the multipliers busy. Bias is added before the shift
// (half a step rounds, 0 truncates toward minus infinity).
template <uint64_t Bias>
void biquadLockStep(int32_t* left, int32_t* right, int count, const BiquadCoeffs& coeffs, BiquadState& stateLeft,
    BiquadState& stateRight)
{
    const int64_t c0 = coeffs.c[0], c1 = coeffs.c[1], c2 = coeffs.c[2], c3 = coeffs.c[3], c4 = coeffs.c[4];
    int32_t lx1 = stateLeft.x1, lx2 = stateLeft.x2, ly1 = stateLeft.y1, ly2 = stateLeft.y2;
    int32_t rx1 = stateRight.x1, rx2 = stateRight.x2, ry1 = stateRight.y1, ry2 = stateRight.y2;
    for (int i = 0; i < count; ++i) {
        const int32_t lx = left[i];
        const int32_t rx = right[i];
        // Everything but the c3 y1 term is known a sample early; adding that
        // term last keeps the loop-carried chain short (the sum wraps, so the
        // order does not change the result).
        const uint64_t lf = static_cast<uint64_t>(c0 * lx) + static_cast<uint64_t>(c1 * lx1)
            + static_cast<uint64_t>(c2 * lx2) + static_cast<uint64_t>(c4 * ly2) + Bias;
        const uint64_t rf = static_cast<uint64_t>(c0 * rx) + static_cast<uint64_t>(c1 * rx1)
            + static_cast<uint64_t>(c2 * rx2) + static_cast<uint64_t>(c4 * ry2) + Bias;
        const uint64_t la = lf + static_cast<uint64_t>(c3 * ly1);
        const uint64_t ra = rf + static_cast<uint64_t>(c3 * ry1);
        const int32_t ly = low32(static_cast<int64_t>(la) >> 24);
        const int32_t ry = low32(static_cast<int64_t>(ra) >> 24);
        lx2 = lx1;
        lx1 = lx;
        ly2 = ly1;
        ly1 = ly;
        rx2 = rx1;
        rx1 = rx;
        ry2 = ry1;
        ry1 = ry;
        left[i] = ly;
        right[i] = ry;
    }
    stateLeft = { lx1, lx2, ly1, ly2 };
    stateRight = { rx1, rx2, ry1, ry2 };
}

} // namespace

// Audio thread: no allocation, no lock.
void biquadStereo(int32_t* left, int32_t* right, int count, const BiquadCoeffs& coeffs, BiquadState& stateLeft,
    BiquadState& stateRight)
{
    biquadLockStep<uint64_t(1) << 23>(left, right, count, coeffs, stateLeft, stateRight);
}

// Audio thread: no allocation, no lock.
void biquadMonoPair(int32_t* left, int32_t* right, int count, const BiquadCoeffs& coeffs, BiquadState& stateLeft,
    BiquadState& stateRight)
{
    biquadLockStep<0>(left, right, count, coeffs, stateLeft, stateRight);
}

// Audio thread: no allocation, no lock.
namespace {

template <typename Index>
void sineModulatedReadWith(
    const int32_t* src, int count, int64_t phase, int32_t* dst, int64_t span, float frequency, float depth, Index index)
{
    const double period = frequency == 0.0f ? 1.0 : 44100.0 / static_cast<double>(frequency);
    const int64_t centre = span / 2;
    const double swing = static_cast<double>(depth) * 128.0;
    for (int i = 0; i < count; ++i) {
        const double position
            = static_cast<double>(centre + i) + swing * std::sin(static_cast<double>(phase + i) / period);
        dst[i] = src[index(position)];
    }
}

} // namespace

void sineModulatedRead(
    const int32_t* src, int count, int64_t phase, int32_t* dst, int64_t span, float frequency, float depth)
{
    sineModulatedReadWith(
        src, count, phase, dst, span, frequency, depth, [](double position) { return static_cast<int64_t>(position); });
}

// Audio thread: no allocation, no lock.
void sineModulatedReadClamped(const int32_t* src, int64_t srcLength, int count, int64_t phase, int32_t* dst,
    int64_t span, float frequency, float depth)
{
    if (srcLength < 1)
        return;
    const double last = static_cast<double>(srcLength - 1);
    sineModulatedReadWith(src, count, phase, dst, span, frequency, depth, [last](double position) {
        // NaN and values beyond the source land on its ends.
        return static_cast<int64_t>(position > 0.0 ? std::min(position, last) : 0.0);
    });
}

// Audio thread: no allocation, no lock.
void plotMinMaxInt16(const int16_t* src, const int64_t& count, int16_t& max, int16_t& min)
{
    if (count <= 0)
        return;
    int16_t hi = src[0];
    int16_t lo = src[0];
    for (int64_t i = 1; i < count; ++i) {
        hi = std::max(hi, src[i]);
        lo = std::min(lo, src[i]);
    }
    max = hi;
    min = lo;
}

} // namespace zo::kesk
