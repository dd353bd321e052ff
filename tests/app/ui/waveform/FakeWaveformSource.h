#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/audio/plot/IWaveformDataSource.h"

namespace waveform_test {

// An in-memory waveform source: plot units and stripe records, with reads
// that can be made to fail. Plot reads past the data read as zeros, as a
// stream still being written does.
class FakeWaveformSource : public zo::kesk::IWaveformDataSource {
public:
    bool readPlotData(int startByte, int byteCount, void* dst) override
    {
        ++plotReads;
        if (failPlot || startByte < 0 || byteCount <= 0) {
            return false;
        }
        auto* out = static_cast<uint8_t*>(dst);
        std::memset(out, 0, static_cast<size_t>(byteCount));
        if (static_cast<size_t>(startByte) < plot.size()) {
            const size_t n = std::min(plot.size() - startByte, static_cast<size_t>(byteCount));
            std::memcpy(out, plot.data() + startByte, n);
        }
        return true;
    }
    bool readStripeData(int startByte, int byteCount, void* dst) override
    {
        ++stripeReads;
        if (failStripe || startByte < 0 || static_cast<size_t>(startByte) >= stripe.size()) {
            return false;
        }
        const size_t n = std::min(stripe.size() - startByte, static_cast<size_t>(byteCount));
        std::memcpy(dst, stripe.data() + startByte, n);
        return true;
    }

    // records stripe records, each (c0, c1, c2, c3).
    void setConstantStripe(int records, int16_t c0, int16_t c1, int16_t c2, int16_t c3 = 0)
    {
        stripe.assign(static_cast<size_t>(records) * 8, 0);
        for (int r = 0; r < records; ++r) {
            put(stripe, static_cast<size_t>(r) * 8, c0, c1, c2, c3);
        }
    }
    // units plot units whose every record is (c0, c1, c2, c3).
    void setConstantPlot(int units, int16_t c0, int16_t c1, int16_t c2, int16_t c3 = 0)
    {
        plot.assign(static_cast<size_t>(units) * 512, 0);
        for (int r = 0; r < units * 64; ++r) {
            put(plot, static_cast<size_t>(r) * 8, c0, c1, c2, c3);
        }
    }

    std::vector<uint8_t> plot;
    std::vector<uint8_t> stripe;
    bool failPlot = false;
    bool failStripe = false;
    int plotReads = 0;
    int stripeReads = 0;

private:
    static void put(std::vector<uint8_t>& bytes, size_t at, int16_t c0, int16_t c1, int16_t c2, int16_t c3)
    {
        const int16_t values[4] = { c0, c1, c2, c3 };
        for (int c = 0; c < 4; ++c) {
            const auto bits = static_cast<uint16_t>(values[c]);
            bytes[at + c * 2] = static_cast<uint8_t>(bits & 0xff);
            bytes[at + c * 2 + 1] = static_cast<uint8_t>(bits >> 8);
        }
    }
};

} // namespace waveform_test
