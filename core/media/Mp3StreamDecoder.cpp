/*
 * Passes an MP3 stream to a decoder made by the decoder module. The constructor makes it once and
 * does not try again; without it feed() answers false and decode() and flush() deliver 0 frames.
 */
#include "core/media/Mp3StreamDecoder.h"

#include "core/media/DecoderModuleLoader.h"
#include "core/media_decoding/Mp3StreamDecoding.h"

namespace zo::kesk {

static_assert(Mp3StreamDecoder::kOutputRate == Mp3StreamDecoding::kOutputRate);

Mp3StreamDecoder::Mp3StreamDecoder()
{
    if (const DecoderModule* module = DecoderModuleLoader::shared().module()) {
        m_decoder = module->makeMp3StreamDecoder();
    }
}

Mp3StreamDecoder::~Mp3StreamDecoder() = default;

bool Mp3StreamDecoder::isReady() const
{
    return m_decoder != nullptr;
}

bool Mp3StreamDecoder::feed(const uint8_t* bytes, std::size_t size)
{
    return m_decoder && m_decoder->feed(bytes, size);
}

int64_t Mp3StreamDecoder::decode(int16_t* destination, int64_t maxFrames)
{
    // 0 also means that more bytes are needed, so a caller tells a missing decoder apart through
    // isReady().
    return m_decoder ? m_decoder->decode(destination, maxFrames) : 0;
}

int64_t Mp3StreamDecoder::flush(int16_t* destination, int64_t maxFrames)
{
    return m_decoder ? m_decoder->flush(destination, maxFrames) : 0;
}

} // namespace zo::kesk
