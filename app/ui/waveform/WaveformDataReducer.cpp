/*
 * Turns float samples into 512-byte units of 16-bit records at six resolutions, and averages such
 * units into a short stripe for a whole stream. Filter lanes, envelope followers and an onset
 * chain give the finest records; pairwise maxima build the coarser levels, which are then
 * smoothed. Filter, follower, delay and stripe history carries over between calls, so blocks must
 * arrive in stream order, and Reset must come before a new stream.
 */
#include "WaveformDataReducer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace zo::kesk {

namespace {

constexpr double kSampleRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

enum class FilterKind { LowPass, HighPass, PassThrough };

// The cookbook low- and high-pass with Q = 1/sqrt(2) at 44100 Hz.
WaveformDataReducer::Biquad designBiquad(FilterKind kind, double frequency)
{
    // Gives y = x, so a lane that needs one filter still runs both stages.
    if (kind == FilterKind::PassThrough) {
        return { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    }
    const double w0 = 2.0 * kPi * frequency / kSampleRate;
    const double alpha = std::sin(w0) / (2.0 / std::sqrt(2.0));
    const double cosw = std::cos(w0);
    const double norm = 1.0 + alpha;
    double b0, b1;
    if (kind == FilterKind::LowPass) {
        b0 = (1.0 - cosw) / 2.0;
        b1 = 1.0 - cosw;
    } else {
        b0 = (1.0 + cosw) / 2.0;
        b1 = -(1.0 + cosw);
    }
    // Dividing by norm makes the factor of y itself 1, as the update in reduceBlocks expects.
    // Low-pass gain at frequency 0 is then 1, high-pass gain 0.
    return { static_cast<float>(b0 / norm), static_cast<float>(b1 / norm), static_cast<float>(b0 / norm),
        static_cast<float>(-2.0 * cosw / norm), static_cast<float>((1.0 - alpha) / norm) };
}

struct FollowerParams {
    float m, rise, fall;
};

// Level 0 per channel (low, mid, high); levels 1-5 share one set.
constexpr FollowerParams kLevel0Followers[3]
    = { { 0.0008f, 0.00001f, 0.00001f }, { 0.001f, 0.0003f, 0.00002f }, { 0.003f, 0.01f, 0.0005f } };
constexpr FollowerParams kPyramidFollower = { 0.04f, 0.001f, 0.0002f };
constexpr FollowerParams kKickBandFollower = { 0.001f, 0.000007f, 0.000007f };

// High-pass at 0.1 radian per record, Q = 1/sqrt(2).
constexpr float kOnsetGain = 0.93172866f;
constexpr float kOnsetA1 = -1.8587909f;
constexpr float kOnsetA2 = 0.86812377f;
constexpr float kOnsetReleases[3] = { 0.02f, 0.2f, 0.08f };
constexpr float kOnsetScale = 18.0f;

// Low byte first whatever the host's byte order: -2 becomes FE FF.
inline void putValue(uint8_t* at, int16_t value)
{
    const auto bits = static_cast<uint16_t>(value);
    at[0] = static_cast<uint8_t>(bits & 0xff);
    at[1] = static_cast<uint8_t>(bits >> 8);
}

inline int16_t getValue(const uint8_t* at)
{
    return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

} // namespace

// Moves the envelope toward input by a gain between m and 1 that grows with the relative change,
// to which 0.4 of the last one is added. The 0.001 keeps the divisor above 0 when input and
// envelope are both 0. With the pyramid set, 0 to 100 gives 100 / 0.011 = 9091, tanh(9.09) near 1
// and an envelope near 100; a following 0 gives -9091 + 3636 = -5455, a gain near 0.81 and an
// envelope near 19.5.
float WaveformDataReducer::Follower::feed(float input)
{
    const float d = input - envelope;
    relative = static_cast<float>(
        static_cast<double>(d) / ((static_cast<double>(input) + envelope) * 0.0001 + 0.001) + 0.4 * relative);
    const float k = relative > 0 ? rise : fall;
    const auto gain = static_cast<float>(static_cast<double>(m)
        + (1.0 - static_cast<double>(m)) * std::tanh(static_cast<double>(k) * std::fabs(relative)));
    envelope = envelope + d * gain;
    return envelope;
}

// High-passes the input, takes its rise over the output three records ago, and smooths that with
// two peak followers in series. Both jump up at once and fall by release: with release 0.2 and no
// rise, peaks of 100 and 100 become 80 and 96.
float WaveformDataReducer::OnsetStage::feed(float input)
{
    const float y = kOnsetGain * (input - 2.0f * x1 + x2) - kOnsetA1 * y1 - kOnsetA2 * y2;
    x2 = x1;
    x1 = input;
    y2 = y1;
    y1 = y;
    const float rise = std::max(0.0f, y - previous[2]);
    previous[2] = previous[1];
    previous[1] = previous[0];
    previous[0] = y;
    peak = peak + (rise - peak) * (rise - peak > 0 ? 1.0f : release);
    peak2 = peak2 + (peak - peak2) * (peak - peak2 > 0 ? 1.0f : release);
    return peak2;
}

// The range tests come first because casting a float outside the int32 range is undefined. 40000
// is kept as 0x9C40 and reads back as -25536, so readers of records must expect negative values.
int16_t WaveformDataReducer::toStored(float value)
{
    int32_t whole;
    if (std::isnan(value)) {
        whole = 0;
    } else if (value >= 2147483647.0f) {
        whole = INT32_MAX;
    } else if (value <= -2147483648.0f) {
        whole = INT32_MIN;
    } else {
        whole = static_cast<int32_t>(value);
    }
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(whole) & 0xffffu));
}

