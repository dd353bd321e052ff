#pragma once

namespace zo::kesk {

// The reads of one waveform plot stream, as the waveform views make them on
// the main thread. Neither read waits: data not loaded yet reads as false.
// The stream owns its source; callers never delete through this interface.
class IWaveformDataSource {
public:
    // Plot units (512 bytes per 2048 samples) from byte startByte; true only
    // when all byteCount bytes were copied to dst.
    virtual bool readPlotData(int startByte, int byteCount, void* dst) = 0;
    // Stripe records (8 bytes each) from byte startByte: copies as many of
    // byteCount bytes as the stripe holds; false when it holds none there.
    virtual bool readStripeData(int startByte, int byteCount, void* dst) = 0;

protected:
    ~IWaveformDataSource() = default;
};

} // namespace zo::kesk
