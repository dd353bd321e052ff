/*
 * Decodes MP3 bytes pushed in by the caller and gives out 44100 Hz stereo frames. feed only queues
 * bytes in mpg123; decode pulls frames out through decodeNative, which fills a buffer at the
 * stream's own rate. When mpg123 reports a format, prepareResampler builds or drops the resampler,
 * and whether one exists decides which path decode takes. After the last decode, flush gives out
 * what the resampler still holds. Handle carries all of this state between calls.
 */
#include "core/media_decoders/Mpg123StreamDecoder.h"

#include <algorithm>
#include <mpg123.h>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "core/media_decoders/ModuleLog.h"

namespace zo::kesk {

namespace {

// Two channels of 2 bytes each, which the format table set up in make guarantees.
constexpr int64_t kBytesPerFrame = 4;

// mpg123_init is needed once per process, before any handle (a no-op in
// recent versions, but harmless).
void initialiseLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

} // namespace

// Owns the mpg123 handle and the resampler. A null resampler means that decoded frames go out as
// they are.
struct Mpg123StreamDecoder::Handle {
    mpg123_handle* decoder = nullptr;
    // Streams at other rates than 44100 Hz go through the resampler.
    SwrContext* resampler = nullptr;
    // The rate mpg123 last reported; until then the output rate.
    long rate = kOutputRate;
    // Tells the stream's first format report from a later change.
    bool formatKnown = false;
    bool reportedError = false;
    std::vector<unsigned char> native; // decoded frames at the stream's rate

    ~Handle()
    {
        swr_free(&resampler);
        if (decoder != nullptr) {
            mpg123_delete(decoder);
        }
    }
};

Mpg123StreamDecoder::Mpg123StreamDecoder(std::unique_ptr<Handle> handle)
    : m_handle(std::move(handle))
{
}

Mpg123StreamDecoder::~Mpg123StreamDecoder() = default;

std::unique_ptr<Mp3StreamDecoding> Mpg123StreamDecoder::make()
{
    // Must come before mpg123_new.
    initialiseLibrary();
    int error = MPG123_OK;
    mpg123_handle* decoder = mpg123_new(nullptr, &error);
    if (decoder == nullptr) {
        moduleLogf("MP3 decoder not available: %s\n", mpg123_plain_strerror(error));
        return nullptr;
    }
    // Takes ownership at once, so that a failed setup below also deletes the mpg123 handle.
    auto handle = std::make_unique<Handle>();
    handle->decoder = decoder;
    // Stereo 16-bit at the stream's own rate; mono is doubled by the decoder.
    mpg123_param(decoder, MPG123_FLAGS, MPG123_FORCE_STEREO | MPG123_QUIET, 0.0);
    // Clears the accepted formats, so that only the ones added below remain: each rate mpg123
    // knows, as 16-bit stereo. mpg123 therefore does not pick another sample size or channel
    // count.
    mpg123_format_none(decoder);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i) {
        mpg123_format(decoder, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    // Feed mode: input comes through mpg123_feed and not from a file.
    if (mpg123_open_feed(decoder) != MPG123_OK) {
        moduleLogf("MP3 decoder setup failed: %s\n", mpg123_strerror(decoder));
        return nullptr;
    }
    return std::unique_ptr<Mp3StreamDecoding>(new Mpg123StreamDecoder(std::move(handle)));
}

bool Mpg123StreamDecoder::feed(const uint8_t* bytes, std::size_t size)
{
    // An empty piece counts as success without reaching mpg123.
    return size == 0 || mpg123_feed(m_handle->decoder, bytes, size) == MPG123_OK;
}

// Reads the format mpg123 has just reported and replaces the resampler to match. At 44100 Hz none
// is made, and the result is still true.
bool Mpg123StreamDecoder::prepareResampler()
{
    Handle& h = *m_handle;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(h.decoder, &h.rate, &channels, &encoding) != MPG123_OK) {
        return false;
    }
    h.formatKnown = true;
    // Frees the one for the former rate and sets the pointer to null.
    swr_free(&h.resampler);
    if (h.rate == kOutputRate) {
        return true;
    }
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&h.resampler, &stereo, AV_SAMPLE_FMT_S16, kOutputRate, &stereo, AV_SAMPLE_FMT_S16,
            static_cast<int>(h.rate), 0, nullptr)
            < 0
        || swr_init(h.resampler) < 0) {
        swr_free(&h.resampler);
        moduleLogf("MP3 stream at %ld Hz cannot be resampled\n", h.rate);
        return false;
    }
    return true;
}