WaveformDataReducer::WaveformDataReducer()
{
    initFilters();
}

void WaveformDataReducer::initFilters()
{
    // Lane: 0 low, 1 mid, 2 high, 3 kick; stage 1 then stage 2.
    const Biquad stages[2][kLanes] = {
        { designBiquad(FilterKind::LowPass, 200), designBiquad(FilterKind::LowPass, 4000),
            designBiquad(FilterKind::HighPass, 4000), designBiquad(FilterKind::LowPass, 180) },
        { designBiquad(FilterKind::PassThrough, 0), designBiquad(FilterKind::HighPass, 200),
            designBiquad(FilterKind::PassThrough, 0), designBiquad(FilterKind::HighPass, 100) },
    };
    for (int stage = 0; stage < 2; ++stage) {
        for (int lane = 0; lane < kLanes; ++lane) {
            m_b0[stage][lane] = stages[stage][lane].b0;
            m_b1[stage][lane] = stages[stage][lane].b1;
            m_b2[stage][lane] = stages[stage][lane].b2;
            m_a1[stage][lane] = stages[stage][lane].a1;
            m_a2[stage][lane] = stages[stage][lane].a2;
        }
    }
    // Followers 0-2 serve level 0, 3-17 serve levels 1 to 5 at 3 * level + channel, and 18 serves
    // the kick lane.
    for (int i = 0; i < kFollowers; ++i) {
        FollowerParams params = kPyramidFollower;
        if (i < 3) {
            params = kLevel0Followers[i];
        } else if (i == kKickFollower) {
            params = kKickBandFollower;
        }
        m_followers[i].m = params.m;
        m_followers[i].rise = params.rise;
        m_followers[i].fall = params.fall;
    }
    for (int i = 0; i < kOnsetStages; ++i) {
        m_onset[i].release = kOnsetReleases[i];
    }
    // The history members have no initialisers, so their values are undefined until this call.
    clearState();
}

WaveformDataReducer::Biquad WaveformDataReducer::stageCoefficients(int stage, int lane) const
{
    return { m_b0[stage][lane], m_b1[stage][lane], m_b2[stage][lane], m_a1[stage][lane], m_a2[stage][lane] };
}

void WaveformDataReducer::Reset()
{
    clearState();
}

// Zeroes history only; coefficients, follower parameters and releases stay as initFilters set
// them. A half-filled stripe record is dropped.
void WaveformDataReducer::clearState()
{
    std::memset(m_x1, 0, sizeof(m_x1));
    std::memset(m_x2, 0, sizeof(m_x2));
    std::memset(m_y1, 0, sizeof(m_y1));
    std::memset(m_y2, 0, sizeof(m_y2));
    for (Follower& follower : m_followers) {
        follower.envelope = 0;
        follower.relative = 0;
    }
    for (OnsetStage& stage : m_onset) {
        stage.x1 = stage.x2 = stage.y1 = stage.y2 = 0;
        stage.previous[0] = stage.previous[1] = stage.previous[2] = 0;
        stage.peak = stage.peak2 = 0;
    }
    m_delayMid[0] = m_delayMid[1] = 0;
    m_delayHigh[0] = m_delayHigh[1] = 0;
    std::memset(m_stripeSum, 0, sizeof(m_stripeSum));
    m_stripeCount = 0;
    m_stripePhase = 0;
}

