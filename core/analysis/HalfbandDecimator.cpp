#include "core/analysis/HalfbandDecimator.h"

#include <algorithm>
#include <cmath>

namespace daz::dsp {

namespace {

// o_0..o_15 = h0..h7, h7..h0.
constexpr float kOddTaps[16] = { HalfbandDecimator::kTaps[0], HalfbandDecimator::kTaps[1], HalfbandDecimator::kTaps[2],
    HalfbandDecimator::kTaps[3], HalfbandDecimator::kTaps[4], HalfbandDecimator::kTaps[5], HalfbandDecimator::kTaps[6],
    HalfbandDecimator::kTaps[7], HalfbandDecimator::kTaps[7], HalfbandDecimator::kTaps[6], HalfbandDecimator::kTaps[5],
    HalfbandDecimator::kTaps[4], HalfbandDecimator::kTaps[3], HalfbandDecimator::kTaps[2], HalfbandDecimator::kTaps[1],
    HalfbandDecimator::kTaps[0] };

} // namespace

HalfbandDecimator::HalfbandDecimator()
{
    reset();
}

void HalfbandDecimator::configure(float, float)
{
    reset();
}

void HalfbandDecimator::reset()
{
    std::fill(std::begin(m_oddRing), std::end(m_oddRing), 0.0f);
    std::fill(std::begin(m_evenRing), std::end(m_evenRing), 0.0f);
    m_oddPos = 0;
    m_evenPos = 0;
    m_oddNext = false;
    m_output.clear();
}

// y[m] at the moment x[2m] arrives: the odd history holds x[2m-1], x[2m-3], ...
// newest first, and the even ring's oldest slot holds x[2m-16].
float HalfbandDecimator::filterOutput() const
{
    const float* odd = m_oddRing + m_oddPos;
    float sum = 0.0f;
    for (int k = 0; k < 16; ++k)
        sum += kOddTaps[k] * odd[k];
    return 0.5f * (m_evenRing[m_evenPos] + sum);
}

void HalfbandDecimator::pushOdd(float x)
{
    m_oddPos = (m_oddPos + 15) & 15;
    m_oddRing[m_oddPos] = x;
    m_oddRing[m_oddPos + 16] = x;
}

// x replaces x[2m-16] as the newest even sample; it leaves the ring's oldest
// slot 8 outputs from now.
void HalfbandDecimator::pushEven(float x)
{
    m_evenRing[m_evenPos] = x;
    m_evenPos = (m_evenPos + 1) & 7;
}

void HalfbandDecimator::process(const float* input, uint32_t n)
{
    // One output per even-index sample consumed: n/2, plus one when the call
    // starts at an even index and n is odd.
    const uint32_t emitCount = (n + (m_oddNext ? 0u : 1u)) / 2;
    m_output.resize(emitCount);
    // A damaged decode may carry NaN or infinities; they count as silence.
    const auto finite = [](float x) { return std::isfinite(x) ? x : 0.0f; };
    uint32_t i = 0;
    if (m_oddNext && n > 0)
        pushOdd(finite(input[i++]));
    float* out = m_output.data();
    for (; i + 1 < n; i += 2) {
        *out++ = filterOutput();
        pushEven(finite(input[i]));
        pushOdd(finite(input[i + 1]));
    }
    if (i < n) {
        *out++ = filterOutput();
        pushEven(finite(input[i]));
    }
    if (n % 2)
        m_oddNext = !m_oddNext;
}

} // namespace daz::dsp
