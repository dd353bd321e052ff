#include "core/effects/EfxReverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/dsp/DspPrimitives.h"

namespace zo::kesk {

namespace {

constexpr int32_t kInitialTaps[EfxReverb::kTaps][2] = { { 7552, 882 }, { 15168, 882 }, { 22784, 1544 }, { 29952, 1457 },
    { 36736, 1375 }, { 43136, 1297 }, { 49152, 1224 }, { 54848, 1155 }, { 60224, 1090 }, { 65280, 1029 } };
constexpr double kInverseSqrt8 = 0.353553390593274;
constexpr int32_t kDefaultA = static_cast<int32_t>(-kInverseSqrt8 * 16777216.0);
constexpr int32_t kDefaultB = -16777216;

// Line k takes the Walsh sum of the filtered lines f0..f7 whose sign for
// f_j is (-1)^popcount(j & kWalshIndex[k]) (an 8 x 8 Hadamard matrix, row k),
// plus one pre-delayed input (kInputSide: 0 left, 1 right).
constexpr int kWalshIndex[EfxReverb::kLines] = { 4, 2, 6, 1, 5, 3, 7, 0 };
constexpr int kInputSide[EfxReverb::kLines] = { 0, 1, 1, 0, 1, 0, 0, 1 };

int32_t toFixed(double x)
{
    return static_cast<int32_t>(x * 16777216.0);
}

} // namespace

EfxReverb::EfxReverb()
{
    // The input fades in on the first switch-on too: a jump would reach the
    // output as a click with each line's first echo.
    m_wet.SetTarget(0.0f);
    Reset();
}

// Audio thread (also run by the constructor): clears the network, switches
// off and rebuilds the prime table.
void EfxReverb::Reset()
{
    SetEnabled(false);
    m_tailLength = 0;
    m_tailCountdown = 0;
    for (int i = 0; i < kTaps; ++i) {
        m_taps[i].writePosition = kInitialTaps[i][0];
        m_taps[i].length = kInitialTaps[i][1];
        std::memset(m_taps[i].out, 0, sizeof m_taps[i].out);
    }
    std::memset(m_ring, 0, sizeof m_ring);
    std::memset(m_lineInputs, 0, sizeof m_lineInputs);
    for (LineFilter& filter : m_filters) {
        filter.a = kDefaultA;
        filter.b = kDefaultB;
        filter.accumulator = 0;
        std::memset(filter.out, 0, sizeof filter.out);
    }
    m_outputLeft = {};
    m_outputRight = {};
    std::memset(m_primes, 1, sizeof m_primes);
    m_primes[0] = m_primes[1] = 0;
    for (int i = 2; i <= 87; ++i) {
        if (!m_primes[i])
            continue;
        for (int j = 2 * i; j < kPrimeTableSize; j += i)
            m_primes[j] = 0;
    }
}

void EfxReverb::Configure(float mix, float time, float size, float frequency, float predelay)
{
    const float fs = m_sampleRate;
    const float h = std::clamp(mix, 0.0f, 1.0f);
    const float tail = std::clamp(fs * time, 441.0f, 441000.0f);
    m_tailLength = static_cast<int64_t>(tail);
    const float lineSpan = std::clamp(fs * size, 256.0f, 7552.0f);
    const double g = frequency / fs > 0.4975f ? std::exp(-3.125884705302127)
                                              : std::exp(-2.0 * M_PI * static_cast<double>(frequency) / fs);
    m_directGain = toFixed(1.0f - h);
    const float t = static_cast<float>(
        static_cast<float>(h * 2.82842712474619 * (1.0 - std::exp(-13.8155105579643 * lineSpan / tail)))
        * 1.4142135623730951);
    m_outputGain = toFixed(t);
    m_outputTilt = static_cast<int32_t>(g * t * -16777216.0);
    const int32_t predelayLength = static_cast<int32_t>(std::max(std::min(fs * predelay, 7552.0f), 0.0f));
    m_taps[0].length = m_taps[1].length = predelayLength;
    float s = lineSpan;
    int32_t firstPrime = 0;
    const float v = static_cast<float>(-6.90775527898214 / tail);
    for (int k = 0; k < kLines; ++k) {
        int32_t p = std::min(static_cast<int32_t>(s), kPrimeTableSize - 1);
        while (p > 2 && !m_primes[p])
            --p;
        if (k == 0)
            firstPrime = p;
        s = static_cast<float>(s * 0.943722057435498);
        m_taps[k + 2].length = p - kBlock;
        const double bigB = g / firstPrime;
        const double b = bigB * p - 1.0;
        const float a
            = static_cast<float>(b * kInverseSqrt8 * std::exp(static_cast<double>(v * static_cast<float>(p))));
        m_filters[k].b = toFixed(b);
        m_filters[k].a = toFixed(a);
    }
}

// Audio thread: no allocation, no lock.
void EfxReverb::SetParameters(float p1, float p2, float)
{
    const float time = static_cast<float>(static_cast<double>(std::clamp(p1, 0.0f, 1.0f) * 20.0f) + 0.2);
    Configure(1.0f, time, 256.0f, 5000.0f, 0.0f);
    m_wet.SetTarget(p2);
}

// Audio thread: no allocation, no lock.
void EfxReverb::SetEnabled(bool on)
{
    if (!on && m_enabled) {
        m_tailCountdown = m_tailLength;
        m_wet.SetTarget(0.0f);
    }
    m_enabled = on;
}

void EfxReverb::TapStep(Tap& tap, const int32_t* in)
{
    std::memcpy(m_ring + tap.writePosition, in, sizeof(int32_t) * kBlock);
    // The block read, in two pieces where it wraps round the ring. A whole
    // block is copied at a size known when compiling: copies of a size known
    // only at run time cost more than the block's arithmetic.
    const int32_t read = (tap.writePosition - tap.length) & (kRingLength - 1);
    if (read <= kRingLength - kBlock) {
        std::memcpy(tap.out, m_ring + read, sizeof tap.out);
    } else {
        const int32_t first = kRingLength - read;
        std::memcpy(tap.out, m_ring + read, sizeof(int32_t) * static_cast<size_t>(first));
        std::memcpy(tap.out + first, m_ring, sizeof(int32_t) * static_cast<size_t>(kBlock - first));
    }
    tap.writePosition = (tap.writePosition + kBlock) & (kRingLength - 1);
}

void EfxReverb::OutputFilter(const int32_t* x, const int32_t* const* lines, OutputState& state, int32_t* out)
{
    for (int n = 0; n < kBlock; ++n) {
        const int64_t e = static_cast<int64_t>(lines[0][n]) + lines[1][n] + lines[2][n] + lines[3][n];
        const uint64_t acc = static_cast<uint64_t>(static_cast<int64_t>(m_directGain) * x[n])
            + static_cast<uint64_t>(state.carry) + static_cast<uint64_t>(static_cast<int64_t>(m_outputGain) * e)
            + static_cast<uint64_t>(static_cast<int64_t>(m_outputTilt) * state.previous);
        const int64_t value = static_cast<int64_t>(acc);
        out[n] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value >> 24)));
        state.carry = value & 0xffffff;
        state.previous = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(e)));
    }
}

