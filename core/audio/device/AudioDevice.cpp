/*
 * Shares buffer and channel handling between audio devices. prepareBuffers asks the derived device
 * for its frame and channel counts, allocates float buffers for both sides and points the two
 * blocks at them; process passes those blocks to the engine. The enable calls work on the same
 * blocks and prepare them first if need be, so they can be used on an open device before it
 * starts. Names, latencies and size ranges have plain defaults that a device may override.
 */
#include "core/audio/device/AudioDevice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/audio/device/RDVAudioEngine.h"

namespace ZO::RDV {

void AudioDevice::ChannelBuffers::Free::operator()(float* p) const
{
    // Pairs with std::aligned_alloc in allocate, whose memory must go back through free, not
    // delete[].
    std::free(p);
}

AudioDevice::AudioDevice(AudioEngine& engine)
    : m_engine(engine)
{
}

AudioDevice::~AudioDevice() = default;

bool AudioDevice::isOutputChannelEnabled(int channel, bool& enabled) const
{
    // Written before the checks, so a failed call still leaves a defined value.
    enabled = false;
    if (!isOpen() || channel < 0 || static_cast<uint32_t>(channel) >= m_outputBlock.numChannels())
        return false;
    enabled = !m_outputBlock.isChannelDisabled(static_cast<uint32_t>(channel));
    return true;
}

bool AudioDevice::isInputChannelEnabled(int channel, bool& enabled) const
{
    enabled = false;
    if (!isOpen() || channel < 0 || static_cast<uint32_t>(channel) >= m_inputBlock.numChannels())
        return false;
    enabled = !m_inputBlock.isChannelDisabled(static_cast<uint32_t>(channel));
    return true;
}

bool AudioDevice::setChannelEnabled(ZO::AB::AudioBlock& block, int channel, bool enable)
{
    // An open, stopped device without buffers gets them here, because the block's channel count
    // comes from its setup. Running is tested first, since prepareBuffers refuses a running
    // device.
    if (!isOpen() || !(isRunning() || m_buffersPrepared || prepareBuffers()))
        return false;
    if (channel >= static_cast<int>(ZO::AB::ConstAudioBlock::kMaxChannels))
        block.setChannelDisabled(static_cast<uint32_t>(channel), !enable); // throws
    // A negative channel passes the test above and is stopped here, before the cast could turn it
    // into a huge index.
    if (channel < 0 || static_cast<uint32_t>(channel) >= block.numChannels())
        return false;
    block.setChannelDisabled(static_cast<uint32_t>(channel), !enable);
    return true;
}

bool AudioDevice::acceptBufferSize(unsigned frames, unsigned& requested) const
{
    if (!isOpen() || isRunning())
        return false;
    // The size already requested is accepted even outside 128 to 4096. With requested at 512,
    // asking for 64 fails and leaves 512 in place.
    if (frames == requested)
        return true;
    if (frames < static_cast<unsigned>(kMinBufferFrames) || frames > static_cast<unsigned>(kMaxBufferFrames))
        return false;
    requested = frames;
    return true;
}

bool AudioDevice::setOutputChannelEnabled(int channel, bool enable)
{
    return setChannelEnabled(m_outputBlock, channel, enable);
}

bool AudioDevice::setInputChannelEnabled(int channel, bool enable)
{
    return setChannelEnabled(m_inputBlock, channel, enable);
}

bool AudioDevice::channelName(int channel, int count, const char* direction, std::string& name) const
{
    // A refused channel leaves the name empty. Numbers count from 0: channel 3 of 4 outputs ends
    // in "Out 3", while channel 1 of 2 ends in "R".
    name.clear();
    if (channel < 0 || channel >= count)
        return false;
    const std::string device = getName();
    if (count == 1)
        name = device;
    else if (count == 2)
        name = device + (channel == 0 ? " L" : " R");
    else
        name = device + " " + direction + " " + std::to_string(channel);
    return true;
}

bool AudioDevice::getOutputChannelName(int channel, std::string& name) const
{
    // Stays 0 if the device does not fill it in, and channelName then refuses every channel.
    int count = 0;
    getNumOutputChannels(count);
    return channelName(channel, count, "Out", name);
}

bool AudioDevice::getInputChannelName(int channel, std::string& name) const
{
    int count = 0;
    getNumInputChannels(count);
    return channelName(channel, count, "In", name);
}

bool AudioDevice::getSupportedSampleRates(std::vector<int>& rates) const
{
    rates.clear();
    return false;
}

bool AudioDevice::getBufferSizeRange(int& minFrames, int& maxFrames) const
{
    minFrames = kMinBufferFrames;
    maxFrames = kMaxBufferFrames;
    return true;
}

bool AudioDevice::getLatencies(int& input, int& output) const
{
    input = 0;
    output = 0;
    return true;
}

bool AudioDevice::getOutputLatency(int& output) const
{
    int input = 0;
    // Goes through the virtual call, so a device that overrides getLatencies need not override
    // this one.
    return getLatencies(input, output);
}

// Audio thread: no allocation, no lock.
void AudioDevice::process(uint64_t inputTime, uint64_t outputTime)
{
    m_engine.onProcessAudio(*this, m_inputBlock, inputTime, m_outputBlock, outputTime);
}

bool AudioDevice::allocate(ChannelBuffers& buffers, uint32_t channels, uint32_t frames)
{
    // Both counts must fit for the buffers to be kept. Holding 2 channels of 512 frames, a request
    // for 2 of 256 keeps them, but 2 of 1024 or 4 of 256 replaces the whole set.
    if (channels <= buffers.channels && frames <= buffers.frames)
        return true;
    buffers.buffers.clear();
    buffers.pointers.clear();
    buffers.channels = 0;
    buffers.frames = 0;
    // The size given to aligned_alloc should be a multiple of the alignment, so it is rounded up:
    // 129 frames need 516 bytes and get 544.
    const size_t bytes = ((static_cast<size_t>(frames) * sizeof(float) + 31) / 32) * 32;
    for (uint32_t i = 0; i < channels; ++i) {
        float* p = static_cast<float*>(std::aligned_alloc(32, bytes ? bytes : 32));
        if (!p) {
            buffers.buffers.clear();
            buffers.pointers.clear();
            return false;
        }
        buffers.buffers.emplace_back(p);
        buffers.pointers.push_back(p);
    }
    // Recorded only once every channel has its buffer. A failure leaves both counts at 0, so the
    // next request for real buffers allocates afresh.
    buffers.channels = channels;
    buffers.frames = frames;
    return true;
}

bool AudioDevice::allocateInputBuffers(uint32_t channels, uint32_t frames)
{
    return allocate(m_inputBuffers, channels, frames);
}

bool AudioDevice::allocateOutputBuffers(uint32_t channels, uint32_t frames)
{
    return allocate(m_outputBuffers, channels, frames);
}

void AudioDevice::freeInputBuffers()
{
    // The block lets go of the pointers before the memory behind them is released.
    m_inputBlock.setup(nullptr, 0, 0);
    m_inputBuffers = ChannelBuffers {};
}

void AudioDevice::freeOutputBuffers()
{
    m_outputBlock.setup(nullptr, 0, 0);
    m_outputBuffers = ChannelBuffers {};
}

void AudioDevice::setUp(ZO::AB::AudioBlock& block, ChannelBuffers& buffers, uint32_t channels, uint32_t frames)
{
    // Kept buffers may be larger than asked, so the block gets the requested counts, not the held
    // ones.
    block.setup(buffers.pointers.data(), channels, frames);
    for (uint32_t i = 0; i < channels; ++i) {
        std::memset(buffers.pointers[i], 0, static_cast<size_t>(frames) * sizeof(float));
        block.setChannelCleared(i, true);
    }
}

bool AudioDevice::prepareBuffers()
{
    if (!isOpen() || isRunning())
        return false;
    int frames = 0;
    int inputs = 0;
    int outputs = 0;
    if (!getBufferSize(frames) || frames <= 0)
        return false;
    getNumInputChannels(inputs);
    getNumOutputChannels(outputs);
    // A negative count would become a huge one in the unsigned casts below. A side that reports
    // nothing keeps its 0 and gets a block without channels.
    inputs = std::max(inputs, 0);
    outputs = std::max(outputs, 0);
    if (!allocateInputBuffers(static_cast<uint32_t>(inputs), static_cast<uint32_t>(frames))
        || !allocateOutputBuffers(static_cast<uint32_t>(outputs), static_cast<uint32_t>(frames)))
        return false;
    setUp(m_inputBlock, m_inputBuffers, static_cast<uint32_t>(inputs), static_cast<uint32_t>(frames));
    setUp(m_outputBlock, m_outputBuffers, static_cast<uint32_t>(outputs), static_cast<uint32_t>(frames));
    // The setup above covers the full buffer size; the blocks then start at 0 frames, as they hold
    // no audio yet.
    m_inputBlock.setNumFrames(0);
    m_outputBlock.setNumFrames(0);
    m_buffersPrepared = true;
    return true;
}

} // namespace ZO::RDV
