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
    return m_open;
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
        if (got < want) {
            break;
        }
    }
    return done;
}

} // namespace zo::kesk
