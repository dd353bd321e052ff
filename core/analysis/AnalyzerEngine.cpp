#include "core/analysis/AnalyzerEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/analysis/FastLog10.h"

namespace daz::dsp {

namespace {

constexpr double kSampleRate = 22050.0;
// Seconds per coarse frame: 512 samples at 22050 Hz.
constexpr double kCoarseSeconds = 512.0 / kSampleRate;
// A transient moves by at most this many hops from its coarse frame.
constexpr int64_t kRefineHops = 12;
// The share of the window's strongest fine onset value at which a transient
// is timed (see refinePending).
constexpr float kOnsetRiseShare = 0.5f;
// Hop h's frame covers samples 64h - 448 .. 64h + 63. The first hop whose
// onset value reaches half the strongest sees the attack in the last
// quarter of its Hann-windowed frame, not at its centre (timed there, kicks
// came 6 ms early): the attack is timed three quarters through the frame,
// this many samples before 64h.
constexpr int64_t kAttackBack = 64;

// Earlier steps rising half as much as the strongest are a low note's (see
// laterAttack) where at least kRepeatedSteps of them come before it, each
// parted from the next by a hop rising under kAttackDipShare of the
// strongest, and the hops from there on raise the top band kClickContrast
// times as much as any before. Onsets move to such later attacks only where
// those onsets carry at least kRetimedShare of the track's onset strength
// (see retimeUnderALowNote).
constexpr float kAttackDipShare = 0.25f;
constexpr float kClickContrast = 3.0f;
constexpr int kRepeatedSteps = 2;
constexpr double kRetimedShare = 0.1;

// The low band's fall after an onset (see Transient::lowFall), on the
// envelope hops: its peak over the kPeakHops from the onset's hop (a kick's
// low end may follow its click by a few tens of milliseconds) less its mean
// over hops kLaterFrom..kLaterTo. Only where the peak rises above everything
// in the kRiseHops before: an onset in the decaying tail of an earlier kick
// (a hat, a clap) does not make that tail's fall its own.
constexpr int64_t kPeakHops = 16;
constexpr int64_t kLaterFrom = 24;
constexpr int64_t kLaterTo = 40;
constexpr int64_t kRiseHops = 8;
constexpr float kLeastRise = 0.05f; // of the envelope (log10 magnitudes of three bins)

// The top band's rise across an onset (see Transient::highRise): its mean
// log magnitude over bins kHighBandFirstBin.. (3.4 kHz up), largest over the
// kAttackHops from the onset's hop less largest over hops kBeforeFrom ..
// kBeforeTo before it (frames that end before the attack).
constexpr int kHighBandFirstBin = 80;
constexpr int64_t kAttackHops = 5;
constexpr int64_t kBeforeFrom = 10;
constexpr int64_t kBeforeTo = 2;

// The largest envelope value over hops from..to, clipped to the envelope.
float largestOver(const std::vector<float>& envelope, int64_t from, int64_t to)
{
    const int64_t size = static_cast<int64_t>(envelope.size());
    float value = 0.0f;
    for (int64_t at = std::max<int64_t>(from, 0); at <= std::min(to, size - 1); ++at)
        value = std::max(value, envelope[static_cast<size_t>(at)]);
    return value;
}

float lowBandFall(const std::vector<float>& envelope, int64_t index)
{
    const int64_t size = static_cast<int64_t>(envelope.size());
    const float peak = largestOver(envelope, index, index + kPeakHops - 1);
    if (!(peak > largestOver(envelope, index - kRiseHops, index - 1) + kLeastRise))
        return 0.0f;
    float later = 0.0f;
    int64_t hops = 0;
    for (int64_t at = std::max<int64_t>(index + kLaterFrom, 0); at <= std::min(index + kLaterTo, size - 1);
         ++at, ++hops)
        later += envelope[static_cast<size_t>(at)];
    return hops > 0 ? std::max(peak - later / static_cast<float>(hops), 0.0f) : 0.0f;
}

float highBandRise(const std::vector<float>& envelope, int64_t index)
{
    const float attack = largestOver(envelope, index, index + kAttackHops - 1);
    return std::max(attack - largestOver(envelope, index - kBeforeFrom, index - kBeforeTo), 0.0f);
}

// The steps over fine[from..to) rising at least kOnsetRiseShare of best:
// runs of such hops, each parted from the next by a hop rising under
// kAttackDipShare of best.
int separateSteps(const float* fine, int64_t from, int64_t to, float best)
{
    int steps = 0;
    bool parted = true;
    for (int64_t k = from; k < to; ++k) {
        if (fine[k] >= kOnsetRiseShare * best && parted) {
            ++steps;
            parted = false;
        } else if (fine[k] < kAttackDipShare * best) {
            parted = true;
        }
    }
    return steps;
}

// The hop of the window from..strongest at which an attack starts: a noisy
// attack rises in several steps, and which of them is the strongest is
// chance, so the onset is the first hop rising at least half as much as the
// strongest and alike events are timed alike.
int64_t attackStart(const float* fine, int64_t from, int64_t strongest)
{
    const float best = fine[strongest];
    for (int64_t k = from; k < strongest; ++k) {
        if (fine[k] >= kOnsetRiseShare * best)
            return k;
    }
    return strongest;
}

// The hop after first (see attackStart) at which a drum's attack starts under
// a low note, or -1 (fine: the onset values, top: the top band's rise, per
// hop). A low note whose period is near the frame's length makes the
// spectrum below 3.4 kHz rise once per period, often by half a kick's rise
// and hardly at all between: the first such step lay up to 50 ms before the
// kick. Steps that repeat, parted by hops that hardly rise, are such a note
// where the hops from there on bring a click the steps before lack. A single
// earlier step is a sound struck just before (a chord, a pad's note).
int64_t laterAttack(const float* fine, const float* top, int64_t from, int64_t strongest, int64_t first)
{
    const float best = fine[strongest];
    int64_t run = strongest;
    while (run > from && fine[run - 1] >= kAttackDipShare * best)
        --run;
    if (run <= first)
        return -1;
    while (fine[run] < kOnsetRiseShare * best)
        ++run;
    if (separateSteps(fine, from, run, best) < kRepeatedSteps)
        return -1;
    const float click = *std::max_element(top + run, top + strongest + 1);
    const float before = *std::max_element(top + from, top + run);
    return click > kClickContrast * before ? run : -1;
}

double hopSeconds(int64_t hop)
{
    return std::max(static_cast<double>(hop * AnalyzerEngine::kHop - kAttackBack) / kSampleRate, 0.0);
}

} // namespace

AnalyzerEngine::AnalyzerEngine()
    : m_fft(kFrameSize)
{
    // Hann window at half amplitude: the FFT returns twice the plain DFT, so
    // magnitudes come out as those of the plain DFT under the full window.
    for (int n = 0; n < kFrameSize; ++n)
        m_window[n] = static_cast<float>(0.25 - 0.25 * std::cos(2.0 * M_PI * n / 511.0));
    reset(0);
}

void AnalyzerEngine::setSwitches(bool transients, bool loudness, bool timbre)
{
    m_transientsOn = transients;
    m_loudnessOn = loudness;
    m_timbreOn = timbre;
}

void AnalyzerEngine::reset(uint64_t sampleCount)
{
    m_inputFill = 0;
    m_hopCount = 0;
    m_coarseInBlock = 0;
    m_fineIndex = 0;
    m_blocksDone = 0;
    m_previousIncrease = 0.0f;
    m_blockSum = 0.0f;
    m_pendingPeaks = 0;
    m_largestPeak = 0.0f;
    m_finalised = false;
    std::fill(std::begin(m_frame), std::end(m_frame), 0.0f);
    std::fill(std::begin(m_previousFine), std::end(m_previousFine), 0.0f);
    std::fill(std::begin(m_previousCoarse), std::end(m_previousCoarse), 0.0f);
    std::fill(std::begin(m_fineValues), std::end(m_fineValues), 0.0f);
    std::fill(std::begin(m_topValues), std::end(m_topValues), 0.0f);
    std::fill(std::begin(m_coarseValues), std::end(m_coarseValues), 0.0f);
    std::fill(std::begin(m_peakWindow), std::end(m_peakWindow), 0.0f);

    // sampleCount counts frames at 44100 Hz: one hop per 128 of them, one
    // coarse frame per 1024, and at most one onset per four coarse frames.
    m_lowEnvelope.clear();
    m_lowEnvelope.reserve(static_cast<size_t>(sampleCount >> 7) + 8);
    m_highEnvelope.clear();
    m_highEnvelope.reserve(static_cast<size_t>(sampleCount >> 7) + 8);
    m_transients.clear();
    m_transients.reserve(static_cast<size_t>(sampleCount >> 12) + 16);
    m_laterAttacks.clear();
    m_laterAttacks.reserve(m_transients.capacity());
    m_loudness.reset(sampleCount);
    m_timbre.allocateRows(sampleCount);
}

void AnalyzerEngine::process(const float* samples, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        // A damaged decode may carry NaN or infinities; they count as silence.
        const float x = samples[i];
        m_inputBlock[m_inputFill++] = std::isfinite(x) ? x : 0.0f;
        if (m_inputFill < kFrameSize)
            continue;
        m_inputFill = 0;
        for (int hop = 0; hop < kFrameSize / kHop; ++hop) {
            std::memcpy(m_frame + kFrameSize - kHop, m_inputBlock + hop * kHop, sizeof(float) * kHop);
            processHop();
            std::memmove(m_frame, m_frame + kHop, sizeof(float) * (kFrameSize - kHop));
        }
    }
}

