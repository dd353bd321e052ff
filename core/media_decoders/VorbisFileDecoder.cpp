#include "core/media_decoders/VorbisFileDecoder.h"

#include <climits>
#include <cstdio>
#include <vorbis/vorbisfile.h>

namespace zo::kesk {

namespace {
constexpr int kMaxHoles = 4096;

// The file and the caller's stop flag, behind libvorbisfile's callbacks.
struct Source {
    FILE* handle = nullptr;
    const std::atomic<bool>* stop = nullptr;
};

// Reads as fread does, and finds the end once the stop flag is set, so that
// no call (one that skips a long damaged stretch, say) outlasts a stop.
size_t readSource(void* into, size_t size, size_t count, void* source)
{
    auto* from = static_cast<Source*>(source);
    if (from->stop != nullptr && from->stop->load(std::memory_order_acquire)) {
        return 0;
    }
    return std::fread(into, size, count, from->handle);
}

int seekSource(void* source, ogg_int64_t offset, int whence)
{
    return fseeko(static_cast<Source*>(source)->handle, static_cast<off_t>(offset), whence);
}

int closeSource(void* source)
{
    return std::fclose(static_cast<Source*>(source)->handle);
}

long tellSource(void* source)
{
    return static_cast<long>(ftello(static_cast<Source*>(source)->handle));
}

const ov_callbacks kSourceCallbacks { &readSource, &seekSource, &closeSource, &tellSource };
} // namespace

struct VorbisFileDecoder::State {
    Source source;
    OggVorbis_File file {};
    bool open = false;
    int rate = 0;
    int channels = 0;

    ~State()
    {
        if (open) {
            ov_clear(&file);
        }
    }
};

VorbisFileDecoder::VorbisFileDecoder() = default;
VorbisFileDecoder::~VorbisFileDecoder() = default;

bool VorbisFileDecoder::Open(const std::string& path, const std::atomic<bool>* stop)
{
    m_state.reset();
    FILE* handle = std::fopen(path.c_str(), "rb");
    if (handle == nullptr) {
        return false;
    }
    auto state = std::make_unique<State>();
    state->source = Source { handle, stop };
    // On success the decoder owns the handle and closes it in ov_clear.
    if (ov_open_callbacks(&state->source, &state->file, nullptr, 0, kSourceCallbacks) != 0) {
        std::fclose(handle);
        return false;
    }
    state->open = true;
    const vorbis_info* info = ov_info(&state->file, -1);
    if (info == nullptr || info->channels <= 0 || info->rate <= 0 || info->rate > INT_MAX) {
        return false;
    }
    state->rate = static_cast<int>(info->rate);
    state->channels = info->channels;
    m_state = std::move(state);
    return true;
}

int VorbisFileDecoder::SampleRate() const
{
    return m_state ? m_state->rate : 0;
}

int VorbisFileDecoder::Channels() const
{
    return m_state ? m_state->channels : 0;
}

int64_t VorbisFileDecoder::Frames()
{
    if (!m_state) {
        return -1;
    }
    const ogg_int64_t total = ov_pcm_total(&m_state->file, -1);
    return total >= 0 ? static_cast<int64_t>(total) : -1;
}

int64_t VorbisFileDecoder::Read(float**& planes, int64_t frames)
{
    if (!m_state || frames <= 0) {
        return m_state ? 0 : -1;
    }
    const int want = frames > INT_MAX ? INT_MAX : static_cast<int>(frames);
    // Each hole (a gap in the stream) moves on through the file; a damaged
    // file full of them ends as an error.
    for (int holes = 0; holes < kMaxHoles; ++holes) {
        int link = 0;
        const long got = ov_read_float(&m_state->file, &planes, want, &link);
        if (got == OV_HOLE) {
            continue;
        }
        if (got <= 0) {
            return got == 0 ? 0 : -1;
        }
        const vorbis_info* info = ov_info(&m_state->file, link);
        if (info == nullptr || info->channels != m_state->channels || info->rate != m_state->rate) {
            return 0;
        }
        return got;
    }
    return -1;
}

} // namespace zo::kesk
