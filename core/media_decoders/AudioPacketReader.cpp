#include "core/media_decoders/AudioPacketReader.h"

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>

#include <sys/types.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace zo::kesk {

namespace {

constexpr int kIoBufferBytes = 64 * 1024;

int readFromFd(void* opaque, uint8_t* buffer, int size)
{
    const int fd = *static_cast<int*>(opaque);
    for (;;) {
        const ssize_t got = ::read(fd, buffer, static_cast<std::size_t>(size));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return AVERROR(errno);
        }
        return got == 0 ? AVERROR_EOF : static_cast<int>(got);
    }
}

int64_t seekInFd(void* opaque, int64_t offset, int whence)
{
    const int fd = *static_cast<int*>(opaque);
    if (whence == AVSEEK_SIZE) {
        const off_t here = ::lseek(fd, 0, SEEK_CUR);
        const off_t end = ::lseek(fd, 0, SEEK_END);
        if (here < 0 || end < 0 || ::lseek(fd, here, SEEK_SET) < 0) {
            return -1;
        }
        return end;
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

struct IoContextFree {
    void operator()(AVIOContext* context) const
    {
        if (context != nullptr) {
            av_freep(&context->buffer);
        }
        avio_context_free(&context);
    }
};

struct FormatClose {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// A file's first audio stream opened through the demuxer; the members
// point into each other, so it stays where it was made.
struct OpenedAudio {
    int source = -1;
    std::unique_ptr<AVIOContext, IoContextFree> io;
    std::unique_ptr<AVFormatContext, FormatClose> format;
    int stream = -1;
};

bool openAudio(int fd, OpenedAudio& opened)
{
    // Damaged input is reported by the caller, not by FFmpeg's own lines.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        return false;
    }
    opened.source = fd;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr) {
        return false;
    }
    opened.io.reset(avio_alloc_context(buffer, kIoBufferBytes, 0, &opened.source, &readFromFd, nullptr, &seekInFd));
    if (!opened.io) {
        av_free(buffer);
        return false;
    }
    AVFormatContext* format = avformat_alloc_context();
    if (format == nullptr) {
        return false;
    }
    format->pb = opened.io.get();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure avformat_open_input frees the context itself.
    if (avformat_open_input(&format, nullptr, nullptr, nullptr) < 0) {
        return false;
    }
    opened.format.reset(format);
    // Raw streams (MP3, FLAC) know their codec only once a few packets were
    // read; those packets are handed out again by the next reads.
    if (avformat_find_stream_info(format, nullptr) < 0) {
        return false;
    }
    opened.stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    return opened.stream >= 0;
}

} // namespace

bool AudioPacketReader::read(int fd, const std::function<bool(const uint8_t* bytes, std::size_t size)>& consume)
{
    OpenedAudio opened;
    if (!openAudio(fd, opened)) {
        return false;
    }
    const std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!packet) {
        return false;
    }
    bool any = false;
    for (;;) {
        const int got = av_read_frame(opened.format.get(), packet.get());
        if (got == AVERROR_EOF) {
            return any;
        }
        if (got < 0) {
            return false;
        }
        bool keep = true;
        if (packet->stream_index == opened.stream && packet->size > 0) {
            any = true;
            keep = consume(packet->data, static_cast<std::size_t>(packet->size));
        }
        av_packet_unref(packet.get());
        if (!keep) {
            return false;
        }
    }
}

std::string AudioPacketReader::describeFormat(int fd)
{
    OpenedAudio opened;
    if (!openAudio(fd, opened)) {
        return {};
    }
    // The codec names the sample size and order of PCM; the codec's own
    // setup data is left out (a Vorbis stream's holds its tags).
    const AVCodecParameters& codec = *opened.format->streams[opened.stream]->codecpar;
    return std::string(avcodec_get_name(codec.codec_id)) + " " + std::to_string(codec.sample_rate) + " Hz "
        + std::to_string(codec.ch_layout.nb_channels) + " ch";
}

} // namespace zo::kesk
