#include "core/media/Mp3StreamDecoder.h"

#include <mpg123.h>
#include <mutex>

#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {

constexpr int64_t kBytesPerFrame = 4;

// mpg123_init is needed once per process, before any handle (a no-op in
// recent versions, but harmless).
void initialiseLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

} // namespace

struct Mp3StreamDecoder::Handle {
    mpg123_handle* decoder = nullptr;
    bool reportedError = false;

    ~Handle()
    {
        if (decoder != nullptr) {
            mpg123_delete(decoder);
        }
    }
};

Mp3StreamDecoder::Mp3StreamDecoder()
    : m_handle(std::make_unique<Handle>())
{
    initialiseLibrary();
    int error = MPG123_OK;
    mpg123_handle* decoder = mpg123_new(nullptr, &error);
    if (decoder == nullptr) {
        zo::logger::Logger::instance().logf("MP3 decoder not available: %s", mpg123_plain_strerror(error));
        return;
    }
    // One output format only: the decoder resamples and doubles mono.
    mpg123_param(decoder, MPG123_FLAGS, MPG123_FORCE_STEREO | MPG123_QUIET, 0.0);
    mpg123_format_none(decoder);
    if (mpg123_format(decoder, kOutputRate, MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK
        || mpg123_open_feed(decoder) != MPG123_OK) {
        zo::logger::Logger::instance().logf("MP3 decoder setup failed: %s", mpg123_strerror(decoder));
        mpg123_delete(decoder);
        return;
    }
    m_handle->decoder = decoder;
}

Mp3StreamDecoder::~Mp3StreamDecoder() = default;

bool Mp3StreamDecoder::isReady() const
{
    return m_handle->decoder != nullptr;
}

bool Mp3StreamDecoder::feed(const uint8_t* bytes, std::size_t size)
{
    if (!isReady()) {
        return false;
    }
    return size == 0 || mpg123_feed(m_handle->decoder, bytes, size) == MPG123_OK;
}

int64_t Mp3StreamDecoder::decode(int16_t* destination, int64_t maxFrames)
{
    if (!isReady() || maxFrames <= 0) {
        return 0;
    }
    auto* out = reinterpret_cast<unsigned char*>(destination);
    const auto room = static_cast<std::size_t>(maxFrames * kBytesPerFrame);
    std::size_t filled = 0;
    while (filled + kBytesPerFrame <= room) {
        std::size_t done = 0;
        const int result = mpg123_read(m_handle->decoder, out + filled, room - filled, &done);
        filled += done;
        if (result == MPG123_NEW_FORMAT || (result == MPG123_OK && done > 0)) {
            continue;
        }
        if (result == MPG123_ERR && !m_handle->reportedError) {
            // Bad frames are skipped by the decoder's resync; say so once.
            m_handle->reportedError = true;
            zo::logger::Logger::instance().logf("MP3 stream decoding error: %s", mpg123_strerror(m_handle->decoder));
        }
        break; // MPG123_NEED_MORE, MPG123_DONE or an error
    }
    return static_cast<int64_t>(filled) / kBytesPerFrame;
}

} // namespace zo::kesk
