#include "core/media/AudioFileDecoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "vekit/base/Logger.h"

namespace zo::kesk {

struct AudioFileDecoder::State {
    std::string path;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    // A mono file is converted as mono and copied to both channels (no -3 dB upmix).
    bool mono = false;
    bool inputDone = false;
    bool flushed = false;
    // Converted frames not yet handed out.
    std::vector<int16_t> left, right;
    size_t offset = 0;

    ~State()
    {
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

AudioFileDecoder::AudioFileDecoder() = default;
AudioFileDecoder::~AudioFileDecoder() = default;

void AudioFileDecoder::Close()
{
    m_state.reset();
}

bool AudioFileDecoder::Open(const std::string& path, bool trimEncoderDelay)
{
    // Damaged input is reported by the caller's own log line, not FFmpeg's.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    Close();
    auto state = std::make_unique<State>();
    state->path = path;
    if (avformat_open_input(&state->format, path.c_str(), nullptr, nullptr) < 0) {
        return false;
    }
    if (avformat_find_stream_info(state->format, nullptr) < 0) {
        return false;
    }
    const AVCodec* decoder = nullptr;
    state->stream = av_find_best_stream(state->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (state->stream < 0 || !decoder) {
        return false;
    }
    state->codec = avcodec_alloc_context3(decoder);
    if (state->codec && !trimEncoderDelay) {
        state->codec->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    }
    if (!state->codec
        || avcodec_parameters_to_context(state->codec, state->format->streams[state->stream]->codecpar) < 0
        || avcodec_open2(state->codec, decoder, nullptr) < 0 || state->codec->sample_rate <= 0
        || state->codec->ch_layout.nb_channels <= 0) {
        return false;
    }
    // The resampler sizes its filters by the input rate: a 61-byte file
    // claiming 1 GHz would cost a gigabyte.
    const int rate = state->codec->sample_rate;
    if (rate < kMinSourceRate || rate > kMaxSourceRate) {
        zo::logger::Logger::instance().logf("AudioFileDecoder: %s claims a sample rate of %d Hz, outside %d..%d Hz\n",
            path.c_str(), rate, kMinSourceRate, kMaxSourceRate);
        return false;
    }
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (!state->packet || !state->frame) {
        return false;
    }
    m_state = std::move(state);
    return true;
}

bool AudioFileDecoder::SetOutputFormat()
{
    if (!m_state) {
        return false;
    }
    State& s = *m_state;
    swr_free(&s.resampler);
    s.mono = s.codec->ch_layout.nb_channels == 1;
    AVChannelLayout output {};
    av_channel_layout_default(&output, s.mono ? 1 : 2);
    AVChannelLayout input {};
    if (s.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&input, s.codec->ch_layout.nb_channels);
    } else if (av_channel_layout_copy(&input, &s.codec->ch_layout) < 0) {
        return false;
    }
    const int result = swr_alloc_set_opts2(&s.resampler, &output, AV_SAMPLE_FMT_S16P, kOutputRate, &input,
        s.codec->sample_fmt, s.codec->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&input);
    return result >= 0 && swr_init(s.resampler) >= 0;
}

int AudioFileDecoder::SourceSampleRate() const
{
    return m_state ? m_state->codec->sample_rate : 0;
}

int AudioFileDecoder::SourceChannels() const
{
    return m_state ? m_state->codec->ch_layout.nb_channels : 0;
}

int64_t AudioFileDecoder::SourceFrames()
{
    if (!m_state) {
        return -1;
    }
    State& s = *m_state;
    const AVStream* stream = s.format->streams[s.stream];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        return av_rescale_q(stream->duration, stream->time_base, AVRational { 1, s.codec->sample_rate });
    }
    if (s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0) {
        return av_rescale_q(s.format->duration, AVRational { 1, AV_TIME_BASE }, AVRational { 1, s.codec->sample_rate });
    }
    // No duration in the file: count the frames of one full decode, then start over.
    AudioFileDecoder counter;
    if (!counter.Open(s.path)) {
        return -1;
    }
    int64_t frames = 0;
    while (true) {
        const int got = av_read_frame(counter.m_state->format, counter.m_state->packet);
        if (got < 0) {
            avcodec_send_packet(counter.m_state->codec, nullptr);
        } else if (counter.m_state->packet->stream_index != counter.m_state->stream) {
            av_packet_unref(counter.m_state->packet);
            continue;
        } else {
            avcodec_send_packet(counter.m_state->codec, counter.m_state->packet);
            av_packet_unref(counter.m_state->packet);
        }
        while (avcodec_receive_frame(counter.m_state->codec, counter.m_state->frame) == 0) {
            frames += counter.m_state->frame->nb_samples;
            av_frame_unref(counter.m_state->frame);
        }
        if (got < 0) {
            break;
        }
    }
    return frames;
}

// Decodes one more packet (or flushes at the end) and appends the converted
// frames to the pending arrays; false when nothing more will come.
bool AudioFileDecoder::decodeMore()
{
    State& s = *m_state;
    if (s.flushed) {
        return false;
    }
    if (!s.inputDone) {
        const int got = av_read_frame(s.format, s.packet);
        if (got < 0) {
            s.inputDone = true;
            avcodec_send_packet(s.codec, nullptr);
        } else {
            if (s.packet->stream_index == s.stream) {
                avcodec_send_packet(s.codec, s.packet); // a damaged packet is skipped
            }
            av_packet_unref(s.packet);
        }
    }
    auto append = [&](const uint8_t** input, int inputFrames) {
        const int room = swr_get_out_samples(s.resampler, inputFrames);
        if (room <= 0) {
            return 0;
        }
        const size_t at = s.left.size();
        s.left.resize(at + static_cast<size_t>(room));
        s.right.resize(at + static_cast<size_t>(room));
        uint8_t* output[2]
            = { reinterpret_cast<uint8_t*>(s.left.data() + at), reinterpret_cast<uint8_t*>(s.right.data() + at) };
        const int converted = swr_convert(s.resampler, output, room, input, inputFrames);
        const int kept = std::max(converted, 0);
        s.left.resize(at + static_cast<size_t>(kept));
        s.right.resize(at + static_cast<size_t>(kept));
        if (s.mono) {
            std::copy(s.left.begin() + static_cast<std::ptrdiff_t>(at), s.left.end(),
                s.right.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return kept;
    };
    while (avcodec_receive_frame(s.codec, s.frame) == 0) {
        append(const_cast<const uint8_t**>(s.frame->extended_data), s.frame->nb_samples);
        av_frame_unref(s.frame);
    }
    if (s.inputDone) {
        // The resampler's own delay comes last.
        while (append(nullptr, 0) > 0) { }
        s.flushed = true;
    }
    return true;
}

int64_t AudioFileDecoder::Read(int16_t* left, int16_t* right, int64_t frames)
{
    if (!m_state || !m_state->resampler) {
        return -1;
    }
    State& s = *m_state;
    int64_t done = 0;
    while (done < frames) {
        if (s.offset == s.left.size()) {
            s.left.clear();
            s.right.clear();
            s.offset = 0;
            if (!decodeMore()) {
                break;
            }
            continue;
        }
        const auto n
            = static_cast<int64_t>(std::min<size_t>(s.left.size() - s.offset, static_cast<size_t>(frames - done)));
        std::memcpy(left + done, s.left.data() + s.offset, static_cast<size_t>(n) * sizeof(int16_t));
        std::memcpy(right + done, s.right.data() + s.offset, static_cast<size_t>(n) * sizeof(int16_t));
        s.offset += static_cast<size_t>(n);
        done += n;
    }
    return done;
}

} // namespace zo::kesk
