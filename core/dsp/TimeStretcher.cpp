#include "core/dsp/TimeStretcher.h"

#include <algorithm>
#include <cmath>
#include <rubberband/RubberBandStretcher.h>

namespace zo::kesk {

namespace {
// Largest feed per call; sized to the stream engine's 11000-frame buffers.
constexpr size_t kMaxProcessFrames = 11000;
// Between these rates the stretcher keeps its phases through transients:
// phase resets there cost more than they give (a steady tone drops by up to
// 10 dB for 20 ms whenever the detector fires on its noise floor, while clicks
// stay within 12 frames without them). Outside, transients reset the phases
// so that they stay sharp.
constexpr double kSmoothLowestRate = 0.9;
constexpr double kSmoothHighestRate = 1.1;
// The faster engine's reported start delay holds at rate 1 only; at other
// rates its output lags further (measured with the short window on click
// tracks, up to 4 ms at rate 2): kCrispLagBelow / kCrispLagAbove frames x
// (1 - 1 / rate) with transient phase resets, kSmoothLagFrames x (rate - 1)
// without.
constexpr double kCrispLagBelowFrames = 221.0;
constexpr double kCrispLagAboveFrames = 163.0;
constexpr double kSmoothLagFrames = 308.0;

bool smoothRate(double rate)
{
    // The rates arrive as floats: 1.1f is a little above 1.1.
    constexpr double kSlack = 1e-6;
    return rate >= kSmoothLowestRate - kSlack && rate <= kSmoothHighestRate + kSlack;
}
} // namespace

// The short window puts the phase resets at transients on a finer hop grid:
// with it a click at rate 2 lands within 1 ms of its place, where the
// standard window moved clicks by up to 70 frames either way. Steady tones
// keep their level and pitch through it between rates 0.9 and 1.1.
struct TimeStretcher::Kit {
    RubberBand::RubberBandStretcher stretcher;
    Kit(int channels, int sampleRate)
        : stretcher(static_cast<size_t>(sampleRate), static_cast<size_t>(channels),
            RubberBand::RubberBandStretcher::OptionProcessRealTime | RubberBand::RubberBandStretcher::OptionEngineFaster
                | RubberBand::RubberBandStretcher::OptionChannelsTogether
                | RubberBand::RubberBandStretcher::OptionWindowShort)
    {
        stretcher.setMaxProcessSize(kMaxProcessFrames);
    }
};

TimeStretcher::TimeStretcher(int channels, int sampleRate)
    : m_kit(std::make_unique<Kit>(channels, sampleRate))
{
}

TimeStretcher::~TimeStretcher() = default;

void TimeStretcher::reset()
{
    m_kit->stretcher.reset();
}

void TimeStretcher::setRate(double rate)
{
    if (rate > 0.0 && std::isfinite(rate)) {
        m_kit->stretcher.setTimeRatio(1.0 / rate);
        m_kit->stretcher.setTransientsOption(smoothRate(rate) ? RubberBand::RubberBandStretcher::OptionTransientsSmooth
                                                              : RubberBand::RubberBandStretcher::OptionTransientsCrisp);
        m_rate = rate;
    }
    m_kit->stretcher.setPitchScale(1.0);
}

size_t TimeStretcher::startPad() const
{
    return m_kit->stretcher.getPreferredStartPad();
}

size_t TimeStretcher::latency() const
{
    const double crispLag = m_rate < 1.0 ? kCrispLagBelowFrames : kCrispLagAboveFrames;
    const double lag = smoothRate(m_rate) ? kSmoothLagFrames * (m_rate - 1.0) : crispLag * (1.0 - 1.0 / m_rate);
    const double delay = static_cast<double>(m_kit->stretcher.getStartDelay()) + lag;
    return delay > 0.0 ? static_cast<size_t>(std::llround(delay)) : 0;
}

size_t TimeStretcher::framesRequired() const
{
    return m_kit->stretcher.getSamplesRequired();
}

void TimeStretcher::process(const float* const* input, size_t frames)
{
    m_kit->stretcher.process(input, std::min(frames, kMaxProcessFrames), false);
}

size_t TimeStretcher::available() const
{
    const int n = m_kit->stretcher.available();
    return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t TimeStretcher::retrieve(float* const* output, size_t frames)
{
    return m_kit->stretcher.retrieve(output, std::min(frames, available()));
}

} // namespace zo::kesk
