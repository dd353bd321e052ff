#pragma once

#include <atomic>
#include <cstdint>

namespace zo::kesk {

// What the sampler engine hands each voice for one chunk of at most 128
// frames. The four buffers hold `capacity` frames each (8.24 samples).
struct VoiceRenderContext {
    int32_t* scratchLeft = nullptr;
    int32_t* scratchRight = nullptr;
    int32_t* workLeft = nullptr;
    int32_t* workRight = nullptr;
    int64_t capacity = 4096;
    // The track's buffers at the chunk's offset; the voice adds into them.
    int32_t* outLeft = nullptr;
    int32_t* outRight = nullptr;
    int64_t frames = 0;
    // Engine sample of the chunk's first frame, and the same on the beat grid.
    int64_t time = 0;
    int64_t gridTime = 0;
    // The instrument's play position (source frames) and the engine sample at
    // which it holds; read by the main thread.
    std::atomic<int64_t>* positionReport = nullptr;
    std::atomic<int64_t>* timeReport = nullptr;
    // The deck track's jog state.
    float jogVelocity = 0.0f;
    bool jogActive = false;
    float jogTicks = 0.0f;
    float jogScale = 1.0f;
};

} // namespace zo::kesk
