#include "core/audio/recording/MixExport.h"

#include <algorithm>
#include <cstdio>
#include <random>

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

} // namespace

bool encodeMixToOgg(MixExportState& state, const zo::vekit::String& wavPath, const zo::vekit::String& oggPath,
    std::vector<int32_t>* passes)
{
    // An owner that set running before the thread began has cleared cancel
    // itself; a cancel it sets from then on is kept.
    if (!state.running.exchange(true, std::memory_order_acq_rel))
        state.cancel.store(false, std::memory_order_release);
    WaveFile wave;
    bool result = false;
    if (wave.Open(wavPath) && wave.SampleRate() == kExportRate) {
        OggVorbisEncoder encoder;
        if (encoder.Open(oggPath.c_str(), kExportRate, kExportQuality, "Encoded by", "TurnovaDJ", streamSerial())) {
            // A damaged header may claim more frames than the file holds.
            const int64_t total = std::min(wave.Frames(), wave.FramesInFile());
            int16_t frames[2 * OggVorbisEncoder::kMaxFrames];
            int64_t done = 0;
            while (!state.cancel.load(std::memory_order_acquire)) {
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
                    encoder.Write(frames, n, &state.cancel);
                } else {
                    encoder.Finish(&state.cancel);
                    break;
                }
                done += n;
            }
            encoder.Close();
            if (state.cancel.load(std::memory_order_acquire)) {
                std::remove(oggPath.c_str());
                state.cancel.store(false, std::memory_order_release);
            }
            result = true;
        }
    }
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
