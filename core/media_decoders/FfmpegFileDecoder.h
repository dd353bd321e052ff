#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/media_decoding/FileDecoding.h"

namespace zo::kesk {

// Decodes an audio file of any format FFmpeg reads (FLAC, MP3, AAC, ...) to
// 44100 Hz signed 16-bit audio in two separate channel arrays (a mono file
// gives the same samples on both), and an Ogg Vorbis file whose headers
// FFmpeg refuses through libvorbisfile. Not for the audio thread.
class FfmpegFileDecoder final : public FileDecoding {
public:
    // See DecoderModule::openFile.
    static std::unique_ptr<FileDecoding> open(
        const std::string& path, bool trimEncoderDelay, const std::atomic<bool>* stop);

    ~FfmpegFileDecoder() override;
    FfmpegFileDecoder(const FfmpegFileDecoder&) = delete;
    FfmpegFileDecoder& operator=(const FfmpegFileDecoder&) = delete;

    bool SetOutputFormat() override;
    int SourceSampleRate() const override;
    int SourceChannels() const override;
    int64_t SourceFrames() override;
    int64_t StatedFrames() const override;
    int64_t Read(int16_t* left, int16_t* right, int64_t frames) override;

private:
    struct State;
    explicit FfmpegFileDecoder(std::unique_ptr<State> state);
    static std::unique_ptr<FfmpegFileDecoder> openDecoder(
        const std::string& path, bool trimEncoderDelay, const std::atomic<bool>* stop);
    static bool OpenWithFfmpeg(State& state, bool trimEncoderDelay);
    // Frames from the container's or stream's duration; -1 without one.
    static int64_t DurationFrames(const State& state);
    bool DecodeMore();
    bool stopped() const;
    std::unique_ptr<State> m_state;
};

} // namespace zo::kesk
