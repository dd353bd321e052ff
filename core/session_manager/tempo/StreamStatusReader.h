#pragma once

#include "core/audio/stream/StreamReadRequest.h"

namespace zo::kesk {

// Where the tempo switch reads a deck position's stretched-stream status:
// the engine's streamers, or a test's fake.
class StreamStatusReader {
public:
    virtual ~StreamStatusReader() = default;
    virtual void readStreamStatus(int position, StreamStatus& status) = 0;
};

} // namespace zo::kesk
