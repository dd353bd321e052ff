#include "core/analysis/LoudnessMeter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace daz::dsp {

namespace {

// Measured points of the equal-loudness weighting (bin, weight); the other
// bins lie on a monotone cubic through them, so the curve is smooth and its
// peaks and dips stay where these points put them.
struct Knot {
    int bin;
    float weight;
};
constexpr Knot kKnots[] = {
    { 0, 0.0000046027076f },
    { 1, 0.034281f },
    { 2, 0.132375f },
    { 3, 0.248868f },
    { 5, 0.379300f },
    { 11, 0.456342f }, // first maximum, 474 Hz
    { 20, 0.391234f },
    { 30, 0.343813f }, // dip, 1.3 kHz
    { 50, 0.521832f },
    { 86, 0.965485f }, // maximum, 3.7 kHz
    { 128, 0.482387f },
    { 197, 0.156705f }, // dip, 8.5 kHz
    { 227, 0.171926f }, // bump, 9.8 kHz
    { 255, 0.110515f },
};
constexpr int kKnotCount = sizeof(kKnots) / sizeof(kKnots[0]);

std::array<float, LoudnessMeter::kBins> buildWeights()
{
    // Fritsch-Carlson slopes: zero at local extrema, harmonic mean elsewhere.
    double slope[kKnotCount];
    double secant[kKnotCount - 1];
    for (int i = 0; i + 1 < kKnotCount; ++i)
        secant[i] = (double(kKnots[i + 1].weight) - kKnots[i].weight) / (kKnots[i + 1].bin - kKnots[i].bin);
    slope[0] = secant[0];
    slope[kKnotCount - 1] = secant[kKnotCount - 2];
    for (int i = 1; i + 1 < kKnotCount; ++i) {
        if (secant[i - 1] * secant[i] <= 0.0) {
            slope[i] = 0.0;
        } else {
            const double h0 = kKnots[i].bin - kKnots[i - 1].bin, h1 = kKnots[i + 1].bin - kKnots[i].bin;
            const double w0 = 2 * h1 + h0, w1 = h1 + 2 * h0;
            slope[i] = (w0 + w1) / (w0 / secant[i - 1] + w1 / secant[i]);
        }
    }

    std::array<float, LoudnessMeter::kBins> table {};
    int seg = 0;
    for (int l = 0; l < LoudnessMeter::kBins; ++l) {
        while (seg + 2 < kKnotCount && l > kKnots[seg + 1].bin)
            ++seg;
        const Knot& a = kKnots[seg];
        const Knot& b = kKnots[seg + 1];
        if (l == a.bin) {
            table[l] = a.weight;
            continue;
        }
        if (l == b.bin) {
            table[l] = b.weight;
            continue;
        }
        const double h = b.bin - a.bin;
        const double t = (l - a.bin) / h;
        const double t2 = t * t, t3 = t2 * t;
        const double value = (2 * t3 - 3 * t2 + 1) * a.weight + (t3 - 2 * t2 + t) * h * slope[seg]
            + (-2 * t3 + 3 * t2) * b.weight + (t3 - t2) * h * slope[seg + 1];
        table[l] = float(value);
    }
    return table;
}

} // namespace

const float* LoudnessMeter::weights()
{
    static const std::array<float, kBins> table = buildWeights();
    return table.data();
}

void LoudnessMeter::reset(unsigned long long sampleCount)
{
    m_frames.clear();
    m_frames.reserve(static_cast<size_t>(sampleCount >> 10) + 1);
}

float LoudnessMeter::frameEnergy(const float* magnitudes)
{
    const float* w = weights();
    const float dc = w[0] * magnitudes[0];
    float sum = 0.0f;
    for (int l = 1; l < kBins; ++l) {
        const float v = w[l] * magnitudes[l];
        sum += v * v;
    }
    return (dc * dc + 2.0f * sum) * 0.001953125f;
}

void LoudnessMeter::addFrame(const float* magnitudes)
{
    // Absurd sample values can overflow the spectrum or its squares; such a
    // frame counts as silent, so no NaN reaches the sorted blocks.
    const float energy = frameEnergy(magnitudes);
    m_frames.push_back(std::isfinite(energy) ? energy : 0.0f);
}

float LoudnessMeter::figure(const float* frames, size_t count)
{
    if (count < 10)
        return 0.0f;
    std::vector<float> blocks;
    blocks.reserve(count / 4);
    for (size_t i = 0; i + 4 <= count - 1; i += 4)
        blocks.push_back(
            1.4142135f * frames[i] + frames[i + 1] + frames[i + 2] + frames[i + 3] + 1.4142135f * frames[i + 4]);
    std::sort(blocks.begin(), blocks.end());
    const size_t index = static_cast<size_t>(static_cast<float>(blocks.size()) * 0.95f);
    const float scaled = blocks[index] * 0.0009765625f;
    // Digital silence (or a damaged value) has no finite level; it reads as
    // the neutral figure of a track too short to measure.
    if (!(scaled > 0.0f) || !std::isfinite(scaled))
        return 0.0f;
    return static_cast<float>(-10.0 * std::log10(static_cast<double>(scaled)) + 64.82);
}

} // namespace daz::dsp
