#pragma once

#include <bit>
#include <cstdint>

#include "core/session_manager/tempo/StreamStatusReader.h"

namespace session_test {

// The decks' stretched-stream status as the test sets it, read by the tempo
// switch in place of the engine's streamers (position 0 and 1).
struct FakeTempoStreams : zo::kesk::StreamStatusReader {
    zo::kesk::StreamStatus statuses[2];

    // A stream prepared at rate for bpm.
    void prepare(int position, float rate, float bpm)
    {
        statuses[position].rate = rate;
        statuses[position].tag = std::bit_cast<int32_t>(bpm);
    }
    void setBusy(bool busy)
    {
        for (zo::kesk::StreamStatus& status : statuses)
            status.readsOutstanding = busy;
    }
    void readStreamStatus(int position, zo::kesk::StreamStatus& status) override
    {
        status = statuses[position == 1 ? 1 : 0];
    }
};

} // namespace session_test
