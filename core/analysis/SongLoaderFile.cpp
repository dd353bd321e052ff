/*
 * Opens an audio file through its decoder, works out the length at the output rate, and then
 * forwards reads to it. Open does all the measuring and logging, and Read only turns the decoder's
 * count into the loader's true or false.
 */
#include "core/analysis/SongLoaderFile.h"

#include <filesystem>

#include "vekit/base/LogMessage.h"
#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

bool SongLoaderFile::Open(const std::string& path)
{
    std::error_code error;
    // The error code overload reports a failed query as false instead of throwing, so a missing
    // path goes on to OpenFile.
    if (path.empty() || std::filesystem::is_directory(path, error)) {
        return false;
    }
    auto& log = zo::logger::Logger::instance();
    if (!m_file.OpenFile(path)) {
        log.logf("Failed to open URL %s\n", zo::vekit::loggableText(path.c_str()).c_str());
        return false;
    }
    if (!m_file.SetOutputFormat()) {
        log.logf("Failed to set file format %s\n", zo::vekit::loggableText(path.c_str()).c_str());
        return false;
    }
    int64_t length = m_file.Decoder().SourceFrames();
    if (length < 0) {
        log.logf("Failed to get file size %s\n", zo::vekit::loggableText(path.c_str()).c_str());
        return false;
    }
    const int rate = m_file.Decoder().SourceSampleRate();
    // A rate of 0 cannot be divided by; the length then stays unscaled and the duration unchanged.
    if (rate != 0) {
        m_duration = static_cast<double>(length) / rate;
        if (rate != AudioFileDecoder::kOutputRate) {
            // 480000 frames at 48000 Hz become 441000; any fraction is cut off.
            length = static_cast<int64_t>(static_cast<double>(AudioFileDecoder::kOutputRate) * length / rate);
        }
    }
    m_decodedFrames = length;
    // A developer's line: standard error, off the log the DJ reads.
    zo::vekit::logMessage("Decoded length: %ld samples\n", static_cast<long>(length));
    return true;
}

bool SongLoaderFile::Read(int16_t* destination, int64_t& frames)
{
    // A request for no frames skips the decoder and returns false, just like the end of the data.
    const int64_t got = frames > 0 ? m_file.Read(destination, frames) : 0;
    frames = got;
    return got > 0;
}

} // namespace zo::kesk
