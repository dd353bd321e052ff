#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/audio/device/AudioDeviceOS.h"
#include "core/audio/engine/FloatRing.h"

namespace zo::platform::audio {

class SilentDevicePace;

// The system's default output through SDL2 audio (PipeWire, PulseAudio or
// ALSA underneath; the "dummy" driver headless). Opening only reads what the
// device offers; starting opens it with 32-bit floats at the remembered rate
// (SDL converts when the hardware differs) and unpauses it. SDL's interleaved
// callback buffer is split into the engine's non-interleaved blocks, at most
// 4096 frames per `process`, and the result interleaved back.
class SdlAudioDevice : public ZO::RDV::AudioDeviceOS<int> {
public:
    SdlAudioDevice(ZO::RDV::AudioEngine& engine, int id);
    ~SdlAudioDevice() override;

    std::string getName() const override;
    bool open() override;
    bool close() override;
    bool start() override;
    bool stop() override;
    bool isOpen() const override { return m_open; }
    bool isRunning() const override { return m_running.load(std::memory_order_acquire); }
    bool getNumOutputChannels(int& channels) const override;
    bool getNumInputChannels(int& channels) const override;
    bool getSampleRate(int& rate) const override;
    bool setSampleRate(unsigned rate) override;
    bool getBufferSize(int& frames) const override;
    bool setBufferSize(unsigned& frames) override;
    std::optional<int32_t> getOutputPortType() const override;

    // Once the process is ending (the run is over and the process ends after
    // the shutdown), a stop pauses SDL's devices, after which SDL calls
    // neither callback again, and leaves them open for the process's end to
    // close: SDL's close waits for its thread's current period and then two
    // more for the sound to drain, 50-90 ms of the exit, for buffers that
    // hold silence by then. The driver's stop then keeps SDL's audio too.
    static void setProcessEnding(bool ending);
    static bool processEnding();

    // The route changed (a device came or went): restart with the new
    // channel counts when they differ, then tell the engine.
    void routeChange();
    // SDL's id of the opened output, 0 while stopped.
    uint32_t sdlDeviceId() const { return m_deviceId.load(); }
    // Frames SDL asks per callback (a power of two of the requested size;
    // at least kSilentCallbackFrames on the dummy driver).
    int callbackFrames() const { return m_callbackFrames; }
    // Frames per block the engine mixes: the requested size on the dummy
    // driver, else up to 4096 (what the callback asks).
    int blockFrames() const { return m_blockFrames; }
    static constexpr int kSilentCallbackFrames = 1024;
    // The longest the dummy device rests after a silent buffer while the
    // application is quiet (SilentDevicePace): about what an idle frame
    // loop's tick waits.
    static constexpr std::chrono::microseconds kQuietRest { 200000 };
    // The rate SDL opened the output at (SDL converts to it); 0 before.
    int openedSampleRate() const { return m_openedSampleRate; }

    // Session settings without a Linux counterpart, recorded only.
    void setSessionCategory(int category) { m_category = category; }
    void setSessionActive(bool active) { m_sessionActive = active; }
    void setPreferredDuration(double seconds) { m_preferredDuration = seconds; }

    // Microseconds of CLOCK_MONOTONIC.
    static uint64_t hostTimeMicros();
    // Name text kept to valid UTF-8 (invalid bytes become '?').
    static std::string sanitiseName(const char* name);
    // 3 USB audio, 2 headphones or headset, else 1 (speaker).
    static int32_t portTypeForName(const std::string& name);

private:
    // What the system offers right now.
    struct Route {
        std::string name;
        int inputChannels = 0;
        int outputChannels = 2;
        int reportedChannels = 0;
        std::string captureName;
    };
    static Route readRoute();
    void apply(const Route& route);
    bool openStream();
    void closeStream();
    static void renderCallback(void* userdata, uint8_t* stream, int length);
    void paceLikeHardware(int frames);
    static void captureCallback(void* userdata, uint8_t* stream, int length);
    void render(float* interleaved, int frames);

    // Taken at construction, so the audio thread never initialises it.
    SilentDevicePace& m_pace;
    std::string m_name;
    bool m_open = false;
    std::atomic<bool> m_running { false };
    // SDL's dummy driver waits whole milliseconds between callbacks (23 ms
    // for a 23.2-ms buffer, so it runs about 1 % fast); on it the callback
    // itself holds the pace of a real device. Audio thread only once started.
    bool m_paceItself = false;
    uint64_t m_paceStartMicros = 0;
    uint64_t m_pacedFrames = 0;
    int m_inputChannels = 0;
    int m_outputChannels = 0;
    std::string m_captureName;
    unsigned m_sampleRate = 0;
    unsigned m_requestedBufferFrames = 0;
    int m_callbackFrames = 0;
    int m_blockFrames = kMaxBufferFrames;
    int m_openedSampleRate = 0;
    std::atomic<uint32_t> m_deviceId { 0 };
    uint32_t m_captureId = 0;
    std::unique_ptr<zo::kesk::FloatRing> m_captureRing;
    std::unique_ptr<float[]> m_captureScratch;
    int m_category = 0;
    bool m_sessionActive = false;
    double m_preferredDuration = 0.0;
};

} // namespace zo::platform::audio
