#pragma once

namespace zo::kesk {

// Turns decoded audio into waveform data: plot units (64 records of four
// signed 16-bit values per 2048 samples, with a maximum pyramid) and stripe
// records (the same four values averaged over about 1/1024 of a stream).
// The plot streamer alone calls its reducers, each from one thread at a time.
// Owners delete the implementation, never this interface.
class IWaveformDataReducer {
public:
    // samples: mono floats in 16-bit scale; count a whole multiple of 2048.
    // Writes count / 2048 units of 512 bytes to out and their byte count to
    // *outBytes. False, with nothing changed, for any other count.
    virtual bool ReducePlotData(const float* samples, int count, void* out, int* outBytes) = 0;
    // plotBytes: whole plot units (a multiple of 512 bytes) of a stream of
    // streamLength samples. Writes the finished 8-byte stripe records to out
    // and their byte count to *outBytes. False, with nothing changed, when
    // the byte count is not whole units.
    virtual bool ReduceStripeData(const void* plotBytes, int byteCount, int streamLength, void* out, int* outBytes) = 0;
    // Starts a new stream: clears every filter, follower and accumulator.
    virtual void Reset() = 0;

protected:
    ~IWaveformDataReducer() = default;
};

} // namespace zo::kesk
