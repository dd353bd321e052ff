/*
 * Keeps a sample's audio in one array per channel, or passes reads on to the stream engine when
 * the sample is streamed. For audio in memory Allocate comes first, the appends then fill both
 * arrays to the shared m_filledBytes mark, and ReadFrames serves what lies below that mark.
 */
#include "core/audio/sampler/SampleData.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "core/audio/stream/StreamEngineMgr.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

SampleData::SampleData(int32_t waveId)
    : m_waveId(waveId)
{
}

SampleData::~SampleData() = default;

bool SampleData::Allocate(int64_t frames, int32_t bytesPerSample, int32_t channels)
{
    if (m_streamed) {
        return true;
    }
    // The bytes of one channel, not of both: 1000 stereo frames of 2 bytes give 2000 here and two
    // arrays of 2000.
    const int64_t size = frames * bytesPerSample;
    if (frames < 0 || bytesPerSample <= 0 || size > std::numeric_limits<int32_t>::max()) {
        zo::logger::Logger::instance().logf("Memory Allocation Failure\n");
        return false;
    }
    const auto bytes = static_cast<int32_t>(size);
    // Shrinking below the filled part empties the sample: kept then comes out as 0 and no old
    // audio is carried over.
    if (m_left && bytes < m_filledBytes) {
        m_filledBytes = 0;
    }
    if (!m_left || bytes != m_allocatedBytes) {
        const bool stereo = channels >= 2;
        // At least one byte is reserved, so a sample of no frames still has a left array and
        // counts as allocated.
        std::unique_ptr<uint8_t[]> left(new (std::nothrow) uint8_t[static_cast<size_t>(std::max(bytes, 1))]);
        std::unique_ptr<uint8_t[]> right(
            stereo ? new (std::nothrow) uint8_t[static_cast<size_t>(std::max(bytes, 1))] : nullptr);
        if (!left || (stereo && !right)) {
            zo::logger::Logger::instance().logf("Memory Allocation Failure\n");
            // The old arrays stay readable up to the filled mark, but a size of 0 leaves no room,
            // so both appends return at once.
            if (m_left) {
                m_allocatedBytes = 0;
            }
            return false;
        }
        // Keep what was filled so far, as a reallocation would.
        const size_t kept = static_cast<size_t>(std::min(m_filledBytes, bytes));
        if (m_left && kept > 0) {
            std::memcpy(left.get(), m_left.get(), kept);
        }
        if (m_right && right && kept > 0) {
            std::memcpy(right.get(), m_right.get(), kept);
        }
        m_left = std::move(left);
        m_right = std::move(right);
    }
    m_allocatedBytes = bytes;
    m_bytesPerSample = bytesPerSample;
    m_channels = channels;
    return true;
}

void SampleData::Append(const int16_t* left, const int16_t* right, int32_t frames)
{
    if (!m_left || m_filledBytes >= m_allocatedBytes || frames <= 0) {
        return;
    }
    // Cut to the room left, counted in 64 bits so that doubling a large frame count cannot
    // overflow.
    const int64_t bytes = std::min<int64_t>(m_allocatedBytes - m_filledBytes, static_cast<int64_t>(frames) * 2);
    std::memcpy(m_left.get() + m_filledBytes, left, static_cast<size_t>(bytes));
    if (right && m_right) {
        std::memcpy(m_right.get() + m_filledBytes, right, static_cast<size_t>(bytes));
    }
    m_filledBytes += static_cast<int32_t>(bytes);
}

void SampleData::AppendInterleaved(const int16_t* frames, int64_t count)
{
    // Needs both arrays, so a mono sample has to go through Append.
    if (!m_left || !m_right || m_allocatedBytes - m_filledBytes < 2) {
        return;
    }
    count = std::min<int64_t>(count, (m_allocatedBytes - m_filledBytes) / 2);
    auto* left = reinterpret_cast<int16_t*>(m_left.get() + m_filledBytes);
    auto* right = reinterpret_cast<int16_t*>(m_right.get() + m_filledBytes);
    for (int64_t i = 0; i < count; ++i) {
        left[i] = frames[2 * i];
        right[i] = frames[2 * i + 1];
    }
    // The mark counts bytes per channel: 100 stereo frames move it by 200.
    m_filledBytes += static_cast<int32_t>(count * 2);
}

void SampleData::RequestStreamRead(int64_t position, const int& deck, float rate)
{
    if (!m_streamed) {
        return;
    }
    StreamReadRequest request;
    request.wave = static_cast<uint32_t>(m_waveId);
    request.position = position;
    request.rate = rate;
    request.kind = StreamReadRequest::kPrefetch;
    StreamEngineMgr::Global().RequestReadRealtime(deck, request);
}

bool SampleData::ReadFrames(
    int64_t position, int64_t count, bool rightChannel, int deck, int32_t* dst, bool readBehind, float rate) const
{
    if (m_streamed) {
        return StreamEngineMgr::Global().ReadSamples(
            static_cast<uint32_t>(m_waveId), position, count, rightChannel, deck, dst, readBehind, rate);
    }
    if (count <= 0) {
        return true;
    }
    // A mono sample answers its left array for the right channel too.
    const uint8_t* source = rightChannel && m_right ? m_right.get() : m_left.get();
    // Frames before the start read as zeros and shift the copy.
    const int64_t leading = position < 0 ? std::min(count, -position) : 0;
    const int64_t start = std::max<int64_t>(position, 0);
    int64_t copied = 0;
    if (source && m_bytesPerSample > 0) {
        // Clamped to 0 for a start beyond the data. With 1000 frames filled, position 900 and
        // count 300, 100 frames are copied and 200 zeros follow; position -100 gives 100 zeros and
        // then frames 0 to 199.
        const int64_t available = std::max<int64_t>(m_filledBytes / m_bytesPerSample - start, 0);
        copied = std::min(available, count - leading);
    }
    std::memset(dst, 0, static_cast<size_t>(leading) * sizeof(int32_t));
    if (m_bytesPerSample == 2) {
        const auto* samples = reinterpret_cast<const int16_t*>(source) + start;
        for (int64_t i = 0; i < copied; ++i) {
            // 16-bit full scale becomes 1.0 in 8.24: -32768 x 512 = -16777216.
            dst[leading + i] = static_cast<int32_t>(samples[i]) * 512;
        }
    } else if (copied > 0) {
        // Copied unchanged, so four-byte samples must already be 8.24.
        std::memcpy(dst + leading, source + start * 4, static_cast<size_t>(copied) * sizeof(int32_t));
    }
    std::memset(dst + leading + copied, 0, static_cast<size_t>(count - leading - copied) * sizeof(int32_t));
    return true;
}

void SampleData::WriteImportSamples(int64_t position, const int16_t* frames, int64_t count)
{
    // The id is cast to unsigned below, so the default of -1 has to be turned away first.
    if (m_streamed && frames && m_waveId >= 0) {
        StreamEngineMgr::Global().WriteImportSamples(static_cast<uint32_t>(m_waveId), position, frames, count);
    }
}

} // namespace zo::kesk
