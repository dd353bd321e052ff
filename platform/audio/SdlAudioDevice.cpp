/*
 * Plays the engine's output through an SDL2 stream and, for a USB device with a matching capture
 * side, feeds recorded audio in. Opening reads the route; starting reads it again, prepares
 * buffers, opens the streams and unpauses them. From then on SDL's threads drive the work: the
 * capture callback fills a ring, and the render callback empties it block by block around the
 * engine's processing. The audio thread reads the channel counts and sample rate without a lock,
 * so these change only while the device is not running. On the dummy driver the render callback
 * also keeps the time.
 */
#include "platform/audio/SdlAudioDevice.h"
#include "platform/audio/SilentDevicePace.h"
#include "platform/audio/SoftwareOutputGain.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "core/audio/device/RDVAudioEngine.h"
#include "vekit/base/LogMessage.h"
#include "vekit/base/Logger.h"
#include "vekit/base/MusicalHelpers.h"

namespace zo::platform::audio {

namespace {

// Maps a reported count onto 1, 2 or 4: three goes down to 2 and six to 4. Zero is also what
// readRoute passes when SDL gave no answer.
int usableChannels(int reported)
{
    if (reported <= 0)
        return 2; // unknown: stereo
    if (reported == 1)
        return 1;
    if (reported < 4)
        return 2;
    return 4;
}

bool validUtf8(const std::string& s, size_t& i, size_t& length)
{
    const auto c = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte give the length: 0xC3 shifted right by five is 6, so two
    // bytes. The length is written even when the result is false, so a caller may use it only on
    // true.
    length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || i + length > s.size())
        return false;
    for (size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80)
            return false;
    }
    return true;
}

// One flag for the whole process, not one per device: while it is set, stopping any running device
// leaves its SDL streams open.
std::atomic<bool> g_processEnding { false };

bool allSilent(const float* samples, size_t count)
{
    // Exact comparison: one sample of 1e-9 already counts as sound, while an empty buffer counts
    // as silent.
    for (size_t i = 0; i < count; ++i) {
        if (samples[i] != 0.0f)
            return false;
    }
    return true;
}

} // namespace

SdlAudioDevice::SdlAudioDevice(ZO::RDV::AudioEngine& engine, int id)
    : AudioDeviceOS<int>(engine, id)
    , m_pace(SilentDevicePace::instance())
{
}

SdlAudioDevice::~SdlAudioDevice()
{
    // close refuses a running device, so stop has to come first. It also ends the callbacks, which
    // hold a raw pointer to this object.
    stop();
    close();
}

uint64_t SdlAudioDevice::hostTimeMicros()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

std::string SdlAudioDevice::sanitiseName(const char* name)
{
    if (!name)
        return {};
    std::string s(name), out;
    for (size_t i = 0; i < s.size();) {
        size_t length = 0;
        if (validUtf8(s, i, length)) {
            out.append(s, i, length);
            i += length;
        } else {
            // One bad byte costs one '?', and scanning goes on at the next byte, so the valid
            // characters after it survive.
            out += '?';
            ++i;
        }
    }
    return out;
}

int32_t SdlAudioDevice::portTypeForName(const std::string& name)
{
    // USB is tested first, so "USB Headset" gives 3 and not 2, which also makes readRoute look for
    // its capture side. The match is case-sensitive.
    if (name.find("USB") != std::string::npos)
        return 3;
    if (name.find("Headphone") != std::string::npos || name.find("Headset") != std::string::npos)
        return 2;
    return 1;
}

std::string SdlAudioDevice::getName() const
{
    return m_name.empty() ? "Unknown" : m_name;
}

