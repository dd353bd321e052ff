#include "core/audio/engine/AudioEngine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/audio/device/AudioDevice.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/audio/stream/StreamEngineMgr.h"
#include "core/dsp/DspPrimitives.h"
#include "core/effects/EffectFactory.h"
#include "core/effects/EffectSlot.h"
#include "core/effects/EfxBase.h"
#include "vekit/base/IControlCallback.h"
#include "vekit/base/LogMessage.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {

enum TrackIndex { kDeckA = 0, kDeckB = 1, kCueBus = 2, kMaster = 3 };

// Jog scale of a deck track while a control bridge feeds it.
constexpr float kBridgeJogScale = 1.6108843f;
// The sampler renders in chunks of at most this many frames.
constexpr int kChunkFrames = 128;
// Range of a deck's pre-effect gain (the deck gain control steps 0..4).
constexpr float kMaxTrackGain = 4.0f;
// Longest bar the engine accepts, in samples at 44100 Hz (about 6.8 hours):
// the bar length is also kept as a whole number of samples.
constexpr double kMaxSamplesPerBar = 1.0e9;

// A control value within lo..hi; NaN gives lo (silence for every gain) with
// one log line naming the call.
float controlValue(const char* call, float x, float lo, float hi)
{
    if (std::isnan(x)) {
        zo::logger::Logger::instance().logf("AudioEngine::%s: not a number, %g used\n", call, lo);
        return lo;
    }
    return std::clamp(x, lo, hi);
}

} // namespace

AudioEngine::AudioEngine()
    : m_audiobus(2)
{
    for (auto& track : m_tracks)
        track = std::make_unique<AudioTrack>();
    m_master = m_tracks[kMaster].get();
    m_cueBus = m_tracks[kCueBus].get();
    for (int i = 0; i < 2; ++i) {
        m_liveInput[i].reset(new int32_t[kMaxFrames]());
        m_scratch[i].reset(new int32_t[kMaxFrames]());
    }
    m_deviceCallback = [] {};
    m_synth = std::make_unique<SynthEngine>(*this);
    m_audiobus.Setup(static_cast<int>(kSampleRate), kOutputChannels);
    m_masterVolume.SetTarget(1.0f);
    // Every later change of these glides from the value in force.
    m_monitorVolume.SetTarget(0.0f);
    m_cueMixMaster.SetTarget(0.0f);
    m_cueMixCue.SetTarget(0.0f);
}

AudioEngine::~AudioEngine()
{
    if (m_initialised)
        Shutdown();
    // The tracks delete every effect they still hold.
}

AudioTrack* AudioEngine::Resolve(int32_t track) const
{
    switch (track) {
    case 0:
        return m_tracks[kDeckA].get();
    case 1:
        return m_tracks[kDeckB].get();
    case 2:
    case kCueBusTrackId:
        return m_cueBus;
    default:
        return m_master;
    }
}

void AudioEngine::Initialize()
{
    // The inter-app service may have become available since construction;
    // the port is set up before any buffer runs.
    if (!m_audiobus.HasSession())
        m_audiobus.Setup(static_cast<int>(kSampleRate), kOutputChannels);
    if (!initialize())
        throw std::runtime_error("failed to init audio engine");
    m_synth->Start();
    m_initialised = true;
}

void AudioEngine::Start()
{
    if (m_initialised)
        StartAudioDevice();
}

void AudioEngine::Shutdown()
{
    shutdown();
    m_synth->Stop();
    m_initialised = false;
    CollectRetiredEffects();
}

void AudioEngine::Hibernate()
{
    // A developer's line: standard error, not the log.
    zo::vekit::logMessage("CAudioEngine::Hibernate\n");
    PauseDevice();
}

void AudioEngine::PauseDevice()
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    if (m_currentDevice)
        m_currentDevice->stop();
    deviceRunning.store(false, std::memory_order_release);
}

void AudioEngine::ResumeDevice()
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    if (m_currentDevice)
        m_currentDevice->start();
    // Running only with a device that did start.
    deviceRunning.store(m_currentDevice && m_currentDevice->isRunning(), std::memory_order_release);
}

void AudioEngine::SetDeviceCallback(std::function<void()> callback)
{
    m_deviceCallback = std::move(callback);
}

void AudioEngine::RunDeviceCallback()
{
    if (!m_deviceCallback)
        throw std::bad_function_call();
    m_deviceCallback();
}

void AudioEngine::SetControlBridge(IControlCallback* bridge)
{
    m_pendingBridge.store(bridge, std::memory_order_release);
}

