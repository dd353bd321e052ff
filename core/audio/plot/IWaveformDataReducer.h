#pragma once

#include <cstdint>

namespace zo::kesk {

// The waveform views' reducer that turns audio into plot bytes (512 bytes per
// 2048 samples, appendable in order) and plot bytes into overview ("stripe")
// bytes. The plot streamer is lent three of them and never deletes them.
class IWaveformDataReducer {
public:
    // count mono floats on the 16-bit scale into high-resolution plot bytes at
    // out; outBytes = bytes written. False unless count is a whole number of
    // the reducer's 2048-sample blocks.
    virtual bool ReducePlotData(const void* samples, int32_t count, void* out, int32_t& outBytes) = 0;
    // Plot bytes (a multiple of 512) into stripe bytes for a sound of
    // targetLength samples; outBytes = stripe bytes written (at most 65536).
    // Keeps state between calls until Reset.
    virtual bool ReduceStripeData(
        const void* plotBytes, int32_t byteCount, int32_t targetLength, void* out, int32_t& outBytes)
        = 0;
    // Clears the state before a new sound.
    virtual void Reset() = 0;

protected:
    ~IWaveformDataReducer() = default;
};

} // namespace zo::kesk
