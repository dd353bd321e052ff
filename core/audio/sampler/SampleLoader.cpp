/*
 * Reads a sound file into a SampleData, or just its length and format, and reads the loop and
 * marker data into a SampleInfo. The extension picks the way: the WAV reader keeps the file's own
 * rate, while the decoder converts to its output rate and so has to rescale the length. Both ways
 * set length and rate first, then allocate, then append chunk by chunk until the length is
 * reached.
 */
#include "core/audio/sampler/SampleLoader.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include "core/audio/stream/WaveFile.h"
#include "core/media/AudioFileDecoder.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/LogMessage.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {

constexpr int64_t kWaveChunkFrames = 65536;
constexpr int64_t kDecodeChunkFrames = 32768;
// The byte fields of a sample are 32-bit: frames x 2 bytes must fit.
constexpr int64_t kMaxFrames = std::numeric_limits<int32_t>::max() / 2;

// The format must hold exactly one %s, for the path.
void logLine(const char* fmt, const char* path)
{
    zo::logger::Logger::instance().logf(fmt, path);
}

bool isOgg(const zo::vekit::String& extension)
{
    return extension == "ogv" || extension == "oga" || extension == "ogx" || extension == "ogg";
}

bool loadWave(const zo::vekit::String& path, SampleData& sample, bool loadData)
{
    WaveFile file;
    if (!file.Open(path)) {
        // A missing file is an expected cache miss (the track is decoded
        // instead): a debug line for standard error. One that is there but
        // unreadable goes to the log.
        std::error_code error;
        if (!std::filesystem::exists(path.c_str(), error)) {
            zo::vekit::logMessage("Unable to read WAV file %s\n", path.c_str());
        } else {
            logLine("Unable to read WAV file %s\n", path.c_str());
        }
        return false;
    }
    // Only the frames the file holds: a data size beyond the end must not
    // reserve memory for silence.
    const int64_t frames = file.FramesInFile();
    const int32_t channels = file.Channels();
    // At the limit of 1073741823 frames one channel takes 2147483646 bytes, which Allocate can
    // still accept.
    if (frames > kMaxFrames) {
        logLine("Sample too long: %s\n", path.c_str());
        return false;
    }
    sample.SetSampleRate(file.SampleRate());
    // All channels together may pass 32 bits even when one does not: 600000000 stereo frames make
    // 2400000000 bytes, so the field is capped at 2147483647.
    sample.SetByteLength(static_cast<int32_t>(channels * frames * 2 > std::numeric_limits<int32_t>::max()
            ? std::numeric_limits<int32_t>::max()
            : channels * frames * 2));
    sample.SetLength(frames);
    if (!loadData) {
        return true;
    }
    if (!sample.Allocate(frames, 2, channels)) {
        return false;
    }
    // Sized in samples, not frames: each chunk holds kWaveChunkFrames for every channel.
    std::vector<int16_t> buffer(static_cast<size_t>(kWaveChunkFrames) * channels, 0);
    for (int64_t done = 0; done < frames; done += kWaveChunkFrames) {
        const int64_t n = std::min(kWaveChunkFrames, frames - done);
        file.Read(buffer.data(), n);
        // Mono needs its own branch, as AppendInterleaved returns without a right array.
        if (channels == 1) {
            sample.Append(buffer.data(), nullptr, static_cast<int32_t>(n));
        } else {
            sample.AppendInterleaved(buffer.data(), n);
        }
    }
    return true;
}

bool loadDecoded(const zo::vekit::String& path, SampleData& sample, bool loadData)
{
    AudioFileDecoder decoder;
    if (!decoder.Open(path.toStdString())) {
        logLine("Failed to open URL %s\n", path.c_str());
        return false;
    }
    if (!decoder.SetOutputFormat()) {
        logLine("Failed to set file format %s\n", path.c_str());
        return false;
    }
    int64_t length = decoder.SourceFrames();
    if (length < 0) {
        logLine("Failed to get file size %s\n", path.c_str());
        return false;
    }
    const int rate = decoder.SourceSampleRate();
    // Scales the length to the output rate: 480000 frames at 48000 Hz become 441000. An unknown
    // rate of 0 leaves the length as it is and keeps the division from dividing by 0.
    if (rate != 0 && rate != AudioFileDecoder::kOutputRate) {
        length = static_cast<int64_t>(static_cast<double>(AudioFileDecoder::kOutputRate) * length / rate);
    }
    if (length > kMaxFrames) {
        logLine("Sample too long: %s\n", path.c_str());
        return false;
    }
    // A developer's line: standard error, off the log the DJ reads.
    zo::vekit::logMessage("Decoded length: %ld samples\n", static_cast<long>(length));
    sample.SetByteLength(static_cast<int32_t>(length * 2));
    sample.SetLength(length);
    sample.SetSampleRate(AudioFileDecoder::kOutputRate);
    if (loadData) {
        const int channels = decoder.SourceChannels();
        if (!sample.Allocate(length, 2, channels)) {
            return false;
        }
        std::vector<int16_t> left(kDecodeChunkFrames), right(kDecodeChunkFrames);
        for (int64_t done = 0; done < length;) {
            const int64_t got = decoder.Read(left.data(), right.data(), std::min(kDecodeChunkFrames, length - done));
            // A decoder that ends early still counts as success. The length stays as computed, and
            // ReadFrames answers zeros for the frames that never came.
            if (got <= 0) {
                break;
            }
            // A mono source got no right array from Allocate, so its right channel is not passed
            // on.
            sample.Append(left.data(), channels == 1 ? nullptr : right.data(), static_cast<int32_t>(got));
            done += got;
        }
    }
    return true;
}

} // namespace

bool loadSampleData(const zo::vekit::String& path, SampleData& sample, bool loadData)
{
    const zo::vekit::String extension = zo::vekit::getFileExtensionLower(path);
    // Refused by name, before any file is opened.
    if (isOgg(extension)) {
        return false;
    }
    if (extension == "wav") {
        return loadWave(path, sample, loadData);
    }
    return loadDecoded(path, sample, loadData);
}

// A .wav that the WAV reader cannot open falls through to the decoder. On that way just the sample
// rate is set; the other fields keep what the caller put there, so pass in a fresh SampleInfo.
bool loadSampleInfo(const zo::vekit::String& path, SampleInfo& info)
{
    if (zo::vekit::getFileExtensionLower(path) == "wav") {
        WaveFile file;
        if (file.Open(path)) {
            info.loopStart = file.LoopStart();
            info.loopEnd = file.LoopEnd();
            info.beatCount = file.BeatCount();
            info.sampleRate = file.SampleRate();
            info.frames = file.Frames();
            info.rootNote = file.RootNote();
            const std::vector<int64_t>& markers = file.Markers();
            // Markers beyond the fixed array are dropped, so the copy below stays within its 1023
            // places.
            info.markerCount = static_cast<int32_t>(std::min<size_t>(markers.size(), SampleInfo::kMaxMarkers));
            std::copy_n(markers.begin(), info.markerCount, info.markers);
            return true;
        }
    }
    // Other files carry no loop markers the decoder reads: loop points stay 0.
    AudioFileDecoder decoder;
    if (!decoder.Open(path.toStdString())) {
        return false;
    }
    info.sampleRate = decoder.SourceSampleRate();
    return true;
}

} // namespace zo::kesk
