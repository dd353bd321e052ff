#pragma once

#include <array>
#include <vector>

namespace daz::dsp {

// How much a track's pitch content changes at a moment, from its chroma
// frames (12 pitch-class values per frame, as the key detector makes them):
// chords and bass notes change on bar lines far more often than between
// them, so the bar lines stand out even where the drums leave them open.
class HarmonicChange {
public:
    using Chroma = std::array<float, 12>;

    HarmonicChange() = default; // no frames: no change anywhere
    // Frame i covers [i x hop, i x hop + length) seconds.
    HarmonicChange(const std::vector<Chroma>& frames, double hop, double length);

    bool empty() const { return m_sums.size() < 2; }
    // 0 (the same pitch classes) to 1 (opposite ones): one less the
    // correlation of the mean chroma of the frames that end within span
    // seconds before at and of those that start within span seconds after
    // it, halved. 0 when either side has no frame.
    float at(double seconds, double span) const;

private:
    Chroma meanOf(long first, long last) const; // frames first..last inclusive

    std::vector<Chroma> m_sums; // m_sums[i]: the sum of frames 0..i-1
    double m_hop = 0.0;
    double m_length = 0.0;
};

} // namespace daz::dsp
