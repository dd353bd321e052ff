#include "core/dsp/PhaseAlignedHandover.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <fftw3.h>
#include <mutex>
#include <vector>

#include "core/dsp/FftPlannerLock.h"

namespace zo::kesk {

namespace {
constexpr int kSize = 1024;
constexpr int kHop = kSize / 4;
constexpr int kBins = kSize / 2 + 1;
constexpr int kNeighbourBins = 2;
constexpr int64_t kSpan = PhaseAlignedHandover::kBeforeFrames + PhaseAlignedHandover::kAfterFrames;
static_assert(PhaseAlignedHandover::kAfterFrames >= kSize, "the phases are compared over one spectrum");
// Every frame the rewritten span reads lies within the span, and the frames
// before the turn starts leave the output as it was.
static_assert(PhaseAlignedHandover::kBeforeFrames - PhaseAlignedHandover::kRewrittenFrames >= kSize - kHop);
static_assert(PhaseAlignedHandover::kRewrittenFrames >= PhaseAlignedHandover::kTurnFrames + kSize / 2);
static_assert((kSpan - kSize) % kHop == 0);
static_assert(kSpan - kSize + kHop >= PhaseAlignedHandover::kBeforeFrames + PhaseAlignedHandover::kFadeFrames);

// How far a spectrum centred `frame` frames after the handover point is
// turned: not at all up to kTurnFrames before it, fully from it on.
double turnShare(int64_t frame)
{
    if (frame <= -PhaseAlignedHandover::kTurnFrames)
        return 0.0;
    if (frame >= 0)
        return 1.0;
    const double x = static_cast<double>(frame + PhaseAlignedHandover::kTurnFrames) / PhaseAlignedHandover::kTurnFrames;
    return 0.5 - 0.5 * std::cos(M_PI * x);
}
} // namespace

struct PhaseAlignedHandover::Transform {
    float* time = nullptr;
    fftwf_complex* spectrum = nullptr;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
    std::vector<float> root; // square root of a periodic Hann window: analysis and synthesis
    std::vector<float> hann;
    std::vector<std::complex<float>> outgoingBins;
    std::vector<std::complex<float>> cross; // incoming times the outgoing's conjugate
    std::vector<float> turn; // phase difference per bin, incoming less outgoing
    std::vector<float> sum; // the overlap-added turned output over the span

    Transform()
        : root(kSize)
        , hann(kSize)
        , outgoingBins(kBins)
        , cross(kBins)
        , turn(kBins)
        , sum(kSpan)
    {
        for (int i = 0; i < kSize; ++i) {
            const double s = std::sin(M_PI * i / kSize);
            root[static_cast<size_t>(i)] = static_cast<float>(s);
            hann[static_cast<size_t>(i)] = static_cast<float>(s * s);
        }
        time = static_cast<float*>(fftwf_malloc(sizeof(float) * kSize));
        spectrum = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * kBins));
        std::lock_guard<std::mutex> lock(daz::dsp::fftPlannerMutex());
        forward = fftwf_plan_dft_r2c_1d(kSize, time, spectrum, FFTW_ESTIMATE);
        inverse = fftwf_plan_dft_c2r_1d(kSize, spectrum, time, FFTW_ESTIMATE);
    }
    ~Transform()
    {
        {
            std::lock_guard<std::mutex> lock(daz::dsp::fftPlannerMutex());
            fftwf_destroy_plan(forward);
            fftwf_destroy_plan(inverse);
        }
        fftwf_free(spectrum);
        fftwf_free(time);
    }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    void transform(const float* input, const std::vector<float>& window)
    {
        for (int i = 0; i < kSize; ++i)
            time[i] = input[i] * window[static_cast<size_t>(i)];
        fftwf_execute(forward);
    }
};

PhaseAlignedHandover::PhaseAlignedHandover(size_t channels)
    : m_transform(std::make_unique<Transform>())
    , m_channels(channels)
{
}

PhaseAlignedHandover::~PhaseAlignedHandover() = default;

void PhaseAlignedHandover::blend(const float* const* outgoing, const float* const* incoming, float* const* out)
{
    Transform& t = *m_transform;
    for (size_t c = 0; c < m_channels; ++c) {
        // The phase difference where both run, bin by bin.
        t.transform(outgoing[c] + kBeforeFrames, t.hann);
        for (int k = 0; k < kBins; ++k)
            t.outgoingBins[static_cast<size_t>(k)] = { t.spectrum[k][0], t.spectrum[k][1] };
        t.transform(incoming[c], t.hann);
        for (int k = 0; k < kBins; ++k)
            t.cross[static_cast<size_t>(k)] = std::complex<float>(t.spectrum[k][0], t.spectrum[k][1])
                * std::conj(t.outgoingBins[static_cast<size_t>(k)]);
        // A partial spreads over a few bins, and near half a cycle apart
        // its bins' own differences fall either side of it: turned both
        // ways they would cancel. Each bin takes the difference of the
        // bins around it together, which the strongest partial there leads.
        for (int k = 0; k < kBins; ++k) {
            std::complex<float> around;
            for (int j = std::max(k - kNeighbourBins, 0); j <= std::min(k + kNeighbourBins, kBins - 1); ++j)
                around += t.cross[static_cast<size_t>(j)];
            t.turn[static_cast<size_t>(k)] = std::norm(around) > 0.0f ? std::arg(around) : 0.0f;
        }
        // The outgoing output turned step by step, overlap-added (the
        // squared windows a quarter apart sum to 2).
        std::fill(t.sum.begin(), t.sum.end(), 0.0f);
        for (int64_t start = 0; start + kSize <= kSpan; start += kHop) {
            const double share = turnShare(start + kSize / 2 - kBeforeFrames);
            float* sum = t.sum.data() + start;
            const float* in = outgoing[c] + start;
            if (share == 0.0) {
                for (int i = 0; i < kSize; ++i)
                    sum[i] += 0.5f * t.hann[static_cast<size_t>(i)] * in[i];
                continue;
            }
            t.transform(in, t.root);
            for (int k = 0; k < kBins; ++k) {
                const std::complex<float> bin = std::complex<float>(t.spectrum[k][0], t.spectrum[k][1])
                    * std::polar(1.0f, static_cast<float>(share) * t.turn[static_cast<size_t>(k)]);
                t.spectrum[k][0] = bin.real();
                t.spectrum[k][1] = bin.imag();
            }
            fftwf_execute(t.inverse);
            for (int i = 0; i < kSize; ++i)
                sum[i] += 0.5f / kSize * t.root[static_cast<size_t>(i)] * t.time[i];
        }
        // Turned outgoing output, the fade, then the incoming output.
        for (int64_t i = 0; i < kRewrittenFrames + kAfterFrames; ++i) {
            const int64_t after = i - kRewrittenFrames;
            const float turned = t.sum[static_cast<size_t>(kBeforeFrames + after)];
            float v = turned;
            if (after >= kFadeFrames) {
                v = incoming[c][after];
            } else if (after >= 0) {
                const float w = (static_cast<float>(after) + 0.5f) / kFadeFrames;
                v = (1.0f - w) * turned + w * incoming[c][after];
            }
            out[c][i] = v;
        }
    }
}

} // namespace zo::kesk
