/*
 * Turns a file into pending 44100 Hz sample arrays, packet by packet, and hands them out in
 * whatever amounts the caller asks for. openDecoder tries FFmpeg first and libvorbisfile second,
 * and the State it fills holds the objects of just one of them. SetOutputFormat must then set up
 * the converter, or Read returns -1. Read copies from the pending arrays and calls DecodeMore when
 * they run out; DecodeMore feeds one packet or Vorbis block through the converter. The caller's
 * stop flag is polled between these steps and inside the file reads.
 */
#include "core/media_decoders/FfmpegFileDecoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "core/media_decoders/ModuleLog.h"
#include "core/media_decoders/PcmConverter.h"
#include "core/media_decoders/VorbisFileDecoder.h"

namespace zo::kesk {

namespace {
// The most frames asked of libvorbisfile at once; a read may give fewer.
constexpr int64_t kVorbisBlockFrames = 4096;

// The resampler sizes its filters by the input rate: a 61-byte file
// claiming 1 GHz would cost a gigabyte.
bool rateAccepted(const std::string& path, int rate)
{
    // Both limits are themselves accepted.
    if (rate >= FileDecoding::kMinSourceRate && rate <= FileDecoding::kMaxSourceRate) {
        return true;
    }
    moduleLogf("AudioFileDecoder: %s claims a sample rate of %d Hz, outside %d..%d Hz\n", path.c_str(), rate,
        FileDecoding::kMinSourceRate, FileDecoding::kMaxSourceRate);
    return false;
}

// A null flag means that the caller never stops the work.
bool isSet(const std::atomic<bool>* flag)
{
    return flag != nullptr && flag->load(std::memory_order_acquire);
}

// FFmpeg asks before each read of the file: a set stop flag ends the read
// (AVERROR_EXIT), also inside one call that skips a long run of data
// without audio.
int interruptWhenStopped(void* stop)
{
    // Any value other than 0 makes FFmpeg give up the blocking operation.
    return isSet(static_cast<const std::atomic<bool>*>(stop)) ? 1 : 0;
}
} // namespace

// Everything one open file needs. Either vorbis is set and the FFmpeg pointers are null, or the
// reverse; the methods choose their path by testing vorbis.
struct FfmpegFileDecoder::State {
    std::string path;
    // Not owned: it is read for as long as the decoder is used, so the caller must keep the flag
    // alive that long.
    const std::atomic<bool>* stop = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    // Set instead of the FFmpeg members for an Ogg Vorbis file FFmpeg refused.
    std::unique_ptr<VorbisFileDecoder> vorbis;
    PcmConverter converter;
    // Tells a refusal by rate from other failures, so that openDecoder does not go on to
    // libvorbisfile.
    bool refusedByRate = false;
    // Set once the file gives no more data; the converter may still hold frames then.
    bool inputDone = false;
    // Set after the converter is drained; from then on DecodeMore returns false.
    bool flushed = false;
    // Converted frames not yet handed out.
    std::vector<int16_t> left, right;
    // The next frame to hand out, an index into both left and right, which have the same length.
    // Equal to that length, it means that nothing is pending.
    size_t offset = 0;

