#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zo::kesk {

// Gives a time-stretched signal back the level it lost. A phase vocoder's
// overlapping frames partly cancel where its phases drift from the input's:
// a held chord or bass note can come out 1-2 dB low for a while, and a sharp
// onset smeared over a short analysis window up to 2 dB low. The keeper
// notes the input's level in blocks of 32 frames and holds the stretched
// output back by 24 blocks (17 ms); for each block it compares the input's
// level over the 35 ms around the matching place with the output's and
// raises the output by the difference (at most 6 dB, never lowers it). The
// wide span holds the smeared part of an attack as well, so a match a few
// ms off changes little. Output that kept its level passes unchanged.
// Memory is taken when constructed only.
class LevelKeeper {
public:
    explicit LevelKeeper(size_t channels);

    // Starts over; from now on input frame inputOrigin (counted from this
    // reset) comes out as output frame outputOrigin, and rate input frames
    // pass per output frame.
    void reset(double inputOrigin, double outputOrigin, double rate);
    // From the next output frame pushed on, rate input frames pass per
    // output frame.
    void setRate(double rate);
    // Notes input frames (planar, on any scale) as they are fed.
    void noteInput(const float* const* input, size_t frames);
    // Output frames that push takes now.
    size_t room() const;
    // Appends stretched output frames (planar); at most room().
    void push(const float* const* output, size_t frames);
    // Output frames ready: all pushed but the held-back ones.
    size_t ready() const;
    // Moves up to frames ready output frames into the arrays; answers how many.
    size_t pop(float* const* output, size_t frames);

private:
    // Energy per block of a ring of blocks [from, to); blocks before the
    // reset count as silent.
    static double sum(const std::vector<double>& ring, int64_t from, int64_t to);
    double targetGain(int64_t block) const;

    size_t m_channels;
    double m_inputOrigin = 0.0;
    double m_outputOrigin = 0.0;
    double m_rate = 1.0;
    // Energy of each block of 32 frames (all channels), rings indexed by
    // block number from the reset.
    std::vector<double> m_inputEnergy;
    std::vector<double> m_outputEnergy;
    int64_t m_inputFrames = 0;
    double m_inputPartial = 0.0;
    // Pushed output frames, a ring per channel.
    std::vector<std::vector<float>> m_output;
    int64_t m_pushed = 0;
    int64_t m_popped = 0;
    double m_outputPartial = 0.0;
    // The gain ramps across each block, from the last block's to this one's.
    int64_t m_gainBlock = -1;
    double m_blockStartGain = 1.0;
    double m_blockEndGain = 1.0;
};

} // namespace zo::kesk
