#include "core/dsp/TimeStretcher.h"

#include <algorithm>
#include <cmath>
#include <rubberband/RubberBandStretcher.h>
#include <vector>

#include "core/dsp/AttackKeeper.h"

namespace zo::kesk {

namespace {
// Largest feed handed to an engine at once; longer feeds go in pieces. The
// stream engine feeds what the stretcher asks for (a few hundred frames), so
// a small bound keeps the engines' buffers small (the faster engine takes
// 2.2 MiB less than with room for 11000 frames).
constexpr size_t kMaxProcessFrames = 2048;
constexpr int kMaxChannels = 2; // stereo or mono
// Between these rates (where DJs mix) the finer engine stretches: it keeps
// the level of chords and full mixes (within 0.25 dB over a track, 1 dB per
// octave band) where the faster one lost 1-3 dB of them, and its clicks stay
// within 1 ms. Beyond, its clicks wander by up to 6 ms, so the faster engine
// with phase resets at transients keeps the beats there.
constexpr double kTonalLowestRate = 0.9;
constexpr double kTonalHighestRate = 1.1;
// The reported start delays hold at rate 1 only; at other rates the output
// lags further (measured on click tracks through the stream engine):
// kCrispLagBelow / kCrispLagAbove frames x (1 - 1 / rate) for the faster
// engine; the finer one runs ahead above rate 1, by kTonalLeadAbove frames x
// (rate - 1), and holds its delay below.
constexpr double kCrispLagBelowFrames = 221.0;
constexpr double kCrispLagAboveFrames = 163.0;
constexpr double kTonalLeadAboveFrames = 300.0;

bool tonalRate(double rate)
{
    // The rates arrive as floats: 1.1f is a little above 1.1.
    constexpr double kSlack = 1e-6;
    return rate >= kTonalLowestRate - kSlack && rate <= kTonalHighestRate + kSlack;
}

using Stretcher = RubberBand::RubberBandStretcher;

constexpr Stretcher::Options kCommonOptions
    = Stretcher::OptionProcessRealTime | Stretcher::OptionChannelsTogether | Stretcher::OptionWindowShort;
constexpr Stretcher::Options kTonalOptions = kCommonOptions | Stretcher::OptionEngineFiner;
constexpr Stretcher::Options kCrispOptions
    = kCommonOptions | Stretcher::OptionEngineFaster | Stretcher::OptionTransientsCrisp;
} // namespace

// Both engines with the short window: the finer one is then as cheap as the
// faster one and keeps its tone; the faster one puts its phase resets at
// transients on a finer hop grid (a click at rate 2 lands within 1 ms of its
// place, where the standard window moved clicks by up to 70 frames).
// The finer engine's short window softens a low kick's first 10 ms (a 50 ms
// window opening just before it up to 2.4 dB low) and has no transient
// options; the others trade worse: its standard window costs three times as
// much and still loses up to 2.6 dB there, and the faster engine at these
// rates (crisp or mixed transients) moves kicks over chords by up to 7 ms.
// So the finer engine's output goes through an attack keeper, which gives
// the attacks their level back and leaves their timing alone.
struct TimeStretcher::Engine : Stretcher {
    using Stretcher::Stretcher;
};

struct TimeStretcher::Kit {
    Engine tonal;
    Engine crisp;
    AttackKeeper keeper;
    std::vector<float> scratch[kMaxChannels];
    Kit(int channels, int sampleRate)
        : tonal(static_cast<size_t>(sampleRate), static_cast<size_t>(channels), kTonalOptions)
        , crisp(static_cast<size_t>(sampleRate), static_cast<size_t>(channels), kCrispOptions)
        , keeper(static_cast<size_t>(channels), sampleRate)
    {
        tonal.setMaxProcessSize(kMaxProcessFrames);
        crisp.setMaxProcessSize(kMaxProcessFrames);
        for (auto& channel : scratch)
            channel.assign(kMaxProcessFrames, 0.0f);
    }
};

TimeStretcher::TimeStretcher(int channels, int sampleRate)
    : m_kit(std::make_unique<Kit>(std::clamp(channels, 1, kMaxChannels), sampleRate))
    , m_active(&m_kit->tonal)
{
}

TimeStretcher::~TimeStretcher() = default;

void TimeStretcher::reset()
{
    m_active->reset();
    m_keeperStarted = false;
}

void TimeStretcher::setRate(double rate)
{
    if (rate > 0.0 && std::isfinite(rate)) {
        Engine* chosen = tonalRate(rate) ? &m_kit->tonal : &m_kit->crisp;
        if (chosen != m_active) {
            // The other engine starts over: what was fed to this one is not there.
            chosen->reset();
            m_active = chosen;
            m_keeperStarted = false;
        } else if (m_keeperStarted) {
            m_kit->keeper.setRate(rate);
        }
        m_active->setTimeRatio(1.0 / rate);
        m_rate = rate;
    }
    m_active->setPitchScale(1.0);
}

int TimeStretcher::rubberBandOptions(double rate)
{
    return tonalRate(rate) ? kTonalOptions : kCrispOptions;
}

size_t TimeStretcher::maxProcessFrames()
{
    return kMaxProcessFrames;
}

bool TimeStretcher::tonal() const
{
    return m_active == &m_kit->tonal;
}

size_t TimeStretcher::startPad() const
{
    return m_active->getPreferredStartPad();
}

size_t TimeStretcher::latency() const
{
    const double crispLag = m_rate < 1.0 ? kCrispLagBelowFrames : kCrispLagAboveFrames;
    const double tonalLag = m_rate > 1.0 ? -kTonalLeadAboveFrames * (m_rate - 1.0) : 0.0;
    const double lag = tonal() ? tonalLag : crispLag * (1.0 - 1.0 / m_rate);
    const double delay = static_cast<double>(m_active->getStartDelay()) + lag;
    return delay > 0.0 ? static_cast<size_t>(std::llround(delay)) : 0;
}

size_t TimeStretcher::framesRequired() const
{
    return m_active->getSamplesRequired();
}

void TimeStretcher::process(const float* const* input, size_t frames)
{
    const size_t channels = m_active->getChannelCount();
    if (tonal() && !m_keeperStarted) {
        // Input frame startPad() (the first after the silent pad) comes out
        // as output frame latency().
        m_kit->keeper.reset(static_cast<double>(startPad()), static_cast<double>(latency()), m_rate);
        m_keeperStarted = true;
    }
    const float* piece[kMaxChannels] = {};
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(frames - done, kMaxProcessFrames);
        for (size_t c = 0; c < channels; ++c)
            piece[c] = input[c] + done;
        if (tonal())
            m_kit->keeper.noteInput(piece, n);
        m_active->process(piece, n, false);
        if (tonal())
            passToKeeper();
        done += n;
    }
}

void TimeStretcher::passToKeeper()
{
    float* scratch[kMaxChannels] = { m_kit->scratch[0].data(), m_kit->scratch[1].data() };
    for (;;) {
        const int ready = m_active->available();
        const size_t n
            = std::min({ ready > 0 ? static_cast<size_t>(ready) : 0, m_kit->keeper.room(), kMaxProcessFrames });
        if (n == 0)
            break;
        m_kit->keeper.push(scratch, m_active->retrieve(scratch, n));
    }
}

size_t TimeStretcher::available() const
{
    if (tonal())
        return m_kit->keeper.ready();
    const int n = m_active->available();
    return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t TimeStretcher::retrieve(float* const* output, size_t frames)
{
    if (!tonal())
        return m_active->retrieve(output, std::min(frames, available()));
    size_t done = 0;
    float* rest[kMaxChannels] = {};
    while (done < frames) {
        for (size_t c = 0; c < m_active->getChannelCount(); ++c)
            rest[c] = output[c] + done;
        const size_t n = m_kit->keeper.pop(rest, frames - done);
        passToKeeper();
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

} // namespace zo::kesk