void AnalyzerEngine::processHop()
{
    const uint32_t hop = m_hopCount;
    const bool coarse = hop % kHopsPerCoarse == 0;
    if (m_transientsOn || (m_loudnessOn && coarse)) {
        for (int n = 0; n < kFrameSize; ++n)
            m_fftInput[n] = m_frame[n] * m_window[n];
        m_fft.magnitudes(m_fftInput, m_spectrum);
    }
    if (m_loudnessOn && coarse)
        m_loudness.addFrame(m_spectrum);
    if (m_transientsOn) {
        for (float& s : m_spectrum)
            s = fastLog10(1.0f + s);
        onsetStep(hop);
        if (m_timbreOn && coarse)
            m_timbre.mfccFrame(m_spectrum);
    }
    ++m_hopCount;
}

void AnalyzerEngine::onsetStep(uint32_t hop)
{
    const float* s = m_spectrum;
    m_lowEnvelope.push_back(s[0] + s[1] + s[2]);
    float high = 0.0f;
    for (int k = kHighBandFirstBin; k < kFrameSize / 2; ++k)
        high += s[k];
    m_highEnvelope.push_back(high / static_cast<float>(kFrameSize / 2 - kHighBandFirstBin));

    float fine = 0.0f;
    for (int k = 0; k < kOnsetBins; ++k)
        fine += std::max(s[k] - m_previousFine[k], 0.0f);
    m_fineValues[kHopsPerBlock + m_fineIndex] = fine;
    float top = 0.0f;
    for (int k = kHighBandFirstBin; k < kFrameSize / 2; ++k)
        top += std::max(s[k] - m_previousFine[k], 0.0f);
    m_topValues[kHopsPerBlock + m_fineIndex] = top;
    std::memcpy(m_previousFine, s, sizeof(m_previousFine));

    if (hop % kHopsPerCoarse == 0) {
        float increase = 0.0f;
        for (int k = 0; k < kOnsetBins; ++k)
            increase += std::max(s[k] - m_previousCoarse[k], 0.0f);
        std::memcpy(m_previousCoarse, s, sizeof(m_previousCoarse));
        const float value = (increase + m_previousIncrease) / 2.0f;
        m_coarseValues[m_coarseInBlock++] = value;
        m_previousIncrease = increase;
        m_blockSum += value;
    }

    if (++m_fineIndex == kHopsPerBlock) {
        if (!m_finalised) {
            pickPeaks(kCoarsePerBlock);
            refinePending();
        }
        // The block just completed becomes the previous one.
        std::memcpy(m_fineValues, m_fineValues + kHopsPerBlock, sizeof(float) * kHopsPerBlock);
        std::fill(m_fineValues + kHopsPerBlock, m_fineValues + 2 * kHopsPerBlock, 0.0f);
        std::memcpy(m_topValues, m_topValues + kHopsPerBlock, sizeof(float) * kHopsPerBlock);
        std::fill(m_topValues + kHopsPerBlock, m_topValues + 2 * kHopsPerBlock, 0.0f);
        m_fineIndex = 0;
        m_coarseInBlock = 0;
        m_blockSum = 0.0f;
        ++m_blocksDone;
    }
}