// Accepts whole units only: 4096 samples give 2 units, so out needs 1024 bytes. A bad count
// returns false before state or outBytes changes; a count of 0 succeeds with 0 bytes.
bool WaveformDataReducer::ReducePlotData(const void* input, int32_t count, void* out, int32_t& outBytes)
{
    const auto* samples = static_cast<const float*>(input);
    if (count < 0 || count % kSamplesPerUnit != 0) {
        return false;
    }
    const int units = count / kSamplesPerUnit;
    auto* bytes = static_cast<uint8_t*>(out);
    for (int u = 0; u < units; ++u) {
        reduceBlocks(samples + static_cast<size_t>(u) * kSamplesPerUnit, bytes + static_cast<size_t>(u) * kUnitBytes);
    }
    // Runs after the maxima are built, so each coarser level comes from values not yet smoothed
    // here. Splitting a stream into several calls gives the same records, as these followers are
    // not shared with level 0.
    smoothPyramid(bytes, units);
    outBytes = units * kUnitBytes;
    return true;
}

void WaveformDataReducer::reduceBlocks(const float* samples, uint8_t* unit)
{
    constexpr int kSamplesPerRecord = 64;
    for (int record = 0; record < 32; ++record) {
        alignas(16) float low[kLanes];
        alignas(16) float high[kLanes];
        for (int lane = 0; lane < kLanes; ++lane) {
            low[lane] = FLT_MAX;
            high[lane] = FLT_MIN;
        }
        const float* in = samples + record * kSamplesPerRecord;
        // Four lanes in step: the inner loops are one vector operation each.
        for (int i = 0; i < kSamplesPerRecord; ++i) {
            alignas(16) float x[kLanes];
            for (int lane = 0; lane < kLanes; ++lane) {
                x[lane] = in[i];
            }
            for (int stage = 0; stage < 2; ++stage) {
                alignas(16) float y[kLanes];
                for (int lane = 0; lane < kLanes; ++lane) {
                    y[lane] = m_b0[stage][lane] * x[lane] + m_b1[stage][lane] * m_x1[stage][lane]
                        + m_b2[stage][lane] * m_x2[stage][lane] - m_a1[stage][lane] * m_y1[stage][lane]
                        - m_a2[stage][lane] * m_y2[stage][lane];
                    m_x2[stage][lane] = m_x1[stage][lane];
                    m_x1[stage][lane] = x[lane];
                    m_y2[stage][lane] = m_y1[stage][lane];
                    m_y1[stage][lane] = y[lane];
                    x[lane] = y[lane];
                }
            }
            for (int lane = 0; lane < kLanes; ++lane) {
                low[lane] = x[lane] < low[lane] ? x[lane] : low[lane];
                high[lane] = x[lane] > high[lane] ? x[lane] : high[lane];
            }
        }
        float envelope[kLanes];
        for (int lane = 0; lane < kLanes; ++lane) {
            envelope[lane] = (std::fabs(low[lane]) + std::fabs(high[lane])) / 2;
        }
        const float lowEnvelope = m_followers[0].feed(envelope[0]);
        const float midEnvelope = m_followers[1].feed(envelope[1]);
        const float highEnvelope = m_followers[2].feed(envelope[2]);
        float onset = m_followers[kKickFollower].feed(envelope[3]);
        for (OnsetStage& stage : m_onset) {
            onset = stage.feed(onset);
        }
        onset *= kOnsetScale;

        // Reads the value from two records ago before shifting: after a reset, envelopes e0, e1,
        // e2 come out as 0, 0, e0.
        const float mid = m_delayMid[1];
        m_delayMid[1] = m_delayMid[0];
        m_delayMid[0] = midEnvelope;
        const float highBand = m_delayHigh[1];
        m_delayHigh[1] = m_delayHigh[0];
        m_delayHigh[0] = highEnvelope;

        uint8_t* at = unit + record * kRecordBytes;
        putValue(at, toStored(lowEnvelope + onset));
        putValue(at + 2, toStored(mid));
        putValue(at + 4, toStored(highBand));
        putValue(at + 6, toStored(onset));
    }
    // The maximum pyramid, level by level from pairs of the level below.
    for (int level = 1; level < kLevels; ++level) {
        const int below = levelStart(level - 1);
        const int start = levelStart(level);
        for (int j = 0; j < levelCount(level); ++j) {
            // Levels 1 to 5 start at records 32, 48, 56, 60 and 62, so record 32 is the maximum of
            // records 0 and 1, and record 62 that of 60 and 61.
            const uint8_t* a = unit + (below + 2 * j) * kRecordBytes;
            const uint8_t* b = a + kRecordBytes;
            uint8_t* at = unit + (start + j) * kRecordBytes;
            for (int channel = 0; channel < 4; ++channel) {
                putValue(at + 2 * channel, std::max(getValue(a + 2 * channel), getValue(b + 2 * channel)));
            }
        }
    }
    // The levels end at record 62, and this one would otherwise keep the caller's old bytes.
    std::memset(unit + 63 * kRecordBytes, 0, kRecordBytes);
}

