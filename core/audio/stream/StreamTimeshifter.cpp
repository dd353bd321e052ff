#include "core/audio/stream/StreamTimeshifter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "core/audio/stream/StreamBlock.h"
#include "core/audio/stream/WaveFile.h"
#include "core/dsp/DspPrimitives.h"
#include "core/dsp/TimeStretcher.h"

namespace zo::kesk {

namespace {

std::atomic<int32_t> g_renderStamp { 0 };

// Output frames dropped after priming beyond the stretcher's own latency.
constexpr int64_t kExtraDiscard = 4;
// Source frames fed ahead of the wanted position after priming.
constexpr int64_t kRunInFrames = 4096;
// Feeds that produced nothing before a render gives up (the stretcher
// normally answers every feed of its wanted size with output).
constexpr int kMaxIdleFeeds = 64;

} // namespace

StreamTimeshifter::StreamTimeshifter() = default;
StreamTimeshifter::~StreamTimeshifter() = default;

void StreamTimeshifter::Setup()
{
    m_input.assign(static_cast<size_t>(kStreamScratchFrames) * 2, 0);
    for (auto* buffer : { &m_inputLeft, &m_inputRight, &m_outputLeft, &m_outputRight }) {
        buffer->assign(kStreamScratchFrames, 0.0f);
    }
}

double StreamTimeshifter::CutoffFrequency() const
{
    return m_stretcher ? m_stretcher->cutoffFrequency() : 0.0;
}

void StreamTimeshifter::FillWindow(WaveFile& file, int64_t frames)
{
    // The stretcher asks for a few hundred frames at a time: reading each
    // piece on its own cost a seek and a read call per feed. A file still
    // being written is read piece by piece, since frames past its end are
    // not there yet.
    const int64_t count = file.IsWriting() ? frames : kStreamScratchFrames;
    std::memset(m_input.data(), 0, static_cast<size_t>(count) * 2 * sizeof(int16_t));
    const int64_t silent = std::clamp<int64_t>(-m_sourcePosition, 0, count);
    file.Seek(std::max<int64_t>(m_sourcePosition, 0));
    file.ReadStereo(m_input.data() + silent * 2, count - silent);
    deinterleaveInt16ToFloat(m_input.data(), static_cast<int>(count), m_inputLeft.data(), m_inputRight.data());
    m_windowFile = &file;
    m_windowStart = m_sourcePosition;
    m_windowFrames = file.IsWriting() ? 0 : count; // a file being written is read again next time
}

void StreamTimeshifter::Feed(WaveFile& file, int64_t frames)
{
    frames = std::min<int64_t>(frames, kStreamScratchFrames);
    int64_t offset = m_sourcePosition - m_windowStart;
    if (m_windowFile != &file || offset < 0 || offset + frames > m_windowFrames) {
        FillWindow(file, frames);
        offset = 0;
    }
    m_sourcePosition += frames;
    const float* inputs[2] = { m_inputLeft.data() + offset, m_inputRight.data() + offset };
    m_stretcher->process(inputs, static_cast<size_t>(frames));
}

int64_t StreamTimeshifter::Collect()
{
    float* outputs[2] = { m_outputLeft.data(), m_outputRight.data() };
    m_pending = static_cast<int64_t>(m_stretcher->retrieve(outputs, kStreamScratchFrames));
    m_outputOffset = 0;
    return m_pending;
}

void StreamTimeshifter::Prime(WaveFile& file, int32_t block, float rate)
{
    if (m_input.empty()) {
        return;
    }
    if (!m_stretcher) {
        m_stretcher = std::make_unique<TimeStretcher>(2, 44100);
    }
    m_stretcher->reset();
    m_stretcher->setRate(rate);
    const bool narrow = !m_mode && !(rate > 0.7 && rate < 1.3);
    m_stretcher->setCutoffFrequency(narrow ? 11025.0 : 22050.0);
    m_pending = 0;
    m_outputOffset = 0;
    m_lastBlock = 0;
    m_wave = -1;
    m_rate = 0.0f;
    m_buffer = 0;
    m_sourcePosition = static_cast<int64_t>(static_cast<double>(block) * kStreamBlockFrames * rate);
    // The stretcher places its first few hops unevenly: it runs in on audio
    // from before the wanted position (silence before frame 0), and that
    // stretched run-in is dropped with the latency.
    const int64_t runIn = rate > 0.0f && std::isfinite(rate) ? kRunInFrames : 0;
    m_sourcePosition -= runIn;

    // The stretcher wants silence ahead of the first real frame; feed it from
    // before the source position, then drop its latency from the output.
    m_windowFrames = 0; // the window's buffers carry the silence
    std::fill(m_inputLeft.begin(), m_inputLeft.end(), 0.0f);
    std::fill(m_inputRight.begin(), m_inputRight.end(), 0.0f);
    for (int64_t pad = static_cast<int64_t>(m_stretcher->startPad()); pad > 0;) {
        const int64_t n = std::min<int64_t>(pad, kStreamScratchFrames);
        const float* inputs[2] = { m_inputLeft.data(), m_inputRight.data() };
        m_stretcher->process(inputs, static_cast<size_t>(n));
        pad -= n;
    }
    int64_t discard = static_cast<int64_t>(m_stretcher->latency()) + kExtraDiscard
        + (runIn > 0 ? std::llround(static_cast<double>(runIn) / rate) : 0);
    int idle = 0;
    while (discard > 0 && idle < kMaxIdleFeeds) {
        const int64_t wanted = static_cast<int64_t>(m_stretcher->framesRequired());
        if (wanted > 0) {
            Feed(file, wanted);
        }
        const int64_t produced = Collect();
        idle = produced > 0 ? 0 : idle + 1;
        const int64_t dropped = std::min(discard, produced);
        m_outputOffset = dropped;
        m_pending = produced - dropped;
        discard -= dropped;
    }
}

void StreamTimeshifter::Render(WaveFile& file, int32_t* left, int32_t* right, int64_t count, int32_t wave,
    int32_t block, int32_t buffer, float rate)
{
    if (!m_stretcher) {
        return;
    }
    int idle = 0;
    while (count > 0) {
        const int64_t n = std::min(count, m_pending);
        floatToFixedSamples(m_outputLeft.data() + m_outputOffset, static_cast<int>(n), left);
        floatToFixedSamples(m_outputRight.data() + m_outputOffset, static_cast<int>(n), right);
        m_pending -= n;
        m_outputOffset += n;
        count -= n;
        left += n;
        right += n;
        if (count == 0) {
            break;
        }
        const int64_t wanted = static_cast<int64_t>(m_stretcher->framesRequired());
        if (wanted > 0) {
            Feed(file, wanted);
        }
        if (Collect() == 0 && ++idle >= kMaxIdleFeeds) {
            break;
        }
    }
    if (count > 0) {
        std::memset(left, 0, static_cast<size_t>(count) * sizeof(int32_t));
        std::memset(right, 0, static_cast<size_t>(count) * sizeof(int32_t));
    }
    m_wave = wave;
    m_lastBlock = block;
    m_rate = rate;
    m_buffer = buffer;
    m_stamp = g_renderStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace zo::kesk
