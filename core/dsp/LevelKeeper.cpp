/*
 * Raises time-stretched audio to the level of the input it came from, with one gain per block.
 * noteInput records the input's energy; push stores output samples with theirs; pop takes each new
 * block's gain from targetGain and ramps to it. Both sides count frames from reset, and two
 * origins and a rate map output frames to input frames. Callers push up to room() and pop up to
 * ready(), which trails the pushed frames.
 */
#include "core/dsp/LevelKeeper.h"

#include <algorithm>
#include <cmath>

namespace zo::kesk {

namespace {

constexpr int64_t kBlock = 32; // frames
// Levels are compared over 24 blocks either side of a block (35 ms in all).
constexpr int64_t kHalfSpan = 24;
constexpr double kMaxGain = 2.0; // 6 dB
constexpr int64_t kInputBlocks = 1024; // 0.74 s of input, far beyond the stretcher's delay
constexpr int64_t kOutputFrames = 16384;
constexpr int64_t kOutputBlocks = kOutputFrames / kBlock;
static_assert(kOutputFrames % kBlock == 0, "a block never straddles the output ring's end");

// Rounds down below zero too, where plain division rounds towards zero: frame -1 gives block -1
// and frame -33 block -2.
int64_t floorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

LevelKeeper::LevelKeeper(size_t channels)
    : m_channels(channels)
    , m_inputEnergy(kInputBlocks, 0.0)
    , m_outputEnergy(kOutputBlocks, 0.0)
    , m_output(channels, std::vector<float>(kOutputFrames, 0.0f))
{
}

// The rings are not cleared: sum skips blocks before 0, and pop and targetGain read only blocks
// written since the reset, so older contents stay out.
void LevelKeeper::reset(double inputOrigin, double outputOrigin, double rate)
{
    m_inputOrigin = inputOrigin;
    m_outputOrigin = outputOrigin;
    m_rate = rate;
    m_inputFrames = 0;
    m_inputPartial = 0.0;
    m_pushed = 0;
    m_popped = 0;
    m_outputPartial = 0.0;
    m_gainBlock = -1;
    m_blockStartGain = 1.0;
    m_blockEndGain = 1.0;
}

void LevelKeeper::setRate(double rate)
{
    // Moves the mapping's anchor to the next output frame, still by the old rate, so it must come
    // before the two assignments below. With origins 0, rate 2 and 100 frames pushed, the input
    // origin becomes 200.
    m_inputOrigin += (static_cast<double>(m_pushed) - m_outputOrigin) * m_rate;
    m_outputOrigin = static_cast<double>(m_pushed);
    m_rate = rate;
}

void LevelKeeper::noteInput(const float* const* input, size_t frames)
{
    for (size_t done = 0; done < frames;) {
        // Stops at the block's end so that its energy is stored whole: with 40 frames noted, the
        // next piece is at most 24. A remainder waits in m_inputPartial for the next call.
        const size_t n = std::min(frames - done, static_cast<size_t>(kBlock - m_inputFrames % kBlock));
        double partial = m_inputPartial;
        for (size_t c = 0; c < m_channels; ++c) {
            for (size_t i = done; i < done + n; ++i)
                partial += static_cast<double>(input[c][i]) * input[c][i];
        }
        done += n;
        m_inputFrames += static_cast<int64_t>(n);
        if (m_inputFrames % kBlock == 0) {
            m_inputEnergy[static_cast<size_t>((m_inputFrames / kBlock - 1) % kInputBlocks)] = partial;
            partial = 0.0;
        }
        m_inputPartial = partial;
    }
}

size_t LevelKeeper::room() const
{
    // Beside the frames held, the blocks before the one popped next, which
    // its gain reads.
    const int64_t held = m_pushed - m_popped + (kHalfSpan + 1) * kBlock;
    return held < kOutputFrames ? static_cast<size_t>(kOutputFrames - held) : 0;
}

void LevelKeeper::push(const float* const* output, size_t frames)
{
    frames = std::min(frames, room());
    // A block's frames at a time: a block never straddles the ring's end.
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(frames - done, static_cast<size_t>(kBlock - m_pushed % kBlock));
        const auto at = static_cast<size_t>(m_pushed % kOutputFrames);
        double partial = m_outputPartial;
        for (size_t i = 0; i < n; ++i) {
            for (size_t c = 0; c < m_channels; ++c) {
                const float sample = output[c][done + i];
                m_output[c][at + i] = sample;
                partial += static_cast<double>(sample) * sample;
            }
        }
        done += n;
        m_pushed += static_cast<int64_t>(n);
        if (m_pushed % kBlock == 0) {
            m_outputEnergy[static_cast<size_t>((m_pushed / kBlock - 1) % kOutputBlocks)] = partial;
            partial = 0.0;
        }
        m_outputPartial = partial;
    }
}

size_t LevelKeeper::ready() const
{
    // A block's gain reads the kHalfSpan whole blocks after it.
    const int64_t end = (m_pushed / kBlock - kHalfSpan) * kBlock;
    // end is negative until 24 blocks are in, so nothing is ready. After 1600 frames (50 blocks)
    // it is 832.
    return end > m_popped ? static_cast<size_t>(end - m_popped) : 0;
}

size_t LevelKeeper::pop(float* const* output, size_t frames)
{
    frames = std::min(frames, ready());
    for (size_t done = 0; done < frames;) {
        const int64_t block = m_popped / kBlock;
        // The gain is worked out once per block, even when several calls share it; starting from
        // the last block's end gain avoids a step.
        if (block != m_gainBlock) {
            m_blockStartGain = m_blockEndGain;
            m_blockEndGain = targetGain(block);
            m_gainBlock = block;
        }
        const int64_t offset = m_popped % kBlock;
        const size_t n = std::min(frames - done, static_cast<size_t>(kBlock - offset));
        const auto at = static_cast<size_t>(m_popped % kOutputFrames);
        if (m_blockStartGain == 1.0 && m_blockEndGain == 1.0) {
            for (size_t c = 0; c < m_channels; ++c)
                std::copy_n(m_output[c].data() + at, n, output[c] + done);
        } else {
            for (size_t i = 0; i < n; ++i) {
                // The + 1 brings the block's last frame (offset 31) exactly to the end gain.
                const double along = static_cast<double>(offset + static_cast<int64_t>(i) + 1) / kBlock;
                const auto gain = static_cast<float>(m_blockStartGain + (m_blockEndGain - m_blockStartGain) * along);
                for (size_t c = 0; c < m_channels; ++c)
                    output[c][done + i] = m_output[c][at + i] * gain;
            }
        }
        done += n;
        m_popped += static_cast<int64_t>(n);
    }
    return frames;
}

double LevelKeeper::sum(const std::vector<double>& ring, int64_t from, int64_t to)
{
    const auto size = static_cast<int64_t>(ring.size());
    const int64_t start = std::max<int64_t>(from, 0);
    if (start >= to || size == 0)
        return 0.0;
    // In order, stepping round the ring rather than dividing for each block.
    double total = 0.0;
    int64_t at = start % size;
    for (int64_t b = start; b < to; ++b) {
        total += ring[static_cast<size_t>(at)];
        at = at + 1 == size ? 0 : at + 1;
    }
    return total;
}

double LevelKeeper::targetGain(int64_t block) const
{
    const double centre = static_cast<double>(block * kBlock + kBlock / 2);
    // Block 10 has its centre at frame 336; with origins 0 and rate 2 that is input frame 672, in
    // block 21, so input blocks -3 to 45 are compared with output blocks -14 to 34.
    const double input = m_inputOrigin + (centre - m_outputOrigin) * m_rate;
    const int64_t inputBlock = floorDiv(static_cast<int64_t>(std::floor(input)), kBlock);
    const int64_t first = inputBlock - kHalfSpan;
    const int64_t end = inputBlock + kHalfSpan + 1;
    const int64_t noted = m_inputFrames / kBlock;
    // Input not fed yet, or noted so long ago that its ring has moved on.
    if (end > noted || end <= 0 || first < noted - kInputBlocks)
        return 1.0;
    const double wanted = sum(m_inputEnergy, first, end);
    const double got = sum(m_outputEnergy, block - kHalfSpan, block + kHalfSpan + 1);
    if (got <= 0.0)
        return 1.0;
    // Energy goes with the square of amplitude, hence the root: twice the energy wanted gives
    // 1.41, four times or more the limit of 2.
    return std::clamp(std::sqrt(wanted / got), 1.0, kMaxGain);
}

} // namespace zo::kesk
