#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/audio/device/AudiobusManager.h"
#include "core/audio/device/ChannelMapper.h"
#include "core/audio/device/RDVAudioEngine.h"
#include "core/audio/engine/AudioTrack.h"
#include "core/audio/engine/CrossfaderMove.h"
#include "core/audio/engine/GainRamp.h"
#include "vekit/base/SeqlockRecord.h"

class IControlCallback;

namespace zo::kesk {

class EffectSlot;
class EfxBase;
class SynthEngine;

// The application's real-time audio engine. Per buffer it renders into four
// tracks (deck A, deck B, cue bus, master), adds the live input, runs the
// tracks' gains and effects, sums the decks into the master and the cue bus
// and writes the outputs by the device's channel count and the routing mode.
//
// Buffer format everywhere: int32 samples in 8.24 (16777216 = 1.0), 44100
// Hz, stereo as two channel buffers, at most 4096 frames per buffer.
//
// Lifecycle and mixer operations run on the main thread. Control reaches the
// audio thread only through the tracks' message queues, the pending-bridge
// hand-over and single-word stores of flags and gain targets. Device start,
// stop, routing and device changes are serialised by the device-list mutex
// and the device mutex (taken in that order).
class AudioEngine : public ZO::RDV::AudioEngine {
public:
    static constexpr int kTrackCount = 4;
    static constexpr int kMaxFrames = AudioTrack::kMaxFrames;
    static constexpr int kOutputChannels = 4;
    static constexpr int kInputChannels = 2;
    static constexpr unsigned kSampleRate = 44100;
    // Track numbers of the mixer operations (anything else is the master).
    static constexpr int32_t kCueBusTrackId = 0x40000000;
    static constexpr int32_t kMasterTrackId = 0x10000000;

    AudioEngine();
    ~AudioEngine() override;

    // Lifecycle. Initialize throws "failed to init audio engine" when the
    // device layer cannot start; Start throws "failed to get buffer size on
    // audio device start" or "failed to start audio device".
    void Initialize();
    void Start();
    void Shutdown();
    void Hibernate();
    void PauseDevice();
    void ResumeDevice();
    void SetDeviceCallback(std::function<void()> callback);
    // Taken over by the audio thread at the start of the next buffer.
    void SetControlBridge(IControlCallback* bridge);
    // The sampler every voice plays on; made with the engine, started by
    // Initialize and stopped by Shutdown.
    SynthEngine& Sampler() { return *m_synth; }
    // Key lock of the deck streams (the stream engine's time-shifter).
    void SetTimeshifterMode(bool on);
    float GetSampleRate();

    // Mixer operations.
    void SetTrackVolume(int32_t track, bool flag, float fader, float gain);
    // Main thread: the crossfader between decks A and B moves as the move
    // says on the engine's own clock, whatever the mixer sets meanwhile,
    // until EndCrossfaderMove; the decks' sends then follow the mixer again.
    void ScheduleCrossfaderMove(const CrossfaderMove& move);
    void EndCrossfaderMove();
    void SetTrackGain(int32_t track, float gain);
    void SetEffectParameters(int32_t track, const EffectSlot& slot);
    void GetEffectIds(int32_t track, std::vector<int>& ids);
    void RemoveEffect(int32_t track, int32_t effectId);
    // Builds the slot's effect and posts it into the track's slot; nothing
    // for a slot index above 4 or a type without an effect.
    void CreateEffect(int32_t track, const EffectSlot& slot);
    // The factory's last steps for an effect already built: gives it the
    // engine's beat grid and the slot's id and posts it into the slot. The
    // track takes the effect over; one that cannot be posted is deleted.
    void InsertEffect(int32_t track, const EffectSlot& slot, EfxBase* effect);
    void SetBeatGrid(int64_t origin, double samplesPerBar);
    void SetTrackCue(int32_t track, bool cued);
    bool IsTrackCued(int32_t track);
    void SetLiveInputEnabled(bool enabled);
    void SetInputRouting(int32_t left, int32_t right);
    // Clamped to 0..1 before the Q15 store.
    void SetLiveInputVolume(float volume);
    float GetLiveInputVolume() const
    {
        return static_cast<float>(m_liveInputVolume.load(std::memory_order_relaxed)) / 32767.0f;
    }
    void SetMasterVolume(float volume);
    float GetMasterVolume() const { return m_masterVolume.GetTarget(); }
    void SetMonitorVolume(float volume);
    float GetMonitorVolume() const { return m_monitorVolume.GetTarget(); }
    void SetCueMix(float position);
    float GetCueMix() const { return m_cueMixPosition; }
    void SetExternalMixerMode(bool on) { m_externalMixerMode.store(on, std::memory_order_relaxed); }
    bool IsExternalMixerMode() const { return m_externalMixerMode.load(std::memory_order_relaxed); }
    void SetOutputRouting(int32_t masterPair, int32_t cuePair);
    int32_t GetMasterOutputPair() const { return m_outputMapper.get(0) / 2; }
    int32_t GetCueOutputPair() const { return m_outputMapper.get(2) / 2; }
    uint32_t GetOutputChannelCount() const { return m_outputChannelCount; }
    float GetDeckLevel(int deck) const;
    bool IsExternalInterface() const { return m_externalInterface; }
    bool IsDeviceNamed(const std::string& name) const { return m_deviceName == name; }
    std::optional<int32_t> GetOutputPortType() const { return m_outputPortType; }
    std::string GetExternalInterfaceName() const { return m_externalInterface ? m_deviceName : std::string(); }
    // Deletes the effects the tracks retired (main thread; every mixer
    // operation also does it). Answers how many.
    int CollectRetiredEffects();

