#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace ZO::AB {
class AudioBlock;
}
namespace ZO::RDV {
class AudioDevice;
}

namespace zo::kesk {

// Maps the engine's channels to a device's channels: 2 engine inputs on the
// input side, 4 engine outputs on the output side.
//
// The map is changed on the main thread (under the engine's device mutex)
// and handed to the audio thread as one word when the changes are committed
// (a routing of several channels is heard whole or not at all): the audio thread
// takes the newest map at the start of a buffer (take), and only then zeroes
// and marks cleared the device channels the new map no longer uses. So the
// main thread never touches a channel buffer or cleared flag the audio thread
// may be using, and a released output is silent from the next buffer on.
class ChannelMapper {
public:
    static constexpr int32_t kUnmapped = -1;
    static constexpr uint32_t kMaxEngineChannels = 4;

    ChannelMapper(uint32_t engineChannels, bool outputSide);

    // Control side: hands the map as changed so far to the audio thread.
    void commit();
    // Control side (each change is heard once committed). Stores the
    // device's channel count and unmaps every entry.
    void resize(uint32_t deviceChannels);
    // Maps engine channel e to device channel c (nothing when either is out
    // of range); the previous device channel is disabled on the device once
    // no entry uses it any more, the new one enabled.
    void set(uint32_t engineChannel, ZO::RDV::AudioDevice& device, int32_t deviceChannel);
    // Control side: the device channel of engine channel e, or kUnmapped.
    int32_t get(uint32_t engineChannel) const;
    // Unmaps everything and disables the device channels.
    void clear(ZO::RDV::AudioDevice& device);
    // Clear, then identity for every channel below both counts.
    void reset(ZO::RDV::AudioDevice& device);
    // Control side: calls fn(engine, device channel) for every mapped engine
    // channel in ascending order; an empty fn throws std::bad_function_call.
    void forEach(const std::function<void(uint32_t, int32_t)>& fn) const;

    // Audio thread: no allocation, no lock. Takes the newest published map;
    // device channels of block that the old map used and the new one does not
    // are zeroed and marked cleared.
    void take(ZO::AB::AudioBlock& block);
    // Audio thread: no allocation, no lock. fn(engine, device channel) for
    // every engine channel mapped in the map taken last, in ascending order.
    template <typename Fn> void forEachMapped(Fn&& fn) const
    {
        for (uint32_t e = 0; e < m_engineChannels; ++e) {
            if (m_live[e] != kUnmapped)
                fn(e, m_live[e]);
        }
    }

    uint32_t engineChannels() const { return m_engineChannels; }
    uint32_t deviceChannels() const { return m_deviceChannels; }

private:
    void enable(ZO::RDV::AudioDevice& device, int32_t deviceChannel, bool on);
    bool uses(int32_t deviceChannel) const;

    uint32_t m_engineChannels;
    uint32_t m_deviceChannels = 0;
    bool m_outputSide;
    // Control side (main thread).
    int32_t m_map[kMaxEngineChannels];
    // The control side's map packed into 16 bits per engine channel (device
    // channels stay below 512; 0xffff is unmapped).
    std::atomic<uint64_t> m_published;
    // Audio side: the map in use and its packed form.
    int32_t m_live[kMaxEngineChannels];
    uint64_t m_livePacked;
};

} // namespace zo::kesk