SdlAudioDevice::Route SdlAudioDevice::readRoute()
{
    Route route;
    char* name = nullptr;
    SDL_AudioSpec spec {};
    int reported = 0;
    // If the default device cannot be queried, the first listed output stands in. If that fails
    // too, the name stays empty and the count 0, which leads to stereo on whatever device SDL
    // picks in openStream.
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0) {
        route.name = sanitiseName(name);
        reported = spec.channels;
        // SDL_GetDefaultAudioInfo hands over the name, so it is freed here; SDL_GetAudioDeviceName
        // below returns a pointer that SDL keeps.
        SDL_free(name);
    } else if (SDL_GetNumAudioDevices(0) > 0 && SDL_GetAudioDeviceSpec(0, 0, &spec) == 0) {
        route.name = sanitiseName(SDL_GetAudioDeviceName(0, 0));
        reported = spec.channels;
    }
    route.reportedChannels = reported;
    route.outputChannels = usableChannels(reported);

    // Input only for a USB device with a capture device of the same name.
    if (portTypeForName(route.name) == 3) {
        const int captures = SDL_GetNumAudioDevices(1);
        for (int i = 0; i < captures; ++i) {
            const char* capture = SDL_GetAudioDeviceName(i, 1);
            SDL_AudioSpec captureSpec {};
            if (capture && sanitiseName(capture) == route.name && SDL_GetAudioDeviceSpec(i, 1, &captureSpec) == 0) {
                // Names are compared after sanitising, but the raw text is stored because SDL has
                // to recognise it when the capture is opened.
                route.captureName = capture;
                route.inputChannels = captureSpec.channels >= 2 ? 2 : 1;
                break;
            }
        }
    }
    return route;
}

void SdlAudioDevice::apply(const Route& route)
{
    m_name = route.name;
    m_inputChannels = route.inputChannels;
    m_outputChannels = route.outputChannels;
    m_captureName = route.captureName;
}

bool SdlAudioDevice::open()
{
    if (m_open)
        return false;
    // Nothing in this class starts SDL's audio subsystem; without it the open fails and no state
    // changes.
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        zo::logger::Logger::instance().logf("SdlAudioDevice: SDL audio not initialised\n");
        return false;
    }
    const Route route = readRoute();
    if (route.reportedChannels <= 0 || route.reportedChannels > 4)
        // A debug print: the route chosen works whatever the device reported.
        zo::vekit::logMessage(
            "SdlAudioDevice: device reports %d channels, using %d\n", route.reportedChannels, route.outputChannels);
    apply(route);
    m_open = true;
    return true;
}

bool SdlAudioDevice::close()
{
    if (!m_open || isRunning())
        return false;
    m_open = false;
    m_buffersPrepared = false;
    return true;
}

// Opens the output and, when the route has inputs, the capture. SDL opens both paused, and the
// caller unpauses them once m_running is set. A failed output makes the whole call fail, whereas a
// failed capture is only logged and the output runs without it.
bool SdlAudioDevice::openStream()
{
    SDL_AudioSpec want {};
    SDL_AudioSpec have {};
    want.freq = static_cast<int>(m_sampleRate);
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(m_outputChannels);
    const int engineFrames = zo::vekit::nextPowerOfTwo(static_cast<int>(m_requestedBufferFrames));
    const char* driver = SDL_GetCurrentAudioDriver();
    m_paceItself = driver && std::strcmp(driver, "dummy") == 0;
    // Each callback of the dummy driver is a wake-up of its thread, which on
    // an idle machine costs more than the engine's mixing: the silent device
    // asks for a few of the engine's blocks at a time.
    m_blockFrames = m_paceItself ? std::min(engineFrames, kMaxBufferFrames) : kMaxBufferFrames;
    // With 256 engine frames the dummy driver is asked for 1024 per callback, which render splits
    // into four blocks of 256. Another driver is asked for 256, well under its block limit, so one
    // process call covers the callback.
    want.samples = static_cast<Uint16>(m_paceItself ? std::max(engineFrames, kSilentCallbackFrames) : engineFrames);
    want.callback = &SdlAudioDevice::renderCallback;
    want.userdata = this;
    const char* name = m_name.empty() ? nullptr : m_name.c_str();
    // The last argument allows no changes, so SDL converts whatever the hardware uses, and the
    // callback can rely on 32-bit floats with m_outputChannels per frame.
    m_deviceId = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (m_deviceId == 0 && name) // the named device vanished: try the default
        m_deviceId = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_deviceId == 0) {
        zo::logger::Logger::instance().logf("SdlAudioDevice: cannot open output: %s\n", SDL_GetError());
        return false;
    }
    m_callbackFrames = have.samples;
    // Zero means that no schedule exists yet. paceLikeHardware starts it at the first callback, so
    // the time between opening and that callback does not count as lateness.
    m_paceStartMicros = 0;
    m_pacedFrames = 0;
    m_openedSampleRate = have.freq;
    if (m_inputChannels > 0) {
        // Copying the output's request gives the capture the same rate and format, which lets
        // render pair n input frames with n output frames.
        SDL_AudioSpec wantIn = want;
        wantIn.channels = static_cast<Uint8>(m_inputChannels);
        wantIn.callback = &SdlAudioDevice::captureCallback;
        // The ring is sized for four of the largest blocks and the scratch buffer for one, which
        // suffices because m_blockFrames never exceeds kMaxBufferFrames. Both are allocated here,
        // before the streams are unpaused, because the callbacks must not allocate.
        m_captureRing
            = std::make_unique<zo::kesk::FloatRing>(static_cast<uint32_t>(kMaxBufferFrames * 4 * m_inputChannels));
        m_captureScratch.reset(new float[static_cast<size_t>(kMaxBufferFrames) * m_inputChannels]());
        m_captureId = SDL_OpenAudioDevice(m_captureName.c_str(), 1, &wantIn, nullptr, 0);
        if (m_captureId == 0)
            zo::logger::Logger::instance().logf("SdlAudioDevice: cannot open capture: %s\n", SDL_GetError());
    }
    return true;
}

