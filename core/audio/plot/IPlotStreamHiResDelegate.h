#pragma once

#include <cstdint>

#include "core/audio/plot/PlotDataBuffer.h"

namespace zo::kesk {

// What a high-resolution plot stream asks of its owner (the plot streamer).
class IPlotStreamHiResDelegate {
public:
    virtual bool GetPlotData(int32_t entry, double from, double to, int32_t points, PlotDataBuffer& buffer) = 0;
    virtual bool GetPlotBulkData(int32_t entry, int32_t byteOffset, int32_t byteCount, void* dst) = 0;
    virtual ~IPlotStreamHiResDelegate() = default;
};

} // namespace zo::kesk