float AudioEngine::GetSampleRate()
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    int rate = 0;
    if (m_currentDevice && m_currentDevice->getSampleRate(rate) && rate > 0)
        return static_cast<float>(rate);
    return static_cast<float>(kSampleRate);
}

ZO::RDV::AudioDevice* AudioEngine::CurrentDevice()
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    return m_currentDevice;
}

size_t AudioEngine::DeviceCount()
{
    std::lock_guard<std::mutex> lock(m_deviceListMutex);
    return m_devices.size();
}

void AudioEngine::StartAudioDevice()
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    if (!m_currentDevice || m_currentDevice->isRunning())
        return;
    int frames = 0;
    if (!m_currentDevice->getBufferSize(frames) || frames <= 0)
        throw std::runtime_error("failed to get buffer size on audio device start");
    for (auto& buffer : m_engineInputs)
        buffer.resize(static_cast<size_t>(frames), 0);
    for (int i = 0; i < kOutputChannels; ++i) {
        m_engineOutputs[i].resize(static_cast<size_t>(frames), 0);
        m_outputPointers[i] = m_engineOutputs[i].data();
    }
    if (!m_currentDevice->start())
        throw std::runtime_error("failed to start audio device");
    deviceRunning.store(true, std::memory_order_release);
}

void AudioEngine::Configure(ZO::RDV::AudioDevice& device)
{
    if (!device.isRunning()) {
        int inputs = 0;
        int outputs = 0;
        device.getNumInputChannels(inputs);
        device.getNumOutputChannels(outputs);
        m_inputChannelCount = static_cast<uint32_t>(std::max(inputs, 0));
        m_inputMapper.clear(device);
        m_inputMapper.resize(m_inputChannelCount);
        m_inputMapper.reset(device);
        m_inputMapper.commit();
        m_outputChannelCount.store(static_cast<uint32_t>(std::max(outputs, 0)), std::memory_order_relaxed);
        m_outputMapper.clear(device);
        m_outputMapper.resize(m_outputChannelCount);
        m_outputMapper.reset(device);
        m_outputMapper.commit();
    }
    const std::optional<int32_t> portType = device.getOutputPortType();
    m_externalInterface = device.isMultiPortRoute() || (portType && *portType == 3);
    m_deviceName = device.getName();
    m_outputPortType = portType;
}

// Under both device mutexes.
void AudioEngine::TakeUp(ZO::RDV::AudioDevice& device)
{
    m_currentDevice = &device;
    device.open();
    device.setSampleRate(kSampleRate);
    Configure(device);
}

void AudioEngine::onDeviceAdded(ZO::RDV::AudioDevice& device)
{
    {
        std::lock_guard<std::mutex> listLock(m_deviceListMutex);
        std::lock_guard<std::mutex> deviceLock(m_deviceMutex);
        m_devices.push_back(&device);
        if (m_currentDevice)
            return;
        TakeUp(device);
    }
    RunDeviceCallback();
}

void AudioEngine::onDeviceRemoved(ZO::RDV::AudioDevice& device)
{
    bool replaced = false;
    {
        std::lock_guard<std::mutex> listLock(m_deviceListMutex);
        std::lock_guard<std::mutex> deviceLock(m_deviceMutex);
        m_devices.erase(std::remove(m_devices.begin(), m_devices.end(), &device), m_devices.end());
        if (m_currentDevice == &device) {
            m_currentDevice = nullptr;
            // A replacement counts as running only once it is started.
            deviceRunning.store(false, std::memory_order_release);
            if (device.isRunning())
                device.stop();
            if (device.isOpen())
                device.close();
            // A device announced while this one was current takes its place,
            // as it would have had it come first.
            if (!m_devices.empty()) {
                TakeUp(*m_devices.front());
                replaced = true;
            }
        }
    }
    // Told as an added device is; a removal during shutdown without a
    // callback does not throw.
    if (replaced && m_deviceCallback)
        m_deviceCallback();
}

void AudioEngine::onDeviceChanged(ZO::RDV::AudioDevice&)
{
    {
        std::lock_guard<std::mutex> deviceLock(m_deviceMutex);
        if (m_currentDevice)
            Configure(*m_currentDevice);
    }
    RunDeviceCallback();
}

bool AudioEngine::getMaxOutputChannels(int& channels) const
{
    channels = kOutputChannels;
    return true;
}

bool AudioEngine::getMaxInputChannels(int& channels) const
{
    channels = kInputChannels;
    return true;
}