void SdlAudioDevice::closeStream()
{
    if (m_captureId != 0) {
        SDL_CloseAudioDevice(m_captureId);
        // Clearing the id makes a second closeStream harmless and keeps a later start from
        // unpausing a capture that no longer exists.
        m_captureId = 0;
    }
    if (m_deviceId != 0) {
        SDL_CloseAudioDevice(m_deviceId); // waits for a callback in progress
        m_deviceId = 0;
    }
}

bool SdlAudioDevice::start()
{
    m_sessionActive = true;
    if (!m_open || isRunning() || m_sampleRate == 0)
        return false;
    // The route may have changed since open, so it is read again before anything depends on it:
    // openStream asks SDL for the channel counts set here.
    apply(readRoute());
    if (m_requestedBufferFrames == 0) {
        unsigned frames = 256;
        if (!setBufferSize(frames))
            return false;
    }
    if (!prepareBuffers() || !openStream())
        return false;
    // Set before unpausing, because renderCallback writes plain silence while it is false and
    // would waste the first buffers.
    m_running.store(true, std::memory_order_release);
    if (m_captureId != 0)
        SDL_PauseAudioDevice(m_captureId, 0);
    SDL_PauseAudioDevice(m_deviceId, 0);
    return true;
}

void SdlAudioDevice::setProcessEnding(bool ending)
{
    g_processEnding.store(ending, std::memory_order_release);
}

bool SdlAudioDevice::processEnding()
{
    return g_processEnding.load(std::memory_order_acquire);
}

bool SdlAudioDevice::stop()
{
    if (isRunning()) {
        // Pausing waits for the callback, which may be resting.
        m_pace.wake();
        SDL_PauseAudioDevice(m_deviceId, 1);
        if (processEnding()) {
            // Neither callback runs again once paused: the devices may
            // outlive this object until the process ends.
            if (m_captureId != 0)
                SDL_PauseAudioDevice(m_captureId, 1);
            m_captureId = 0;
            m_deviceId = 0;
        } else {
            closeStream();
        }
        // Cleared only after the streams are paused or closed, so close and setSampleRate keep
        // refusing while a callback might still run.
        m_running.store(false, std::memory_order_release);
    }
    m_sessionActive = false;
    return true;
}

bool SdlAudioDevice::getNumOutputChannels(int& channels) const
{
    channels = m_open ? m_outputChannels : 0;
    return m_open;
}

bool SdlAudioDevice::getNumInputChannels(int& channels) const
{
    channels = m_open ? m_inputChannels : 0;
    return m_open;
}

bool SdlAudioDevice::getSampleRate(int& rate) const
{
    rate = m_open ? static_cast<int>(m_sampleRate) : 0;
    return m_open;
}

