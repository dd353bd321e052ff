#pragma once

#include <atomic>
#include <cstdint>

#include "core/audio/stream/StreamBlock.h"

namespace zo::kesk {

// One block buffer of a stream engine's pool: two channels of 2455 8.24
// samples (one block and the overlap with the next).
//
// The worker fills and reuses buffers while the audio thread reads them
// without a lock. Every field the audio thread sees is atomic; samples are
// read and written through std::atomic_ref (copies cost no more than plain
// loads and stores on x86) and live in the pool's StreamSampleStore. The worker
// bumps the generation whenever it takes a buffer over, and publishes a
// filled buffer by setting holdsData last; a reader takes the generation
// before and after its copy and treats a change as a miss.
struct StreamBuffer {
    std::atomic<bool> holdsData { false };
    std::atomic<int32_t> wave { -1 };
    std::atomic<int32_t> block { 0 };
    // Frames present: 2200 for a block, 2455 stretched, the fill of a write buffer.
    std::atomic<int64_t> frames { 0 };
    std::atomic<float> rate { 1.0f };
    // Reserved for a block being recorded or imported.
    std::atomic<bool> writePending { false };
    std::atomic<uint32_t> generation { 0 };
    // Worker only.
    uint32_t useStamp = 0;
    bool pinned = false;
    // Holds interleaved 16-bit stereo frames of an import (one per left entry).
    std::atomic<bool> raw { false };
    // kStreamBufferFrames samples each, owned by the pool.
    int32_t* left = nullptr;
    int32_t* right = nullptr;
};

// Copies between plain arrays and buffer samples; no allocation. Loads
// acquire, so a reader's check of the generation after a copy cannot move
// ahead of it (plain loads on x86).
inline void loadSamples(const int32_t* src, int64_t count, int32_t* dst)
{
    for (int64_t i = 0; i < count; ++i) {
        // atomic_ref takes no const object; the load writes nothing.
        dst[i] = std::atomic_ref<int32_t>(const_cast<int32_t&>(src[i])).load(std::memory_order_acquire);
    }
}
inline void storeSamples(const int32_t* src, int64_t count, int32_t* dst)
{
    for (int64_t i = 0; i < count; ++i) {
        std::atomic_ref<int32_t>(dst[i]).store(src[i], std::memory_order_relaxed);
    }
}

} // namespace zo::kesk