int AudioEngine::CollectRetiredEffects()
{
    int collected = 0;
    for (auto& track : m_tracks)
        collected += track->CollectRetiredEffects();
    return collected;
}

void AudioEngine::SetTrackVolume(int32_t track, bool flag, float fader, float gain)
{
    CollectRetiredEffects();
    AudioTrack* t = Resolve(track);
    t->SetVolumeFlag(flag);
    t->SetVolume(controlValue("SetTrackVolume", fader, 0.0f, 1.0f), controlValue("SetTrackVolume", gain, 0.0f, 1.0f));
}

void AudioEngine::ScheduleCrossfaderMove(const CrossfaderMove& move)
{
    CrossfaderMove active = move;
    active.active = true;
    m_crossfaderMove.publish(active);
}

void AudioEngine::EndCrossfaderMove()
{
    m_crossfaderMove.publish(CrossfaderMove());
}

void AudioEngine::SetTrackGain(int32_t track, float gain)
{
    CollectRetiredEffects();
    Resolve(track)->SetGain(controlValue("SetTrackGain", gain, 0.0f, kMaxTrackGain));
}

void AudioEngine::SetEffectParameters(int32_t track, const EffectSlot& slot)
{
    CollectRetiredEffects();
    // Pad values are 0..1; the effects map them to their own units. A
    // message carrying NaN changes nothing.
    const float* p = slot.GetParameters();
    if (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2])) {
        zo::logger::Logger::instance().log("AudioEngine::SetEffectParameters: not a number, message dropped\n");
        return;
    }
    Resolve(track)->SetEffectParameters(slot.GetId(), slot.IsOn(),
        controlValue("SetEffectParameters", p[0], 0.0f, 1.0f), controlValue("SetEffectParameters", p[1], 0.0f, 1.0f),
        controlValue("SetEffectParameters", p[2], 0.0f, 1.0f));
}

void AudioEngine::GetEffectIds(int32_t track, std::vector<int>& ids)
{
    CollectRetiredEffects();
    Resolve(track)->GetEffectIds(ids);
}

void AudioEngine::RemoveEffect(int32_t track, int32_t effectId)
{
    CollectRetiredEffects();
    Resolve(track)->PostRemoveEffect(effectId);
}

void AudioEngine::CreateEffect(int32_t track, const EffectSlot& slot)
{
    CollectRetiredEffects();
    if (slot.GetSlotIndex() > 4)
        return;
    if (slot.GetType() < kFirstEffectType || slot.GetType() > kLastEffectType)
        return;
    if (EfxBase* effect = createEffectOfType(slot.GetType()))
        InsertEffect(track, slot, effect);
}

void AudioEngine::InsertEffect(int32_t track, const EffectSlot& slot, EfxBase* effect)
{
    if (!effect)
        return;
    effect->SetBeatGrid(m_gridOrigin, m_samplesPerBar);
    effect->SetId(slot.GetId());
    if (!Resolve(track)->PostInsertEffect(effect, slot.GetSlotIndex()))
        delete effect; // never reached the track
}

void AudioEngine::SetTimeshifterMode(bool on)
{
    StreamEngineMgr::Global().SetTimeshifterMode(on);
}

void AudioEngine::SetBeatGrid(int64_t origin, double samplesPerBar)
{
    CollectRetiredEffects();
    if (!(samplesPerBar > 0.0))
        return;
    if (!(samplesPerBar <= kMaxSamplesPerBar)) {
        zo::logger::Logger::instance().logf("AudioEngine::SetBeatGrid: %g samples per bar refused\n", samplesPerBar);
        return;
    }
    m_gridOrigin = origin;
    m_samplesPerBar = samplesPerBar;
    m_synth->SetBarLength(static_cast<int64_t>(samplesPerBar));
    for (auto& track : m_tracks)
        track->PostSetBeatGrid(origin, samplesPerBar);
}

void AudioEngine::SetTrackCue(int32_t track, bool cued)
{
    AudioTrack* t = Resolve(track);
    if (t != m_cueBus)
        t->SetCue(cued);
}

bool AudioEngine::IsTrackCued(int32_t track)
{
    return Resolve(track)->IsCued();
}

void AudioEngine::SetLiveInputEnabled(bool enabled)
{
    m_liveInputEnabled.store(enabled, std::memory_order_relaxed);
    m_inputReady.store(false, std::memory_order_release);
}

