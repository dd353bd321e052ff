#pragma once

#include <bitset>
#include <cstdint>

namespace ZO::AB {

// A view of a non-interleaved block of float samples, one buffer per channel.
// It either points at channel buffers owned by someone else (setup) or owns
// the buffers it allocated itself (allocateBuffers); a block that owns its
// buffers frees them when destroyed.
//
// The accessors neither allocate nor lock, so the audio thread may use them.
class ConstAudioBlock {
public:
    static constexpr uint32_t kMaxChannels = 512;
    // The frame count keeps its frames in the low 30 bits.
    static constexpr uint32_t kFrameMask = 0x3FFFFFFF;

    ConstAudioBlock();
    virtual ~ConstAudioBlock();

    ConstAudioBlock(const ConstAudioBlock&) = delete;
    ConstAudioBlock& operator=(const ConstAudioBlock&) = delete;

    // Audio thread: no allocation, no lock.
    uint32_t numChannels() const { return m_numChannels; }
    // Audio thread: the low 30 bits of the frame count.
    uint32_t numFrames() const { return m_numFrames & kFrameMask; }
    uint32_t rawFrameCount() const { return m_numFrames; }
    uint32_t frameCapacity() const { return m_frameCapacity; }
    // Audio thread: null for a channel beyond the channel count.
    const float* channel(uint32_t index) const { return index < m_numChannels ? m_channels[index] : nullptr; }
    bool isChannelCleared(uint32_t index) const { return index < kMaxChannels && m_cleared[index]; }
    bool isChannelDisabled(uint32_t index) const { return index < kMaxChannels && m_disabled[index]; }
    bool ownsBuffers() const { return m_ownsBuffers; }
    // Floats between the start of each owned allocation and its channel pointer.
    uint32_t alignmentOffset() const { return m_alignmentOffset; }

protected:
    void releaseOwnedBuffers();

    uint32_t m_numChannels = 0;
    uint32_t m_numFrames = 0;
    uint32_t m_frameCapacity = 0;
    uint32_t m_alignmentOffset = 0;
    bool m_ownsBuffers = false;
    float* m_channels[kMaxChannels];
    std::bitset<kMaxChannels> m_disabled;
    std::bitset<kMaxChannels> m_cleared;
};

// The writable form of the block, with the same members.
class AudioBlock : public ConstAudioBlock {
public:
    AudioBlock() = default;

    // Points the block at channel buffers owned elsewhere (channels above 512
    // are not kept); the frame count becomes 0, every channel counts as
    // cleared, the disabled-channel set is kept.
    void setup(float* const* channels, uint32_t numChannels, uint32_t frameCapacity);

    // Allocates one 32-byte aligned buffer of frameCapacity floats per channel,
    // each channel pointer advanced by alignmentOffset floats from the start of
    // its allocation, zeroed and marked cleared. Frees buffers the block owned
    // before. False when an allocation fails (the block then owns nothing).
    bool allocateBuffers(uint32_t numChannels, uint32_t frameCapacity, uint32_t alignmentOffset = 0);

    // Frees the channel buffers the block allocated itself and sets the
    // channel count, frame count, capacity and alignment offset to 0.
    void freeBuffers();

    // Audio thread: no allocation, no lock.
    float* channel(uint32_t index) const { return index < m_numChannels ? m_channels[index] : nullptr; }
    // Audio thread: stores the frames (low 30 bits) and keeps the two flag bits.
    void setNumFrames(uint32_t frames) { m_numFrames = (m_numFrames & ~kFrameMask) | (frames & kFrameMask); }
    void setRawFrameCount(uint32_t value) { m_numFrames = value; }
    // Audio thread: marks a channel as holding silence (or not).
    void setChannelCleared(uint32_t index, bool cleared)
    {
        if (index < kMaxChannels) {
            m_cleared[index] = cleared;
        }
    }
    // Throws std::out_of_range("bitset set argument out of range") for a
    // channel of 512 or more.
    void setChannelDisabled(uint32_t index, bool disabled);
    // Audio thread: zeroes the frames of every channel and marks it cleared.
    void clear();
};

} // namespace ZO::AB