    AudiobusManager& GetAudiobusManager() { return m_audiobus; }
    AudioTrack& Track(int32_t track) { return *Resolve(track); }
    bool IsDeviceRunning() const { return deviceRunning.load(std::memory_order_acquire); }
    ZO::RDV::AudioDevice* CurrentDevice();
    size_t DeviceCount();

    // Device layer hooks.
    void onProcessAudio(ZO::RDV::AudioDevice& device, const ZO::AB::AudioBlock& input, uint64_t inputTime,
        ZO::AB::AudioBlock& output, uint64_t outputTime) override;
    void onSampleRateChanged(ZO::RDV::AudioDevice&, int) override { }
    void onDeviceAdded(ZO::RDV::AudioDevice& device) override;
    void onDeviceRemoved(ZO::RDV::AudioDevice& device) override;
    void onDeviceChanged(ZO::RDV::AudioDevice& device) override;
    void onInterruptionBegan() override { }
    void onInterruptionEnded() override { Start(); }
    bool getMaxOutputChannels(int& channels) const override;
    bool getMaxInputChannels(int& channels) const override;
    // Before each offline buffer: waits until the deck streamers have served
    // everything asked of them and hold what every sounding voice reads in
    // the buffer, at most the offline wait bound (then false, logged).
    bool waitForOfflineBuffer(int frames) override;
    // After each offline buffer: lets the deck streamers serve what the
    // buffer asked for and waits until they are idle (the same bound).
    bool finishOfflineBuffer() override;
    void SetOfflineWaitBound(std::chrono::milliseconds bound) { m_offlineWaitBound = bound; }

    // Audio thread: no allocation, no lock. Mixes one buffer of n frames into
    // the four engine output buffers.
    void MixBuffer(int32_t* const* outputs, int frames);

    // Frames rendered since construction: the system's clock. Written only by
    // the audio thread (release), read anywhere (acquire).
    std::atomic<int64_t> samplePosition { 0 };
    // Written by the session manager, read once per buffer.
    std::atomic<bool> splitOutput { false };
    std::atomic<bool> recordOutput { false };
    std::atomic<bool> deviceRunning { false };

private:
    AudioTrack* Resolve(int32_t track) const;
    void Configure(ZO::RDV::AudioDevice& device);
    // Makes the device current: opened at the engine's rate and configured.
    void TakeUp(ZO::RDV::AudioDevice& device);
    void StartAudioDevice();
    void ApplyCrossfaderMove(int64_t position);
    void WriteOutputs(int32_t* const* outputs, int n, bool external, bool split);
    void RunDeviceCallback();

    std::unique_ptr<SynthEngine> m_synth;
    int64_t m_gridOrigin = 0;
    double m_samplesPerBar = 1.0;
    AudiobusManager m_audiobus;
    std::unique_ptr<AudioTrack> m_tracks[kTrackCount];
    AudioTrack* m_master;
    AudioTrack* m_cueBus;
    std::string m_deviceName;
    std::optional<int32_t> m_outputPortType;
    std::atomic<bool> m_liveInputEnabled { false };
    std::atomic<bool> m_inputReady { false };
    bool m_inputStereo = false;
    std::unique_ptr<int32_t[]> m_liveInput[2];
    std::atomic<int32_t> m_liveInputVolume { 26208 };
    std::unique_ptr<int32_t[]> m_scratch[2];
    GainRamp m_masterVolume;
    GainRamp m_monitorVolume;
    GainRamp m_cueMixMaster;
    GainRamp m_cueMixCue;
    std::atomic<bool> m_externalMixerMode { false };
    SeqlockRecord<CrossfaderMove> m_crossfaderMove;
    CrossfaderMove m_moveInForce; // audio thread: the last move read whole
    std::atomic<uint32_t> m_outputChannelCount { 0 };
    uint32_t m_inputChannelCount = 0;
    uint32_t m_bufferFrames = 256;
    float m_chunkOffset = 0.0f;
    float m_cueMixPosition = 0.0f;
    bool m_initialised = false;
    ChannelMapper m_inputMapper { kInputChannels, false };
    ChannelMapper m_outputMapper { kOutputChannels, true };
    ZO::RDV::AudioDevice* m_currentDevice = nullptr;
    std::mutex m_deviceMutex;
    std::vector<ZO::RDV::AudioDevice*> m_devices;
    std::mutex m_deviceListMutex;
    bool m_externalInterface = false;
    std::vector<int32_t> m_engineInputs[kInputChannels];
    std::vector<int32_t> m_engineOutputs[kOutputChannels];
    int32_t* m_outputPointers[kOutputChannels] = {};
    std::function<void()> m_deviceCallback;
    std::chrono::milliseconds m_offlineWaitBound { 30000 };
    std::atomic<IControlCallback*> m_pendingBridge { nullptr };
    IControlCallback* m_activeBridge = nullptr;
};

} // namespace zo::kesk