void AudioEngine::SetInputRouting(int32_t left, int32_t right)
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    if (!m_currentDevice)
        return;
    m_inputMapper.set(0, *m_currentDevice, left);
    m_inputMapper.set(1, *m_currentDevice, right);
    m_inputMapper.commit();
}

void AudioEngine::SetLiveInputVolume(float volume)
{
    // Clamped first: 1.5 x 32767 would wrap the 16-bit gain.
    const float v = controlValue("SetLiveInputVolume", volume, 0.0f, 1.0f);
    m_liveInputVolume.store(static_cast<int32_t>(v * 32767.0f), std::memory_order_relaxed);
}

void AudioEngine::SetMasterVolume(float volume)
{
    m_masterVolume.SetTarget(controlValue("SetMasterVolume", volume, 0.0f, 1.0f));
}

void AudioEngine::SetMonitorVolume(float volume)
{
    m_monitorVolume.SetTarget(controlValue("SetMonitorVolume", volume, 0.0f, 1.0f));
}

void AudioEngine::SetCueMix(float position)
{
    position = controlValue("SetCueMix", position, 0.0f, 1.0f);
    m_cueMixPosition = position;
    m_cueMixMaster.SetTarget(position > 0.5f ? 1.0f : 2.0f * position);
    m_cueMixCue.SetTarget(position > 0.5f ? 2.0f - 2.0f * position : 1.0f);
}

void AudioEngine::SetOutputRouting(int32_t masterPair, int32_t cuePair)
{
    if (!m_initialised)
        return;
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    int n = 0;
    if (!m_currentDevice || !m_currentDevice->getNumOutputChannels(n))
        return;
    // Pairs are checked before any arithmetic; a pair the device does not
    // have (or a negative one) is not named.
    const bool masterNamed = masterPair >= 0 && masterPair < n / 2;
    const bool cueNamed = cuePair >= 0 && cuePair < n / 2;
    // The pairs the routing leaves in force: the master and the cue bus never
    // share an output, or the one written last would silence the other.
    const int32_t masterFirst = masterNamed ? 2 * masterPair : m_outputMapper.get(0);
    const int32_t cueFirst = cueNamed ? 2 * cuePair : m_outputMapper.get(2);
    const bool overlap = (masterNamed || cueNamed) && masterFirst != ChannelMapper::kUnmapped
        && cueFirst != ChannelMapper::kUnmapped && masterFirst / 2 == cueFirst / 2;
    if (overlap) {
        zo::logger::Logger::instance().logf("AudioEngine: output routing refused: master pair %d and cue pair %d "
                                            "would share outputs\n",
            masterFirst / 2, cueFirst / 2);
        return;
    }
    if (masterNamed) {
        m_outputMapper.set(0, *m_currentDevice, masterFirst);
        m_outputMapper.set(1, *m_currentDevice, masterFirst + 1);
    }
    if (cueNamed) {
        m_outputMapper.set(2, *m_currentDevice, cueFirst);
        m_outputMapper.set(3, *m_currentDevice, cueFirst + 1);
    }
    m_outputMapper.commit();
}

float AudioEngine::GetDeckLevel(int deck) const
{
    return deck == 0 || deck == 1 ? m_tracks[deck]->GetLevelDb() : 0.0f;
}