void EfxReverb::BlockStep(int32_t* left, int32_t* right)
{
    TapStep(m_taps[0], left);
    TapStep(m_taps[1], right);
    const int32_t* delayed[2] = { m_taps[0].out, m_taps[1].out };
    // All eight Walsh sums at once by the fast transform (24 additions a
    // sample instead of 56), a whole block per step. The sums wrap modulo
    // 2^32, so the order of the additions does not change the result.
    uint32_t walsh[kLines][kBlock];
    for (int j = 0; j < kLines; ++j) {
        for (int n = 0; n < kBlock; ++n) {
            walsh[j][n] = static_cast<uint32_t>(m_filters[j].out[n]);
        }
    }
    for (int half = 1; half < kLines; half *= 2) {
        for (int j = 0; j < kLines; ++j) {
            if ((j & half) != 0) {
                continue;
            }
            for (int n = 0; n < kBlock; ++n) {
                const uint32_t a = walsh[j][n];
                const uint32_t b = walsh[j + half][n];
                walsh[j][n] = a + b;
                walsh[j + half][n] = a - b;
            }
        }
    }
    for (int k = 0; k < kLines; ++k) {
        const int32_t* in = delayed[kInputSide[k]];
        const uint32_t* sum = walsh[kWalshIndex[k]];
        for (int n = 0; n < kBlock; ++n) {
            m_lineInputs[k][n] = static_cast<int32_t>(static_cast<uint32_t>(in[n]) + sum[n]);
        }
    }
    const int32_t* evenLines[4] = { m_filters[0].out, m_filters[2].out, m_filters[4].out, m_filters[6].out };
    const int32_t* oddLines[4] = { m_filters[1].out, m_filters[3].out, m_filters[5].out, m_filters[7].out };
    OutputFilter(left, evenLines, m_outputLeft, left);
    OutputFilter(right, oddLines, m_outputRight, right);
    for (int k = 0; k < kLines; ++k) {
        TapStep(m_taps[k + 2], m_lineInputs[k]);
    }
    // The eight one-pole filters side by side, sample by sample: each is a
    // chain of dependent steps, and interleaving them lets the steps of
    // different lines overlap.
    int64_t acc[kLines];
    for (int k = 0; k < kLines; ++k) {
        acc[k] = m_filters[k].accumulator;
    }
    for (int n = 0; n < kBlock; ++n) {
        for (int k = 0; k < kLines; ++k) {
            LineFilter& filter = m_filters[k];
            const int64_t y = acc[k] >> 24;
            acc[k] = static_cast<int64_t>(static_cast<uint64_t>(acc[k])
                + static_cast<uint64_t>(static_cast<int64_t>(filter.b)) * static_cast<uint64_t>(y)
                + static_cast<uint64_t>(static_cast<int64_t>(filter.a) * m_taps[k + 2].out[n]));
            filter.out[n] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(acc[k] >> 24)));
        }
    }
    for (int k = 0; k < kLines; ++k) {
        m_filters[k].accumulator = acc[k];
    }
}

// Audio thread: no allocation, no lock.
void EfxReverb::Process(int64_t, int32_t* left, int32_t* right, int64_t frames)
{
    if (frames % kBlock != 0 || frames < 1)
        return;
    if (!m_enabled && m_tailCountdown <= 0)
        return;
    for (int64_t start = 0; start < frames; start += kBlock) {
        std::memcpy(m_workLeft, left + start, sizeof m_workLeft);
        std::memcpy(m_workRight, right + start, sizeof m_workRight);
        m_wet.Process(m_workLeft, m_workRight, kBlock);
        BlockStep(m_workLeft, m_workRight);
        addSamples(m_workLeft, kBlock, left + start);
        addSamples(m_workRight, kBlock, right + start);
    }
    if (!m_enabled)
        m_tailCountdown -= frames;
}

} // namespace zo::kesk
