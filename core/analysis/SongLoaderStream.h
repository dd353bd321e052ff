#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/analysis/RemoteSession.h"
#include "core/analysis/SongLoader.h"
#include "core/media/Mp3StreamDecoder.h"

namespace zo::kesk {

// Song loader for an MP3 stream (a SoundCloud track): decodes the bytes while
// a RemoteSession downloads them. Each Read either hands out decoded frames
// or takes up to 16 KiB from the download and decodes them, sleeping 10 ms
// when none have arrived. Its header pad is always 0.
class SongLoaderStream : public SongLoader {
public:
    static constexpr int64_t kParseBytes = 0x4000;
    static constexpr int64_t kPcmFrames = 65536;

    explicit SongLoaderStream(RemoteSession::Options options = {});
    // Aborts the download and waits for it.
    ~SongLoaderStream() override;

    // Starts the download of url; false for an empty address or when the
    // decoder cannot be made.
    bool Open(const std::string& url) override;
    // True with a count of 0 while no frames are ready; false with 0 once the
    // download has ended and everything was decoded.
    bool Read(int16_t* destination, int64_t& frames) override;
    // Downloaded bytes not decoded yet (the download's ring).
    uint64_t BytesWaiting() const { return m_session ? m_session->bytesWaiting() : 0; }
    int64_t GetPrePadFrames() const override { return 0; }
    void SetPrePadFrames(int64_t) override { }

private:
    RemoteSession::Options m_options;
    std::unique_ptr<RemoteSession> m_session;
    std::unique_ptr<Mp3StreamDecoder> m_decoder;
    std::vector<uint8_t> m_parseBuffer;
    std::vector<int16_t> m_pcm;
    int64_t m_pcmFrames = 0;
    int64_t m_pcmConsumed = 0;
};

} // namespace zo::kesk