// Audio thread: no allocation, no lock.
void AudioEngine::onProcessAudio(ZO::RDV::AudioDevice& device, const ZO::AB::AudioBlock& input, uint64_t,
    ZO::AB::AudioBlock& output, uint64_t outputTime)
{
    // Routing changes made since the last buffer take effect here (the input
    // block is the device's own).
    m_inputMapper.take(device.inputBlock());
    m_outputMapper.take(output);

    // 1-3: device input into the engine's input buffers and the live input.
    const int inputFrames = std::min(static_cast<int>(input.numFrames()), static_cast<int>(m_engineInputs[0].size()));
    bool inputMapped[kInputChannels] = { false, false };
    m_inputMapper.forEachMapped([&](uint32_t e, int32_t c) {
        if (const float* channel = input.channel(static_cast<uint32_t>(c))) {
            floatToFixedSamples24(channel, inputFrames, m_engineInputs[e].data());
            inputMapped[e] = true;
        }
    });
    if (!recordOutput.load(std::memory_order_relaxed) && inputFrames > 0)
        m_synth->RecordInput(samplePosition.load(std::memory_order_relaxed), m_engineInputs[0].data(),
            inputMapped[1] ? m_engineInputs[1].data() : nullptr, inputFrames);
    if (m_liveInputEnabled.load(std::memory_order_relaxed) && inputFrames > 0) {
        copySamples(m_engineInputs[0].data(), inputFrames, m_liveInput[0].get());
        m_inputStereo = inputMapped[1];
        if (m_inputStereo)
            copySamples(m_engineInputs[1].data(), inputFrames, m_liveInput[1].get());
        m_inputReady.store(true, std::memory_order_relaxed);
    }

    // 4-5: mix, then the inter-app send.
    const int frames = static_cast<int>(output.numFrames());
    const int usable = std::min(frames, static_cast<int>(m_engineOutputs[0].size()));
    if (usable > 0 && frames <= kMaxFrames && frames == usable) {
        MixBuffer(m_outputPointers, frames);
        m_audiobus.SendAudio(m_outputPointers, frames, outputTime);
    } else {
        // A buffer the tracks refuse plays silence, never the last mix.
        for (int i = 0; i < kOutputChannels; ++i)
            clearSamples(m_outputPointers[i], static_cast<int>(m_engineOutputs[i].size()));
    }

    // 6: through the output map into the device's channels.
    m_outputMapper.forEachMapped([&](uint32_t e, int32_t c) {
        float* channel = output.channel(static_cast<uint32_t>(c));
        if (!channel)
            return;
        const int n = std::min(frames, static_cast<int>(output.frameCapacity()));
        const int converted = std::min(n, usable);
        fixedToFloatSamples(m_outputPointers[e], converted, channel);
        for (int i = std::max(converted, 0); i < n; ++i)
            channel[i] = 0.0f;
        output.setChannelCleared(static_cast<uint32_t>(c), false);
    });
}

// Audio thread: no allocation, no lock.
void AudioEngine::MixBuffer(int32_t* const* outputs, int n)
{
    if (IControlCallback* bridge = m_pendingBridge.exchange(nullptr, std::memory_order_acq_rel))
        m_activeBridge = bridge;

    m_bufferFrames = static_cast<uint32_t>(n);
    if (n <= 0 || n > kMaxFrames) {
        for (int i = 0; i < kOutputChannels; ++i)
            clearSamples(outputs[i], std::clamp(n, 0, kMaxFrames));
        return;
    }
    for (auto& track : m_tracks)
        track->Clear(n);

    if (m_activeBridge) {
        for (int deck = 0; deck < 2; ++deck) {
            JogState state;
            if (!m_activeBridge->getJogState(deck, state))
                continue;
            AudioTrack& track = *m_tracks[deck];
            track.SetJogVelocity(state.velocity);
            track.SetJogActive(state.touched || (state.moved && (state.armed || state.scratchHold)));
            track.SetJogTicks(static_cast<float>(state.tickCount - state.ticksAtLastRead));
            track.SetJogScale(kBridgeJogScale);
        }
    }

    // Sampler chunks: the jog ticks of the buffer are spread over its chunks.
    const int64_t position = samplePosition.load(std::memory_order_relaxed);
    const float ticks[2] = { m_tracks[kDeckA]->GetJogTicks(), m_tracks[kDeckB]->GetJogTicks() };
    for (int offset = 0; offset < n; offset += kChunkFrames) {
        m_chunkOffset = static_cast<float>(offset);
        for (int deck = 0; deck < 2; ++deck)
            m_tracks[deck]->SetJogTicks(ticks[deck] / (static_cast<float>(n) * (1.0f / kChunkFrames)));
        const int frames = std::min(kChunkFrames, n - offset);
        AudioTrack* tracks[kTrackCount]
            = { m_tracks[0].get(), m_tracks[1].get(), m_tracks[2].get(), m_tracks[3].get() };
        m_synth->Render(position + offset, position + offset - m_gridOrigin, tracks, kTrackCount, frames, offset);
    }

    int32_t *masterLeft = nullptr, *masterRight = nullptr;
    if (m_liveInputEnabled.load(std::memory_order_relaxed) && m_inputReady.load(std::memory_order_relaxed)
        && m_master->GetBuffers(&masterLeft, &masterRight, n)) {
        const int32_t volume = m_liveInputVolume.load(std::memory_order_relaxed);
        addSamplesScaled(m_liveInput[0].get(), n, volume, masterLeft);
        addSamplesScaled(m_inputStereo ? m_liveInput[1].get() : m_liveInput[0].get(), n, volume, masterRight);
    }

    ApplyCrossfaderMove(position);
    m_tracks[kDeckA]->Process(position, n);
    m_tracks[kDeckB]->Process(position, n);

    // The modes are read once: a buffer is mixed and written in one mode.
    const bool external = IsExternalMixerMode();
    const bool split = splitOutput.load(std::memory_order_relaxed);
    if (external) {
        m_tracks[kDeckA]->MixInto(m_master, nullptr, n);
        m_tracks[kDeckB]->MixInto(m_cueBus, nullptr, n);
    } else {
        m_tracks[kDeckA]->MixInto(m_master, m_cueBus, n);
        m_tracks[kDeckB]->MixInto(m_master, m_cueBus, n);
    }

    m_master->Process(position, n);
    if (external || split)
        m_cueBus->Process(position, n);
    else
        m_cueBus->DrainMessages();

    if (recordOutput.load(std::memory_order_relaxed)) {
        int32_t *left = nullptr, *right = nullptr;
        if (m_master->GetBuffers(&left, &right, n))
            m_synth->RecordOutput(position, left, right, n);
    }
    WriteOutputs(outputs, n, external, split);
    samplePosition.store(position + n, std::memory_order_release);
}

