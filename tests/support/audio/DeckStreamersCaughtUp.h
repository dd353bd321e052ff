#pragma once

#include <chrono>
#include <thread>

#include "core/audio/stream/StreamEngineMgr.h"

namespace testing_support {

// An offline render runs far faster than a sound card; on a loaded machine
// the deck streamers' workers fall behind and the decks play silence. A
// render waits here before each buffer, as the sound card's pace would let
// the workers catch up. False when they did not within the timeout.
inline bool waitForDeckStreamers(std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        bool caughtUp = true;
        for (int deck = 0; deck < 2; ++deck) {
            const zo::kesk::CStreamEngine* streamer = zo::kesk::StreamEngineMgr::Global().DeckStreamer(deck);
            caughtUp = caughtUp && (streamer == nullptr || !streamer->IsRunning() || streamer->IsCaughtUp());
        }
        if (caughtUp) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

} // namespace testing_support
