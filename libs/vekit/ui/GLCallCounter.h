#pragma once

#include <cstdint>

namespace zo::vekit {

// Counts the OpenGL ES calls the toolkit makes, so that tests and benchmarks
// can see redundant state changes. Every toolkit GL call goes through
// VEKIT_GL. Main thread only, like all GL use.
struct GLCallCounter {
    static inline uint64_t calls = 0;
    // glDrawArrays and glDrawElements calls only.
    static inline uint64_t draws = 0;
    // Pixels of the boxes around what was drawn or cleared, cut to the target
    // and its scissor box: what the rasteriser may have to fill.
    static inline uint64_t pixels = 0;
    // Texels of the textures given storage as render targets: a software
    // rasteriser fills each with zeros on the main thread when it is made.
    static inline uint64_t targetTexels = 0;
};

} // namespace zo::vekit

#define VEKIT_GL(call) (++::zo::vekit::GLCallCounter::calls, (call))
#define VEKIT_GL_DRAW(call) (++::zo::vekit::GLCallCounter::calls, ++::zo::vekit::GLCallCounter::draws, (call))
