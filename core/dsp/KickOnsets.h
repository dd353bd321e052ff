#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zo::kesk {

// Finds where kicks (and bass notes) start in a stream of audio: the low
// band (below 150 Hz, summed over the channels) in blocks of 32 frames; an
// onset is a block 9 dB above the mean of the 16 blocks before it and within
// 20 dB of the loudest block lately, at least 100 ms after the last onset,
// whose low band then carries a share of the whole band: over it and the
// kConfirmBlocks after it, no more than 15 dB below the whole band, unless
// the whole band rose 20 dB over its mean before (a sound out of silence:
// its start is placed as a kick's). A kick's body is most of what it brings;
// a noise burst over other sound (a hat, a snare) brings its low band along
// at about a hundredth of its level, and starting an engine there would cost
// the stretcher without placing a kick. An onset is told once confirmed,
// kConfirmBlocks blocks after it.
// Memory is fixed when constructed; no allocation while noting.
class KickOnsets {
public:
    static constexpr int64_t kBlockFrames = 32;
    // The low band's rise shows this long after the attack begins (the
    // filters' delay): onsets are told this much earlier.
    static constexpr int64_t kDelayFrames = 64;
    // Blocks after a rise that show whether the low band carries it.
    static constexpr int64_t kConfirmBlocks = 4;

    KickOnsets(size_t channels, int sampleRate);

    // Starts over at frame 0.
    void reset();
    // Notes frames (planar, on any scale; at most 100 ms of them at once, so
    // that they hold one onset at most). Answers the first frame (counted
    // from the reset) of the block in which an onset begins, less the
    // filters' delay, or nothing.
    std::optional<int64_t> note(const float* const* input, size_t frames);
    // Every onset found later begins at or after this frame.
    int64_t settled() const
    {
        return (m_candidateBlock >= 0 ? m_candidateBlock : m_blocks) * kBlockFrames - kDelayFrames;
    }

private:
    static constexpr size_t kHistoryBlocks = 16;

    size_t m_channels;
    int64_t m_minSpacingBlocks;
    // Two cascaded second-order low-passes at 150 Hz.
    double m_b0 = 0.0, m_b1 = 0.0, m_b2 = 0.0, m_a1 = 0.0, m_a2 = 0.0;
    double m_state[2][2] = {};
    std::array<double, kHistoryBlocks> m_history {};
    std::array<double, kHistoryBlocks> m_wholeHistory {};
    int64_t m_blocks = 0;
    int64_t m_frameInBlock = 0;
    double m_energy = 0.0;
    double m_loudest = 0.0;
    int64_t m_lastOnsetBlock = 0;
    // A rise waiting for its confirmation (-1: none), and the low and whole
    // band's energy since it began.
    int64_t m_candidateBlock = -1;
    double m_candidateLow = 0.0;
    double m_candidateWhole = 0.0;
    double m_candidateWholeBefore = 0.0;
    double m_wholeEnergy = 0.0;
};

} // namespace zo::kesk