// Fills destination with frames at the stream's rate and returns their number, 0 when more input
// is needed. It can replace or remove the resampler on the way, so callers must look at that
// pointer again afterwards.
int64_t Mpg123StreamDecoder::decodeNative(unsigned char* destination, std::size_t bytes)
{
    Handle& h = *m_handle;
    std::size_t filled = 0;
    // Ends when less than one whole frame of room is left.
    while (filled + kBytesPerFrame <= bytes) {
        std::size_t done = 0;
        const int result = mpg123_read(h.decoder, destination + filled, bytes - filled, &done);
        filled += done;
        if (result == MPG123_NEW_FORMAT) {
            // Frames of one format per call: the caller converts what it has.
            const bool known = h.formatKnown;
            prepareResampler();
            if (known && filled > 0) {
                break;
            }
            // The first report comes before any audio, so reading goes on.
            continue;
        }
        // A success without bytes falls through to the break, so the loop cannot spin without
        // progress.
        if (result == MPG123_OK && done > 0) {
            continue;
        }
        if (result == MPG123_ERR && !h.reportedError) {
            // Bad frames are skipped by the decoder's resync; say so once.
            h.reportedError = true;
            moduleLogf("MP3 stream decoding error: %s\n", mpg123_strerror(h.decoder));
        }
        break; // MPG123_NEED_MORE, MPG123_DONE or an error
    }
    return static_cast<int64_t>(filled) / kBytesPerFrame;
}

// Writes at most maxFrames frames, so destination needs 4 bytes for each. 0 can mean just that
// more bytes must be fed.
int64_t Mpg123StreamDecoder::decode(int16_t* destination, int64_t maxFrames)
{
    Handle& h = *m_handle;
    if (maxFrames <= 0) {
        return 0;
    }
    if (h.resampler == nullptr) {
        const int64_t frames
            = decodeNative(reinterpret_cast<unsigned char*>(destination), static_cast<std::size_t>(maxFrames * 4));
        // Tested again because decodeNative may have met the stream's first format and made a
        // resampler.
        if (h.resampler == nullptr) {
            return frames;
        }
        // The first frames told a rate other than 44100 Hz: convert them.
        h.native.assign(reinterpret_cast<unsigned char*>(destination),
            reinterpret_cast<unsigned char*>(destination) + frames * kBytesPerFrame);
        // The frames were moved to native first because the converted ones are written over
        // destination, where they were decoded.
        const uint8_t* in = h.native.data();
        auto* out = reinterpret_cast<uint8_t*>(destination);
        return swr_convert(h.resampler, &out, static_cast<int>(maxFrames), &in, static_cast<int>(frames));
    }
    // Leave room for what the resampler holds back between calls.
    const int64_t outputRoom = maxFrames - swr_get_out_samples(h.resampler, 0) - 64;
    // Turns room at 44100 Hz into frames at the stream's rate, rounded down. For maxFrames 4096,
    // nothing held back and 48000 Hz, the room is 4096 - 0 - 64 = 4032, which asks for 4388 native
    // frames.
    const int64_t nativeFrames = outputRoom * h.rate / kOutputRate;
    if (nativeFrames <= 0) {
        auto* out = reinterpret_cast<uint8_t*>(destination);
        return std::max(0, swr_convert(h.resampler, &out, static_cast<int>(maxFrames), nullptr, 0));
    }
    h.native.resize(static_cast<std::size_t>(nativeFrames * kBytesPerFrame));
    const int64_t frames = decodeNative(h.native.data(), h.native.size());
    if (frames == 0 || h.resampler == nullptr) {
        return 0;
    }
    const uint8_t* in = h.native.data();
    auto* out = reinterpret_cast<uint8_t*>(destination);
    // A negative error code becomes 0 frames.
    return std::max(0, swr_convert(h.resampler, &out, static_cast<int>(maxFrames), &in, static_cast<int>(frames)));
}

// For the end of the stream: null input makes the resampler give out its delayed samples. What
// does not fit in maxFrames stays for another call. Without a resampler nothing is held back.
int64_t Mpg123StreamDecoder::flush(int16_t* destination, int64_t maxFrames)
{
    Handle& h = *m_handle;
    if (h.resampler == nullptr || maxFrames <= 0) {
        return 0;
    }
    auto* out = reinterpret_cast<uint8_t*>(destination);
    return std::max(0, swr_convert(h.resampler, &out, static_cast<int>(maxFrames), nullptr, 0));
}

} // namespace zo::kesk
