/*
 * Wraps one libswresample context that configure builds for a source format and append feeds.
 * append grows both arrays by an upper estimate and trims them to what was really converted, so
 * they keep equal lengths if they came in equal. drain repeats append without input until nothing
 * more comes. Without a successful configure, both add nothing.
 */
#include "core/media_decoders/PcmConverter.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace zo::kesk {

PcmConverter::~PcmConverter()
{
    swr_free(&m_context);
}

bool PcmConverter::configure(const AVChannelLayout* layout, int channels, int sampleFormat, int rate)
{
    // A second configure starts afresh, and a failed one leaves configured() false.
    swr_free(&m_context);
    if (channels <= 0 || rate <= 0) {
        return false;
    }
    m_mono = channels == 1;
    AVChannelLayout output {};
    // More than two channels are mixed down to stereo; mono stays mono.
    av_channel_layout_default(&output, m_mono ? 1 : 2);
    AVChannelLayout input {};
    if (layout == nullptr || layout->order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&input, channels);
    } else if (av_channel_layout_copy(&input, layout) < 0) {
        return false;
    }
    const int result = swr_alloc_set_opts2(&m_context, &output, AV_SAMPLE_FMT_S16P, kOutputRate, &input,
        static_cast<AVSampleFormat>(sampleFormat), rate, 0, nullptr);
    av_channel_layout_uninit(&input);
    if (result < 0 || swr_init(m_context) < 0) {
        swr_free(&m_context);
        return false;
    }
    return true;
}

int PcmConverter::append(
    const uint8_t* const* input, int frames, std::vector<int16_t>& left, std::vector<int16_t>& right)
{
    if (m_context == nullptr) {
        return 0;
    }
    // An upper bound that includes samples held from earlier calls.
    const int room = swr_get_out_samples(m_context, frames);
    if (room <= 0) {
        return 0;
    }
    const size_t at = left.size();
    left.resize(at + static_cast<size_t>(room));
    right.resize(at + static_cast<size_t>(room));
    uint8_t* output[2]
        = { reinterpret_cast<uint8_t*>(left.data() + at), reinterpret_cast<uint8_t*>(right.data() + at) };
    const int converted = swr_convert(m_context, output, room, const_cast<const uint8_t**>(input), frames);
    // With 100 frames present, room 1050 and 1000 converted, both arrays go from 100 to 1150 and
    // back to 1100. An error counts as 0 and restores the old length.
    const int kept = std::max(converted, 0);
    left.resize(at + static_cast<size_t>(kept));
    right.resize(at + static_cast<size_t>(kept));
    if (m_mono) {
        // Mono output fills only the first plane, so the new part of right is copied from left.
        std::copy(left.begin() + static_cast<std::ptrdiff_t>(at), left.end(),
            right.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return kept;
}

void PcmConverter::drain(std::vector<int16_t>& left, std::vector<int16_t>& right)
{
    while (append(nullptr, 0, left, right) > 0) { }
}

} // namespace zo::kesk
