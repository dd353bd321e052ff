#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace ZO::RDV {
class AudioDevice;
}

namespace zo::kesk {

// Maps the engine's channels to a device's channels: 2 engine inputs on the
// input side, 4 engine outputs on the output side. The map is changed on the
// main thread under the engine's device mutex and read by the audio thread.
class ChannelMapper {
public:
    static constexpr int32_t kUnmapped = -1;
    static constexpr uint32_t kMaxEngineChannels = 4;

    ChannelMapper(uint32_t engineChannels, bool outputSide);

    // Stores the device's channel count and unmaps every entry.
    void resize(uint32_t deviceChannels);
    // Maps engine channel e to device channel c (nothing when either is out
    // of range); the previous device channel is disabled, zeroed and marked
    // cleared, the new one enabled.
    void set(uint32_t engineChannel, ZO::RDV::AudioDevice& device, int32_t deviceChannel);
    int32_t get(uint32_t engineChannel) const;
    // Unmaps everything, disabling, zeroing and clearing the device channels.
    void clear(ZO::RDV::AudioDevice& device);
    // Clear, then identity for every channel below both counts.
    void reset(ZO::RDV::AudioDevice& device);
    // Audio thread: no allocation, no lock. Calls fn(engine, device channel)
    // for every mapped engine channel in ascending order; an empty fn throws
    // std::bad_function_call.
    template <typename Fn> void forEachMapped(Fn&& fn) const
    {
        for (uint32_t e = 0; e < m_engineChannels; ++e) {
            const int32_t c = m_map[e].load(std::memory_order_relaxed);
            if (c != kUnmapped)
                fn(e, c);
        }
    }
    void forEach(const std::function<void(uint32_t, int32_t)>& fn) const;

    uint32_t engineChannels() const { return m_engineChannels; }
    uint32_t deviceChannels() const { return m_deviceChannels; }

private:
    void release(ZO::RDV::AudioDevice& device, int32_t deviceChannel);
    void enable(ZO::RDV::AudioDevice& device, int32_t deviceChannel, bool on);

    uint32_t m_engineChannels;
    uint32_t m_deviceChannels = 0;
    bool m_outputSide;
    std::atomic<int32_t> m_map[kMaxEngineChannels];
};

} // namespace zo::kesk
