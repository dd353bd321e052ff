#pragma once

#include <cstdint>

namespace zo::kesk {

// Bytes of a sound's waveform as the views read them.
class IWaveformDataSource {
public:
    // High-resolution plot bytes from a byte offset.
    virtual bool readPlotData(int32_t byteOffset, int32_t byteCount, void* dst) = 0;
    // Overview strip bytes from an offset.
    virtual bool readStripeData(int32_t offset, int32_t count, void* dst) = 0;

protected:
    ~IWaveformDataSource() = default;
};

} // namespace zo::kesk
