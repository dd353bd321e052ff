/*
 * Appends each buffer to the previous one of its channel and overwrites the input with a
 * sine-modulated read over both.
 */
#include "core/effects/EfxRingMod.h"

#include <cstring>

#include "core/dsp/DspPrimitives.h"

namespace zo::kesk {

// Audio thread: no allocation, no lock.
void EfxRingMod::SetParameters(float p1, float p2, float)
{
    m_rate = p1 * 20000.0f;
    m_depth = p2;
}

// Audio thread: no allocation, no lock.
void EfxRingMod::Process(int64_t, int32_t* left, int32_t* right, int64_t frames)
{
    if (!m_enabled || frames < 1 || frames > kMaxFrames)
        return;
    const int n = static_cast<int>(frames);
    int32_t* channels[2] = { left, right };
    int32_t* histories[2] = { m_historyLeft, m_historyRight };
    for (int ch = 0; ch < 2; ++ch) {
        int32_t* history = histories[ch];
        // With buffers of 512, the last input moves from 512..1023 to 0..511, making room for the
        // new one; the size limit keeps 2n inside the history.
        std::memmove(history, history + n, sizeof(int32_t) * n);
        copySamples(channels[ch], n, history + n);
        sineModulatedReadClamped(history, 2 * frames, n, m_phase, channels[ch], frames, m_rate, m_depth);
    }
    m_phase += frames;
}

} // namespace zo::kesk