// Audio thread: no allocation, no lock. A move sets the decks' sends for
// the buffer from its position at the buffer's first sample (the send ramps
// glide across the buffer); at its end they go back to the mixer's.
void AudioEngine::ApplyCrossfaderMove(int64_t position)
{
    const bool wasActive = m_moveInForce.active;
    // A publication overlapping the copy keeps the move of the last buffer.
    m_crossfaderMove.tryRead(m_moveInForce);
    if (m_moveInForce.active) {
        const float crossfader = m_moveInForce.positionAt(position);
        m_tracks[kDeckA]->SetCrossfaderGain(m_moveInForce.sideGain(crossfader, true));
        m_tracks[kDeckB]->SetCrossfaderGain(m_moveInForce.sideGain(crossfader, false));
    } else if (wasActive) {
        m_tracks[kDeckA]->RestoreVolume();
        m_tracks[kDeckB]->RestoreVolume();
    }
}

// Audio thread: no allocation, no lock.
void AudioEngine::WriteOutputs(int32_t* const* outputs, int n, bool external, bool split)
{
    // The caller keeps n within kMaxFrames, so GetBuffers always sets these.
    int32_t *ml = nullptr, *mr = nullptr, *cl = nullptr, *cr = nullptr;
    m_master->GetBuffers(&ml, &mr, n);
    m_cueBus->GetBuffers(&cl, &cr, n);
    const uint32_t channels = m_outputChannelCount.load(std::memory_order_relaxed);
    int written = 0; // outputs 0 .. written-1 hold this buffer's mix

    if (channels == 1) {
        monoSum(ml, mr, n, outputs[0]);
        written = 1;
    } else if (external && channels >= 4) {
        copySamples(ml, n, outputs[0]);
        copySamples(mr, n, outputs[1]);
        copySamples(cl, n, outputs[2]);
        copySamples(cr, n, outputs[3]);
        written = 4;
    } else if (split && channels >= 4) {
        copySamples(ml, n, outputs[0]);
        copySamples(mr, n, outputs[1]);
        m_masterVolume.Apply(outputs[0], outputs[1], n);
        copySamples(ml, n, outputs[2]);
        copySamples(mr, n, outputs[3]);
        m_cueMixMaster.Apply(outputs[2], outputs[3], n);
        m_cueMixCue.Apply(cl, cr, n);
        addSamplesSaturated(cl, n, outputs[2]);
        addSamplesSaturated(cr, n, outputs[3]);
        m_monitorVolume.Apply(outputs[2], outputs[3], n);
        written = 4;
    } else if (split && (channels == 2 || channels == 3)) {
        int32_t* sl = m_scratch[0].get();
        int32_t* sr = m_scratch[1].get();
        copySamples(ml, n, sl);
        copySamples(mr, n, sr);
        monoSum(ml, mr, n, outputs[0]);
        m_cueMixMaster.Apply(sl, sr, n);
        m_cueMixCue.Apply(cl, cr, n);
        addSamplesSaturated(cl, n, sl);
        addSamplesSaturated(cr, n, sr);
        m_monitorVolume.Apply(sl, sr, n);
        monoSum(sl, sr, n, outputs[1]);
        written = 2;
    } else {
        copySamples(ml, n, outputs[0]);
        copySamples(mr, n, outputs[1]);
        written = 2;
    }
    // Outputs this mode does not write carry silence, not an old mix.
    for (int i = written; i < kOutputChannels; ++i)
        clearSamples(outputs[i], n);
}

} // namespace zo::kesk
