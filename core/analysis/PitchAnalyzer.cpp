#include "core/analysis/PitchAnalyzer.h"

#include <algorithm>
#include <cmath>

#include "core/analysis/FastLog10.h"

namespace daz::dsp {

PitchAnalyzer::PitchAnalyzer(int32_t fftSize)
    : m_fftSize(fftSize)
    , m_fft(fftSize)
{
}

void PitchAnalyzer::configure(int32_t frameLength, const PitchAnalysisParams& params, float sampleRate)
{
    m_frameLength = std::clamp(frameLength, 0, m_fft.size());
    m_params = params;
    m_window.assign(m_frameLength, 0.0f);
    const float step
        = m_frameLength > 1 ? static_cast<float>(2.0 * M_PI) / static_cast<float>(m_frameLength - 1) : 0.0f;
    for (int32_t n = 0; n < m_frameLength; ++n)
        m_window[n] = static_cast<float>(0.5 - 0.5 * std::cos(static_cast<double>(static_cast<float>(n) * step)));
    m_fftInput.assign(m_fft.size(), 0.0f);
    m_magnitudes.assign(m_fft.size() / 2, 0.0f);
    m_projection.configure(m_fftSize, params.lowestNote, params.highestNote, params.sparse, params.normalise,
        sampleRate / static_cast<float>(m_fftSize), params.bandwidthFactor, params.referenceA4);
}

void PitchAnalyzer::process(const float* frame, float* out)
{
    // A damaged decode may carry NaN or infinities; they count as silence.
    for (int32_t n = 0; n < m_frameLength; ++n)
        m_fftInput[n] = std::isfinite(frame[n]) ? frame[n] * m_window[n] : 0.0f;
    m_fft.magnitudes(m_fftInput.data(), m_magnitudes.data());
    m_projection.apply(m_magnitudes.data(), out);
    // Absurd finite samples can still overflow the FFT; such a semitone
    // counts as 0 rather than reaching the log approximation as NaN.
    const int32_t count = m_projection.semitoneCount();
    for (int32_t i = 0; i < count; ++i)
        out[i] = std::isfinite(out[i]) ? out[i] : 0.0f;
    if (m_params.compress && m_params.highestNote >= m_params.lowestNote) {
        for (int32_t i = 0; i < count; ++i)
            out[i] = fastLog10(1.0f + m_params.compressionFactor * out[i] * out[i]);
    }
}

} // namespace daz::dsp