bool SdlAudioDevice::setSampleRate(unsigned rate)
{
    if (!m_open || isRunning())
        return false;
    m_sampleRate = rate;
    return true;
}

bool SdlAudioDevice::getBufferSize(int& frames) const
{
    // Reports the upper limit of a block, whatever size was requested; callbackFrames tells what
    // SDL asks for.
    frames = m_open ? kMaxBufferFrames : 0;
    return m_open;
}

bool SdlAudioDevice::setBufferSize(unsigned& frames)
{
    if (!acceptBufferSize(frames, m_requestedBufferFrames))
        return false;
    // Uses the rate set at this moment: 480 frames at 48000 give 0.01 seconds. Without a rate the
    // result is 0 instead of a division by zero.
    m_preferredDuration = m_sampleRate ? static_cast<double>(frames) / m_sampleRate : 0.0;
    return true;
}

std::optional<int32_t> SdlAudioDevice::getOutputPortType() const
{
    return portTypeForName(m_name);
}

void SdlAudioDevice::routeChange()
{
    if (!m_open)
        return;
    const Route route = readRoute();
    // A new name forces a restart even with equal channel counts, because the open stream belongs
    // to the old device.
    const bool restart = isRunning()
        && (route.inputChannels != m_inputChannels || route.outputChannels != m_outputChannels || route.name != m_name);
    if (restart) {
        // The order matters: waking ends a rest the callback may be in, pausing then waits for the
        // callback to return, and only after the close may the route fields change.
        m_pace.wake();
        SDL_PauseAudioDevice(m_deviceId, 1);
        closeStream();
        m_running.store(false, std::memory_order_release);
        m_buffersPrepared = false;
    }
    // A device still running here already matches the route in name and channel counts. After a
    // restart's shutdown, the new route must be in place before the engine is told and the buffers
    // are prepared.
    if (!isRunning())
        apply(route);
    if (m_sampleRate == 0)
        return;
    engine().onDeviceChanged(*this);
    // If either step fails, m_running is not set here and nothing is unpaused.
    if (restart && prepareBuffers() && openStream()) {
        m_running.store(true, std::memory_order_release);
        if (m_captureId != 0)
            SDL_PauseAudioDevice(m_captureId, 0);
        SDL_PauseAudioDevice(m_deviceId, 0);
    }
}

// SDL's capture thread: no allocation, no lock.
void SdlAudioDevice::captureCallback(void* userdata, uint8_t* stream, int length)
{
    auto* self = static_cast<SdlAudioDevice*>(userdata);
    // The length is in bytes, while the ring counts single samples of four bytes, not frames.
    if (self->m_captureRing)
        self->m_captureRing->push(reinterpret_cast<const float*>(stream), static_cast<uint32_t>(length / 4));
}

// SDL's audio thread: no allocation, no lock.
void SdlAudioDevice::renderCallback(void* userdata, uint8_t* stream, int length)
{
    auto* self = static_cast<SdlAudioDevice*>(userdata);
    const int channels = std::max(self->m_outputChannels, 1);
    // SDL2 does not clear the buffer before the call, so returning without writing would play
    // whatever it held.
    if (!self->isRunning()) {
        std::memset(stream, 0, static_cast<size_t>(length));
        return;
    }
    // For stereo, 8192 bytes are 8192 / (4 * 2) = 1024 frames.
    const int frames = length / (4 * channels);
    // The wait comes before the mixing, so the times render passes to the engine are taken after
    // the sleep.
    if (self->m_paceItself)
        self->paceLikeHardware(frames);
    auto* interleaved = reinterpret_cast<float*>(stream);
    self->render(interleaved, frames);
    // The silence test below reads the samples after this gain, so it judges what would really be
    // played.
    SoftwareOutputGain::instance().apply(interleaved, frames, channels);
    // Nobody hears the dummy device: while the application is idle and the
    // engine mixes silence it need not keep real time. The next buffer's
    // schedule then starts afresh (paceLikeHardware), without a burst.
    if (self->m_paceItself && self->m_pace.isQuiet()
        && allSilent(interleaved, static_cast<size_t>(frames) * static_cast<size_t>(channels)))
        self->m_pace.rest(kQuietRest);
}

