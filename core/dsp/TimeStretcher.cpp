#include "core/dsp/TimeStretcher.h"

#include <algorithm>
#include <rubberband/RubberBandStretcher.h>

namespace zo::kesk {

namespace {
// Largest feed per call; sized to the stream engine's 11000-frame buffers.
constexpr size_t kMaxProcessFrames = 11000;
} // namespace

struct TimeStretcher::Kit {
    RubberBand::RubberBandStretcher stretcher;
    Kit(int channels, int sampleRate)
        : stretcher(static_cast<size_t>(sampleRate), static_cast<size_t>(channels),
            RubberBand::RubberBandStretcher::OptionProcessRealTime | RubberBand::RubberBandStretcher::OptionEngineFaster
                | RubberBand::RubberBandStretcher::OptionChannelsTogether)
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
    if (rate > 0.0) {
        m_kit->stretcher.setTimeRatio(1.0 / rate);
    }
    m_kit->stretcher.setPitchScale(1.0);
}

size_t TimeStretcher::startPad() const
{
    return m_kit->stretcher.getPreferredStartPad();
}

size_t TimeStretcher::latency() const
{
    return m_kit->stretcher.getStartDelay();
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
