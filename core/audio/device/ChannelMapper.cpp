/*
 * Keeps two copies of a small routing table, one edited on the control side and one read on the
 * audio side, joined by a single atomic 64-bit word. Edits change m_map and the device's enable
 * switches at once, but reach the audio side only when commit packs the map into that word and
 * take unpacks it. Nothing here locks, so control-side calls must be serialised by the caller.
 */
#include "core/audio/device/ChannelMapper.h"

#include <algorithm>
#include <cstring>

#include "core/audio/device/AudioDevice.h"

namespace zo::kesk {

namespace {

constexpr uint64_t kUnmappedBits = 0xffff;

// Entry e fills bits 16e to 16e+15, so {0, 1, -1, -1} becomes 0xffffffff00010000.
uint64_t pack(const int32_t* map)
{
    uint64_t packed = 0;
    for (uint32_t e = 0; e < ChannelMapper::kMaxEngineChannels; ++e) {
        const uint64_t bits = map[e] < 0 ? kUnmappedBits : static_cast<uint64_t>(map[e]) & 0xffff;
        packed |= bits << (16 * e);
    }
    return packed;
}

int32_t unpack(uint64_t packed, uint32_t e)
{
    const uint64_t bits = (packed >> (16 * e)) & 0xffff;
    return bits == kUnmappedBits ? ChannelMapper::kUnmapped : static_cast<int32_t>(bits);
}

} // namespace

ChannelMapper::ChannelMapper(uint32_t engineChannels, bool outputSide)
    : m_engineChannels(std::min(engineChannels, kMaxEngineChannels))
    , m_outputSide(outputSide)
{
    std::fill(std::begin(m_map), std::end(m_map), kUnmapped);
    std::fill(std::begin(m_live), std::end(m_live), kUnmapped);
    // Both packed forms start equal, so a take before the first commit returns early.
    m_livePacked = pack(m_live);
    m_published.store(m_livePacked, std::memory_order_relaxed);
}

void ChannelMapper::commit()
{
    m_published.store(pack(m_map), std::memory_order_release);
}

void ChannelMapper::resize(uint32_t deviceChannels)
{
    // Channel numbers must fit the 16-bit fields of the published map.
    m_deviceChannels = std::min<uint32_t>(deviceChannels, kUnmappedBits);
    // Drops the entries without disabling their device channels; run clear first, while the old
    // channel count still holds.
    std::fill(std::begin(m_map), std::end(m_map), kUnmapped);
}

void ChannelMapper::enable(ZO::RDV::AudioDevice& device, int32_t deviceChannel, bool on)
{
    if (m_outputSide)
        device.setOutputChannelEnabled(deviceChannel, on);
    else
        device.setInputChannelEnabled(deviceChannel, on);
}

bool ChannelMapper::uses(int32_t deviceChannel) const
{
    return std::find(m_map, m_map + m_engineChannels, deviceChannel) != m_map + m_engineChannels;
}

void ChannelMapper::set(uint32_t engineChannel, ZO::RDV::AudioDevice& device, int32_t deviceChannel)
{
    // The cast turns a negative device channel into a huge number, so this one test rejects it
    // too.
    if (engineChannel >= m_engineChannels || static_cast<uint32_t>(deviceChannel) >= m_deviceChannels)
        return;
    const int32_t previous = m_map[engineChannel];
    m_map[engineChannel] = deviceChannel;
    // The new value is already stored, so setting the same channel again does not disable it; with
    // {0, 0}, moving entry 0 to channel 1 leaves channel 0 enabled for entry 1.
    if (previous >= 0 && static_cast<uint32_t>(previous) < m_deviceChannels && !uses(previous))
        enable(device, previous, false);
    enable(device, deviceChannel, true);
}

int32_t ChannelMapper::get(uint32_t engineChannel) const
{
    return engineChannel < m_engineChannels ? m_map[engineChannel] : kUnmapped;
}

void ChannelMapper::clear(ZO::RDV::AudioDevice& device)
{
    int32_t released[kMaxEngineChannels];
    std::copy(std::begin(m_map), std::end(m_map), released);
    std::fill(std::begin(m_map), std::end(m_map), kUnmapped);
    for (uint32_t e = 0; e < m_engineChannels; ++e) {
        if (released[e] >= 0 && static_cast<uint32_t>(released[e]) < m_deviceChannels)
            enable(device, released[e], false);
    }
}

void ChannelMapper::reset(ZO::RDV::AudioDevice& device)
{
    clear(device);
    // With 4 engine channels and a stereo device n is 2, and entries 2 and 3 stay unmapped.
    const uint32_t n = std::min(m_engineChannels, m_deviceChannels);
    for (uint32_t i = 0; i < n; ++i)
        m_map[i] = static_cast<int32_t>(i);
}

void ChannelMapper::forEach(const std::function<void(uint32_t, int32_t)>& fn) const
{
    if (!fn)
        throw std::bad_function_call();
    for (uint32_t e = 0; e < m_engineChannels; ++e) {
        if (m_map[e] != kUnmapped)
            fn(e, m_map[e]);
    }
}

// Audio thread: no allocation, no lock.
void ChannelMapper::take(ZO::AB::AudioBlock& block)
{
    const uint64_t packed = m_published.load(std::memory_order_acquire);
    if (packed == m_livePacked)
        return;
    int32_t next[kMaxEngineChannels];
    for (uint32_t e = 0; e < kMaxEngineChannels; ++e)
        next[e] = unpack(packed, e);
    for (uint32_t e = 0; e < m_engineChannels; ++e) {
        const int32_t old = m_live[e];
        // Searches the whole new map, not just entry e: swapping {0, 1} to {1, 0} silences
        // nothing.
        if (old == kUnmapped || std::find(next, next + m_engineChannels, old) != next + m_engineChannels)
            continue;
        if (float* buffer = block.channel(static_cast<uint32_t>(old))) {
            std::memset(buffer, 0, static_cast<size_t>(block.frameCapacity()) * sizeof(float));
            block.setChannelCleared(static_cast<uint32_t>(old), true);
        }
    }
    // Replaced only now, as the loop above still needs the old map.
    std::copy(next, next + kMaxEngineChannels, m_live);
    m_livePacked = packed;
}

} // namespace zo::kesk
