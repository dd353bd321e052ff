/*
 * Implements a device whose audio is produced when a caller asks for it. The calls go open,
 * setSampleRate, start, then render or renderFrames; start refuses a zero rate and close refuses a
 * running device. While waiting is on, each buffer is bracketed by two engine waits, and a failed
 * one ends the render. A route change swaps the channel counts and brings a running device back up
 * by itself.
 */
#include "platform/audio/OfflineAudioDevice.h"

#include <algorithm>

#include "core/audio/device/RDVAudioEngine.h"

namespace zo::platform::audio {

OfflineAudioDevice::OfflineAudioDevice(ZO::RDV::AudioEngine& engine, int id, OfflineDeviceConfig config)
    : AudioDeviceOS<int>(engine, id)
    , m_config(std::move(config))
{
    // Out-of-range values are corrected, not refused: 0 frames become 1, and 600 channels become
    // 512.
    m_config.bufferFrames = std::clamp(m_config.bufferFrames, 1, kMaxBufferFrames);
    m_config.inputChannels = std::clamp(m_config.inputChannels, 0, 512);
    m_config.outputChannels = std::clamp(m_config.outputChannels, 0, 512);
}

OfflineAudioDevice::~OfflineAudioDevice()
{
    // stop comes first because close refuses while m_running is set and would leave the device
    // open.
    stop();
    close();
}

bool OfflineAudioDevice::open()
{
    if (m_open)
        return false;
    m_open = true;
    return true;
}

bool OfflineAudioDevice::close()
{
    if (!m_open || m_running)
        return false;
    m_open = false;
    m_buffersPrepared = false;
    return true;
}

bool OfflineAudioDevice::start()
{
    if (!m_open || m_running || m_sampleRate == 0)
        return false;
    // Without an earlier setBufferSize, 256 frames are requested. This is separate from
    // m_config.bufferFrames, which decides how much render produces.
    if (m_requestedBufferFrames == 0) {
        unsigned frames = 256;
        setBufferSize(frames);
    }
    if (!prepareBuffers())
        return false;
    m_running = true;
    // A setWaitsForEngine call made before the start was only stored, so the engine is told here.
    engine().setBuffersWaitForEngine(m_waitsForEngine);
    return true;
}

void OfflineAudioDevice::setWaitsForEngine(bool waits)
{
    m_waitsForEngine = waits;
    if (m_running)
        engine().setBuffersWaitForEngine(waits);
}

bool OfflineAudioDevice::stop()
{
    // The engine's flag speaks for the running device: whatever runs next
    // (this device started again sets it anew) must not inherit it.
    if (m_running.exchange(false))
        engine().setBuffersWaitForEngine(false);
    return true;
}

bool OfflineAudioDevice::getNumOutputChannels(int& channels) const
{
    channels = m_open ? m_config.outputChannels : 0;
    return m_open;
}

bool OfflineAudioDevice::getNumInputChannels(int& channels) const
{
    channels = m_open ? m_config.inputChannels : 0;
    return m_open;
}

bool OfflineAudioDevice::getSampleRate(int& rate) const
{
    rate = m_open ? static_cast<int>(m_sampleRate) : 0;
    return m_open;
}

bool OfflineAudioDevice::setSampleRate(unsigned rate)
{
    if (!m_open || m_running)
        return false;
    m_sampleRate = rate;
    return true;
}

bool OfflineAudioDevice::getBufferSize(int& frames) const
{
    frames = m_open ? m_config.bufferFrames : 0;
    return m_open;
}

bool OfflineAudioDevice::setBufferSize(unsigned& frames)
{
    return acceptBufferSize(frames, m_requestedBufferFrames);
}

bool OfflineAudioDevice::renderFrames(int frames)
{
    if (!m_running || frames <= 0)
        return false;
    // A failure here returns before the clock moves or process runs. A failure of the second wait
    // comes after both, so false can also mean that the buffer was processed.
    m_stalled = m_waitsForEngine && !engine().waitForOfflineBuffer(frames);
    if (m_stalled)
        return false;
    const uint64_t inputTime = m_time;
    m_time += static_cast<uint64_t>(frames) * 1000000u / 44100u;
    m_inputBlock.setNumFrames(static_cast<uint32_t>(frames));
    m_outputBlock.setNumFrames(static_cast<uint32_t>(frames));
    process(inputTime, m_time);
    m_stalled = m_waitsForEngine && !engine().finishOfflineBuffer();
    return !m_stalled;
}

bool OfflineAudioDevice::render(int buffers)
{
    if (!m_running)
        return false;
    // A count of zero or less succeeds on a running device without touching the engine.
    for (int i = 0; i < buffers; ++i) {
        if (!renderFrames(m_config.bufferFrames))
            return false;
    }
    return true;
}

void OfflineAudioDevice::changeRoute(int inputChannels, int outputChannels)
{
    if (!m_open)
        return;
    const bool restart
        = m_running && (inputChannels != m_config.inputChannels || outputChannels != m_config.outputChannels);
    if (restart)
        m_running = false;
    m_config.inputChannels = std::clamp(inputChannels, 0, 512);
    m_config.outputChannels = std::clamp(outputChannels, 0, 512);
    // start refuses a zero rate and the rate cannot change while running, so there is no restart
    // to finish here.
    if (m_sampleRate == 0)
        return;
    if (!m_running)
        m_buffersPrepared = false;
    engine().onDeviceChanged(*this);
    if (restart && prepareBuffers())
        m_running = true;
}

} // namespace zo::platform::audio
