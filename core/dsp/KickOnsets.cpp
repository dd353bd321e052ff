#include "core/dsp/KickOnsets.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zo::kesk {

namespace {
constexpr double kOnsetRise = 8.0; // 9 dB
constexpr double kOnsetBelowLoudest = 0.01; // 20 dB
// The loudest block's memory falls by 6 dB in about half a second.
constexpr double kOnsetLoudestDecay = 0.999;
constexpr double kOnsetLowBandHz = 150.0;
// The least share of the whole band's energy the low band carries over an
// onset's first blocks: 15 dB below (a kick's body over a held tone or
// chords 4-8 dB below; white noise's low band 17-25 dB below).
constexpr double kOnsetLowShare = 0.0316;
// A whole band this far above its mean before (20 dB) is a sound out of
// silence, an onset whatever its low band.
constexpr double kOnsetOutOfSilence = 100.0;
constexpr int64_t kDelayBlocks = zo::kesk::KickOnsets::kDelayFrames / zo::kesk::KickOnsets::kBlockFrames;
} // namespace

KickOnsets::KickOnsets(size_t channels, int sampleRate)
    : m_channels(channels)
    , m_minSpacingBlocks(static_cast<int64_t>(0.1 * sampleRate) / kBlockFrames)
{
    // RBJ low-pass, Q = 1/sqrt(2).
    const double w0 = 2.0 * M_PI * kOnsetLowBandHz / sampleRate;
    const double alpha = std::sin(w0) / std::sqrt(2.0);
    const double a0 = 1.0 + alpha;
    m_b0 = (1.0 - std::cos(w0)) / 2.0 / a0;
    m_b1 = (1.0 - std::cos(w0)) / a0;
    m_b2 = m_b0;
    m_a1 = -2.0 * std::cos(w0) / a0;
    m_a2 = (1.0 - alpha) / a0;
    reset();
}

void KickOnsets::reset()
{
    for (auto& stage : m_state)
        stage[0] = stage[1] = 0.0;
    m_history.fill(0.0);
    m_wholeHistory.fill(0.0);
    m_blocks = 0;
    m_frameInBlock = 0;
    m_energy = 0.0;
    m_loudest = 0.0;
    m_lastOnsetBlock = -m_minSpacingBlocks;
    m_candidateBlock = -1;
    m_candidateLow = 0.0;
    m_candidateWhole = 0.0;
    m_candidateWholeBefore = 0.0;
    m_wholeEnergy = 0.0;
}

std::optional<int64_t> KickOnsets::note(const float* const* input, size_t frames)
{
    std::optional<int64_t> found;
    for (size_t i = 0; i < frames; ++i) {
        double x = 0.0;
        for (size_t c = 0; c < m_channels; ++c)
            x += input[c][i];
        m_wholeEnergy += x * x;
        for (auto& stage : m_state) {
            const double y = m_b0 * x + stage[0];
            stage[0] = m_b1 * x - m_a1 * y + stage[1];
            stage[1] = m_b2 * x - m_a2 * y;
            x = y;
        }
        m_energy += x * x;
        if (++m_frameInBlock < kBlockFrames)
            continue;
        const double before = std::accumulate(m_history.begin(), m_history.end(), 0.0) / kHistoryBlocks;
        m_loudest = std::max(m_energy, m_loudest * kOnsetLoudestDecay);
        if (m_candidateBlock < 0 && m_energy > kOnsetRise * before && m_energy > kOnsetBelowLoudest * m_loudest
            && m_energy > 0.0 && m_blocks - m_lastOnsetBlock >= m_minSpacingBlocks) {
            m_candidateBlock = m_blocks;
            m_candidateLow = 0.0;
            m_candidateWhole = 0.0;
            // The whole band before the low band's filters' delay: a sound
            // that began in the blocks just before is this onset.
            double wholeBefore = 0.0;
            for (int64_t back = kDelayBlocks + 1; back <= static_cast<int64_t>(kHistoryBlocks); ++back)
                wholeBefore += m_wholeHistory[static_cast<size_t>(m_blocks - back) % kHistoryBlocks];
            m_candidateWholeBefore = wholeBefore / static_cast<double>(kHistoryBlocks - kDelayBlocks);
        }
        if (m_candidateBlock >= 0) {
            m_candidateLow += m_energy;
            m_candidateWhole += m_wholeEnergy;
            if (m_blocks - m_candidateBlock >= kConfirmBlocks) {
                const double wholeMean = m_candidateWhole / static_cast<double>(kConfirmBlocks + 1);
                if (m_candidateLow >= kOnsetLowShare * m_candidateWhole
                    || wholeMean > kOnsetOutOfSilence * m_candidateWholeBefore) {
                    if (!found)
                        found = m_candidateBlock * kBlockFrames - kDelayFrames;
                    m_lastOnsetBlock = m_candidateBlock;
                }
                m_candidateBlock = -1;
            }
        }
        m_history[static_cast<size_t>(m_blocks) % kHistoryBlocks] = m_energy;
        m_wholeHistory[static_cast<size_t>(m_blocks) % kHistoryBlocks] = m_wholeEnergy;
        ++m_blocks;
        m_frameInBlock = 0;
        m_energy = 0.0;
        m_wholeEnergy = 0.0;
    }
    return found;
}

} // namespace zo::kesk
