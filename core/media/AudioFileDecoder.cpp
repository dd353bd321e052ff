/*
 * Puts a plain class in front of the decoder module, so that its users need not load the module
 * themselves. Open() checks the path, fetches the module and keeps the FileDecoding it makes; the
 * other calls pass through to that object. Without an open file they answer false, 0 or -1 instead
 * of failing.
 */
#include "core/media/AudioFileDecoder.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "core/media/DecoderModuleLoader.h"
#include "core/media_decoding/FileDecoding.h"
#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"
#include "vekit/base/RegularFile.h"

namespace zo::kesk {

// The header repeats these constants so that it need not include the module's; the build stops if
// the two sets drift apart.
static_assert(AudioFileDecoder::kOutputRate == FileDecoding::kOutputRate);
static_assert(AudioFileDecoder::kMinSourceRate == FileDecoding::kMinSourceRate);
static_assert(AudioFileDecoder::kMaxSourceRate == FileDecoding::kMaxSourceRate);

AudioFileDecoder::AudioFileDecoder() = default;
AudioFileDecoder::~AudioFileDecoder() = default;

void AudioFileDecoder::Close()
{
    m_file.reset();
}

bool AudioFileDecoder::Open(const std::string& path, bool trimEncoderDelay)
{
    // The old file goes first, so a failed Open() leaves nothing open rather than the previous
    // file.
    Close();
    // A named pipe, socket or device would hold the decoder for good.
    const int regular = zo::vekit::openRegularFile(path, O_RDONLY);
    // Only a refused file kind is logged here; a missing or unreadable file just answers false.
    if (regular < 0) {
        if (errno == zo::vekit::kNotRegularFile) {
            zo::logger::Logger::instance().logf("AudioFileDecoder: refused %s: %s\n",
                zo::vekit::loggableText(path.c_str()).c_str(), zo::vekit::describeOpenError(errno).c_str());
        }
        return false;
    }
    ::close(regular);
    const DecoderModule* module = DecoderModuleLoader::shared().module();
    if (module == nullptr) {
        return false;
    }
    // The stop flag is passed at this point, so SetStopFlag() has to be called before Open() to
    // affect this file.
    m_file = module->openFile(path, trimEncoderDelay, m_stop);
    return m_file != nullptr;
}

bool AudioFileDecoder::SetOutputFormat()
{
    return m_file && m_file->SetOutputFormat();
}

int AudioFileDecoder::SourceSampleRate() const
{
    return m_file ? m_file->SourceSampleRate() : 0;
}

int AudioFileDecoder::SourceChannels() const
{
    return m_file ? m_file->SourceChannels() : 0;
}

int64_t AudioFileDecoder::SourceFrames()
{
    return m_file ? m_file->SourceFrames() : -1;
}

int64_t AudioFileDecoder::StatedFrames() const
{
    return m_file ? m_file->StatedFrames() : -1;
}

int64_t AudioFileDecoder::Read(int16_t* left, int16_t* right, int64_t frames)
{
    return m_file ? m_file->Read(left, right, frames) : -1;
}

} // namespace zo::kesk
