/*
 * Turns one rendered device buffer into interleaved 16-bit stereo and appends it to the wave file,
 * reusing the caller's vector between calls.
 */
#include "RenderToWave.h"

#include <algorithm>
#include <cmath>

int renderToWave(zo::platform::audio::OfflineAudioDevice& device, int64_t limit, std::vector<int16_t>& interleaved,
    zo::kesk::WaveFile& output)
{
    if (!device.render(1))
        return -1;
    const auto& block = device.outputBlock();
    const int n = static_cast<int>(std::min<int64_t>(block.numFrames(), limit));
    interleaved.resize(static_cast<size_t>(n) * 2);
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 2; ++c) {
            // Clamping keeps the product within int16_t: 1.2 becomes 32767, -1.2 becomes -32767.
            const float v = std::clamp(block.channel(static_cast<uint32_t>(c))[i], -1.0f, 1.0f);
            interleaved[static_cast<size_t>(2 * i + c)] = static_cast<int16_t>(std::lround(v * 32767.0f));
        }
    }
    output.WriteFrames(interleaved.data(), n);
    return n;
}
