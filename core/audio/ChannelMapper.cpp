/*
 * Keeps a table from engine channels to device channels for one side of an audio device, and
 * switches device channels on or off as routes change. Entries are relaxed atomics: each is read
 * and written whole, but a change to several is not seen as one step.
 */
#include "core/audio/ChannelMapper.h"

#include <algorithm>
#include <cstring>

#include "core/audio/AudioDevice.h"

namespace zo::kesk {

ChannelMapper::ChannelMapper(uint32_t engineChannels, bool outputSide)
    : m_engineChannels(std::min(engineChannels, kMaxEngineChannels))
    , m_outputSide(outputSide)
{
    for (auto& entry : m_map)
        entry.store(kUnmapped, std::memory_order_relaxed);
}

// Forgets the routes without touching a device; clear is the call that also releases the channels.
void ChannelMapper::resize(uint32_t deviceChannels)
{
    m_deviceChannels = deviceChannels;
    for (auto& entry : m_map)
        entry.store(kUnmapped, std::memory_order_relaxed);
}

void ChannelMapper::enable(ZO::RDV::AudioDevice& device, int32_t deviceChannel, bool on)
{
    if (m_outputSide)
        device.setOutputChannelEnabled(deviceChannel, on);
    else
        device.setInputChannelEnabled(deviceChannel, on);
}

void ChannelMapper::release(ZO::RDV::AudioDevice& device, int32_t deviceChannel)
{
    enable(device, deviceChannel, false);
    ZO::AB::AudioBlock& block = m_outputSide ? device.outputBlock() : device.inputBlock();
    // Silences the buffer over its full capacity, so that no old samples remain in the disabled
    // channel, and then marks it cleared.
    if (float* buffer = block.channel(static_cast<uint32_t>(deviceChannel))) {
        std::memset(buffer, 0, static_cast<size_t>(block.frameCapacity()) * sizeof(float));
        block.setChannelCleared(static_cast<uint32_t>(deviceChannel), true);
    }
}

void ChannelMapper::set(uint32_t engineChannel, ZO::RDV::AudioDevice& device, int32_t deviceChannel)
{
    // The cast turns a negative channel into a huge number, so -1 is rejected here and cannot
    // serve to unmap.
    if (engineChannel >= m_engineChannels || static_cast<uint32_t>(deviceChannel) >= m_deviceChannels)
        return;
    const int32_t previous = m_map[engineChannel].exchange(deviceChannel, std::memory_order_relaxed);
    // Releasing comes before enabling, so setting the same channel again leaves it enabled.
    if (previous >= 0 && static_cast<uint32_t>(previous) < m_deviceChannels)
        release(device, previous);
    enable(device, deviceChannel, true);
}

int32_t ChannelMapper::get(uint32_t engineChannel) const
{
    return engineChannel < m_engineChannels ? m_map[engineChannel].load(std::memory_order_relaxed) : kUnmapped;
}

void ChannelMapper::clear(ZO::RDV::AudioDevice& device)
{
    for (uint32_t e = 0; e < m_engineChannels; ++e) {
        const int32_t c = m_map[e].exchange(kUnmapped, std::memory_order_relaxed);
        if (c >= 0 && static_cast<uint32_t>(c) < m_deviceChannels)
            release(device, c);
    }
}

void ChannelMapper::reset(ZO::RDV::AudioDevice& device)
{
    clear(device);
    // With 4 engine and 2 device channels, 0 and 1 map to themselves while 2 and 3 stay unmapped.
    const uint32_t n = std::min(m_engineChannels, m_deviceChannels);
    for (uint32_t i = 0; i < n; ++i)
        m_map[i].store(static_cast<int32_t>(i), std::memory_order_relaxed);
}

void ChannelMapper::forEach(const std::function<void(uint32_t, int32_t)>& fn) const
{
    // An empty function throws even when no channel is mapped.
    if (!fn)
        throw std::bad_function_call();
    forEachMapped(fn);
}

} // namespace zo::kesk
