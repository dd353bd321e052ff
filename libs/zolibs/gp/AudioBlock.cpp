/*
 * Manages the channel pointers of an audio block and the memory behind them. m_ownsBuffers decides
 * whether that memory is the block's to free, and setup and allocateBuffers release owned buffers
 * before they take new ones. Releasing relies on m_numChannels and m_alignmentOffset as they were
 * at allocation, so it must come before either is changed.
 */
#include "zolibs/gp/AudioBlock.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace ZO::AB {

namespace {

constexpr std::size_t kBufferAlignment = 32;

// A channel without an allocation of its own holds the bare offset: the
// pointer that the offset would give from a null allocation.
float* bareOffset(uint32_t offset)
{
    return reinterpret_cast<float*>(static_cast<uintptr_t>(offset) * sizeof(float));
}

} // namespace

ConstAudioBlock::ConstAudioBlock()
{
    for (auto& channel : m_channels) {
        channel = nullptr;
    }
}

ConstAudioBlock::~ConstAudioBlock()
{
    if (m_ownsBuffers) {
        releaseOwnedBuffers();
    }
}

void ConstAudioBlock::releaseOwnedBuffers()
{
    float* const bare = bareOffset(m_alignmentOffset);
    for (uint32_t i = 0; i < m_numChannels; ++i) {
        float* channel = m_channels[i];
        if (channel != nullptr && channel != bare) {
            // free needs the address that aligned_alloc returned, so the offset added at
            // allocation is taken off again.
            std::free(channel - m_alignmentOffset);
        }
        m_channels[i] = nullptr;
    }
    m_ownsBuffers = false;
}

void AudioBlock::setup(float* const* channels, uint32_t numChannels, uint32_t frameCapacity)
{
    if (m_ownsBuffers) {
        freeBuffers();
    }
    if (numChannels > kMaxChannels) {
        numChannels = kMaxChannels;
    }
    for (uint32_t i = 0; i < kMaxChannels; ++i) {
        m_channels[i] = (i < numChannels && channels != nullptr) ? channels[i] : nullptr;
    }
    m_numChannels = numChannels;
    m_frameCapacity = frameCapacity;
    m_numFrames = 0;
    m_alignmentOffset = 0;
    m_cleared.set();
}

bool AudioBlock::allocateBuffers(uint32_t numChannels, uint32_t frameCapacity, uint32_t alignmentOffset)
{
    if (m_ownsBuffers) {
        freeBuffers();
    }
    if (numChannels > kMaxChannels) {
        numChannels = kMaxChannels;
    }
    m_numChannels = numChannels;
    m_frameCapacity = frameCapacity;
    m_alignmentOffset = alignmentOffset;
    m_numFrames = 0;
    m_ownsBuffers = true;
    const std::size_t floats = std::size_t(frameCapacity) + alignmentOffset;
    // Rounded up to a multiple of 32, as aligned_alloc expects: 101 frames and an offset of 4 make
    // 420 bytes, which become 448. The allocation starts on a 32-byte boundary, but the channel
    // pointer does so only when the offset is a multiple of 8 floats.
    const std::size_t bytes = (floats * sizeof(float) + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    for (uint32_t i = 0; i < numChannels; ++i) {
        if (frameCapacity == 0) {
            m_channels[i] = bareOffset(alignmentOffset);
            continue;
        }
        auto* base = static_cast<float*>(std::aligned_alloc(kBufferAlignment, bytes));
        if (base == nullptr) {
            // Limits the release to channels allocated in this call. Later entries may still hold
            // pointers from an earlier setup, which are not the block's to free.
            m_numChannels = i;
            freeBuffers();
            return false;
        }
        std::memset(base, 0, bytes);
        m_channels[i] = base + alignmentOffset;
    }
    m_cleared.set();
    return true;
}

void AudioBlock::freeBuffers()
{
    releaseOwnedBuffers();
    m_numChannels = 0;
    m_numFrames = 0;
    m_frameCapacity = 0;
    m_alignmentOffset = 0;
}

void AudioBlock::setChannelDisabled(uint32_t index, bool disabled)
{
    // The bitset's operator[] does not check its index, so the range is tested here first.
    if (index >= kMaxChannels) {
        throw std::out_of_range("bitset set argument out of range");
    }
    m_disabled[index] = disabled;
}

void AudioBlock::clear()
{
    // Takes the smaller of frame count and capacity, so a count of 600 on a capacity of 512 zeroes
    // 512 frames and stays inside the buffer.
    const uint32_t frames = numFrames() < m_frameCapacity ? numFrames() : m_frameCapacity;
    for (uint32_t i = 0; i < m_numChannels; ++i) {
        float* channel = m_channels[i];
        if (channel != nullptr && channel != bareOffset(m_alignmentOffset) && frames > 0) {
            std::memset(channel, 0, frames * sizeof(float));
        }
        m_cleared[i] = true;
    }
}

} // namespace ZO::AB