// Thresholds the block's coarse values at 1.25 times their mean and appends
// a transient for every strict maximum of a seven-value window. The window
// carries over between blocks, so a value is judged three values later.
void AnalyzerEngine::pickPeaks(int count)
{
    const float threshold = 1.25f * m_blockSum / static_cast<float>(count);
    float* w = m_peakWindow;
    for (int j = 0; j < count; ++j) {
        const float value = std::max(m_coarseValues[j] - threshold, 0.0f);
        const int64_t candidate = static_cast<int64_t>(m_blocksDone) * kCoarsePerBlock + j - 4;
        if (candidate >= 0 && w[3] > w[0] && w[3] > w[1] && w[3] > w[2] && w[3] > w[4] && w[3] > w[5] && w[3] > w[6]) {
            // Onset: the coarse frame before the steepest of the three rises.
            const float r0 = std::max(w[3] - w[2], 0.0f);
            const float r1 = w[2] - w[1];
            const float r2 = w[1] - w[0];
            int offset = 0;
            if (r1 > r0)
                offset = 1;
            if (r2 > std::max(r0, r1))
                offset = 2;
            const int64_t onset = candidate - 1 - offset;
            m_transients.push_back({ static_cast<double>(onset) * kCoarseSeconds, w[3], 0.0f });
            m_pendingOnsets[m_pendingPeaks++] = onset;
            m_largestPeak = std::max(m_largestPeak, w[3]);
        }
        std::memmove(w, w + 1, sizeof(float) * 6);
        w[6] = value;
    }
    m_blockSum = 0.0f;
}

