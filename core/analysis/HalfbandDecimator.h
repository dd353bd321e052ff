#pragma once

#include <cstdint>
#include <vector>

namespace daz::dsp {

// 2:1 decimator with a fixed 31-tap linear-phase half-band low-pass filter
// (44100 Hz -> 22050 Hz in the analysis). Over the whole stream x[0], x[1], ...
// since the last reset it emits y[m] = 0.5 * (x[2m-16] + sum_k o_k x[2m-1-2k]),
// k = 0..15, with x[i] = 0 for i < 0: a group delay of 16 input samples.
// y[m] is complete once x[2m] has been consumed, and the call that consumes
// x[2m] emits it: a call emits n/2 outputs, one more when it starts at an
// even index and n is odd. The emitted sequence is therefore y[0], y[1], ...
// however the stream is split into calls, and nothing waits between calls.
// Non-finite input samples count as 0.
class HalfbandDecimator {
public:
    // One side of the odd-phase taps, outermost (h0) to next to the centre (h7).
    static constexpr float kTaps[8] = { -0.00040742289f, 0.0023134213f, -0.0076508718f, 0.019536721f, -0.042913053f,
        0.087595217f, -0.18585224f, 0.62737614f };

    HalfbandDecimator();

    // Resets the filter; the rates are not otherwise used (the ratio is 2).
    void configure(float inputRate, float outputRate);

    // Consumes n input samples and fills output() with the outputs they complete.
    void process(const float* input, uint32_t n);

    const float* output() const { return m_output.data(); }
    uint32_t outputSize() const { return static_cast<uint32_t>(m_output.size()); }

    void reset();

private:
    float filterOutput() const;
    void pushOdd(float x);
    void pushEven(float x);

    // Odd-index history, newest first (o_k multiplies m_odd[k]), kept twice
    // over so that a window of 16 is always contiguous.
    float m_oddRing[32] = {};
    int m_oddPos = 0; // index of the newest odd sample in the first copy
    // Even-index history: the sample 8 outputs back passes through the centre tap.
    float m_evenRing[8] = {};
    int m_evenPos = 0;
    bool m_oddNext = false; // the next input sample has an odd index
    std::vector<float> m_output;
};

} // namespace daz::dsp
