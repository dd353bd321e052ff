#include "core/audio/recording/MixExport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <sys/stat.h>

#include "core/audio/stream/WaveFile.h"
#include "core/media/OggVorbisEncoder.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {

constexpr int32_t kExportRate = 44100;
constexpr float kExportQuality = 0.9f;

// A process-wide rand() is shared and not thread-safe: the serial comes from
// a generator of this thread.
int32_t streamSerial()
{
    std::random_device device;
    std::mt19937 generator(device());
    return std::uniform_int_distribution<int32_t>(0, INT32_MAX)(generator);
}

// Removes what the export wrote, a regular file only: an output named on a
// device (or planted as a link) is never removed.
void removeOutput(const zo::vekit::String& path)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        std::remove(path.c_str());
}

} // namespace

bool encodeMixToOgg(MixExportState& state, const zo::vekit::String& wavPath, const zo::vekit::String& oggPath,
    std::vector<int32_t>* passes)
{
    // An owner that set running before the thread began has cleared cancel
    // itself; a cancel it sets from then on is kept.
    if (!state.running.exchange(true, std::memory_order_acq_rel))
        state.cancel.store(false, std::memory_order_release);
    auto& log = zo::logger::Logger::instance();
    WaveFile wave;
    bool result = false;
    bool cancelled = false;
    int failure = EINVAL;
    if (!wave.Open(wavPath) || wave.SampleRate() != kExportRate) {
        log.logf("MixExport: %s is not a 44100 Hz recording that reads; nothing exported\n", wavPath.c_str());
    } else {
        OggVorbisEncoder encoder;
        errno = 0;
        if (!encoder.Open(oggPath.c_str(), kExportRate, kExportQuality, "Encoded by", "TurnovaDJ", streamSerial())) {
            const int error = errno != 0 ? errno : EIO;
            failure = error;
            encoder.Close();
            log.logf("MixExport: %s could not be created: %s\n", oggPath.c_str(), std::strerror(error));
        } else {
            // A damaged header may claim more frames than the file holds.
            const int64_t total = std::min(wave.Frames(), wave.FramesInFile());
            int16_t frames[2 * OggVorbisEncoder::kMaxFrames];
            int64_t done = 0;
            bool written = true;
            errno = 0;
            while (written && !state.cancel.load(std::memory_order_acquire)) {
                const auto n = static_cast<int32_t>(std::min<int64_t>(OggVorbisEncoder::kMaxFrames, total - done));
                // The fraction at the start of each pass of audio: a finished
                // export keeps that of its last one.
                if (n > 0)
                    state.progress.store(
                        static_cast<float>(done) / static_cast<float>(total), std::memory_order_relaxed);
                if (passes)
                    passes->push_back(n);
                if (n > 0) {
                    wave.ReadStereo(frames, n);
                    written = encoder.Write(frames, n, &state.cancel);
                } else {
                    written = encoder.Finish(&state.cancel);
                    break;
                }
                done += n;
            }
            const int error = errno != 0 ? errno : EIO;
            failure = error;
            const bool whole = encoder.Close() && written;
            cancelled = state.cancel.load(std::memory_order_acquire);
            if (cancelled) {
                removeOutput(oggPath);
                state.cancel.store(false, std::memory_order_release);
            } else if (!whole) {
                // Half a file would play as a mix cut short.
                removeOutput(oggPath);
                log.logf("MixExport: %s could not be written: %s\n", oggPath.c_str(), std::strerror(error));
            }
            result = whole && !cancelled;
        }
    }
    state.error.store(result || cancelled ? 0 : failure, std::memory_order_relaxed);
    state.failed.store(!result && !cancelled, std::memory_order_release);
    state.running.store(false, std::memory_order_release);
    return result;
}

bool MixExport::Start(const zo::vekit::String& wavPath, const zo::vekit::String& oggPath)
{
    if (IsRunning()) {
        zo::logger::Logger::instance().logf("MixExport: an export is running, %s not exported\n", wavPath.c_str());
        return false;
    }
    if (m_thread.joinable())
        m_thread.join();
    // Running from here, so a second start at once is refused.
    m_state.cancel.store(false, std::memory_order_release);
    m_state.failed.store(false, std::memory_order_release);
    m_state.running.store(true, std::memory_order_release);
    m_thread = std::thread([this, wav = wavPath, ogg = oggPath] { encodeMixToOgg(m_state, wav, ogg); });
    return true;
}

void MixExport::Cancel()
{
    if (IsRunning())
        m_state.cancel.store(true, std::memory_order_release);
}

void MixExport::Stop()
{
    Cancel();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace zo::kesk