    // Each of these calls accepts a null pointer, so a State left half filled by a failed open is
    // released here too.
    ~State()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

FfmpegFileDecoder::FfmpegFileDecoder(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

FfmpegFileDecoder::~FfmpegFileDecoder() = default;

std::unique_ptr<FileDecoding> FfmpegFileDecoder::open(
    const std::string& path, bool trimEncoderDelay, const std::atomic<bool>* stop)
{
    return openDecoder(path, trimEncoderDelay, stop);
}

std::unique_ptr<FfmpegFileDecoder> FfmpegFileDecoder::openDecoder(
    const std::string& path, bool trimEncoderDelay, const std::atomic<bool>* stop)
{
    // Damaged input is reported by the caller's own log line, not FFmpeg's.
    static std::once_flag quiet;
    // The level is global to FFmpeg in the process, hence set once and not per file.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    auto state = std::make_unique<State>();
    state->path = path;
    state->stop = stop;
    bool opened = OpenWithFfmpeg(*state, trimEncoderDelay);
    // After a stop or a refused rate a second attempt has no use, so the fallback is left out.
    if (!opened && (state->refusedByRate || isSet(stop))) {
        return nullptr;
    }
    if (!opened) {
        // Some Ogg Vorbis files have header pages FFmpeg refuses and libvorbisfile reads.
        auto vorbis = std::make_unique<VorbisFileDecoder>();
        if (!vorbis->Open(path, stop)) {
            return nullptr;
        }
        if (!rateAccepted(path, vorbis->SampleRate())) {
            return nullptr;
        }
        // A fresh State drops whatever the failed attempt had allocated and set, so no FFmpeg
        // pointer remains beside vorbis.
        state = std::make_unique<State>();
        state->path = path;
        state->stop = stop;
        state->vorbis = std::move(vorbis);
    }
    return std::unique_ptr<FfmpegFileDecoder>(new FfmpegFileDecoder(std::move(state)));
}

// Fills the FFmpeg side of state step by step. On false the objects made so far stay in state, for
// its destructor to free.
bool FfmpegFileDecoder::OpenWithFfmpeg(State& state, bool trimEncoderDelay)
{
    // Allocated here and not by avformat_open_input, so that the stop callback is in place before
    // the first read of the file.
    state.format = avformat_alloc_context();
    if (state.format == nullptr) {
        return false;
    }
    state.format->interrupt_callback.callback = &interruptWhenStopped;
    state.format->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(state.stop);
    // On failure avformat_open_input frees the context and clears the pointer.
    if (avformat_open_input(&state.format, state.path.c_str(), nullptr, nullptr) < 0) {
        return false;
    }
    // Reads some packets ahead, since some formats do not state their stream parameters in a
    // header.
    if (avformat_find_stream_info(state.format, nullptr) < 0) {
        return false;
    }
    const AVCodec* decoder = nullptr;
    // The two -1 values ask for no particular stream and no related one; the matching decoder
    // comes back with the index.
    state.stream = av_find_best_stream(state.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (state.stream < 0 || !decoder) {
        return false;
    }
    state.codec = avcodec_alloc_context3(decoder);
    if (state.codec && !trimEncoderDelay) {
        // With this flag the decoder leaves the encoder's padding samples in the frames instead of
        // cutting them off.
        state.codec->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    }
    if (!state.codec || avcodec_parameters_to_context(state.codec, state.format->streams[state.stream]->codecpar) < 0
        || avcodec_open2(state.codec, decoder, nullptr) < 0 || state.codec->sample_rate <= 0
        || state.codec->ch_layout.nb_channels <= 0) {
        return false;
    }
    // Judged on the opened codec's rate and before any resampler is built from it.
    if (!rateAccepted(state.path, state.codec->sample_rate)) {
        state.refusedByRate = true;
        return false;
    }
    state.packet = av_packet_alloc();
    state.frame = av_frame_alloc();
    return state.packet && state.frame;
}

// Must succeed before Read. libvorbisfile gives planar floats and no layout description, so null
// makes the converter take the default layout for the channel count.
bool FfmpegFileDecoder::SetOutputFormat()
{
    State& s = *m_state;
    if (s.vorbis) {
        return s.converter.configure(nullptr, s.vorbis->Channels(), AV_SAMPLE_FMT_FLTP, s.vorbis->SampleRate());
    }
    return s.converter.configure(
        &s.codec->ch_layout, s.codec->ch_layout.nb_channels, s.codec->sample_fmt, s.codec->sample_rate);
}

int FfmpegFileDecoder::SourceSampleRate() const
{
    return m_state->vorbis ? m_state->vorbis->SampleRate() : m_state->codec->sample_rate;
}

int FfmpegFileDecoder::SourceChannels() const
{
    return m_state->vorbis ? m_state->vorbis->Channels() : m_state->codec->ch_layout.nb_channels;
}

// Gives only a length the file itself states: one FFmpeg estimated from the bit rate counts as
// none. SourceFrames does accept such an estimate.
int64_t FfmpegFileDecoder::StatedFrames() const
{
    if (m_state->vorbis || m_state->format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
        return -1;
    }
    return DurationFrames(*m_state);
}

int64_t FfmpegFileDecoder::DurationFrames(const State& s)
{
    const AVStream* stream = s.format->streams[s.stream];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        // The stream's own duration is preferred to the container's. For example 2500 units of
        // 1/1000 s at 44100 Hz are 110250 frames.
        return av_rescale_q(stream->duration, stream->time_base, AVRational { 1, s.codec->sample_rate });
    }
    if (s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0) {
        // The container's duration is in microseconds: 2500000 at 44100 Hz gives the same 110250
        // frames.
        return av_rescale_q(s.format->duration, AVRational { 1, AV_TIME_BASE }, AVRational { 1, s.codec->sample_rate });
    }
    return -1;
}

// The count is at the source's rate, not at 44100 Hz. It can take as long as a full decode; -1
// means unknown or stopped.
int64_t FfmpegFileDecoder::SourceFrames()
{
    State& s = *m_state;
    if (s.vorbis) {
        return s.vorbis->Frames();
    }
    const int64_t stated = DurationFrames(s);
    if (stated > 0) {
        return stated;
    }
    // No duration in the file: count the frames of one full decode, then start over.
    const std::unique_ptr<FfmpegFileDecoder> counter = openDecoder(s.path, true, s.stop);
    if (!counter) {
        return -1;
    }
    // The counting runs on a second decoder, so the read position and pending frames of this one
    // do not move.
    int64_t frames = 0;
    while (true) {
        if (isSet(s.stop)) {
            return -1;
        }
        const int got = av_read_frame(counter->m_state->format, counter->m_state->packet);
        if (got < 0) {
            // A null packet tells the codec that the input has ended, so it gives out the frames
            // it still holds.
            avcodec_send_packet(counter->m_state->codec, nullptr);
        } else if (counter->m_state->packet->stream_index != counter->m_state->stream) {
            av_packet_unref(counter->m_state->packet);
            continue;
        } else {
            avcodec_send_packet(counter->m_state->codec, counter->m_state->packet);
            av_packet_unref(counter->m_state->packet);
        }
        while (avcodec_receive_frame(counter->m_state->codec, counter->m_state->frame) == 0) {
            frames += counter->m_state->frame->nb_samples;
            av_frame_unref(counter->m_state->frame);
        }
        // Tested only after the receive loop, so that those last frames are counted.
        if (got < 0) {
            break;
        }
    }
    return frames;
}

bool FfmpegFileDecoder::stopped() const
{
    return isSet(m_state->stop);
}

// Decodes one more packet (or flushes at the end) and appends the converted
// frames to the pending arrays; false when nothing more will come.
bool FfmpegFileDecoder::DecodeMore()
{
    State& s = *m_state;
    if (s.flushed) {
        return false;
    }
    if (s.vorbis) {
        float** planes = nullptr;
        // The planes belong to libvorbisfile and last only until its next read, so they are
        // converted at once.
        const int64_t got = s.vorbis->Read(planes, kVorbisBlockFrames);
        if (got > 0) {
            s.converter.append(reinterpret_cast<const uint8_t* const*>(planes), static_cast<int>(got), s.left, s.right);
        } else {
            s.inputDone = true; // the end or a damaged page: what was decoded stays
        }
    } else if (!s.inputDone) {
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
    // Emptying the codec after each packet leaves it room to accept the next one. One packet can
    // give several frames or none.
    while (!s.vorbis && avcodec_receive_frame(s.codec, s.frame) == 0) {
        s.converter.append(s.frame->extended_data, s.frame->nb_samples, s.left, s.right);
        av_frame_unref(s.frame);
    }
    if (s.inputDone) {
        // The resampler's own delay comes last.
        s.converter.drain(s.left, s.right);
        s.flushed = true;
    }
    // True does not promise new frames: the packet may belong to another stream, or the resampler
    // may have kept its samples.
    return true;
}

// Both arrays need room for frames samples. A result below frames means the end or a stop. With
// 1152 frames pending, a call for 1000 copies 1000 and moves offset there; the next call takes the
// other 152 before it decodes again.
int64_t FfmpegFileDecoder::Read(int16_t* left, int16_t* right, int64_t frames)
{
    if (!m_state->converter.configured()) {
        return -1;
    }
    State& s = *m_state;
    int64_t done = 0;
    while (done < frames) {
        if (s.offset == s.left.size()) {
            // Checked only when nothing is pending, so frames already converted are still handed
            // out after a stop.
            if (stopped()) {
                break;
            }
            s.left.clear();
            s.right.clear();
            s.offset = 0;
            if (!DecodeMore()) {
                break;
            }
            // Goes back to look at the arrays again, as DecodeMore may have added nothing.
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