// SDL's audio thread on the dummy driver only: waits until the buffer is due
// at 44100 frames a second (a real device's wait for its hardware). Like a
// device after an underrun, a late callback does not make up for lost time
// with a burst of buffers: the schedule restarts from now. Nobody hears the
// dummy device, so it runs up to kSilentRunAheadMicros ahead and then sleeps
// until its buffer is due: one wake-up every few buffers, where a sleep
// before each buffer cost an idle process more than all its other threads.
void SdlAudioDevice::paceLikeHardware(int frames)
{
    constexpr uint64_t kSilentRunAheadMicros = 23000;
    const uint64_t now = hostTimeMicros();
    // The pace follows the device's own rate; the 1 merely guards the divisions.
    const uint64_t rate = std::max(m_sampleRate, 1u);
    if (m_paceStartMicros == 0)
        m_paceStartMicros = now;
    // Computed from the total frame count, not by adding rounded steps, so rounding errors do not
    // pile up: at a rate of 44100, 44100 paced frames are due exactly 1000000 microseconds after
    // the start.
    uint64_t due = m_paceStartMicros + m_pacedFrames * 1000000u / rate;
    // Lateness of up to one buffer is tolerated and made up. At 44100, 1024 frames last 23219
    // microseconds: a callback 10000 late keeps the schedule, while one 30000 late moves the start
    // forward by 30000, so that this buffer is due now.
    if (now > due + static_cast<uint64_t>(frames) * 1000000u / rate) {
        m_paceStartMicros = now - m_pacedFrames * 1000000u / rate;
        due = now;
    }
    // A lead of 20000 microseconds passes without sleeping; a lead of 40000 is slept off in full,
    // not just the 17000 above the limit.
    if (due > now + kSilentRunAheadMicros)
        std::this_thread::sleep_for(std::chrono::microseconds(due - now));
    m_pacedFrames += static_cast<uint64_t>(frames);
}

// Audio thread: no allocation, no lock.
void SdlAudioDevice::render(float* interleaved, int frames)
{
    const int outputs = m_outputChannels;
    // Limits the channels written to those the input block has. The ring still holds
    // m_inputChannels samples per frame, so the pop and the stride below use that count.
    const int inputs = std::min<int>(m_inputChannels, static_cast<int>(m_inputBlock.numChannels()));
    for (int done = 0; done < frames;) {
        // 1024 frames in blocks of 256 take four passes; a remainder makes a shorter last block,
        // which is why both blocks get their frame count anew each time.
        const int n = std::min(frames - done, m_blockFrames);
        const uint64_t outputTime = hostTimeMicros();
        uint64_t inputTime = 0;
        if (inputs > 0 && m_captureRing) {
            float* scratch = m_captureScratch.get();
            m_captureRing->pop(scratch, static_cast<uint32_t>(n * m_inputChannels));
            for (int c = 0; c < inputs; ++c) {
                float* channel = m_inputBlock.channel(static_cast<uint32_t>(c));
                for (int i = 0; i < n; ++i)
                    channel[i] = scratch[i * m_inputChannels + c];
                m_inputBlock.setChannelCleared(static_cast<uint32_t>(c), false);
            }
        }
        m_inputBlock.setNumFrames(static_cast<uint32_t>(n));
        m_outputBlock.setNumFrames(static_cast<uint32_t>(n));
        // Captured samples carry no time of their own, so the input is dated one block before the
        // output: 256 frames at 44100 put it 5804 microseconds earlier.
        if (inputTime == 0)
            inputTime = outputTime - static_cast<uint64_t>(n) * 1000000u / std::max(m_sampleRate, 1u);
        process(inputTime, outputTime);
        float* out = interleaved + static_cast<ptrdiff_t>(done) * outputs;
        for (int c = 0; c < outputs; ++c) {
            // A channel the output block does not provide is written as zeros, so no part of SDL's
            // buffer is left unset.
            const float* channel = m_outputBlock.channel(static_cast<uint32_t>(c));
            for (int i = 0; i < n; ++i)
                out[i * outputs + c] = channel ? channel[i] : 0.0f;
        }
        done += n;
    }
}

} // namespace zo::platform::audio
