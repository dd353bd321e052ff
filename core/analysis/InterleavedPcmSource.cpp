/*
 * Pulls separate left and right 16-bit samples from the decoder in chunks and interleaves them for
 * the caller, counting the frames handed over. Read gives nothing until the open step and then the
 * format step have both succeeded. That count and the stated length, both at the output rate, are
 * compared afterwards to tell whether the audio stopped too early.
 */
#include "core/analysis/InterleavedPcmSource.h"

#include <algorithm>

namespace zo::kesk {

namespace {
// Frames decoded per pass; a larger request is served in several passes.
constexpr int64_t kChunkFrames = 8192;
} // namespace

bool InterleavedPcmSource::Open(const std::string& path, bool trimEncoderDelay)
{
    return OpenFile(path, trimEncoderDelay) && SetOutputFormat();
}

bool InterleavedPcmSource::OpenFile(const std::string& path, bool trimEncoderDelay)
{
    m_open = false;
    return m_decoder.Open(path, trimEncoderDelay);
}

bool InterleavedPcmSource::SetOutputFormat()
{
    m_open = m_decoder.SetOutputFormat();
    if (!m_open)
        m_decoder.Close();
    m_deliveredFrames = 0;
    m_statedFrames = -1;
    const int64_t stated = m_open ? m_decoder.StatedFrames() : -1;
    const int rate = m_decoder.SourceSampleRate();
    // The stated length is rescaled so that it can be compared with the delivered count: 480000
    // frames at 48000 Hz become 441000.
    if (stated > 0 && rate > 0)
        m_statedFrames = static_cast<int64_t>(static_cast<double>(stated) * AudioFileDecoder::kOutputRate / rate);
    return m_open;
}

bool InterleavedPcmSource::EndedShort() const
{
    if (m_statedFrames <= 0)
        return false;
    // The two limits meet at 50 s: a 200-s track may lack 4 s (176400 frames), while a 10-s one
    // may still lack a full second.
    const auto allowance = static_cast<int64_t>(std::max(
        kShortfallSeconds * AudioFileDecoder::kOutputRate, kShortfallShare * static_cast<double>(m_statedFrames)));
    return m_statedFrames - m_deliveredFrames > allowance;
}

void InterleavedPcmSource::Close()
{
    m_decoder.Close();
    m_open = false;
}

int64_t InterleavedPcmSource::Read(int16_t* destination, int64_t frames)
{
    if (!m_open) {
        return 0;
    }
    m_left.resize(static_cast<size_t>(kChunkFrames));
    m_right.resize(static_cast<size_t>(kChunkFrames));
    int64_t done = 0;
    while (done < frames) {
        const int64_t want = std::min(kChunkFrames, frames - done);
        const int64_t got = m_decoder.Read(m_left.data(), m_right.data(), want);
        if (got <= 0) {
            break;
        }
        int16_t* out = destination + 2 * done;
        for (int64_t i = 0; i < got; ++i) {
            out[2 * i] = m_left[static_cast<size_t>(i)];
            out[2 * i + 1] = m_right[static_cast<size_t>(i)];
        }
        done += got;
        // Fewer frames than asked for count as the end, so the decoder is not asked again in this
        // call.
        if (got < want) {
            break;
        }
    }
    m_deliveredFrames += done;
    return done;
}

} // namespace zo::kesk
