/*
 * Estimates a track's key from mono samples that arrive in blocks of any size. configure() must
 * come first, since process() ignores samples until the frame buffer exists. process() fills one
 * overlapping frame and, whenever it is full, has it turned into a chroma vector that is kept for
 * the whole track. result() then works over the stored vectors: it averages them in groups,
 * correlates each group with all rotations of the two profiles, and leaves the vote between keys
 * to decide().
 */
#include "core/analysis/KeyDetector.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/analysis/FastLog10.h"

namespace daz::dsp {

namespace {

constexpr int32_t kLowestNote = 33; // an A; chroma bin 9
constexpr int32_t kChromaOffset = 9;
constexpr int32_t kGroupLength = 32; // frames: 4 s
constexpr int32_t kGroupHop = 8;
constexpr float kShortestSeconds = 15.0f;
constexpr float kQuietestLevel = -40.0f; // dB
constexpr float kStrongCorrelation = 0.75f;
// Enough chroma frames for a 1200-s track; a larger announced length only grows later.
constexpr size_t kMaxReservedFrames = 9700;

constexpr std::array<float, 12> kMajorProfile
    = { 0.8378f, 0.1161f, 0.4693f, 0.0351f, 0.6922f, 0.3065f, 0.1521f, 0.8126f, 0.1180f, 0.4906f, 0.0f, 0.4096f };
constexpr std::array<float, 12> kMinorProfile
    = { 0.8986f, 0.0792f, 0.4352f, 0.6578f, 0.2559f, 0.3251f, 0.1360f, 0.8231f, 0.3288f, 0.2944f, 0.4042f, 0.2627f };
// Tonic pitch class -> wheel position, and wheel position -> key index.
constexpr std::array<int32_t, 12> kMajorPosition = { 7, 2, 9, 4, 11, 6, 1, 8, 3, 10, 5, 0 };
constexpr std::array<int32_t, 12> kMinorPosition = { 4, 11, 6, 1, 8, 3, 10, 5, 0, 7, 2, 9 };
// These tables undo the two above. Position 7 holds C major (0) and A minor (21), just as
// kMajorPosition[0] and kMinorPosition[9] are both 7.
constexpr std::array<int32_t, 12> kMajorAt = { 11, 6, 1, 8, 3, 10, 5, 0, 7, 2, 9, 4 };
constexpr std::array<int32_t, 12> kMinorAt = { 20, 15, 22, 17, 12, 19, 14, 21, 16, 23, 18, 13 };

template <typename T> float maxOf(const T& values)
{
    return *std::max_element(values.begin(), values.end());
}

} // namespace

KeyDetector::KeyDetector()
    : m_pitch(8192)
    , m_weighting(kSemitones, 0.36f)
{
    // The profiles get the same normalisation as the groups in result(), so that the sum of
    // products there acts as a correlation.
    m_majorProfile = kMajorProfile;
    m_minorProfile = kMinorProfile;
    normalise(m_majorProfile);
    normalise(m_minorProfile);
}

int32_t KeyDetector::wheelPosition(int32_t keyIndex)
{
    if (keyIndex < 0 || keyIndex > 23)
        return -1;
    return keyIndex < 12 ? kMajorPosition[static_cast<size_t>(keyIndex)]
                         : kMinorPosition[static_cast<size_t>(keyIndex - 12)];
}

// Shifts the 12 values to zero mean and divides by their sample deviation, hence the 11. The
// squares then add up to 11, so a perfect match in result(), which divides by 12, scores about
// 0.92.
void KeyDetector::normalise(Chroma& values)
{
    float sum = 0.0f;
    float sumSquares = 0.0f;
    for (float v : values) {
        sum += v;
        sumSquares += v * v;
    }
    const float mean = sum / 12.0f;
    float deviation = std::sqrt((sumSquares - mean * mean * 12.0f) / 11.0f);
    // Equal values have no deviation, and rounding can even make the root NaN. The negated test
    // catches both, and a flat chroma comes out near zero instead of dividing by zero.
    if (!(deviation >= 1e-5f))
        deviation = 1e-5f;
    for (float& v : values)
        v = (v - mean) / deviation;
}

void KeyDetector::configure(uint64_t sampleCount, float sampleRate, float minorWeight)
{
    m_minorWeight = std::clamp(minorWeight, 0.0f, 1.0f);
    m_countdown = kFrameLength;
    m_frame.assign(kFrameLength, 0.0f);
    m_spectrum.assign(kSemitones, 0.0f);
    m_weighted.assign(kSemitones, 0.0f);
    PitchAnalysisParams params;
    params.lowestNote = kLowestNote;
    // The range 33..92 gives 60 semitones, the size of m_spectrum and m_weighted, which
    // finishFrame() has filled through bare pointers.
    params.highestNote = kLowestNote + kSemitones - 1;
    params.compress = true;
    params.compressionFactor = 250.0f;
    params.bandwidthFactor = 0.25f;
    params.referenceA4 = 440.0f;
    params.sparse = true;
    params.normalise = true;
    m_pitch.configure(kFrameLength, params, kSampleRate);
    // Converts the length to 22050 Hz before counting hops: 1200 s at 44100 Hz are 26460000
    // samples there, which make 9599 frames.
    const double atAnalysisRate = static_cast<double>(sampleCount) / (sampleRate / kSampleRate);
    const double frames = std::floor(std::max(atAnalysisRate - kFrameLength, 0.0) / kHop) + 1.0;
    m_chromaFrames.reserve(static_cast<size_t>(std::min(frames, static_cast<double>(kMaxReservedFrames))));
}

void KeyDetector::process(const float* samples, uint32_t count)
{
    if (m_frame.empty())
        return; // not configured
    for (uint32_t i = 0; i < count; ++i) {
        const float x = samples[i];
        m_frame[static_cast<size_t>(kFrameLength - m_countdown)] = x;
        m_sumSquares += x * x;
        ++m_sampleCount;
        if (--m_countdown == 0)
            finishFrame();
    }
}

void KeyDetector::finishFrame()
{
    m_pitch.process(m_frame.data(), m_spectrum.data());
    m_weighting.apply(m_spectrum.data(), m_weighted.data());
    Chroma chroma {};
    // Spectrum index 0 is an A and goes to bin 9; index 3 is the C above it and wraps to bin 0.
    for (int32_t i = 0; i < kSemitones; ++i)
        chroma[static_cast<size_t>((i + kChromaOffset) % 12)] += m_weighted[static_cast<size_t>(i)];
    m_chromaFrames.push_back(chroma);
    // Moves the newest 2757 samples to the front. With the countdown at 2756, process() writes
    // next at index 5513 - 2756 = 2757, right behind them, so these two steps must use the same
    // hop.
    std::rotate(m_frame.begin(), m_frame.begin() + kHop, m_frame.end());
    m_countdown = kHop;
}

int32_t KeyDetector::result()
{
    m_key = -1;
    // This test comes before the level test because it also turns away an empty track, whose mean
    // square would divide by zero.
    if (static_cast<float>(m_sampleCount) / kSampleRate < kShortestSeconds)
        return m_key;
    if (10.0f * fastLog10(m_sumSquares / static_cast<float>(m_sampleCount)) < kQuietestLevel)
        return m_key;
    const auto frames = static_cast<int32_t>(m_chromaFrames.size());
    if (frames < kGroupLength)
        return m_key;

    // Groups of 32 frames every 8, normalised, correlated with every key.
    const int32_t lastGroup = (frames - kGroupLength) / kGroupHop;
    std::vector<Chroma> majorCorr;
    std::vector<Chroma> minorCorr;
    majorCorr.reserve(static_cast<size_t>(lastGroup + 1));
    minorCorr.reserve(static_cast<size_t>(lastGroup + 1));
    float maxMajor = -std::numeric_limits<float>::max();
    float maxMinor = -std::numeric_limits<float>::max();
    // Frames that do not fill a last hop are left out: 119 frames give lastGroup 10, whose group
    // covers frames 80..111, and 112..118 go unused.
    for (int32_t g = 0; g <= lastGroup; ++g) {
        Chroma group {};
        for (int32_t f = g * kGroupHop; f < g * kGroupHop + kGroupLength; ++f)
            for (size_t b = 0; b < 12; ++b)
                group[b] += m_chromaFrames[static_cast<size_t>(f)][b];
        for (float& v : group)
            v /= static_cast<float>(kGroupLength);
        normalise(group);
        Chroma major {};
        Chroma minor {};
        for (int32_t k = 0; k < 12; ++k) {
            float a = 0.0f;
            float b = 0.0f;
            for (int32_t l = 0; l < 12; ++l) {
                // Lines the profile's tonic up with pitch class k. For G (k = 7) and the note D (l
                // = 2) the difference -5 becomes 7, the fifth; the added 12 is needed because %
                // keeps the sign.
                const auto shifted = static_cast<size_t>(((l - k) % 12 + 12) % 12);
                a += m_majorProfile[shifted] * group[static_cast<size_t>(l)] / 12.0f;
                b += m_minorProfile[shifted] * group[static_cast<size_t>(l)] / 12.0f;
            }
            // Storing by wheel position instead of pitch class lets decide() add a major key and
            // its relative minor in the same slot.
            major[static_cast<size_t>(kMajorPosition[static_cast<size_t>(k)])] = a;
            minor[static_cast<size_t>(kMinorPosition[static_cast<size_t>(k)])] = b;
        }
        maxMajor = std::max(maxMajor, maxOf(major));
        maxMinor = std::max(maxMinor, maxOf(minor));
        majorCorr.push_back(major);
        minorCorr.push_back(minor);
    }

    m_key = decide(majorCorr, minorCorr, maxMajor, maxMinor, m_minorWeight);
    return m_key;
}

// Each wheel has its own gate, so a group can count for the shared wheel and yet be left out of
// the major or minor one. The shared wheel picks the position, and the other two choose the mode
// there. A weight of 0 silences the minor keys and 1 the major keys.
int32_t KeyDetector::decide(const std::vector<Chroma>& majorCorr, const std::vector<Chroma>& minorCorr, float maxMajor,
    float maxMinor, float minorWeight)
{
    Chroma wheel {};
    Chroma majorWheel {};
    Chroma minorWheel {};
    const float w = minorWeight;
    for (size_t g = 0; g < majorCorr.size(); ++g) {
        const float a = maxOf(majorCorr[g]);
        const float b = maxOf(minorCorr[g]);
        for (size_t p = 0; p < 12; ++p) {
            if (a > kStrongCorrelation * maxMajor)
                majorWheel[p] += majorCorr[g][p] * (1.0f - w);
            if (b > kStrongCorrelation * maxMinor)
                minorWheel[p] += minorCorr[g][p] * w;
            if (std::max(a, b) > kStrongCorrelation * std::max(maxMajor, maxMinor))
                wheel[p] += majorCorr[g][p] * (1.0f - w) + w * minorCorr[g][p];
        }
    }
    // On equal sums the lowest position wins, and the line below gives equal major and minor sums
    // to the minor key.
    const auto position = static_cast<size_t>(std::max_element(wheel.begin(), wheel.end()) - wheel.begin());
    return majorWheel[position] > minorWheel[position] ? kMajorAt[position] : kMinorAt[position];
}

} // namespace daz::dsp
