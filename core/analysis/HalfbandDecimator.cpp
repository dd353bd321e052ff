#include "core/analysis/HalfbandDecimator.h"

#include <algorithm>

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
    m_waiting.reserve(4);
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
    m_waiting.clear();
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

void HalfbandDecimator::process(const float* input, uint32_t n)
{
    const uint32_t emitCount = n / 2;
    m_output.resize(emitCount);
    uint32_t emitted = 0;

    // Outputs still waiting from earlier calls go first.
    size_t waitingUsed = 0;
    while (emitted < emitCount && waitingUsed < m_waiting.size())
        m_output[emitted++] = m_waiting[waitingUsed++];
    m_waiting.erase(m_waiting.begin(), m_waiting.begin() + static_cast<long>(waitingUsed));

    for (uint32_t i = 0; i < n; ++i) {
        const float x = input[i];
        if (m_oddNext) {
            m_oddPos = (m_oddPos + 15) & 15;
            m_oddRing[m_oddPos] = x;
            m_oddRing[m_oddPos + 16] = x;
        } else {
            const float y = filterOutput();
            // x replaces x[2m-16] as the newest even sample; it leaves the
            // ring's oldest slot 8 outputs from now.
            m_evenRing[m_evenPos] = x;
            m_evenPos = (m_evenPos + 1) & 7;
            if (emitted < emitCount && m_waiting.empty())
                m_output[emitted++] = y;
            else
                m_waiting.push_back(y);
        }
        m_oddNext = !m_oddNext;
    }
}

} // namespace daz::dsp
