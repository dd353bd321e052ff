/*
 * Moves MP3 bytes from the download through m_parseBuffer into the decoder, and its frames through
 * m_pcm to the caller. A Read that decodes returns true with 0 frames, and the following Read
 * hands out the result. Callers therefore have to keep reading after a count of 0 and stop only on
 * false.
 */
#include "core/analysis/SongLoaderStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace zo::kesk {

namespace {
constexpr auto kNoDataWait = std::chrono::milliseconds(10);
}

SongLoaderStream::SongLoaderStream(RemoteSession::Options options)
    : m_options(std::move(options))
    , m_parseBuffer(kParseBytes)
    , m_pcm(kPcmFrames * 2)
{
}

SongLoaderStream::~SongLoaderStream()
{
    if (m_session) {
        m_session->abort();
    }
}

bool SongLoaderStream::Open(const std::string& url)
{
    m_session = std::make_unique<RemoteSession>(m_options);
    if (!m_session->start(url)) {
        return false;
    }
    m_decoder = std::make_unique<Mp3StreamDecoder>();
    return m_decoder->isReady();
}

bool SongLoaderStream::Read(int16_t* destination, int64_t& frames)
{
    // Leftover frames go out before anything new is decoded, since decoding overwrites m_pcm. A
    // full buffer of 65536 frames read in blocks of 57345 gives 57345, then 8191.
    if (m_pcmConsumed < m_pcmFrames) {
        const int64_t count = std::min(std::max<int64_t>(frames, 0), m_pcmFrames - m_pcmConsumed);
        std::memcpy(destination, m_pcm.data() + 2 * m_pcmConsumed, static_cast<std::size_t>(count) * 4);
        m_pcmConsumed += count;
        if (m_pcmConsumed == m_pcmFrames) {
            m_pcmConsumed = 0;
            m_pcmFrames = 0;
        }
        frames = count;
        return true;
    }
    frames = 0;
    if (!m_session || !m_decoder) {
        return false;
    }
    // Bytes fed earlier may hold more audio than one conversion takes.
    m_pcmFrames = m_decoder->decode(m_pcm.data(), kPcmFrames);
    if (m_pcmFrames > 0) {
        return true;
    }
    int64_t bytes = kParseBytes;
    if (!m_session->read(m_parseBuffer.data(), bytes)) {
        // The download has ended: what the decoder still holds, then the end.
        m_pcmFrames = m_decoder->flush(m_pcm.data(), kPcmFrames);
        // Flushed frames wait in m_pcm for the next call, so the end is reported only once a flush
        // yields nothing.
        return m_pcmFrames > 0;
    }
    if (bytes == 0) {
        // The pause keeps a caller that loops on Read from spinning while the download is slow.
        std::this_thread::sleep_for(kNoDataWait);
        return true;
    }
    m_decoder->feed(m_parseBuffer.data(), static_cast<std::size_t>(bytes));
    m_pcmFrames = m_decoder->decode(m_pcm.data(), kPcmFrames);
    return true;
}

} // namespace zo::kesk