// Feeds each level's records in time order through that level's own follower per channel; the last
// one used is 3 * 5 + 2 = 17. Channel 3 is left out and keeps its plain maxima.
void WaveformDataReducer::smoothPyramid(uint8_t* units, int count)
{
    for (int level = 1; level < kLevels; ++level) {
        for (int u = 0; u < count; ++u) {
            uint8_t* unit = units + static_cast<size_t>(u) * kUnitBytes;
            for (int j = 0; j < levelCount(level); ++j) {
                uint8_t* at = unit + (levelStart(level) + j) * kRecordBytes;
                for (int channel = 0; channel < 3; ++channel) {
                    const float stored = getValue(at + 2 * channel);
                    putValue(at + 2 * channel, toStored(m_followers[3 * level + channel].feed(stored)));
                }
            }
        }
    }
}

// Aims at about 1024 stripe records. 1,000,000 samples give a ratio of 15.26, exponent 4 and level
// 3, whose 512-sample records are used up at 125000 / 65536 = 1.9 per stripe record. 65536 samples
// give 1.0, exponent 1 and level 0. Long streams stop at level 5, and just the threshold grows.
void WaveformDataReducer::stripeLevel(int streamLength, int& level, int& threshold)
{
    int exponent = 0;
    std::frexp(static_cast<float>(streamLength) / 65536.0f, &exponent);
    exponent = std::max(exponent, 0);
    level = exponent > 5 ? 5 : exponent - 1;
    // Streams shorter than 65536 samples name no level: use level 0, one
    // stripe record per record.
    level = std::max(level, 0);
    threshold = static_cast<int>(static_cast<float>(streamLength) / static_cast<float>(1 << level) + 0.5f);
}

// streamLength sets level and threshold, so it must stay the same for a stream fed in several
// calls. At most one record is written per level record, so 256 bytes of out per unit are enough
// even at level 0.
bool WaveformDataReducer::ReduceStripeData(
    const void* plotBytes, int32_t byteCount, int32_t streamLength, void* out, int32_t& outBytes)
{
    if (byteCount < 0 || byteCount % kUnitBytes != 0) {
        return false;
    }
    const int records = decimateStripe(
        static_cast<const uint8_t*>(plotBytes), byteCount / kUnitBytes, streamLength, static_cast<uint8_t*>(out));
    outBytes = records * kRecordBytes;
    return true;
}

int WaveformDataReducer::decimateStripe(const uint8_t* units, int unitCount, int streamLength, uint8_t* out)
{
    int level = 0;
    int threshold = 0;
    stripeLevel(streamLength, level, threshold);
    int written = 0;
    for (int u = 0; u < unitCount; ++u) {
        const uint8_t* unit = units + static_cast<size_t>(u) * kUnitBytes;
        for (int j = 0; j < levelCount(level); ++j) {
            const uint8_t* at = unit + (levelStart(level) + j) * kRecordBytes;
            for (int channel = 0; channel < 4; ++channel) {
                m_stripeSum[channel] += static_cast<float>(getValue(at + 2 * channel));
            }
            ++m_stripeCount;
            // Counts one level record in 16.16. With threshold 125000 the phase runs 65536,
            // 131072, so the second record writes a mean of two and leaves 6072. The remainder
            // carries over, so now and then a single record is enough.
            m_stripePhase += 65536;
            if (m_stripePhase > threshold) {
                uint8_t* record = out + static_cast<size_t>(written) * kRecordBytes;
                for (int channel = 0; channel < 4; ++channel) {
                    putValue(record + 2 * channel, toStored(m_stripeSum[channel] / static_cast<float>(m_stripeCount)));
                    m_stripeSum[channel] = 0;
                }
                m_stripeCount = 0;
                m_stripePhase -= std::max(threshold, 0);
                // A threshold below one record (streams shorter than 65536
                // samples) would let the phase grow without bound.
                m_stripePhase = std::min(m_stripePhase, std::max(threshold, 0));
                ++written;
            }
        }
    }
    // Level records after the last written one stay in the sums for the next call.
    return written;
}

} // namespace zo::kesk
