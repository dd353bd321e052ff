/*
 * Turns 16-bit stereo samples into an Ogg Vorbis file by passing them through libvorbis and
 * libogg: samples become blocks, blocks packets, packets pages, and pages go to the file. Open
 * prepares the codec and writes the headers, Write and Finish feed in samples or the end mark and
 * let Drain carry the results on, and Close releases it all. They share one State, whose flags
 * record what has been set up and whether a page write has failed.
 */
#include "core/media/OggVorbisEncoder.h"

#include <cstdio>
#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include "vekit/base/RegularFile.h"

namespace zo::kesk {

// The ready flags tell Close which library structures were initialised, so it can follow an Open
// that stopped halfway.
struct OggVorbisEncoder::State {
    vorbis_info info {};
    vorbis_comment comment {};
    vorbis_dsp_state dsp {};
    vorbis_block block {};
    ogg_stream_state stream {};
    bool infoReady = false, codecReady = false, streamReady = false;
    FILE* file = nullptr;
    // A page that could not be written: the file is not whole.
    bool writeFailed = false;

    bool writePage(const ogg_page& page)
    {
        // A failure sticks: once set, the || chain skips both fwrite calls, so no page lands after
        // a gap.
        writeFailed = writeFailed
            || fwrite(page.header, 1, static_cast<size_t>(page.header_len), file)
                != static_cast<size_t>(page.header_len)
            || fwrite(page.body, 1, static_cast<size_t>(page.body_len), file) != static_cast<size_t>(page.body_len);
        return !writeFailed;
    }
};

namespace {

bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

} // namespace

OggVorbisEncoder::OggVorbisEncoder()
    : m_state(std::make_unique<State>())
{
}

OggVorbisEncoder::~OggVorbisEncoder()
{
    Close();
}

bool OggVorbisEncoder::Open(const std::string& path, int32_t sampleRate, float quality, const std::string& tagName,
    const std::string& tagValue, int32_t serial)
{
    State& s = *m_state;
    vorbis_info_init(&s.info);
    s.infoReady = true;
    if (vorbis_encode_init_vbr(&s.info, 2, sampleRate, quality) != 0)
        return false;
    vorbis_comment_init(&s.comment);
    vorbis_comment_add_tag(&s.comment, tagName.c_str(), tagValue.c_str());
    vorbis_analysis_init(&s.dsp, &s.info);
    vorbis_block_init(&s.dsp, &s.block);
    ogg_stream_init(&s.stream, serial);
    s.codecReady = s.streamReady = true;

    s.file = zo::vekit::openRegularStdioFile(path, "wb");
    if (!s.file)
        return false;
    ogg_packet identification, comments, codebooks;
    vorbis_analysis_headerout(&s.dsp, &s.comment, &identification, &comments, &codebooks);
    ogg_stream_packetin(&s.stream, &identification);
    ogg_stream_packetin(&s.stream, &comments);
    ogg_stream_packetin(&s.stream, &codebooks);
    // The audio starts on a page of its own.
    ogg_page page;
    while (ogg_stream_flush(&s.stream, &page) != 0) {
        if (!s.writePage(page))
            return false;
    }
    return true;
}

bool OggVorbisEncoder::Write(const int16_t* interleaved, int32_t frames, const std::atomic<bool>* cancel)
{
    State& s = *m_state;
    // Zero frames must not get through, because vorbis_analysis_wrote takes 0 as the end of the
    // stream.
    if (!s.file || frames <= 0 || frames > kMaxFrames)
        return false;
    float** buffer = vorbis_analysis_buffer(&s.dsp, kMaxFrames);
    for (int32_t i = 0; i < frames; ++i) {
        // Scales to -1.0..1.0: -32768 gives -1.0 and 16384 gives 0.5.
        buffer[0][i] = interleaved[2 * i] / 32768.0f;
        buffer[1][i] = interleaved[2 * i + 1] / 32768.0f;
    }
    vorbis_analysis_wrote(&s.dsp, frames);
    // The result is dropped, as Drain is true only after the last page, which Finish brings about.
    Drain(cancel);
    return !cancelled(cancel) && !s.writeFailed;
}

bool OggVorbisEncoder::Finish(const std::atomic<bool>* cancel)
{
    State& s = *m_state;
    if (!s.file)
        return false;
    vorbis_analysis_wrote(&s.dsp, 0);
    return Drain(cancel) && !s.writeFailed;
}

bool OggVorbisEncoder::Drain(const std::atomic<bool>* cancel)
{
    State& s = *m_state;
    bool ended = false;
    while (!cancelled(cancel) && !s.writeFailed && vorbis_analysis_blockout(&s.dsp, &s.block) == 1) {
        vorbis_analysis(&s.block, nullptr);
        vorbis_bitrate_addblock(&s.block);
        ogg_packet packet;
        while (!cancelled(cancel) && vorbis_bitrate_flushpacket(&s.dsp, &packet) != 0) {
            ogg_stream_packetin(&s.stream, &packet);
            ogg_page page;
            // A page comes out only once enough data has gathered or the stream has ended; the
            // rest waits in the stream for later packets.
            while (!ended && !cancelled(cancel) && ogg_stream_pageout(&s.stream, &page) != 0) {
                if (!s.writePage(page))
                    return false;
                ended = ogg_page_eos(&page) != 0;
            }
        }
    }
    return ended;
}

bool OggVorbisEncoder::Close()
{
    State& s = *m_state;
    bool whole = !s.writeFailed;
    if (s.file) {
        // fclose comes first so the file is closed even after a failed write; it also reports
        // buffered bytes that could not be stored.
        whole = fclose(s.file) == 0 && whole;
        s.file = nullptr;
    }
    if (s.streamReady)
        ogg_stream_clear(&s.stream);
    if (s.codecReady) {
        vorbis_block_clear(&s.block);
        vorbis_dsp_clear(&s.dsp);
        vorbis_comment_clear(&s.comment);
    }
    // The info goes last, since the dsp state was set up from it and refers to it.
    if (s.infoReady)
        vorbis_info_clear(&s.info);
    s.streamReady = s.codecReady = s.infoReady = false;
    return whole;
}

} // namespace zo::kesk