// Moves each new transient to the hop within 12 hops of its coarse frame
// where its attack starts (see attackStart; a drum's attack under a low note
// is kept beside it, see laterAttack), searched in the
// block that holds that frame (or across the boundary of the previous and the
// current block), and times it three quarters through that hop's 512-sample
// frame, where the attack lies.
void AnalyzerEngine::refinePending()
{
    // Hop number of m_fineValues[0]: the first hop of the previous block
    // (negative while the current block is the first; those values are zero).
    const int64_t firstHop = (static_cast<int64_t>(m_blocksDone) - 1) * kHopsPerBlock;
    const size_t size = m_transients.size();
    for (int p = 0; p < m_pendingPeaks; ++p) {
        Transient& transient = m_transients[size - static_cast<size_t>(m_pendingPeaks) + static_cast<size_t>(p)];
        const int64_t centre = m_pendingOnsets[p] * kHopsPerCoarse - firstHop;
        const int64_t from = std::max<int64_t>(centre - kRefineHops, 0);
        const int64_t to = std::min<int64_t>(centre + kRefineHops, 2 * kHopsPerBlock);
        float best = 0.0f;
        int64_t bestIndex = centre;
        for (int64_t k = from; k < to; ++k) {
            if (m_fineValues[k] > best) {
                best = m_fineValues[k];
                bestIndex = k;
            }
        }
        const int64_t first = attackStart(m_fineValues, from, bestIndex);
        transient.position = hopSeconds(firstHop + first);
        const int64_t later = laterAttack(m_fineValues, m_topValues, from, bestIndex, first);
        if (later >= 0)
            m_laterAttacks.push_back(
                { m_transients.size() - static_cast<size_t>(m_pendingPeaks) + static_cast<size_t>(p),
                    hopSeconds(firstHop + later) });
    }
    m_pendingPeaks = 0;
}

// A low note under the drums throughout (a bass on every sixteenth) times
// many of their hits at its rises, tens of milliseconds early, and pulls the
// grid with them (those onsets carried 0.27-0.31 of the strength of the
// tracks it pulled): there the onsets move to the drums' own attacks. Where
// a bass's rise lines up with a hit only now and then (0.03 of the strength
// on tracks whose bar 1 or phase such moves flipped), moving those few
// onsets only stirs decisions weighed on the whole track.
void AnalyzerEngine::retimeUnderALowNote()
{
    double all = 0.0;
    for (const Transient& transient : m_transients)
        all += transient.strength;
    double early = 0.0;
    for (const LaterAttack& later : m_laterAttacks)
        early += m_transients[later.transient].strength;
    if (early < kRetimedShare * all)
        return;
    for (const LaterAttack& later : m_laterAttacks)
        m_transients[later.transient].position = later.position;
}

void AnalyzerEngine::finalise()
{
    if (m_finalised)
        return;
    if (m_transientsOn && m_coarseInBlock > 0) {
        pickPeaks(m_coarseInBlock);
        refinePending();
    }
    retimeUnderALowNote();

    // lowRise: the low-band envelope over the 34 hops after the onset minus
    // that over the 34 hops before it.
    const int64_t envelopeSize = static_cast<int64_t>(m_lowEnvelope.size());
    for (Transient& transient : m_transients) {
        const int64_t index = static_cast<int64_t>(transient.position * 22050.0 * 0.015625);
        float sum = 0.0f;
        for (int q = -34; q <= 34; ++q) {
            const int64_t at = index + q;
            if (q == 0 || at < 0 || at >= envelopeSize)
                continue;
            sum += q > 0 ? m_lowEnvelope[at] : -m_lowEnvelope[at];
        }
        transient.lowRise = sum > 0.0f ? sum : 0.0f;
        transient.lowFall = lowBandFall(m_lowEnvelope, index);
        transient.highRise = highBandRise(m_highEnvelope, index);
    }

    // Dividing (rather than multiplying by the reciprocal) keeps every
    // strength within (0, 1] and the strongest at exactly 1.
    if (m_largestPeak > 0.0f) {
        for (Transient& transient : m_transients)
            transient.strength /= m_largestPeak;
    }
    sortTransients(m_transients);
    m_timbre.buildModel();
    m_finalised = true;
}

} // namespace daz::dsp
